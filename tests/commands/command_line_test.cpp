// The start-up words of the command tail: port digit, speed (a rate or
// full speed), framing and palette kind in any order and case, words that
// select nothing, and the usage screen that "?" or "HELP" prints before
// the program ends.

#include <gtest/gtest.h>

#include <string>

#include "platform/line_words.h"
#include "program/program.h"
#include "support/dos_texts.h"
#include "support/test_machine.h"

namespace kestrel::test {
namespace {

struct Settings {
    int16_t comPort = 1;
    int32_t baudRate = 2400;
    const char* framing = "8N1";
    int16_t adapter = 0;
};

TEST(CommandLineTest, EachWordSetsItsFieldAndAnythingElseIsIgnored) {
    struct Case {
        const char* tail;
        Settings expected;
    };
    const Case cases[] = {
        {"", {}},
        {"2 b1200 7e1", {2, 1200, "7E1", 0}},
        {"B1200 2 7E1", {2, 1200, "7E1", 0}},
        {"3", {3, 2400, "8N1", 0}},
        {"  4   B9600  ", {4, 9600, "8N1", 0}},
        // " 1 " is searched first; digits outside 1-4 and 12 select nothing.
        {"2 1", {1, 2400, "8N1", 0}},
        {"5", {}},
        {"12", {}},
        {"0 B600", {1, 600, "8N1", 0}},
        // Speed: the text after the first " B" up to the next blank.
        {"B19200", {1, 19200, "8N1", 0}},
        {"b38400", {1, 38400, "8N1", 0}},
        {"B300", {1, 300, "8N1", 0}},
        {"B2000", {}},
        {"B 1200", {}},
        {"BAUD1200", {}},
        {"BAUD B1200", {}},
        {"B1200 B9600", {1, 1200, "8N1", 0}},
        // The fast rates beyond the usage screen's list.
        {"B57600", {1, 57600, "8N1", 0}},
        {"B115200 7E1", {1, 115200, "7E1", 0}},
        {"B230400", {}},
        {"B11520", {}},
        // A speed the board form offers but the command line has no word for,
        // and full speed's value, which is not its word.
        {"B14400", {}},
        {"B0", {}},
        // Full speed: the word FULL after the B, in any case.
        {"BFULL", {1, kFullSpeed_bps, "8N1", 0}},
        {"bfull", {1, kFullSpeed_bps, "8N1", 0}},
        {"2 Bfull 7e1", {2, kFullSpeed_bps, "7E1", 0}},
        {"BFULLER", {}},
        {"B FULL", {}},
        {"FULL", {}},
        {"BFULL B9600", {1, kFullSpeed_bps, "8N1", 0}},
        {"B9600 BFULL", {1, 9600, "8N1", 0}},
        // Framing: 7E1 wins over 8N1; anything else keeps the default.
        {"7E1 8N1", {1, 2400, "7E1", 0}},
        {"8N1 7E1", {1, 2400, "7E1", 0}},
        {"8N1", {}},
        {"7E2", {}},
        {"7E1X", {}},
        // Palette: EGA anywhere wins over VGA, even inside another word.
        {"7E1 VGA", {1, 2400, "7E1", 2}},
        {"vga", {1, 2400, "8N1", 2}},
        {"EGA VGA", {1, 2400, "8N1", 1}},
        {"VGA EGA", {1, 2400, "8N1", 1}},
        {"MEGAPHONE", {1, 2400, "8N1", 1}},
        {"SVGAX", {1, 2400, "8N1", 2}},
        {"garbage 8n2 COM3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.tail << '"');
        TestMachine tm;
        Program program(tm.platform());
        program.commandLine().parseCommandLine(c.tail);
        const TerminalState& s = program.state();
        EXPECT_EQ(s.comPort, c.expected.comPort);
        EXPECT_EQ(s.speed.bps(), c.expected.baudRate);
        EXPECT_STREQ(framingText(s.framing), c.expected.framing);
        EXPECT_EQ(s.adapter, c.expected.adapter);
        EXPECT_EQ(tm.output(), "");
    }
}

TEST(CommandLineTest, AQuestionMarkOrHelpAnywherePrintsTheUsageScreenAndEnds) {
    for (const char* tail : {"?", "HELP", "help", "2 B1200 ?", "7E1 Help VGA", "/?", "WHELPS"}) {
        SCOPED_TRACE(tail);
        TestMachine tm;
        Program program(tm.platform());
        try {
            program.commandLine().parseCommandLine(tail);
            ADD_FAILURE() << "the program did not end";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.status, 0);
        }
        EXPECT_EQ(tm.output(), kUsageScreen);
        // Nothing of the tail was taken.
        EXPECT_EQ(program.state().comPort, 1);
        EXPECT_EQ(program.state().speed.bps(), 2400);
        EXPECT_EQ(program.state().framing, Framing::EightNoneOne);
        EXPECT_EQ(program.state().adapter, 0);
    }
}

TEST(CommandLineTest, AForcedVgaKeepsTheDacAsFoundForTheExit) {
    TestMachine::Options options;
    options.commandTail = "VGA";
    TestMachine tm(options);
    TextAdapter& adapter = tm.machine().adapter();
    for (int reg = 0; reg < 16; ++reg) {
        adapter.dac[reg] = {static_cast<uint8_t>(reg), static_cast<uint8_t>(63 - reg), 33};
    }
    const auto found = adapter.dac;
    Program program(tm.platform());
    program.startUp();
    EXPECT_EQ(program.state().adapter, 2);
    EXPECT_NE(adapter.dac[2], found[2]);  // the Commodore 64 red is in
    EXPECT_THROW(program.shutDown(), ProgramExit);
    EXPECT_EQ(adapter.dac, found);
}

}  // namespace
}  // namespace kestrel::test
