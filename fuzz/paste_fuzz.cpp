// Any bytes from a text terminal, with pastes inside: the bracketed-paste
// splitter gives the same keys and pastes however the reads are cut, never
// more bytes than came in, and every paste turns into at most one key per
// byte.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clipboard/bracketed_paste.h"
#include "platform/clipboard/paste_text.h"

using namespace kestrel;

namespace {

struct Split {
    std::string keys;
    std::vector<std::string> pastes;
};

Split feedInTwo(const char* data, std::size_t size, std::size_t cut) {
    BracketedPaste splitter;
    Split out;
    splitter.feed(data, cut, out.keys, out.pastes);
    splitter.feed(data + cut, size - cut, out.keys, out.pastes);
    splitter.flush(out.keys);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const auto* data = reinterpret_cast<const char*>(bytes + 1);
    const std::size_t length = size - 1;
    const Split whole = feedInTwo(data, length, length);
    const Split cut = feedInTwo(data, length, bytes[0] % (length + 1));
    if (whole.keys != cut.keys || whole.pastes != cut.pastes) {
        std::fprintf(stderr, "the cut changed what was read\n");
        std::abort();
    }
    std::size_t out = whole.keys.size();
    for (const std::string& paste : whole.pastes) {
        out += paste.size();
        const PasteKeys typed = pasteKeys(paste);
        if (typed.keys.size() > paste.size() || typed.leftOut < 0) {
            std::fprintf(stderr, "more keys than bytes\n");
            std::abort();
        }
    }
    if (out > length) {
        std::fprintf(stderr, "more bytes out than in\n");
        std::abort();
    }
    return 0;
}
