#include "platform/snapshot/screen_dump.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/charset_search.h"
#include "platform/unicode/screen_unicode.h"

namespace kestrel {

namespace {

constexpr size_t kSetBytes = 2048;

nlohmann::ordered_json rgb(Rgb c) {
    return {c.r, c.g, c.b};
}

}  // namespace

std::optional<CharsetFile> findCharsetFile(const std::string& kestrelDir,
                                           const std::vector<std::string>& dataDirectories) {
    for (const std::filesystem::path path : charsetCandidates(kestrelDir, dataDirectories)) {
        // Only a file: opening a FIFO or a device of that name would wait.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        // A short file reads as far as it goes, the rest blank, as the
        // program reads it.
        CharsetFile file{};
        in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return file;
    }
    return std::nullopt;
}

std::optional<int> loadedCharset(const TextAdapter& adapter, const CharsetFile* charsetFile) {
    if (charsetFile == nullptr) return std::nullopt;
    for (int set = 0; set < 2; ++set) {
        const auto* half = charsetFile->data() + kSetBytes * static_cast<size_t>(set);
        if (std::equal(adapter.font.begin(), adapter.font.end(), half)) return set;
    }
    return std::nullopt;
}

std::string screenRowText(const TextAdapter& adapter, int row, std::optional<int> charset) {
    const int cols = adapter.columns();
    const bool commodoreScreen = cols == 40;
    std::string line;
    for (int col = 0; col < cols; ++col) {
        const uint8_t code = adapter.text[static_cast<size_t>(row * cols + col) * 2];
        appendUtf8(line, commodoreScreen ? screenCodeToUnicode(charset.value_or(1), code)
                                         : cp437ToUnicode(code));
    }
    return line;
}

std::string screenDumpJson(const TextAdapter& adapter, const CharsetFile* charsetFile) {
    const std::optional<int> charset = loadedCharset(adapter, charsetFile);
    const int cols = adapter.columns();
    // Ordered: the fields come out in the order the header lists them.
    nlohmann::ordered_json dump;
    dump["mode"] = adapter.mode;
    dump["charset"] = charset ? nlohmann::ordered_json(*charset) : nlohmann::ordered_json();
    dump["border"] = rgb(adapter.borderColour());
    auto& palette = dump["palette"] = nlohmann::ordered_json::array();
    for (int i = 0; i < 16; ++i) palette.push_back(rgb(adapter.attributeColour(i)));
    dump["cursor"] = {adapter.cursorRow + 1, adapter.cursorCol + 1};
    auto& cells = dump["cells"] = nlohmann::ordered_json::array();
    for (int i = 0; i < TextAdapter::kRows * cols; ++i) {
        cells.push_back({adapter.text[static_cast<size_t>(i) * 2],
                         adapter.text[static_cast<size_t>(i) * 2 + 1]});
    }
    auto& text = dump["text"] = nlohmann::ordered_json::array();
    for (int row = 0; row < TextAdapter::kRows; ++row) {
        text.push_back(screenRowText(adapter, row, charset));
    }
    // Compact, UTF-8 as it is; a byte that is not UTF-8 (none should be)
    // becomes U+FFFD rather than ending the program.
    return dump.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace kestrel
