/*
 * Maps window points to text cells and keeps a selection between a fixed anchor and a moving end.
 * begin() sets both and extend() moves the end; text() and reverseCells() then walk the whole
 * screen and ask contains() about each cell, so copying and highlighting choose by the same rule.
 * The adapter holds two bytes a cell, the character and then its colours.
 */
#include "platform/clipboard/cell_selection.h"

#include <algorithm>

#include "platform/unicode/screen_unicode.h"

namespace kestrel {

namespace {

// Reading order: row first, then column.
bool before(const CellPos& a, const CellPos& b) {
    return a.row < b.row || (a.row == b.row && a.col < b.col);
}

}  // namespace

void CellSelection::begin(CellPos at, bool rectangle) {
    anchor_ = end_ = at;
    rectangle_ = rectangle;
    active_ = true;
}

void CellSelection::extend(CellPos to) {
    end_ = to;
}

bool CellSelection::contains(int row, int col, int columns) const {
    if (!active_) return false;
    if (rectangle_) {
        return row >= std::min(anchor_.row, end_.row) && row <= std::max(anchor_.row, end_.row) &&
               col >= std::min(anchor_.col, end_.col) && col <= std::max(anchor_.col, end_.col);
    }
    // A drag may run backwards, so the ends are put in reading order first.
    const CellPos first = before(end_, anchor_) ? end_ : anchor_;
    const CellPos last = before(end_, anchor_) ? anchor_ : end_;
    // Cells compare as positions counted along the rows: with 40 columns, row 1 column 30 to row 2
    // column 5 is 70 to 85, the end of one row and the start of the next.
    const int at = row * columns + col;
    return at >= first.row * columns + first.col && at <= last.row * columns + last.col;
}

std::string CellSelection::text(const TextAdapter& adapter, std::optional<int> charset) const {
    std::string out;
    if (!active_) return out;
    const int columns = adapter.columns();
    const bool eighty = columns == 80;
    const int set = charset.value_or(1);
    bool firstLine = true;
    for (int row = 0; row < TextAdapter::kRows; ++row) {
        std::u32string line;
        bool any = false;
        for (int col = 0; col < columns; ++col) {
            if (!contains(row, col, columns)) continue;
            any = true;
            const uint8_t code = adapter.text[static_cast<std::size_t>(row * columns + col) * 2];
            line.push_back(eighty ? cp437ToUnicode(code) : screenCodeToUnicode(set, code));
        }
        // A row outside the selection adds nothing, while a chosen row of blanks still gives an
        // empty line.
        if (!any) continue;
        while (!line.empty() && (line.back() == U' ' || line.back() == U'\u00A0')) line.pop_back();
        if (!firstLine) out.push_back('\n');
        firstLine = false;
        for (const char32_t c : line) appendUtf8(out, c);
    }
    return out;
}

void CellSelection::reverseCells(TextAdapter& adapter) const {
    if (!active_) return;
    const int columns = adapter.columns();
    for (int row = 0; row < TextAdapter::kRows; ++row) {
        for (int col = 0; col < columns; ++col) {
            if (!contains(row, col, columns)) continue;
            uint8_t& attr = adapter.text[static_cast<std::size_t>(row * columns + col) * 2 + 1];
            // Swaps the two halves of the byte, 0x1F becoming 0xF1. A second call would undo the
            // first.
            attr = static_cast<uint8_t>((attr << 4) | (attr >> 4));
        }
    }
}

CellPos cellAtPoint(const PictureArea& picture, const TextAdapter& adapter, int x, int y) {
    const int columns = adapter.columns();
    // A picture without size would divide by zero below; it gives the top left cell.
    if (picture.w <= 0 || picture.h <= 0) return {};
    // The point in the source picture's pixels.
    const int64_t sx = int64_t{x - picture.x} * adapter.renderWidth() / picture.w;
    const int64_t sy = int64_t{y - picture.y} * adapter.renderHeight() / picture.h;
    const int left = (adapter.renderWidth() - columns * TextAdapter::kCellPixels) / 2;
    // Division rounds toward zero, so points left of the text get one less: one pixel left gives
    // -1, not 0, and the clamp then brings it to column 0.
    const int64_t col = (sx - left) / TextAdapter::kCellPixels - (sx < left ? 1 : 0);
    const int64_t row = (sy - TextAdapter::kBorderY) / TextAdapter::kCellPixels -
                        (sy < TextAdapter::kBorderY ? 1 : 0);
    return CellPos{static_cast<int>(std::clamp<int64_t>(row, 0, TextAdapter::kRows - 1)),
                   static_cast<int>(std::clamp<int64_t>(col, 0, columns - 1))};
}

}  // namespace kestrel
