/*
 * Turns the adapter's state into one line of JSON for tools outside the emulator. The font in the
 * adapter is compared with the character set file to learn which set is loaded; that answer goes
 * into the dump and also decides how the cell codes of a 40-column screen become Unicode text. The
 * file itself is looked up separately, and the dump works without it.
 */
#include "platform/pc/screen_dump.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/pc/screen_unicode.h"

namespace kestrel {

namespace {

constexpr size_t kSetBytes = 2048;

void appendRgb(std::string& out, Rgb c) {
    out += '[' + std::to_string(c.r) + ',' + std::to_string(c.g) + ',' + std::to_string(c.b) + ']';
}

void appendJsonString(std::string& out, const std::string& utf8) {
    out += '"';
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::optional<CharsetFile> findCharsetFile(const std::string& kestrelDir,
                                           const std::vector<std::string>& dataDirectories) {
    constexpr const char* kName = "CHARSET.C64";
    std::vector<std::filesystem::path> candidates;
    // A given directory is the only place searched, with no fallback to the others. Otherwise the
    // current directory comes first, then the data directories in their order, and the first file
    // that opens wins.
    if (!kestrelDir.empty()) {
        candidates.emplace_back(std::filesystem::path(kestrelDir) / kName);
    } else {
        candidates.emplace_back(kName);
        for (const std::string& dir : dataDirectories) {
            // An empty entry would name the current directory again.
            if (!dir.empty()) candidates.emplace_back(std::filesystem::path(dir) / kName);
        }
    }
    for (const auto& path : candidates) {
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
        // The file holds two sets of 2048 bytes back to back, so set 1 starts at byte 2048. The
        // whole font must match: one redefined character makes the set unknown, and if both halves
        // are the same, set 0 is reported.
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
        // Each cell is two bytes with the character first: on 40 columns, row 2, column 3 is at (2
        // * 40 + 3) * 2 = 166. The row is not checked, so callers keep it below kRows.
        const uint8_t code = adapter.text[static_cast<size_t>(row * cols + col) * 2];
        // With an unknown set, 40-column text is read as set 1, so a dump may show a null charset
        // and still hold text.
        appendUtf8(line, commodoreScreen ? screenCodeToUnicode(charset.value_or(1), code)
                                         : cp437ToUnicode(code));
    }
    return line;
}

std::string screenDumpJson(const TextAdapter& adapter, const CharsetFile* charsetFile) {
    const std::optional<int> charset = loadedCharset(adapter, charsetFile);
    const int cols = adapter.columns();
    std::string out = "{\"mode\":" + std::to_string(adapter.mode);
    out += ",\"charset\":" + (charset ? std::to_string(*charset) : std::string("null"));
    out += ",\"border\":";
    appendRgb(out, adapter.borderColour());
    out += ",\"palette\":[";
    for (int i = 0; i < 16; ++i) {
        if (i) out += ',';
        appendRgb(out, adapter.attributeColour(i));
    }
    // The adapter counts the cursor from 0, the dump from 1.
    out += "],\"cursor\":[" + std::to_string(adapter.cursorRow + 1) + ',' +
           std::to_string(adapter.cursorCol + 1) + ']';
    out += ",\"cells\":[";
    for (int i = 0; i < TextAdapter::kRows * cols; ++i) {
        if (i) out += ',';
        out += '[' + std::to_string(adapter.text[static_cast<size_t>(i) * 2]) + ',' +
               std::to_string(adapter.text[static_cast<size_t>(i) * 2 + 1]) + ']';
    }
    out += "],\"text\":[";
    for (int row = 0; row < TextAdapter::kRows; ++row) {
        if (row) out += ',';
        appendJsonString(out, screenRowText(adapter, row, charset));
    }
    out += "]}\n";
    return out;
}

}  // namespace kestrel
