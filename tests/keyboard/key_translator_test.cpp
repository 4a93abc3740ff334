// PC key texts to PETSCII: the three tables and the C= prefix (Tab).

#include "keyboard/key_translator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kestrel {
namespace {

// Code 0 gives a text of length one holding a NUL, not an empty text. Where char is signed, codes
// from 128 up are stored as negative values, yet the tests expect them back as 128 to 255.
Text ch(int c) {
    return Text(1, static_cast<char>(c));
}
// The braces build a two-character text, NUL first and then the scan code. A string literal would
// not do, because it would end at the leading NUL.
Text ext(int scan) {
    return Text{'\0', static_cast<char>(scan)};
}

const Text kTab = ch(9);

class KeyTranslatorTest : public ::testing::Test {
  protected:
    // Runs before each test on a new fixture object, so a prefix left armed by one test can't
    // reach the next.
    void SetUp() override { keys.buildKeyTables(); }

    KeyTranslator keys;
};

// Plain keys, by ranges of character code: either a fixed code for the whole
// range or the character code plus an offset.
struct PlainRange {
    // Both ends are inclusive; a single code has first equal to last.
    int first;
    int last;
    // Ignored when fixed is 0 or more.
    int offset;
    int fixed;  // used when >= 0
};

TEST_F(KeyTranslatorTest, PlainKeysFollowTheRangeTable) {
    const std::vector<PlainRange> ranges = {
        {0, 0, 0, 0},       {1, 7, 0, -1},      {8, 8, 0, 20},      {10, 64, 0, -1},
        {65, 90, 128, -1},  {91, 95, 0, -1},    {96, 96, 0, 95},    {97, 122, -32, -1},
        {123, 123, 0, 186}, {124, 124, 0, 169}, {125, 125, 0, 192}, {126, 126, 0, 126},
        {127, 127, 0, 148}, {128, 255, 0, -1},
    };
    int covered = 0;
    for (const PlainRange& r : ranges) {
        for (int c = r.first; c <= r.last; ++c) {
            // Zero is a real fixed code (character 0 uses it), so -1 marks a range that goes by
            // offset. For example 'a' gives 97 - 32 = 65 and 'A' gives 65 + 128 = 193.
            const int expected = r.fixed >= 0 ? r.fixed : c + r.offset;
            EXPECT_EQ(keys.translateKey(ch(c)), expected) << "character code " << c;
            EXPECT_FALSE(keys.commodorePending()) << "character code " << c;
            ++covered;
        }
    }
    // Catches a range dropped from the table, which the loop alone would pass over silently.
    EXPECT_EQ(covered, 255);  // every code but Tab
}

TEST_F(KeyTranslatorTest, PlainExamples) {
    const std::map<std::string, int> examples = {
        {"a", 65},  {"z", 90},    {"A", 193},  {"Z", 218},    {"`", 95},  {"{", 186},
        {"|", 169}, {"}", 192},   {"~", 126},  {"\r", 13},    {"\b", 20}, {"\x7f", 148},
        {"@", 64},  {"\x1b", 27}, {"\x02", 2}, {"\xe9", 233},
    };
    for (const auto& [key, code] : examples) EXPECT_EQ(keys.translateKey(key), code) << key;
}

TEST_F(KeyTranslatorTest, ExtendedKeysHaveExactlyTheListedCodes) {
    const std::map<int, int> listed = {
        {59, 133},  {60, 137},  {61, 134},  {62, 138},  {63, 135},  {64, 139},  {65, 136},
        {66, 140},  {71, 19},   {72, 145},  {75, 157},  {77, 29},   {80, 17},   {82, 148},
        {83, 20},   {94, 144},  {95, 5},    {96, 28},   {97, 159},  {98, 156},  {99, 30},
        {100, 31},  {101, 158}, {102, 18},  {103, 146}, {104, 129}, {105, 149}, {106, 150},
        {107, 151}, {108, 152}, {109, 153}, {110, 154}, {111, 155}, {119, 147},
    };
    // A map keeps one entry per key, so a scan code listed twice would show up here as a smaller
    // size.
    ASSERT_EQ(listed.size(), 34u);
    for (int scan = 0; scan < 256; ++scan) {
        const auto it = listed.find(scan);
        // Scan codes outside the list must give 0, so an extra entry in the translator fails as
        // well as a missing one.
        const int expected = it == listed.end() ? 0 : it->second;
        EXPECT_EQ(keys.translateKey(ext(scan)), expected) << "scan code " << scan;
    }
    // End, F9, F10, Shift-F1 have no code: a NUL byte goes to the modem.
    for (const int scan : {79, 67, 68, 84}) EXPECT_EQ(keys.translateKey(ext(scan)), 0);
}

TEST_F(KeyTranslatorTest, CommodoreTableAfterTab) {
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Runs parallel to letters: index 0 is 'A' with 176, index 16 is 'Q' with 171.
    const std::vector<int> letterCodes = {176, 191, 188, 172, 177, 187, 165, 180, 162,
                                          181, 161, 182, 170, 167, 185, 175, 171, 178,
                                          174, 163, 184, 190, 179, 189, 183, 173};
    std::map<int, int> mapped = {
        {8, 20},   {13, 141}, {14, 142},  {32, 160},  {43, 219},  {45, 220},  {49, 144},
        {50, 5},   {51, 28},  {52, 159},  {53, 156},  {54, 30},   {55, 31},   {56, 158},
        {57, 18},  {48, 146}, {61, 166},  {64, 164},  {91, 164},  {92, 168},  {93, 223},
        {95, 221}, {96, 164}, {123, 164}, {124, 169}, {125, 223}, {127, 221},
    };
    for (std::size_t i = 0; i < letters.size(); ++i) {
        mapped[letters[i]] = letterCodes[i];
        // Adding 32 gives the lower-case letter, so both cases share one code under the prefix.
        mapped[letters[i] + 32] = letterCodes[i];
    }
    // A one-character key text is a code 1-255.
    for (int c = 1; c < 256; ++c) {
        // A second Tab keeps the prefix armed, so the check below that it has ended would not
        // hold.
        if (c == 9) continue;
        // Each key uses up the prefix, so it is armed again on every pass. The asserts stop the
        // test if that fails, since the key would then not be looked up as a C= key.
        ASSERT_EQ(keys.translateKey(kTab), 0);
        ASSERT_TRUE(keys.commodorePending());
        const auto it = mapped.find(c);
        const int expected = it == mapped.end() ? 0 : it->second;
        EXPECT_EQ(keys.translateKey(ch(c)), expected) << "character code " << c;
        // The prefix ends after one key, also when that key has no C= code.
        EXPECT_FALSE(keys.commodorePending()) << "character code " << c;
    }
}

// A sequence of keys and the codes they give one after the other.
struct Sequence {
    const char* name;
    std::vector<Text> keys;
    // One code for each entry of keys, in the same order.
    std::vector<int> codes;
    bool pendingAfter;
};

TEST_F(KeyTranslatorTest, PrefixSequences) {
    // In the cursor key case, ext(72) gives its usual 145 while the prefix waits, and "q" then
    // gives the C= code 171. In the unmapped case the first "~" gives 0 and uses up the prefix, so
    // the second gives the plain 126.
    const std::vector<Sequence> sequences = {
        {"prefix used once", {kTab, "a", "a"}, {0, 176, 65}, false},
        {"second Tab keeps the prefix", {kTab, kTab, "a"}, {0, 0, 176}, false},
        {"three Tabs", {kTab, kTab, kTab}, {0, 0, 0}, true},
        {"cursor key leaves it armed", {kTab, ext(72), "q"}, {0, 145, 171}, false},
        {"unmapped key ends it", {kTab, "~", "~"}, {0, 0, 126}, false},
        {"C=3 is red like Ctrl-F3", {kTab, "3", ext(96), ext(106)}, {0, 28, 28, 150}, false},
        {"unknown extended key keeps it", {kTab, ext(79), "Q"}, {0, 0, 171}, false},
        {"empty key keeps it", {kTab, "", "c"}, {0, 0, 188}, false},
        {"prefix left armed", {"x", kTab}, {88, 0}, true},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        // Some sequences end with the prefix armed, which would change the first key of the next
        // one if they shared a translator. SetUp only prepares the fixture's own, so the tables
        // are built here too.
        KeyTranslator fresh;
        fresh.buildKeyTables();
        // Guards the indexing of codes in the loop below.
        ASSERT_EQ(s.keys.size(), s.codes.size());
        for (std::size_t i = 0; i < s.keys.size(); ++i) {
            EXPECT_EQ(fresh.translateKey(s.keys[i]), s.codes[i]) << "key " << i;
        }
        EXPECT_EQ(fresh.commodorePending(), s.pendingAfter);
    }
}

TEST_F(KeyTranslatorTest, EmptyKeyGivesZeroAndLeavesThePrefixAlone) {
    EXPECT_EQ(keys.translateKey(""), 0);
    EXPECT_FALSE(keys.commodorePending());
    ASSERT_EQ(keys.translateKey(kTab), 0);
    // An armed Tab and an empty key both return 0, so only commodorePending can tell whether the
    // prefix survived.
    EXPECT_EQ(keys.translateKey(""), 0);
    EXPECT_TRUE(keys.commodorePending());
}

}  // namespace
}  // namespace kestrel
