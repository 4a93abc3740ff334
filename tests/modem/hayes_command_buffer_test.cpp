// Gathering typed bytes into AT command lines.

#include "platform/line/modem/hayes_command_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel {
namespace {

// The lines (after "AT") that typing `text` completes; overflowing lines
// show as "<overflow>".
std::vector<std::string> lines(HayesCommandBuffer& buffer, const std::string& text) {
    std::vector<std::string> out;
    for (char c : text) {
        if (auto line = buffer.feed(static_cast<uint8_t>(c), 13, 8)) {
            out.push_back(line->overflow ? "<overflow>" : line->text);
        }
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(HayesCommandBuffer, FindsLinesStartingWithAt) {
    struct Case {
        const char* typed;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"AT\r", {""}},
        {"ATDT host\r", {"DT host"}},
        {"at e0\r", {" e0"}},
        {"aT\rAt\r", {"", ""}},
        {"hello ATZ\r", {"Z"}},      // noise before AT
        {"AAT\r", {""}},             // a repeated A still starts
        {"\r\rATI\r", {"I"}},        // empty lines are not commands
        {"ATS7?\n\r", {"S7?"}},      // LF is ignored
        {"ATE0\x01\x7F\r", {"E0"}},  // other control characters too
        {"ATH0", {}},                // not finished
        {"ATXY\b\bE1\r", {"E1"}},    // backspace edits
        {"AT\bT\r", {""}},           // backing over T waits for it again
        {"AT\b\b\r", {}},            // ... and the line is not there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        HayesCommandBuffer buffer;
        EXPECT_EQ(lines(buffer, c.typed), c.expected);
    }
}

TEST(HayesCommandBuffer, RepeatsTheLastLine) {
    HayesCommandBuffer buffer;
    EXPECT_EQ(lines(buffer, "A/"), Lines{""});
    EXPECT_EQ(lines(buffer, "ATDT host\rA/a/"), (Lines{"DT host", "DT host", "DT host"}));
}

TEST(HayesCommandBuffer, ReadsSevenBitCharacters) {
    HayesCommandBuffer buffer;
    // 'A' 'T' 'Z' CR with the parity bit set, as a 7E1 line may bring them.
    EXPECT_EQ(lines(buffer, "\xC1\xD4\xDA\x8D"), Lines{"Z"});
}

TEST(HayesCommandBuffer, TooLongALineIsFlagged) {
    HayesCommandBuffer buffer;
    const std::string longest(HayesCommandBuffer::kMaxLine, 'E');
    EXPECT_EQ(lines(buffer, "AT" + longest + "\r"), Lines{longest});
    EXPECT_EQ(lines(buffer, "AT" + longest + "E\r"), Lines{"<overflow>"});
    // A/ repeats the last good line, not the overflow.
    EXPECT_EQ(lines(buffer, "A/"), Lines{longest});
}

TEST(HayesCommandBuffer, ClearDropsAPartLine) {
    HayesCommandBuffer buffer;
    lines(buffer, "ATDT ha");
    buffer.clear();
    EXPECT_EQ(lines(buffer, "lf\rATI\r"), Lines{"I"});
}

TEST(HayesCommandBuffer, EndOfLineCharacterIsConfigurable) {
    HayesCommandBuffer buffer;
    std::vector<std::string> out;
    for (char c : std::string("ATI\rATZ!")) {
        if (auto line = buffer.feed(static_cast<uint8_t>(c), '!', 8)) out.push_back(line->text);
    }
    EXPECT_EQ(out, Lines{"IATZ"});
}

}  // namespace
}  // namespace kestrel
