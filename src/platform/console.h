#pragma once
// The text console of the run-time environment: the DOS text screen the
// program prints its usage screen, error texts and closing notice on, and the
// cursor and colour controls the screen services use. Rows and columns count
// from 1. It acts on the same adapter as VideoBios.

#include <cstdint>

#include "platform/types.h"

namespace kestrel {

class Console {
  public:
    virtual ~Console() = default;

    // Place the cursor (and the hardware cursor) at row, col.
    virtual void locate(int row, int col) = 0;
    // The hardware cursor's current row and column.
    virtual int cursorRow() = 0;
    virtual int cursorCol() = 0;
    // Cursor scan lines and visibility.
    virtual void setCursorShape(int startLine, int endLine) = 0;
    virtual void showCursor(bool visible) = 0;
    // Text width 40x25 or 80x25 (sets the matching video mode when it differs).
    virtual void setWidth(int cols, int rows) = 0;
    // The print window: rows top..bottom.
    virtual void setViewport(int top, int bottom) = 0;
    // Colours for later prints and clears (foreground 0-15, background 0-7).
    virtual void setColour(int fg, int bg) = 0;
    // Clear the print window in the current colours; cursor to its top left.
    virtual void clear() = 0;
    // Print a text at the cursor, followed by a line end when newline is set.
    // What is printed in 80-column mode also goes to standard output as plain
    // lines, so the DOS texts reach a shell or a script.
    virtual void print(const Text& text, bool newline = true) = 0;
    // The character code or colour byte of a cell.
    virtual uint8_t readChar(int row, int col) = 0;
    virtual uint8_t readAttr(int row, int col) = 0;
};

}  // namespace kestrel
