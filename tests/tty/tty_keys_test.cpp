// Terminal input to PC key texts: libtermkey fed from a buffer, as the
// frontend feeds it what it reads.

#include "platform/tty/tty_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel {
namespace {

// An extended PC key is two bytes, a NUL and then the code. Codes above 127, such as 163, may turn
// negative in a char; show() casts them back.
Text ext(int scan) {
    return Text{'\0', static_cast<char>(scan)};
}

// Writes each key as its byte values in brackets, so ext(73) reads "[0 73 ]". That makes the NUL
// visible in a failure message and keeps one key of two bytes apart from two keys of one byte. No
// keys at all give an empty string.
std::string show(const std::vector<Text>& keys) {
    std::string out;
    for (const Text& key : keys) {
        out += '[';
        for (const char c : key) out += std::to_string(static_cast<unsigned char>(c)) + ' ';
        out += ']';
    }
    return out;
}

// A new decoder for each call keeps one case from affecting the next. The flush settles input that
// feed() is still holding back, such as a lone Esc.
std::vector<Text> decode(const std::string& term, const std::string& bytes) {
    KeyDecoder decoder(term);
    std::vector<Text> keys;
    decoder.feed(bytes.data(), bytes.size(), keys);
    decoder.flush(keys);
    return keys;
}

TEST(TtyKeysTest, SequencesGiveThePcKeyTexts) {
    struct Case {
        const char* what;
        std::string bytes;
        Text key;
    };
    // Ctrl-Space needs the counted constructor, because a plain literal would end at its NUL and
    // give an empty string. Alt-1 and Alt-0 are split into two literals because a digit straight
    // after \x1b would be read as part of the hex escape.
    const Case cases[] = {
        {"letter", "a", "a"},
        {"capital", "A", "A"},
        {"Return", "\r", "\r"},
        {"Tab", "\t", "\t"},
        {"Backspace (DEL)", "\x7f", "\b"},
        {"Backspace (^H)", "\b", "\b"},
        {"Ctrl-C", "\x03", "\x03"},
        {"Ctrl-S", "\x13", "\x13"},
        {"Ctrl-Z", "\x1a", "\x1a"},
        {"Ctrl-B", "\x02", "\x02"},
        {"Ctrl-Space", std::string(1, '\0'), ext(3)},
        {"e acute", "\xc3\xa9", "\x82"},
        {"pound sign", "\xc2\xa3", "\x9c"},
        {"Alt-X (Esc prefix)", "\x1bx", ext(45)},
        {"Alt-Shift-X", "\x1bX", ext(45)},
        {"Alt-Z", "\x1bz", ext(44)},
        {"Alt-J", "\x1bj", ext(36)},
        {"Alt-1",
         "\x1b"
         "1",
         ext(120)},
        {"Alt-0",
         "\x1b"
         "0",
         ext(129)},
        {"Alt--", "\x1b-", ext(130)},
        {"Alt-;", "\x1b;", ext(39)},
        {"Alt-\\", "\x1b\\", ext(43)},
        {"Alt-.", "\x1b.", ext(52)},
        {"Shift-Tab", "\x1b[Z", ext(15)},
        {"Up", "\x1b[A", ext(72)},
        {"Up (application mode)", "\x1bOA", ext(72)},
        {"Down", "\x1b[B", ext(80)},
        {"Left", "\x1b[D", ext(75)},
        {"Right", "\x1b[C", ext(77)},
        {"Home", "\x1b[H", ext(71)},
        {"Home (VT)", "\x1b[1~", ext(71)},
        {"End", "\x1b[F", ext(79)},
        {"End (VT)", "\x1b[4~", ext(79)},
        {"Ctrl-Home", "\x1b[1;5H", ext(119)},
        {"Shift-Up as Up", "\x1b[1;2A", ext(72)},
        {"Ctrl-Right", "\x1b[1;5C", ext(116)},
        {"Ctrl-PgDn", "\x1b[6;5~", ext(118)},
        {"Ctrl-Ins", "\x1b[2;5~", ext(146)},
        {"Alt-Down", "\x1b[1;3B", ext(160)},
        {"Alt-End", "\x1b[1;3F", ext(159)},
        {"Alt-Del", "\x1b[3;3~", ext(163)},
        {"PgUp", "\x1b[5~", ext(73)},
        {"PgDn", "\x1b[6~", ext(81)},
        {"Ins", "\x1b[2~", ext(82)},
        {"Del", "\x1b[3~", ext(83)},
        {"F1", "\x1bOP", ext(59)},
        {"F5", "\x1b[15~", ext(63)},
        {"F10", "\x1b[21~", ext(68)},
        {"F12", "\x1b[24~", ext(134)},
        {"Shift-F1 (kf13)", "\x1b[1;2P", ext(84)},
        {"Ctrl-F1 (kf25)", "\x1b[1;5P", ext(94)},
        {"Ctrl-F3", "\x1b[1;5R", ext(96)},
        {"Ctrl-F8", "\x1b[19;5~", ext(101)},
        {"Ctrl-F10", "\x1b[21;5~", ext(103)},
        {"Alt-F1 (kf49)", "\x1b[1;3P", ext(104)},
        {"Alt-F3", "\x1b[1;3R", ext(106)},
        {"Alt-F8", "\x1b[19;3~", ext(111)},
        {"Ctrl-Shift-F2 (kf38) as Ctrl", "\x1b[1;6Q", ext(95)},
    };
    // The whole table must hold for each terminal name, so a sequence known only to xterm fails
    // here.
    for (const char* term : {"xterm", "xterm-256color", "screen", "tmux-256color"}) {
        for (const Case& c : cases) {
            EXPECT_EQ(show(decode(term, c.bytes)), show({c.key})) << term << ": " << c.what;
        }
    }
}

// Terminals that report F13-F72 as function keys of their own, without
// modifiers, fold back to F1-F12 with xterm's modifiers for each group of
// twelve; the last key of every group is the right F12.
TEST(TtyKeysTest, HighFunctionKeysFoldBackAtEveryTwelfth) {
    // Numbers count from 1, so the group is (n - 1) / 12 and the key (n - 1) % 12 + 1. For 48 that
    // is group 3, key 12: Ctrl-Shift-F12. For 49 it is group 4, key 1: Alt-F1. Dividing n itself
    // would push each group's last key into the next group.
    const struct {
        int number;
        Text key;
    } cases[] = {
        {12, ext(134)},  // F12
        {13, ext(84)},   // Shift-F1
        {24, ext(136)},  // Shift-F12
        {25, ext(94)},   // Ctrl-F1
        {36, ext(138)},  // Ctrl-F12
        {48, ext(138)},  // Ctrl-Shift-F12, as Ctrl
        {49, ext(104)},  // Alt-F1
        {60, ext(140)},  // Alt-F12
        {72, ext(140)},  // Alt-Shift-F12, as Alt
    };
    for (const auto& c : cases) {
        // Zeroed, so no modifier is set and the result has to come from the number alone.
        TermKeyKey key{};
        key.type = TERMKEY_TYPE_FUNCTION;
        key.code.number = c.number;
        // A missing text becomes an empty key, shown as "[]", so the case fails with its number
        // instead of throwing.
        EXPECT_EQ(show({pcKeyText(key).value_or("")}), show({c.key})) << "F" << c.number;
    }
    TermKeyKey beyond{};
    beyond.type = TERMKEY_TYPE_FUNCTION;
    // One past the last group, since six groups of twelve end at 72.
    beyond.code.number = 73;
    EXPECT_FALSE(pcKeyText(beyond).has_value());
}

// The expected result is no key at all, not an empty one, which show() would print as "[]".
TEST(TtyKeysTest, KeysWithoutAPcTextGiveNothing) {
    EXPECT_EQ(show(decode("xterm", "\xe2\x82\xac")), "");  // the euro sign: not in code page 437
    EXPECT_EQ(show(decode("xterm", "\x1b\x01")), "");      // Ctrl-Alt-A
}

// An Esc byte may be the key or the start of a sequence, so feed() must hold it and report a wait
// time. Only flush() turns it into a key, and nothing may stay pending afterwards.
TEST(TtyKeysTest, LoneEscWaitsForTheRestThenStandsAlone) {
    KeyDecoder decoder("xterm");
    std::vector<Text> keys;
    decoder.feed("\x1b", 1, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.pending());
    EXPECT_GT(decoder.waitTime_ms(), 0);
    decoder.flush(keys);
    EXPECT_EQ(show(keys), show({"\x1b"}));
    EXPECT_FALSE(decoder.pending());

    // The rest of a sequence arriving in a later read completes it.
    keys.clear();
    // Cut in the middle of PgDn. The next read brings "6~", which completes it as code 81, and a
    // "y" that must come out as a key of its own.
    decoder.feed("\x1b[", 2, keys);
    EXPECT_TRUE(decoder.pending());
    decoder.feed("6~y", 3, keys);
    EXPECT_EQ(show(keys), show({ext(81), "y"}));
}

TEST(TtyKeysTest, PasteLongerThanTheDecoderBufferKeepsEveryKey) {
    std::string text;
    // Runs through the alphabet, so a lost or repeated stretch shows up as a wrong letter: index
    // 27 must be b.
    for (int i = 0; i < 2000; ++i) text += static_cast<char>('a' + i % 26);
    KeyDecoder decoder("xterm");
    std::vector<Text> keys;
    decoder.feed(text.data(), text.size(), keys);
    // Must stop the test on a mismatch, because the loop below indexes keys by the text's length.
    ASSERT_EQ(keys.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) ASSERT_EQ(keys[i], Text(1, text[i])) << i;
}

}  // namespace
}  // namespace kestrel
