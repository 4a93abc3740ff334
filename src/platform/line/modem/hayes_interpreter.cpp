/*
 * Parses a Hayes command line and words the results the terminal gets. execute() walks the line
 * once, left to right, writes switches and registers straight into the shared HayesRegisters, and
 * collects hang-up, dial and online requests in a HayesOutcome for the caller to carry out.
 * Information lines are formatted as they are met, with the settings in force at that point. The
 * final result is formatted by a later resultText() call and so follows the settings the whole
 * line left behind: "IV0" gives a verbose identification, then a numeric result.
 */
#include "platform/line/modem/hayes_interpreter.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "platform/text_words.h"

namespace kestrel {

namespace {

// Walks a command line, skipping blanks between commands.
class Cursor {
  public:
    // Keeps a view, not a copy, so the text must outlive the cursor.
    explicit Cursor(std::string_view line) : line_(line) {}

    bool atEnd() {
        skipBlanks();
        return pos_ >= line_.size();
    }
    // The next command letter, upper case.
    char letter() {
        // Reads without a bounds check, so atEnd() must have returned false just before. The inner
        // cast is needed because toupper is undefined for negative char values.
        skipBlanks();
        return static_cast<char>(std::toupper(static_cast<unsigned char>(line_[pos_++])));
    }
    bool take(char c) {
        skipBlanks();
        if (pos_ < line_.size() && line_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // A decimal number; 0 when none is there; nullopt when it exceeds 255 or
    // `required` is set and no digit follows.
    std::optional<int> number(bool required = false) {
        skipBlanks();
        int value = 0;
        bool any = false;
        while (pos_ < line_.size() && std::isdigit(static_cast<unsigned char>(line_[pos_]))) {
            value = value * 10 + (line_[pos_] - '0');
            // Tested after each digit, so the value never passes 2559 and a long run of digits
            // cannot overflow the int. "256" stops at its third digit.
            if (value > 255) return std::nullopt;
            ++pos_;
            any = true;
        }
        if (required && !any) return std::nullopt;
        return value;
    }
    // Takes the remainder with its blanks and moves to the end, so atEnd() holds afterwards.
    std::string_view rest() {
        std::string_view r = line_.substr(pos_);
        pos_ = line_.size();
        return r;
    }

  private:
    void skipBlanks() {
        while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
    }

    std::string_view line_;
    std::size_t pos_ = 0;
};

// Numeric CONNECT codes by speed, as Hayes-compatible modems number them.
int connectCode(int32_t speed_bps) {
    switch (speed_bps) {
        case 600:
            return 9;
        case 1200:
            return 5;
        case 2400:
            return 10;
        case 4800:
            return 11;
        case 7200:
            return 13;
        case 9600:
            return 12;
        case 12000:
            return 14;
        case 14400:
            return 15;
        case 19200:
            return 16;
        case 38400:
            return 17;
        case 57600:
            return 18;
        case 115200:
            return 19;
        // A speed without a code of its own, such as 300, gets the plain CONNECT code.
        default:
            return 1;
    }
}

const char* words(HayesResult result) {
    switch (result) {
        case HayesResult::Ok:
            return "OK";
        case HayesResult::Connect:
            return "CONNECT";
        case HayesResult::Ring:
            return "RING";
        case HayesResult::NoCarrier:
            return "NO CARRIER";
        case HayesResult::Error:
            return "ERROR";
        case HayesResult::NoDialtone:
            return "NO DIALTONE";
        case HayesResult::Busy:
            return "BUSY";
        case HayesResult::NoAnswer:
            return "NO ANSWER";
    }
    return "ERROR";
}

}  // namespace

HayesOutcome HayesInterpreter::execute(std::string_view line) {
    HayesOutcome out;
    Cursor cur(line);
    // Keeps what earlier commands put in `out`: "IX9" still returns the identification text,
    // together with ERROR.
    auto fail = [&out]() -> HayesOutcome& {
        out.next = HayesOutcome::Next::Result;
        out.result = HayesResult::Error;
        return out;
    };
    // A switch taking 0..max; nullopt on a bad number.
    auto choice = [&cur](int max) -> std::optional<int> {
        auto n = cur.number();
        if (!n || *n > max) return std::nullopt;
        return n;
    };

    while (!cur.atEnd()) {
        const char c = cur.letter();
        switch (c) {
            case 'A':
                out.result = HayesResult::NoCarrier;
                return out;
            case 'D': {
                std::string_view dial = cur.rest();
                // rest() skips no blanks, so only a letter directly after the D counts. "DT555
                // 1234" leaves "555 1234".
                if (!dial.empty() && (dial.front() == 'T' || dial.front() == 't' ||
                                      dial.front() == 'P' || dial.front() == 'p')) {
                    dial.remove_prefix(1);
                }
                out.next = HayesOutcome::Next::Dial;
                out.dialString = std::string(trimmed(dial));
                return out;
            }
            case 'E': {
                auto n = choice(1);
                if (!n) return fail();
                registers_.echo = *n == 1;
                break;
            }
            case 'H': {
                auto n = choice(1);
                if (!n) return fail();
                // Only a flag: the caller hangs up after the whole line is read and before it acts
                // on `next`, so "H0DT5551" ends the old call and then dials.
                if (*n == 0) out.hangUp = true;
                break;
            }
            case 'I': {
                auto n = choice(0);
                if (!n) return fail();
                out.text += infoLine(kIdentification);
                break;
            }
            case 'L':
            case 'M':
                // Tests whether a number was accepted, not its value: an optional holding 0 is
                // true, so L0 and M0 pass.
                if (!choice(3)) return fail();
                break;
            case 'O':
                if (!choice(1)) return fail();
                // Returns at once, so whatever follows the O on the line goes unread.
                out.next = HayesOutcome::Next::Online;
                return out;
            case 'P':
            case 'T':
                break;
            case 'Q': {
                auto n = choice(1);
                if (!n) return fail();
                registers_.quiet = *n == 1;
                break;
            }
            case 'V': {
                auto n = choice(1);
                if (!n) return fail();
                registers_.verbose = *n == 1;
                break;
            }
            case 'X': {
                auto n = choice(4);
                if (!n) return fail();
                registers_.resultLevel = static_cast<uint8_t>(*n);
                break;
            }
            case 'Z':
                if (!choice(0)) return fail();
                // The OK for this line is formatted after the reset, so it comes out in verbose
                // form even if V0 or Q1 was set before.
                registers_.reset();
                out.hangUp = true;
                return out;
            case 'S':
            case '?':
            case '=': {
                // S selects a register first; ? and = then act on currentRegister, whichever way
                // it was chosen. "S7=30" selects 7 and stores 30, and a later "?" gives "030".
                // "S7" alone only selects.
                if (c == 'S') {
                    auto n = cur.number(true);
                    // The index must be checked here because get() and set() do not check it:
                    // "S64" is an error and leaves the old selection in place.
                    if (!n || !HayesRegisters::valid(*n)) return fail();
                    registers_.currentRegister = static_cast<uint8_t>(*n);
                }
                if (c == '?' || (c == 'S' && cur.take('?'))) {
                    // Three digits and the terminating null fill this exactly; a one-byte register
                    // never needs more.
                    char value[4];
                    std::snprintf(value, sizeof value, "%03u",
                                  unsigned{registers_.get(registers_.currentRegister)});
                    out.text += infoLine(value);
                } else if (c == '=' || (c == 'S' && cur.take('='))) {
                    // Without digits this stores 0, so "S7=" clears S7. "S7=256" stores nothing,
                    // but register 7 stays selected.
                    auto v = cur.number();
                    if (!v) return fail();
                    registers_.set(registers_.currentRegister, static_cast<uint8_t>(*v));
                }
                break;
            }
            case '&': {
                // letter() needs a character to read, so a lone & at the end of the line has to be
                // caught first.
                if (cur.atEnd()) return fail();
                const char amp = cur.letter();
                if (amp == 'C') {
                    auto n = choice(1);
                    if (!n) return fail();
                    registers_.dcdFollows = *n == 1;
                } else if (amp == 'D') {
                    auto n = choice(3);
                    if (!n) return fail();
                    // choice(3) has limited the number to 0-3, the range of DtrMode, so the cast
                    // gives a named mode.
                    registers_.dtrMode = static_cast<DtrMode>(*n);
                } else if (amp == 'F') {
                    if (!choice(0)) return fail();
                    // Unlike Z, reading goes on: "&FE0" ends with factory settings but echo off.
                    registers_.reset();
                } else {
                    return fail();
                }
                break;
            }
            default:
                return fail();
        }
    }
    return out;
}

// The leading CR LF is for verbose form only, the trailing pair for both forms. The quiet switch
// is not consulted, so "S7?" still shows its value after Q1.
std::string HayesInterpreter::infoLine(std::string_view text) const {
    const char cr = static_cast<char>(registers_.endOfLine());
    const char lf = static_cast<char>(registers_.lineFeed());
    std::string line;
    if (registers_.verbose) line += {cr, lf};
    line += text;
    line += {cr, lf};
    return line;
}

std::string HayesInterpreter::resultText(HayesResult result, int32_t speed_bps) const {
    if (registers_.quiet) return {};
    // Results the chosen set does not have fall back to NO CARRIER.
    if ((result == HayesResult::Busy || result == HayesResult::NoAnswer) &&
        registers_.resultLevel < 3) {
        result = HayesResult::NoCarrier;
    }
    if (result == HayesResult::NoDialtone && registers_.resultLevel < 2) {
        result = HayesResult::NoCarrier;
    }
    const bool withSpeed = result == HayesResult::Connect && registers_.resultLevel > 0;
    const char cr = static_cast<char>(registers_.endOfLine());
    const char lf = static_cast<char>(registers_.lineFeed());

    if (!registers_.verbose) {
        // At X1 and above a 2400 bps CONNECT gives "10", at X0 "1". Other results use their enum
        // value. The numeric form ends in CR alone, without the line feed.
        const int code = withSpeed ? connectCode(speed_bps) : static_cast<int>(result);
        return std::to_string(code) + cr;
    }
    // The braces make a string of these two characters; parentheses would ask for `cr` copies of
    // `lf`.
    std::string text{cr, lf};
    text += words(result);
    if (withSpeed) text += " " + std::to_string(speed_bps);
    text += {cr, lf};
    return text;
}

}  // namespace kestrel
