// Pasting: which characters the keys can type, the pace on the virtual
// clock against a 300-baud line, the terminal's bracketed paste cut at every
// byte, and the text of a mouse selection.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clipboard/bracketed_paste.h"
#include "platform/clipboard/cell_selection.h"
#include "platform/clipboard/paste_pacer.h"
#include "platform/clipboard/paste_text.h"
#include "platform/unicode/screen_unicode.h"
#include "program/program.h"
#include "support/test_machine.h"

namespace kestrel {

namespace {

struct PasteCase {
    const char* utf8;
    const char* keys;
    int leftOut;
};

class PasteKeysTable : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteKeysTable, TypesWhatPetsciiHasAndCountsTheRest) {
    const PasteKeys typed = pasteKeys(GetParam().utf8);
    EXPECT_EQ(typed.keys, GetParam().keys);
    EXPECT_EQ(typed.leftOut, GetParam().leftOut);
}

INSTANTIATE_TEST_SUITE_P(Texts, PasteKeysTable,
                         ::testing::Values(PasteCase{"Hello, World!", "Hello, World!", 0},
                                           // Each line end is one Return, whatever the system.
                                           PasteCase{"a\r\nb\nc\rd", "a\rb\rc\rd", 0},
                                           PasteCase{"\xc2\xa3"
                                                     "5 \xe2\x86\x91\xe2\x86\x90 \xcf\x80",
                                                     "\\5 ^_ ~", 0},
                                           PasteCase{"a\\b~{}|_^`\tc", "abc", 9},
                                           PasteCase{"caf\xc3\xa9 \xf0\x9f\x98\x80!", "caf !", 2},
                                           // A cut sequence and a stray continuation byte.
                                           PasteCase{"x\xe2\x86", "x", 1},
                                           PasteCase{"\x80y", "y", 1}));

// The table above agrees with the terminal itself: a character is kept
// exactly when the key it is typed with shows that character.
TEST(PasteKeys, KeepsExactlyTheCharactersTheirKeysShow) {
    TestMachine tm;
    Program program(tm.platform());
    program.startUp();
    std::vector<char32_t> candidates;
    for (char32_t c = 0x20; c <= 0x7E; ++c) candidates.push_back(c);
    for (char32_t c : {U'\u00A3', U'\u2191', U'\u2190', U'\u03C0'}) candidates.push_back(c);
    for (const char32_t c : candidates) {
        const PasteKeys typed = pasteKeys(toUtf8(c));
        // The key typed for it, or the character itself as a key.
        const char key = typed.keys.empty() ? static_cast<char>(c) : typed.keys[0];
        if (c > 0x7E && typed.keys.empty()) continue;  // no key gives it
        program.display().displayCode(147);
        program.typeLocally(Text(1, key));
        const uint8_t code = tm.machine().adapter().text[0];
        const bool shows = screenCodeToUnicode(0, code) == c || screenCodeToUnicode(1, code) == c;
        EXPECT_EQ(!typed.keys.empty(), shows) << "U+" << std::hex << static_cast<int>(c);
    }
}

// The pasted bytes as the BBS receives them, with their times.
class Pacing : public ::testing::Test {
  protected:
    void SetUp() override {
        program_.startUp();
        program_.uart().comSetBaud(300);
        tm_.line().takeSent();
    }
    void runFor(int64_t us) {
        tm_.runUntil(
            [&] {
                pacer_.pump(tm_.machine());
                program_.loopPass();
                return false;
            },
            us);
    }
    static constexpr int kDelay_cs = 50;
    TestMachine tm_;
    Program program_{tm_.platform()};
    PastePacer pacer_{kDelay_cs};
};

TEST_F(Pacing, EveryByteArrivesAndEachLineWaitsForTheLastOneAndTheDelay) {
    const std::string text(40, 'x');
    EXPECT_EQ(pacer_.paste(text + "\n" + text + "\n"), 0);
    runFor(10'000'000);
    const auto& log = tm_.line().sentLog();
    ASSERT_EQ(log.size(), 82u);
    std::string sent;
    for (const auto& b : log) sent.push_back(static_cast<char>(b.byte));
    EXPECT_EQ(sent, std::string(40, 'X') + "\r" + std::string(40, 'X') + "\r");
    // One byte at a time at 300 baud: never two in one character time.
    const int64_t charTime_us = 1'000'000 * 10 / 300;
    for (std::size_t i = 1; i < log.size(); ++i) {
        EXPECT_GE(log[i].at_us - log[i - 1].at_us, charTime_us * 9 / 10) << i;
    }
    // The second line starts only after the Return has gone and the delay.
    EXPECT_GE(log[41].at_us - log[40].at_us, charTime_us + kDelay_cs * 10'000);
    EXPECT_FALSE(pacer_.busy());
}

TEST_F(Pacing, KeysGoOnlyIntoAnEmptyBuffer) {
    pacer_.paste("abc");
    for (int i = 0; i < 20; ++i) tm_.machine().keyboard().push("q");
    pacer_.pump(tm_.machine());
    EXPECT_EQ(tm_.machine().keyboard().size(), KeyboardQueue::kCapacity);
    EXPECT_EQ(tm_.machine().keyboard().dropped(), 5u);
    tm_.machine().keyboard().clear();
    pacer_.pump(tm_.machine());
    EXPECT_EQ(tm_.machine().keyboard().size(), 1u);
    pacer_.cancel();
    EXPECT_FALSE(pacer_.busy());
}

// The same bytes read in two pieces cut anywhere give the same result.
TEST(BracketedPaste, SeparatesPastesFromKeysWhereverTheReadsAreCut) {
    const std::string input =
        "ab\x1b[200~line 1\rline\x1b[2 \x1b[201~\x1b"
        "c\x1b[20x";
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        BracketedPaste splitter;
        std::string keys;
        std::vector<std::string> pastes;
        splitter.feed(input.data(), cut, keys, pastes);
        splitter.feed(input.data() + cut, input.size() - cut, keys, pastes);
        splitter.flush(keys);
        EXPECT_EQ(keys,
                  "ab\x1b"
                  "c\x1b[20x")
            << cut;
        ASSERT_EQ(pastes.size(), 1u) << cut;
        EXPECT_EQ(pastes[0], "line 1\rline\x1b[2 ") << cut;
    }
}

TEST(BracketedPaste, ALoneEscWaitsForTheFlushAndAPasteIsNeverFlushed) {
    BracketedPaste splitter;
    std::string keys;
    std::vector<std::string> pastes;
    splitter.feed("\x1b", 1, keys, pastes);
    EXPECT_TRUE(splitter.holding());
    EXPECT_EQ(keys, "");
    splitter.flush(keys);
    EXPECT_EQ(keys, "\x1b");
    splitter.feed("\x1b[200~par", 9, keys, pastes);
    splitter.flush(keys);
    EXPECT_EQ(keys, "\x1b");
    EXPECT_TRUE(splitter.inPaste());
}

class Selection : public ::testing::Test {
  protected:
    void SetUp() override {
        adapter_.mode = 1;
        // Row r holds "r0123..." as set-1 screen codes: digits and letters.
        for (int row = 0; row < 25; ++row) {
            for (int col = 0; col < 40; ++col) {
                const auto i = static_cast<std::size_t>(row * 40 + col) * 2;
                adapter_.text[i] = col < 10 ? static_cast<uint8_t>('0' + col) : 32;
                adapter_.text[i + 1] = 0x0D;
            }
        }
        adapter_.text[0] = 1;         // "a" in set 1, "A" in set 0
        adapter_.text[2] = 0x80 | 2;  // a reversed "b"
        adapter_.text[4] = 0x5E;      // pi in set 0
    }
    TextAdapter adapter_;
};

TEST_F(Selection, RunningTextFollowsReadingOrderAndRectangleKeepsColumns) {
    CellSelection s;
    s.begin({1, 8}, false);
    s.extend({0, 2});  // backwards
    EXPECT_EQ(s.text(adapter_, 1), std::string("\xf0\x9f\xae\x96") + "3456789\n012345678");
    s.begin({0, 0}, true);
    s.extend({2, 1});
    EXPECT_EQ(s.text(adapter_, 0), "AB\n01\n01");
    EXPECT_EQ(s.text(adapter_, 1), "ab\n01\n01");
    // Trailing blanks are dropped.
    s.begin({3, 8}, false);
    s.extend({3, 39});
    EXPECT_EQ(s.text(adapter_, 1), "89");
}

TEST_F(Selection, ReversedCellsSwapTheirColoursOnlyInsideTheSelection) {
    CellSelection s;
    s.begin({0, 1}, true);
    s.extend({1, 2});
    TextAdapter shown = adapter_;
    s.reverseCells(shown);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            const uint8_t attr = shown.text[static_cast<std::size_t>(row * 40 + col) * 2 + 1];
            const bool inside = row <= 1 && col >= 1 && col <= 2;
            EXPECT_EQ(attr, inside ? 0xD0 : 0x0D) << row << "," << col;
        }
    }
}

TEST_F(Selection, PointsMapToCellsThroughTheScaledPictureAndItsBorder) {
    // The picture at 3x at (10, 20) in the window: 384x248 source pixels.
    const PictureArea at3{10, 20, 384 * 3, 248 * 3};
    const int left = 10 + 32 * 3;
    const int top = 20 + 24 * 3;
    EXPECT_EQ(cellAtPoint(at3, adapter_, left, top), (CellPos{0, 0}));
    EXPECT_EQ(cellAtPoint(at3, adapter_, left + 24 * 5 + 23, top + 24 * 7), (CellPos{7, 5}));
    EXPECT_EQ(cellAtPoint(at3, adapter_, 0, 0), (CellPos{0, 0}));          // in the border
    EXPECT_EQ(cellAtPoint(at3, adapter_, 5000, 5000), (CellPos{24, 39}));  // beyond
    EXPECT_EQ(cellAtPoint(at3, adapter_, left - 1, top), (CellPos{0, 0}));
}

}  // namespace

}  // namespace kestrel
