#pragma once
// The run-time's text console on the emulated adapter: the cursor, colours,
// print window and printing of the DOS text screen, built on the video BIOS
// model. Rows and columns count from 1. In 80-column mode every print also
// goes to `out` as plain lines (code page 437 text as UTF-8), so the DOS
// texts reach standard output.

#include <iosfwd>

#include "platform/console.h"
#include "platform/pc/text_adapter.h"
#include "platform/pc/video_bios_model.h"

namespace kestrel {

class ConsoleModel : public Console {
  public:
    ConsoleModel(TextAdapter& adapter, VideoBiosModel& bios, std::ostream& out)
        : adapter_(adapter), bios_(bios), out_(out) {}

    void locate(int row, int col) override;
    int cursorRow() override { return adapter_.cursorRow + 1; }
    int cursorCol() override { return adapter_.cursorCol + 1; }
    void setCursorShape(int startLine, int endLine) override;
    void showCursor(bool visible) override;
    void setWidth(int cols, int rows) override;
    void setViewport(int top, int bottom) override;
    void setColour(int fg, int bg) override;
    void clear() override;
    void print(const Text& text, bool newline = true) override;
    uint8_t readChar(int row, int col) override;
    uint8_t readAttr(int row, int col) override;

    // The print window and the colour byte of later prints and clears.
    int viewportTop() const { return viewportTop_; }
    int viewportBottom() const { return viewportBottom_; }
    uint8_t colourByte() const { return colourByte_; }

  private:
    void newLine();
    bool inside(int row, int col) const;

    TextAdapter& adapter_;
    VideoBiosModel& bios_;
    std::ostream& out_;
    int viewportTop_ = 1;
    int viewportBottom_ = TextAdapter::kRows;
    uint8_t colourByte_ = 0x07;  // light grey on black
};

}  // namespace kestrel
