#include "platform/tty/tty_screen.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/tty/colour256.h"
#include "platform/unicode/screen_unicode.h"

namespace kestrel {

namespace {

constexpr int kMaxBorderCols = 4;
constexpr int kMaxBorderRows = 2;
constexpr uint8_t kReversedCodes = 0x80;
constexpr uint8_t kBlinkBit = 0x80;
// A scroll costs about as much as writing a few cells; it must save rows.
constexpr int kScrollWorthRows = 3;

void appendNumber(std::string& out, int value) {
    out += std::to_string(value);
}

// The nearest 256-colour entries of the few colours a screen holds.
class PaletteCache {
  public:
    int index(Rgb colour) {
        for (const auto& [rgb, entry] : known_) {
            if (rgb == colour) return entry;
        }
        const int entry = nearestXterm256(colour);
        known_.emplace_back(colour, entry);
        return entry;
    }

  private:
    std::vector<std::pair<Rgb, int>> known_;
};

void appendColour(std::string& out, bool foreground, Rgb c, ColourDepth depth,
                  PaletteCache& palette) {
    out += foreground ? "38;" : "48;";
    if (depth == ColourDepth::TrueColour) {
        out += "2;";
        appendNumber(out, c.r);
        out += ';';
        appendNumber(out, c.g);
        out += ';';
        appendNumber(out, c.b);
    } else {
        out += "5;";
        appendNumber(out, palette.index(c));
    }
}

// Writes cells while keeping track of the terminal's cursor and pen, so a
// run of cells in one colour costs one byte a cell (plus the character's
// UTF-8 tail).
class CellWriter {
  public:
    CellWriter(std::string& out, int width, ColourDepth depth)
        : out_(out), width_(width), depth_(depth) {}

    void clearScreen() {
        out_ += "\x1b[0m\x1b[2J";
        penKnown_ = true;
        pen_ = TtyCell{};
        col_ = -1;
    }

    // Moves rows top..top+rows-1 up by `lines` in the terminal: a scroll
    // region and that many index steps at its bottom margin (the freed rows
    // blank in the default colours), then the whole screen as the region.
    void scroll(int top, int rows, int lines) {
        out_ += "\x1b[0m\x1b[";
        appendNumber(out_, top + 1);
        out_ += ';';
        appendNumber(out_, top + rows);
        out_ += "r\x1b[";
        appendNumber(out_, top + rows);
        out_ += ";1H";
        for (int i = 0; i < lines; ++i)
            out_ +=
                "\x1b"
                "D";
        out_ += "\x1b[r";
        penKnown_ = true;
        pen_ = TtyCell{};
        col_ = -1;
    }

    void put(int col, int row, const TtyCell& cell) {
        if (col != col_ || row != row_) {
            out_ += "\x1b[";
            appendNumber(out_, row + 1);
            out_ += ';';
            appendNumber(out_, col + 1);
            out_ += 'H';
        }
        setPen(cell);
        appendUtf8(out_, cell.ch);
        row_ = row;
        // After the last column the cursor's place differs between terminals.
        col_ = col + 1 < width_ ? col + 1 : -1;
    }

  private:
    void setPen(const TtyCell& cell) {
        if (cell.plain) {
            if (!penKnown_ || !pen_.plain) out_ += "\x1b[0m";
        } else if (!penKnown_ || pen_.plain || pen_.blink != cell.blink) {
            out_ += cell.blink ? "\x1b[0;5;" : "\x1b[0;";
            appendColour(out_, true, cell.fg, depth_, palette_);
            out_ += ';';
            appendColour(out_, false, cell.bg, depth_, palette_);
            out_ += 'm';
        } else if (pen_.fg != cell.fg || pen_.bg != cell.bg) {
            out_ += "\x1b[";
            if (pen_.fg != cell.fg) appendColour(out_, true, cell.fg, depth_, palette_);
            if (pen_.fg != cell.fg && pen_.bg != cell.bg) out_ += ';';
            if (pen_.bg != cell.bg) appendColour(out_, false, cell.bg, depth_, palette_);
            out_ += 'm';
        }
        penKnown_ = true;
        pen_ = cell;
    }

    std::string& out_;
    int width_;
    ColourDepth depth_;
    PaletteCache palette_;
    bool penKnown_ = false;
    TtyCell pen_;
    int col_ = -1;  // -1: not known
    int row_ = -1;
};

TtyFrame blankFrame(int termCols, int termRows) {
    TtyFrame frame;
    frame.width = std::max(termCols, 0);
    frame.height = std::max(termRows, 0);
    frame.cells.assign(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height),
                       TtyCell{});
    return frame;
}

bool sameRow(const TtyFrame& a, int rowA, const TtyFrame& b, int rowB) {
    const auto first = a.cells.begin() + static_cast<std::ptrdiff_t>(rowA * a.width);
    return std::equal(first, first + a.width,
                      b.cells.begin() + static_cast<std::ptrdiff_t>(rowB * b.width));
}

// `frame` with rows top..top+rows-1 moved up by `lines`, the freed rows
// blank in the terminal's colours, as the terminal's scroll leaves them.
TtyFrame scrollRegion(const TtyFrame& frame, int top, int rows, int lines) {
    TtyFrame moved = frame;
    const auto rowStart = [&](int row) {
        return moved.cells.begin() + static_cast<std::ptrdiff_t>(row * moved.width);
    };
    for (int row = top; row < top + rows; ++row) {
        if (row + lines < top + rows) {
            std::copy(rowStart(row + lines), rowStart(row + lines + 1), rowStart(row));
        } else {
            std::fill(rowStart(row), rowStart(row + 1), TtyCell{});
        }
    }
    return moved;
}

// How many lines the text rows of `next` moved up from `shown`: the shift
// that leaves the fewest rows to write, when that saves more than a few
// rows; 0 for none.
int scrollLines(const TtyFrame& shown, const TtyFrame& next) {
    const int top = next.textTop;
    const int rows = next.textRows;
    if (rows < 2 || shown.textTop != top || shown.textRows != rows) return 0;
    int changed = 0;
    for (int r = 0; r < rows; ++r) changed += sameRow(shown, top + r, next, top + r) ? 0 : 1;
    if (changed < kScrollWorthRows) return 0;
    int bestLines = 0;
    int bestChanged = changed - kScrollWorthRows + 1;
    for (int lines = 1; lines < rows; ++lines) {
        // The freed rows at the bottom are written whatever they hold.
        int left = lines;
        for (int r = 0; r + lines < rows && left < bestChanged; ++r) {
            left += sameRow(shown, top + r + lines, next, top + r) ? 0 : 1;
        }
        if (left < bestChanged) {
            bestChanged = left;
            bestLines = lines;
        }
    }
    return bestLines;
}

}  // namespace

PictureLayout layoutPicture(int termCols, int termRows, int screenCols) {
    PictureLayout layout;
    if (termCols < screenCols || termRows < TextAdapter::kRows) return layout;
    layout.fits = true;
    layout.borderCols = std::min(kMaxBorderCols, (termCols - screenCols) / 2);
    layout.borderRows = std::min(kMaxBorderRows, (termRows - TextAdapter::kRows) / 2);
    layout.left = (termCols - screenCols - 2 * layout.borderCols) / 2;
    layout.top = (termRows - TextAdapter::kRows - 2 * layout.borderRows) / 2;
    return layout;
}

std::string tooSmallNotice(int screenCols) {
    // Short, so that it fits in as narrow a terminal as possible.
    return "Kestrel Term needs " + std::to_string(screenCols) + "x" +
           std::to_string(TextAdapter::kRows);
}

TtyFrame composeFrame(const TextAdapter& adapter, int charset, int termCols, int termRows) {
    TtyFrame frame = blankFrame(termCols, termRows);
    const int cols = adapter.columns();
    const PictureLayout layout = layoutPicture(frame.width, frame.height, cols);
    if (!layout.fits) {
        if (frame.height == 0) return frame;
        const std::string notice = tooSmallNotice(cols);
        const int length = std::min(static_cast<int>(notice.size()), frame.width);
        for (int i = 0; i < length; ++i) frame.cells[static_cast<size_t>(i)].ch = notice[i];
        return frame;
    }

    std::array<Rgb, 16> colours{};
    for (int i = 0; i < 16; ++i) colours[static_cast<size_t>(i)] = adapter.attributeColour(i);
    TtyCell border;
    border.plain = false;
    border.fg = border.bg = adapter.borderColour();
    const int pictureCols = cols + 2 * layout.borderCols;
    const int pictureRows = TextAdapter::kRows + 2 * layout.borderRows;
    for (int row = 0; row < pictureRows; ++row) {
        TtyCell* line =
            &frame.cells[static_cast<size_t>((layout.top + row) * frame.width + layout.left)];
        std::fill(line, line + pictureCols, border);
    }

    frame.textTop = layout.top + layout.borderRows;
    frame.textRows = TextAdapter::kRows;
    const bool commodoreScreen = cols == 40;
    for (int row = 0; row < TextAdapter::kRows; ++row) {
        TtyCell* line =
            &frame.cells[static_cast<size_t>((layout.top + layout.borderRows + row) * frame.width +
                                             layout.left + layout.borderCols)];
        for (int col = 0; col < cols; ++col) {
            const size_t at = static_cast<size_t>(row * cols + col) * 2;
            const uint8_t code = adapter.text[at];
            const uint8_t attr = adapter.text[at + 1];
            TtyCell& cell = line[col];
            cell.plain = false;
            cell.blink = adapter.blinkEnabled && (attr & kBlinkBit) != 0;
            cell.fg = colours[attr & 0x0F];
            cell.bg = colours[adapter.blinkEnabled ? (attr >> 4) & 0x07 : attr >> 4];
            if (commodoreScreen) {
                cell.ch = screenCodeToUnicode(charset, code);
                if (code >= kReversedCodes) std::swap(cell.fg, cell.bg);
            } else {
                cell.ch = cp437ToUnicode(code);
            }
        }
    }
    return frame;
}

std::string frameUpdate(const TtyFrame& shown, const TtyFrame& next, ColourDepth depth) {
    std::string out;
    CellWriter writer(out, next.width, depth);
    const bool full = shown.width != next.width || shown.height != next.height ||
                      shown.cells.size() != next.cells.size() || shown.cells.empty();
    if (full) {
        writer.clearScreen();
        for (int row = 0; row < next.height; ++row) {
            for (int col = 0; col < next.width; ++col) {
                const TtyCell& cell = next.at(col, row);
                // The clear left every cell a blank in the terminal's colours.
                if (cell.plain && cell.ch == U' ') continue;
                writer.put(col, row, cell);
            }
        }
        return out;
    }
    const TtyFrame* base = &shown;
    TtyFrame scrolled;
    if (const int lines = scrollLines(shown, next); lines > 0) {
        scrolled = scrollRegion(shown, next.textTop, next.textRows, lines);
        writer.scroll(next.textTop, next.textRows, lines);
        base = &scrolled;
    }
    for (int row = 0; row < next.height; ++row) {
        for (int col = 0; col < next.width; ++col) {
            const TtyCell& cell = next.at(col, row);
            if (cell != base->at(col, row)) writer.put(col, row, cell);
        }
    }
    return out;
}

}  // namespace kestrel
