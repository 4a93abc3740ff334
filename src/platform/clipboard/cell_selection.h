#pragma once
// Cells chosen with the mouse: running text (from one cell to another in
// reading order, as a terminal selects) or a rectangle. Gives the chosen
// cells' text through the same Unicode table as the screen dumps, and marks
// them reversed in a copy of the adapter for drawing.

#include <optional>
#include <string>

#include "platform/pc/text_adapter.h"

namespace kestrel {

struct CellPos {
    int row = 0;  // from 0
    int col = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
};

class CellSelection {
  public:
    void begin(CellPos at, bool rectangle);
    void extend(CellPos to);
    void clear() { active_ = false; }
    bool active() const { return active_; }
    bool rectangle() const { return rectangle_; }
    // Begun and ended on the same cell: a click, not a drag.
    bool oneCell() const { return anchor_ == end_; }
    bool contains(int row, int col, int columns) const;

    // The chosen cells as UTF-8, one line per row with its trailing blanks
    // removed, lines joined by "\n". `charset` is the set the 40-column
    // screen shows (set 1 when unknown); the 80-column screen is code page
    // 437.
    std::string text(const TextAdapter& adapter, std::optional<int> charset) const;
    // Swaps the text and background colours of the chosen cells.
    void reverseCells(TextAdapter& adapter) const;

  private:
    CellPos anchor_{};
    CellPos end_{};
    bool rectangle_ = false;
    bool active_ = false;
};

// The cell under a point of the window, for a picture drawn at `picture`
// (x, y, w, h in window pixels) from a source of `sourceWidth` x
// `sourceHeight` pixels with the adapter's border. Points outside the text
// area give the nearest cell.
struct PictureArea {
    int x = 0, y = 0, w = 0, h = 0;
};
CellPos cellAtPoint(const PictureArea& picture, const TextAdapter& adapter, int x, int y);

}  // namespace kestrel
