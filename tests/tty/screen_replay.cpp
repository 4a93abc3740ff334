/*
 * Replays terminal output into a grid of cells and compares the grid with a frame. apply() walks
 * the bytes and acts on ESC D, a few CSI sequences and UTF-8 text; sgr() sets the pen, which put()
 * copies into cells and which colours erased and scrolled-in blanks. Cursor, pen, region and cells
 * last between calls, but a half-read sequence does not, so each call needs whole sequences and
 * characters. On an error the effects of the earlier bytes stay.
 */
#include "screen_replay.h"

#include <cctype>

namespace kestrel::test {

ScreenReplay::ScreenReplay(int width, int height)
    : width_(width),
      height_(height),
      cells_(static_cast<size_t>(width * height)),
      regionBottom_(height - 1) {}

// With a width of 48, the 48th character lands in column 47 and the cursor stays there, so a 49th
// replaces it.
void ScreenReplay::put(char32_t ch) {
    if (col_ < width_ && row_ < height_) {
        ReplayCell cell = pen_;
        cell.ch = ch;
        cells_[static_cast<size_t>(row_ * width_ + col_)] = cell;
    }
    if (col_ < width_ - 1) ++col_;  // no wrap: the last column is overwritten
}

// Works through the list from left to right, so 0;38;2;255;0;0 first resets the pen and then makes
// the foreground red. On an error the parameters before the bad one have already taken effect.
bool ScreenReplay::sgr(const std::vector<int>& params) {
    for (size_t i = 0; i < params.size(); ++i) {
        const int p = params[i];
        if (p == 0) {
            pen_ = ReplayCell{};
        } else if (p == 5) {
            pen_.blink = true;
        } else if ((p == 38 || p == 48) && i + 1 < params.size()) {
            // One colour is enough to make the cell count as coloured, and shows() then compares
            // both.
            pen_.plain = false;
            if (params[i + 1] == 2 && i + 4 < params.size()) {
                const Rgb c{static_cast<uint8_t>(params[i + 2]),
                            static_cast<uint8_t>(params[i + 3]),
                            static_cast<uint8_t>(params[i + 4])};
                (p == 38 ? pen_.fg : pen_.bg) = c;
                // Skips the mode and the three components; the loop's own step passes the 38 or
                // 48.
                i += 4;
            } else if (params[i + 1] == 5 && i + 2 < params.size()) {
                (p == 38 ? pen_.fg256 : pen_.bg256) = params[i + 2];
                i += 2;
            } else {
                error_ = "bad extended colour";
                return false;
            }
        } else {
            error_ = "unknown SGR " + std::to_string(p);
            return false;
        }
    }
    return true;
}

bool ScreenReplay::apply(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == 'D') {
            index();
            i += 2;
            continue;
        }
        if (b == 0x1B) {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                error_ = "escape without CSI";
                return false;
            }
            i += 2;
            // Starts with one zero, so a bare ESC [ m reaches sgr() as a reset. "12;40" builds 1,
            // 12, then a new 0 that grows to 4 and 40. The flag tells omitted parameters from a
            // written 0.
            std::vector<int> params{0};
            bool any = false;
            while (i < bytes.size() &&
                   (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
                if (bytes[i] == ';') {
                    params.push_back(0);
                } else {
                    params.back() = params.back() * 10 + (bytes[i] - '0');
                }
                any = true;
                ++i;
            }
            if (i >= bytes.size()) {
                error_ = "unfinished CSI";
                return false;
            }
            const char final = bytes[i++];
            if (final == 'H') {
                // The stream counts from 1 and the grid from 0: "1;7H" is row 0, column 6. A bare
                // H goes to the top left corner.
                row_ = (any ? params[0] : 1) - 1;
                col_ = (params.size() > 1 ? params[1] : 1) - 1;
                if (row_ < 0 || row_ >= height_ || col_ < 0 || col_ >= width_) {
                    error_ = "cursor off the screen";
                    return false;
                }
            } else if (final == 'J' && params[0] == 2) {
                for (ReplayCell& cell : cells_) cell = ReplayCell{};
                // An erase paints in the current background.
                for (ReplayCell& cell : cells_) {
                    cell.plain = pen_.plain;
                    cell.bg = pen_.bg;
                }
            } else if (final == 'r') {
                // Both ends are inclusive: "2;28r" gives rows 1 to 27. A bare r restores the whole
                // height, and a region of a single row is refused.
                regionTop_ = any ? params[0] - 1 : 0;
                regionBottom_ = params.size() > 1 ? params[1] - 1 : height_ - 1;
                if (regionTop_ < 0 || regionBottom_ >= height_ || regionTop_ >= regionBottom_) {
                    error_ = "bad scroll region";
                    return false;
                }
                // Setting the region homes the cursor, as DECSTBM does on a terminal.
                row_ = col_ = 0;
            } else if (final == 'm') {
                if (!sgr(params)) return false;
            } else {
                error_ = std::string("unknown CSI final ") + final;
                return false;
            }
            continue;
        }
        if (b < 0x20) {
            error_ = "control byte " + std::to_string(b);
            return false;
        }
        // The lead byte gives the top bits and the number of bytes to follow. C3 A9 keeps 3 from
        // the first byte, then (3 << 6) | 0x29 makes U+00E9.
        char32_t cp = b;
        int extra = 0;
        if (b >= 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        }
        for (int k = 0; k < extra; ++k) {
            ++i;
            if (i >= bytes.size()) {
                error_ = "cut UTF-8";
                return false;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
        }
        // The loop above stops on the character's last byte, so this one step passes it for every
        // length.
        ++i;
        put(cp);
    }
    return true;
}

// Away from the region's bottom only the cursor moves, and it stops at the last row. At the bottom
// the text moves instead and the cursor keeps its place.
void ScreenReplay::index() {
    if (row_ != regionBottom_) {
        if (row_ < height_ - 1) ++row_;
        return;
    }
    // Goes from the top down, so each row is read before it is overwritten.
    for (int row = regionTop_; row < regionBottom_; ++row) {
        for (int col = 0; col < width_; ++col) {
            cells_[static_cast<size_t>(row * width_ + col)] =
                cells_[static_cast<size_t>((row + 1) * width_ + col)];
        }
    }
    for (int col = 0; col < width_; ++col) {
        ReplayCell blank;
        blank.plain = pen_.plain;
        blank.bg = pen_.bg;
        cells_[static_cast<size_t>(regionBottom_ * width_ + col)] = blank;
    }
}

// Stops at the first mismatch in reading order and names it as column,row; on success the string
// is left as it was. The frame must cover at least the grid's width and height.
bool ScreenReplay::shows(const TtyFrame& frame, std::string& firstDifference) const {
    for (int row = 0; row < height_; ++row) {
        for (int col = 0; col < width_; ++col) {
            const ReplayCell& got = at(col, row);
            const TtyCell& want = frame.at(col, row);
            bool same = got.ch == want.ch && got.plain == want.plain;
            if (same && !want.plain) {
                same = got.fg == want.fg && got.bg == want.bg && got.blink == want.blink;
            }
            if (!same) {
                firstDifference = "cell " + std::to_string(col) + "," + std::to_string(row);
                return false;
            }
        }
    }
    return true;
}

}  // namespace kestrel::test
