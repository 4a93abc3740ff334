#pragma once
// Gathers the bytes typed to the modem in command mode into command lines.
// A line starts with "AT" (either letter in either case) and ends with the
// end-of-line character (S3); what comes before "AT" is ignored. The
// backspace character (S5) removes the last character typed, and backing
// over the "T" waits for it again. "A/" repeats the last line at once,
// without an end-of-line. Other control characters are ignored; bytes are
// read as 7-bit characters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrel {

class HayesCommandBuffer {
  public:
    struct Line {
        std::string text;       // after "AT", without the end-of-line
        bool overflow = false;  // longer than kMaxLine: answered with ERROR
    };

    // Takes one byte; gives a command line when this byte completes one.
    std::optional<Line> feed(uint8_t byte, uint8_t endOfLine, uint8_t backspace);
    // Forgets a partly typed line (the last line is kept for "A/").
    void clear();

    static constexpr std::size_t kMaxLine = 255;

  private:
    enum class Stage : uint8_t { Idle, SawA, Collecting };

    Stage stage_ = Stage::Idle;
    std::string line_;
    bool overflow_ = false;
    std::string last_;
};

}  // namespace kestrel
