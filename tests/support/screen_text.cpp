/*
 * Turns text memory into strings that tests can compare, one line per screen row. A cell is two
 * bytes, the character code and then its attribute, and each view picks the part it shows. Rows
 * and columns count from 1, and the last row is included.
 */
#include "support/screen_text.h"

#include "platform/unicode/screen_unicode.h"

namespace kestrel::test {

namespace {

constexpr int kColumns = 40;

template <typename CellChar>
std::string rows(const uint8_t* memory, int firstRow, int lastRow, CellChar cellChar) {
    std::string out;
    for (int row = firstRow; row <= lastRow; ++row) {
        std::string line;
        for (int col = 1; col <= kColumns; ++col) {
            // Row 2, column 3 gives (40 + 2) * 2 = 84, with the attribute at 85.
            const int offset = ((row - 1) * kColumns + (col - 1)) * 2;
            line += cellChar(memory[offset], memory[offset + 1]);
        }
        const auto end = line.find_last_not_of(' ');
        // A row of blanks finds no other character and is cut to an empty line.
        line.erase(end == std::string::npos ? 0 : end + 1);
        out += line;
        out += '\n';
    }
    return out;
}

char hexDigit(int value) {
    return "0123456789ABCDEF"[value & 15];
}

}  // namespace

char screenCodeChar(uint8_t code, int charset) {
    // Bit 7 marks reverse, so 1 and 129 give the same letter.
    const int base = code & 127;
    if (base == 0) return '@';
    if (base <= 26) return static_cast<char>((charset == 1 ? 'a' : 'A') + base - 1);
    switch (base) {
        case 27:
            return '[';
        case 28:
            return '\\';  // the pound sign
        case 29:
            return ']';
        case 30:
            return '^';  // the up arrow
        case 31:
            return '_';  // the left arrow
        case 64:
            return '`';  // a horizontal line
        case 93:
            return '|';  // a vertical line
        default:
            break;
    }
    // Codes 32 to 63 equal their ASCII values.
    if (base < 64) return static_cast<char>(base);
    if (charset == 1 && base >= 65 && base <= 90) return static_cast<char>(base);
    // Graphics without a likeness above share this one sign.
    return '{';
}

std::string screenText(const uint8_t* memory, int charset, int firstRow, int lastRow) {
    return rows(memory, firstRow, lastRow,
                [charset](uint8_t code, uint8_t) { return screenCodeChar(code, charset); });
}

std::string unicodeText(const uint8_t* memory, int charset, int firstRow, int lastRow) {
    std::string out;
    for (int row = firstRow; row <= lastRow; ++row) {
        std::string line;
        std::size_t kept = 0;  // length up to the last non-blank cell
        for (int col = 1; col <= kColumns; ++col) {
            const uint8_t code = memory[((row - 1) * kColumns + (col - 1)) * 2];
            appendUtf8(line, screenCodeToUnicode(charset, code));
            if (code != 32) kept = line.size();  // a reversed space is a visible block
        }
        // The length is in bytes, as a character may take several, so the cut falls between
        // characters.
        line.erase(kept);
        out += line;
        out += '\n';
    }
    return out;
}

std::string foregroundText(const uint8_t* memory, int firstRow, int lastRow) {
    // The digit keeps only the low four bits: 0x1E gives E here and 1 as background. Digits are
    // not blanks, so these rows keep all 40 columns.
    return rows(memory, firstRow, lastRow, [](uint8_t, uint8_t attr) { return hexDigit(attr); });
}

std::string backgroundText(const uint8_t* memory, int firstRow, int lastRow) {
    return rows(memory, firstRow, lastRow,
                [](uint8_t, uint8_t attr) { return hexDigit(attr >> 4); });
}

std::string reverseText(const uint8_t* memory, int firstRow, int lastRow) {
    return rows(memory, firstRow, lastRow,
                [](uint8_t code, uint8_t) { return code >= 128 ? 'R' : '.'; });
}

// Lets a raw string literal begin on the line below its opening quote. Only one line end is
// dropped, so a second one still stands for an empty first row.
std::string block(const char* text) {
    std::string s(text);
    if (!s.empty() && s.front() == '\n') s.erase(0, 1);
    return s;
}

}  // namespace kestrel::test
