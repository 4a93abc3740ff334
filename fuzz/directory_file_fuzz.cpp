// Any directory.toml: either a one-line report, or boards the directory
// would keep that are written and read back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "directory/board_list.h"
#include "platform/config/directory_file.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto boards = parseDirectory(text, "directory.toml", error);
    if (!boards) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    for (const BbsEntry& board : *boards) {
        if (!boardProblem(board).empty()) std::abort();
    }
    const auto again = parseDirectory(formatDirectory(*boards), "directory.toml", error);
    if (!again || *again != *boards) std::abort();
    return 0;
}
