/*
 * Overwrites border cells of an already composed frame with the capture dot and the notice, at
 * places computed from the same frame size and column count that layoutPicture takes.
 */
#include "platform/tty/border_marks.h"

#include "platform/unicode/screen_unicode.h"

namespace kestrel {

namespace {

constexpr Rgb kMarkColour{255, 64, 64};
constexpr Rgb kNoticeInk{255, 255, 255};
constexpr Rgb kNoticePaper{0, 0, 0};

}  // namespace

void drawBorderMarks(TtyFrame& frame, int screenCols, bool capturing, const std::string& notice) {
    const PictureLayout layout = layoutPicture(frame.width, frame.height, screenCols);
    if (!layout.fits || layout.borderRows == 0 || frame.textRows == 0) return;
    const int width = screenCols + 2 * layout.borderCols;
    if (capturing) {
        TtyCell& dot =
            frame.cells[static_cast<std::size_t>(layout.top * frame.width + layout.left)];
        dot.ch = U'\u25CF';
        dot.fg = kMarkColour;
        dot.plain = false;
    }
    if (notice.empty()) return;
    const std::u32string text = decodeUtf8(notice);
    // Two borders plus the screen rows, less one, reach the last row: with top 0, 2 border rows
    // and 25 screen rows this is row 28.
    const int row = layout.top + layout.borderRows * 2 + TextAdapter::kRows - 1;
    // A longer notice is cut at the picture's right edge.
    for (int i = 0; i < width && i < static_cast<int>(text.size()); ++i) {
        TtyCell& cell = frame.cells[static_cast<std::size_t>(row * frame.width + layout.left + i)];
        cell = TtyCell{text[static_cast<std::size_t>(i)], kNoticeInk, kNoticePaper, false, false};
    }
}

}  // namespace kestrel
