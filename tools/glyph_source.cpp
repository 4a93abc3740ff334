/*
 * Parses a directory of glyph text files into bitmaps and lays those out as the font's bytes.
 * Lines pass one at a time through a small state machine: a header opens a pending glyph, rows
 * fill it, and the eighth row stores it in the sets it names. Problems are collected as messages
 * in the result instead of stopping the run, so one pass can report many. The table of definitions
 * lives across files while the current set choice does not, and the search for undefined codes
 * therefore has to come after the last file. Building the font is a separate step that does not
 * look at the messages.
 */
#include "glyph_source.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace kestrel::tools {
namespace {

constexpr int kGlyphColumns = 8;
constexpr int kBlankSpace = 0x20;
constexpr int kBlankShiftedSpace = 0x60;

// Two digits at least, so code 10 gives "0x0A".
std::string hexCode(int code) {
    char text[8] = {};
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// getline removes only the newline, so a carriage return from a CRLF file would otherwise count as
// a ninth column and spoil the row.
std::string trimRight(std::string line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// The semicolon must be the first thing on the line after blanks; one that follows a glyph header
// becomes part of the glyph's name.
bool isComment(const std::string& line) {
    const auto first = line.find_first_not_of(" \t");
    return first != std::string::npos && line[first] == ';';
}

bool isBlank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// A line meant as a glyph row: one word, not a comment. Whether it is a
// well-formed row is checked separately so that a bad row gets its own message.
bool looksLikeRow(const std::string& line) {
    return !isBlank(line) && !isComment(line) && line.find_first_of(" \t") == std::string::npos;
}

bool isWellFormedRow(const std::string& line) {
    return line.size() == kGlyphColumns &&
           std::all_of(line.begin(), line.end(), [](char c) { return c == '#' || c == '.'; });
}

// The row must already be well formed, as eight columns are read unchecked. "..##...." sets 0x20
// and 0x10, giving 0x30.
uint8_t rowBits(const std::string& row) {
    uint8_t bits = 0;
    for (int column = 0; column < kGlyphColumns; ++column) {
        if (row[column] == '#') bits |= static_cast<uint8_t>(0x80 >> column);
    }
    return bits;
}

// The whole text has to be the number: "4G" stops before the end and overflow sets ec, and both
// give no value. A leading minus is accepted, so callers check the lower bound themselves.
std::optional<int> parseNumber(std::string_view text, int base) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// Real lines count from 1, which leaves 0 free for a file that did not open and, in a pending
// glyph, for one that must not be stored.
struct Origin {
    std::string file;
    int line = 0;
    std::string where() const { return file + ":" + std::to_string(line); }
};

struct Placement {
    std::optional<int> set;  // none: the sets of the last `set` line
    int code = 0;
};

// A glyph whose header has been read but whose rows are still arriving. The row count is also the
// index of the next row to fill.
struct PendingGlyph {
    Origin origin;
    std::vector<Placement> placements;
    std::string name;
    GlyphBits bits{};
    int rows = 0;
};

// Keeps where a code was first defined, so that a duplicate can be reported with both places.
struct Definition {
    bool defined = false;
    Origin origin;
    std::string name;
};

// Reads the files one line at a time and fills the sets, recording every
// problem with the file and line it was found on.
class SourceReader {
  public:
    explicit SourceReader(GlyphSource& source) : source_(source) {}

    void readFile(const std::filesystem::path& path) {
        std::ifstream in(path);
        file_ = path.string();
        // Each file has to name its sets again; definitions_ is left alone so that duplicates
        // across files are found.
        sets_.clear();
        pending_.reset();
        if (!in) {
            error(Origin{file_, 0}, "cannot open the file");
            return;
        }
        int number = 0;
        for (std::string raw; std::getline(in, raw);) {
            readLine(trimRight(raw), ++number);
        }
        // The last glyph has no following line to end it, so a short one is caught here.
        if (pending_) endGlyphEarly();
    }

    void checkComplete(const std::string& dir) {
        for (int set = 0; set < kCharacterSets; ++set) {
            std::string missing;
            int code = 0;
            // Gathers neighbouring gaps into ranges: with 3, 4, 5 and 9 undefined the text becomes
            // "0x03-0x05, 0x09".
            while (code < kDrawnCodes) {
                if (definitions_[set][code].defined) {
                    ++code;
                    continue;
                }
                int last = code;
                while (last + 1 < kDrawnCodes && !definitions_[set][last + 1].defined) ++last;
                if (!missing.empty()) missing += ", ";
                missing += hexCode(code);
                if (last > code) missing += "-" + hexCode(last);
                code = last + 1;
            }
            if (!missing.empty()) {
                source_.errors.push_back(dir + ": error: set " + std::to_string(set) +
                                         " has no glyph for code(s) " + missing);
            }
        }
    }

  private:
    void readLine(const std::string& line, int number) {
        const Origin here{file_, number};
        // Tested before the pending glyph, so a comment may stand between two rows without ending
        // the glyph.
        if (isComment(line)) return;
        if (pending_) {
            if (looksLikeRow(line)) {
                addRow(line, here);
                return;
            }
            // The line that cut the glyph short, unless blank, is then read in its own right, as
            // it may be the next header or 'set' line.
            endGlyphEarly();
        }
        if (isBlank(line)) return;
        const auto words = splitWords(line);
        if (words.front() == "set") {
            readSetLine(words, here);
        } else {
            readHeader(words, here);
        }
    }

    void readSetLine(const std::vector<std::string>& words, const Origin& here) {
        // Collected apart from sets_, so a faulty line leaves the earlier choice in force. A
        // repeated number such as 'set 0 0' is refused too.
        std::vector<int> sets;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const auto set = parseNumber(words[i], 10);
            if (!set || *set < 0 || *set >= kCharacterSets ||
                std::find(sets.begin(), sets.end(), *set) != sets.end()) {
                error(here, "'set' takes the set numbers 0 and/or 1, found '" + words[i] + "'");
                return;
            }
            sets.push_back(*set);
        }
        if (sets.empty()) {
            error(here, "'set' needs a set number: 'set 0', 'set 1' or 'set 0 1'");
            return;
        }
        sets_ = sets;
    }

    void readHeader(const std::vector<std::string>& words, const Origin& here) {
        PendingGlyph glyph;
        glyph.origin = here;
        std::size_t i = 0;
        // Codes are taken up to the first word that is not one; from there on everything is the
        // name, even a word that looks like a code.
        for (; i < words.size(); ++i) {
            const auto placement = parsePlacement(words[i]);
            if (!placement) break;
            if (placement->code < 0 || placement->code >= kDrawnCodes) {
                error(here, "code " + words[i] +
                                " is outside 0x00-0x7F (codes 0x80-0xFF are made as the reversed "
                                "twins)");
                return;
            }
            if (!placement->set && sets_.empty()) {
                error(here, "no 'set' line before this glyph, so code " + words[i] +
                                " belongs to no set (write 'set 0', 'set 1' or 'set 0 1' first, "
                                "or S:0xHH)");
                return;
            }
            glyph.placements.push_back(*placement);
        }
        if (glyph.placements.empty()) {
            error(here,
                  "expected a glyph header such as '0x41 spade', a 'set' line or a "
                  "'; comment', found '" +
                      words.front() + "'");
            return;
        }
        for (; i < words.size(); ++i) {
            if (!glyph.name.empty()) glyph.name += ' ';
            glyph.name += words[i];
        }
        if (glyph.name.empty()) {
            error(here, "the glyph header needs a name after the code");
            return;
        }
        pending_ = glyph;
    }

    // "0x41" or "1:0x41"; anything else is not a code.
    static std::optional<Placement> parsePlacement(const std::string& word) {
        Placement placement;
        std::string_view text = word;
        // "1:0x41" yields set 1 and leaves "0x41", code 65. With "2:0x41" there is no such set, so
        // the word counts as no code at all.
        if (text.size() > 2 && text[1] == ':') {
            const auto set = parseNumber(text.substr(0, 1), 10);
            if (!set || *set >= kCharacterSets) return std::nullopt;
            placement.set = *set;
            text.remove_prefix(2);
        }
        if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
            return std::nullopt;
        }
        const auto code = parseNumber(text.substr(2), 16);
        if (!code) return std::nullopt;
        placement.code = *code;
        return placement;
    }

    void addRow(const std::string& row, const Origin& here) {
        PendingGlyph& glyph = *pending_;
        if (isWellFormedRow(row)) {
            // The index stays in range because the glyph stops being pending as soon as its eighth
            // row is counted.
            glyph.bits[glyph.rows] = rowBits(row);
        } else {
            error(here, "row " + std::to_string(glyph.rows + 1) + " of glyph '" + glyph.name +
                            "' must be 8 characters of '#' or '.', found '" + row + "'");
            glyph.origin.line = 0;  // keep reading its rows but do not store it
        }
        // A bad row counts as well, so the rows after it are still taken as rows and not misread
        // as headers.
        if (++glyph.rows == kGlyphRows) finishGlyph();
    }

    void endGlyphEarly() {
        const PendingGlyph& glyph = *pending_;
        error(glyph.origin, "glyph '" + glyph.name + "' has " + std::to_string(glyph.rows) +
                                " row(s), expected 8");
        pending_.reset();
    }

    void finishGlyph() {
        // Copied, not referenced, because the reset on the next line destroys the pending glyph.
        const PendingGlyph glyph = *pending_;
        pending_.reset();
        if (glyph.origin.line == 0) return;  // a bad row was already reported
        for (const Placement& placement : glyph.placements) {
            if (placement.set) {
                place(glyph, *placement.set, placement.code);
            } else {
                // sets_ is still what it was at the header, since a valid 'set' line in between
                // would have ended the glyph.
                for (int set : sets_) place(glyph, set, placement.code);
            }
        }
    }

    void place(const PendingGlyph& glyph, int set, int code) {
        const std::string what = "set " + std::to_string(set) + " code " + hexCode(code);
        Definition& definition = definitions_[set][code];
        // The first definition wins: a duplicate is reported and its bits are dropped.
        if (definition.defined) {
            error(glyph.origin, what + " ('" + glyph.name + "') is already defined at " +
                                    definition.origin.where() + " ('" + definition.name + "')");
            return;
        }
        const bool blank = std::all_of(glyph.bits.begin(), glyph.bits.end(),
                                       [](uint8_t bits) { return bits == 0; });
        if (blank && code != kBlankSpace && code != kBlankShiftedSpace) {
            error(glyph.origin,
                  what + " ('" + glyph.name + "') is blank; only the spaces 0x20 and 0x60 may be");
        }
        // Reached by a wrongly blank glyph too, so its code is not reported a second time as
        // missing.
        definition = Definition{true, glyph.origin, glyph.name};
        source_.sets[set][code] = glyph.bits;
    }

    void error(const Origin& origin, const std::string& message) {
        source_.errors.push_back(origin.where() + ": error: " + message);
    }

    // Must outlive the reader, which writes both glyphs and messages into it.
    GlyphSource& source_;
    std::string file_;
    std::vector<int> sets_;
    std::optional<PendingGlyph> pending_;
    std::array<std::array<Definition, kDrawnCodes>, kCharacterSets> definitions_{};
};

}  // namespace

GlyphSource readGlyphSource(const std::filesystem::path& dir) {
    GlyphSource source;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // The error_code forms report failure through ec instead of throwing, and a failed step ends
    // the loop.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".txt") files.push_back(it->path());
    }
    // Checked ahead of the empty list, so an unreadable directory is not reported as one without
    // glyph files.
    if (ec) {
        source.errors.push_back(dir.string() +
                                ": error: cannot read the directory: " + ec.message());
        return source;
    }
    if (files.empty()) {
        source.errors.push_back(dir.string() + ": error: no glyph files (*.txt)");
        return source;
    }
    // Directory order is unspecified; sorting keeps the messages, and which of two duplicates
    // counts as the first, the same from run to run.
    std::sort(files.begin(), files.end());
    SourceReader reader(source);
    for (const auto& file : files) reader.readFile(file);
    reader.checkComplete(dir.string());
    return source;
}

std::array<uint8_t, kFontBytes> buildFont(const GlyphSource& source) {
    std::array<uint8_t, kFontBytes> font{};
    for (int set = 0; set < kCharacterSets; ++set) {
        for (int code = 0; code < kDrawnCodes; ++code) {
            for (int row = 0; row < kGlyphRows; ++row) {
                const uint8_t bits = source.sets[set][code][row];
                // Set 1, code 0x41, row 2 lands at 2048 + 520 + 2 = 2570, and its twin 1024 bytes
                // on at 3594, which is row 2 of code 0xC1.
                const int glyph = set * kSetBytes + code * kGlyphBytes + row;
                font[glyph] = bits;
                // The inversion works on an int, so the cast is what cuts it back to the eight
                // pixels. An undefined glyph, all zero, gets a solid twin.
                font[glyph + kDrawnCodes * kGlyphBytes] = static_cast<uint8_t>(~bits);
            }
        }
    }
    return font;
}

}  // namespace kestrel::tools
