// The Hayes command interpreter: command lines in, exact replies out, in
// verbose and numeric result form.

#include "platform/line/modem/hayes_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel {
namespace {

// What the modem says to one command line that stays in command mode.
std::string reply(HayesInterpreter& interpreter, const std::string& line) {
    // Information text comes before the result code, the order in which a terminal sees them. The
    // 2400 is the speed a CONNECT result would name; the lines passed to this helper don't end in
    // one.
    HayesOutcome outcome = interpreter.execute(line);
    EXPECT_EQ(outcome.next, HayesOutcome::Next::Result) << line;
    return outcome.text + interpreter.resultText(outcome.result, 2400);
}

// One line has two expected replies because V changes the framing as well as the words:
// "\r\nOK\r\n" against "0\r".
struct ReplyCase {
    const char* line;
    const char* verbose;  // with V1
    const char* numeric;  // with V0
};

// The result is formatted after the whole line has run, so a line that sets V, or restores it with
// Z or &F, reads the same in both columns. Register values have three digits. "S7=40?" shows that
// a register stays selected after an assignment. Registers end at 63 and values at 255, hence the
// errors for S64=1 and S7=256.
const std::vector<ReplyCase> kReplyCases = {
    {"", "\r\nOK\r\n", "0\r"},
    {"E1Q0V1X4&C1&D2", "\r\nOK\r\n", "\r\nOK\r\n"},  // V1 is on the line
    {"e1 q0 x4 &c1 &d2 v0", "0\r", "0\r"},           // the form at the end counts
    {"v1", "\r\nOK\r\n", "\r\nOK\r\n"},
    {"L2M1TP", "\r\nOK\r\n", "0\r"},
    {"H", "\r\nOK\r\n", "0\r"},
    {"H0", "\r\nOK\r\n", "0\r"},
    {"H1", "\r\nOK\r\n", "0\r"},
    {"Z", "\r\nOK\r\n", "\r\nOK\r\n"},  // back to verbose
    {"&F", "\r\nOK\r\n", "\r\nOK\r\n"},
    {"I", "\r\nKESTREL VIRTUAL MODEM\r\n\r\nOK\r\n", "KESTREL VIRTUAL MODEM\r\n0\r"},
    {"I0", "\r\nKESTREL VIRTUAL MODEM\r\n\r\nOK\r\n", "KESTREL VIRTUAL MODEM\r\n0\r"},
    {"S0?", "\r\n000\r\n\r\nOK\r\n", "000\r\n0\r"},
    {"S2?", "\r\n043\r\n\r\nOK\r\n", "043\r\n0\r"},
    {"S3?", "\r\n013\r\n\r\nOK\r\n", "013\r\n0\r"},
    {"S7?", "\r\n030\r\n\r\nOK\r\n", "030\r\n0\r"},
    {"S12?", "\r\n050\r\n\r\nOK\r\n", "050\r\n0\r"},
    {"S50?", "\r\n000\r\n\r\nOK\r\n", "000\r\n0\r"},
    {"S7=45S7?", "\r\n045\r\n\r\nOK\r\n", "045\r\n0\r"},
    {"s7 = 45 s7 ?", "\r\n045\r\n\r\nOK\r\n", "045\r\n0\r"},
    {"S7=40?", "\r\n040\r\n\r\nOK\r\n", "040\r\n0\r"},
    {"S12 ? S0 ?", "\r\n050\r\n\r\n000\r\n\r\nOK\r\n", "050\r\n000\r\n0\r"},
    {"S63=7", "\r\nOK\r\n", "0\r"},
    {"S7=255", "\r\nOK\r\n", "0\r"},
    {"A", "\r\nNO CARRIER\r\n", "3\r"},
    // Errors: unknown letters, numbers out of range, malformed registers.
    {"J", "\r\nERROR\r\n", "4\r"},
    {"E2", "\r\nERROR\r\n", "4\r"},
    {"H2", "\r\nERROR\r\n", "4\r"},
    {"Q2", "\r\nERROR\r\n", "4\r"},
    {"X5", "\r\nERROR\r\n", "4\r"},
    {"I9", "\r\nERROR\r\n", "4\r"},
    {"O2", "\r\nERROR\r\n", "4\r"},
    {"Z1", "\r\nERROR\r\n", "4\r"},
    {"&C2", "\r\nERROR\r\n", "4\r"},
    {"&D4", "\r\nERROR\r\n", "4\r"},
    {"&Q", "\r\nERROR\r\n", "4\r"},
    {"&", "\r\nERROR\r\n", "4\r"},
    {"S", "\r\nERROR\r\n", "4\r"},
    {"S64=1", "\r\nERROR\r\n", "4\r"},
    {"S7=256", "\r\nERROR\r\n", "4\r"},
    {"S999?", "\r\nERROR\r\n", "4\r"},
    {"S7?J", "\r\n030\r\n\r\nERROR\r\n", "030\r\n4\r"},
    {"+++", "\r\nERROR\r\n", "4\r"},
};

TEST(HayesInterpreter, RepliesInBothResultForms) {
    for (const ReplyCase& c : kReplyCases) {
        SCOPED_TRACE(c.line);
        // Settings live in the registers and outlast a command line, so each row gets fresh ones.
        // The interpreter works on this object and not on a copy, so it has to be declared first
        // and outlive the interpreter.
        HayesRegisters verboseRegisters;
        HayesInterpreter verbose(verboseRegisters);
        EXPECT_EQ(reply(verbose, c.line), c.verbose);

        HayesRegisters numericRegisters;
        HayesInterpreter numeric(numericRegisters);
        // Fatal on failure, because the numeric column means nothing unless V0 has taken effect.
        ASSERT_EQ(reply(numeric, "V0"), "0\r");
        EXPECT_EQ(reply(numeric, c.line), c.numeric);
    }
}

TEST(HayesInterpreter, QuietSuppressesResultsButNotInformation) {
    HayesRegisters registers;
    HayesInterpreter interpreter(registers);
    // Q1 already silences the result of its own line, and Q0 below is answered for the same
    // reason: quiet is looked at after the line has run.
    EXPECT_EQ(reply(interpreter, "Q1"), "");
    EXPECT_EQ(reply(interpreter, "J"), "");
    EXPECT_EQ(reply(interpreter, "S7?"), "\r\n030\r\n");
    EXPECT_EQ(reply(interpreter, "Q0"), "\r\nOK\r\n");
}

TEST(HayesInterpreter, SettingsTakeEffectUpToAnError) {
    HayesRegisters registers;
    HayesInterpreter interpreter(registers);
    // Commands apply from left to right and are not rolled back. E0, S7=12, &C0, &D0 and X3 are in
    // force by the time the unknown J ends the line with ERROR.
    EXPECT_EQ(reply(interpreter, "E0S7=12&C0&D0X3J"), "\r\nERROR\r\n");
    EXPECT_FALSE(registers.echo);
    EXPECT_EQ(registers.get(sreg::kCarrierWait), 12);
    EXPECT_FALSE(registers.dcdFollows);
    EXPECT_EQ(registers.dtrMode, DtrMode::Ignore);
    EXPECT_EQ(registers.resultLevel, 3);
}

TEST(HayesInterpreter, ResetRestoresFactorySettingsAndHangsUp) {
    HayesRegisters registers;
    HayesInterpreter interpreter(registers);
    // Moves the settings checked after the reset away from their defaults, since a check on an
    // untouched one would prove nothing. S2=33 makes '!' the escape character, and S12=5 shortens
    // the guard time to 100 ms.
    reply(interpreter, "E0V0Q1X0&C0&D3S12=5S2=33S50=2");
    // S7 is still at its default of 30 here, so a value of 1 afterwards would show that the text
    // after Z had been run.
    HayesOutcome outcome = interpreter.execute("Z S7=1");
    EXPECT_TRUE(outcome.hangUp);
    EXPECT_EQ(outcome.result, HayesResult::Ok);
    EXPECT_TRUE(registers.echo);
    EXPECT_TRUE(registers.verbose);
    EXPECT_FALSE(registers.quiet);
    EXPECT_EQ(registers.resultLevel, 4);
    EXPECT_TRUE(registers.dcdFollows);
    EXPECT_EQ(registers.dtrMode, DtrMode::HangUp);
    // S12 counts fiftieths of a second: the default 50 times 20,000 us is one second.
    EXPECT_EQ(registers.guardTime_us(), 1'000'000);
    EXPECT_EQ(registers.escapeChar(), '+');
    EXPECT_EQ(registers.protocol(), Transport::Detect);
    // The rest of the line after Z is not read.
    EXPECT_EQ(registers.get(sreg::kCarrierWait), 30);
}

TEST(HayesInterpreter, FactorySettingsKeepTheCall) {
    HayesRegisters registers;
    HayesInterpreter interpreter(registers);
    reply(interpreter, "E0S12=5");
    HayesOutcome outcome = interpreter.execute("&F");
    // This is what sets &F apart from Z: the defaults return, but no hang-up is asked for.
    EXPECT_FALSE(outcome.hangUp);
    EXPECT_TRUE(registers.echo);
    EXPECT_EQ(registers.get(sreg::kGuardTime), 50);
}

TEST(HayesInterpreter, HangUpIsReportedToTheModem) {
    HayesRegisters registers;
    HayesInterpreter interpreter(registers);
    // The interpreter has no connection to close. It raises this flag and leaves the hanging up to
    // its caller. H without a digit counts as H0.
    EXPECT_TRUE(interpreter.execute("H0").hangUp);
    EXPECT_TRUE(interpreter.execute("H").hangUp);
    EXPECT_FALSE(interpreter.execute("H1").hangUp);
    EXPECT_FALSE(interpreter.execute("E1").hangUp);
}

// The hang-up flag is checked with the dial string because a command earlier on the same line may
// have asked for it.
struct DialCase {
    const char* line;
    const char* dialString;
    bool hangUp;
};

TEST(HayesInterpreter, DialTakesTheRestOfTheLine) {
    // One T or P after D is dropped in either case, then the blanks at both ends. Inner blanks,
    // quotes and semicolons stay, so in the last row "; X" belongs to the dial string and is not
    // run as a command. An empty dial string is still reported as a dial.
    const std::vector<DialCase> cases = {
        {"DT bbs.example.org:6400", "bbs.example.org:6400", false},
        {"DTbbs.example.org:6400", "bbs.example.org:6400", false},
        {"dt host 6400", "host 6400", false},
        {"DPhost", "host", false},
        {"Dhost", "host", false},
        {"D\"tp.example:23\"", "\"tp.example:23\"", false},
        {"DT 555-1234 ", "555-1234", false},
        {"DT", "", false},
        {"H0 E0 DT host; X", "host; X", true},
    };
    for (const DialCase& c : cases) {
        SCOPED_TRACE(c.line);
        HayesRegisters registers;
        HayesInterpreter interpreter(registers);
        HayesOutcome outcome = interpreter.execute(c.line);
        EXPECT_EQ(outcome.next, HayesOutcome::Next::Dial);
        EXPECT_EQ(outcome.dialString, c.dialString);
        EXPECT_EQ(outcome.hangUp, c.hangUp);
    }
}

TEST(HayesInterpreter, OnlineEndsTheLine) {
    HayesRegisters registers;
    HayesInterpreter interpreter(registers);
    EXPECT_EQ(interpreter.execute("O").next, HayesOutcome::Next::Online);
    EXPECT_EQ(interpreter.execute("O1").next, HayesOutcome::Next::Online);
    // O ends the line as Z does, so the E0 behind it is not run and echo stays on.
    HayesOutcome outcome = interpreter.execute("OE0");
    EXPECT_EQ(outcome.next, HayesOutcome::Next::Online);
    EXPECT_TRUE(registers.echo);
}

struct ResultCase {
    const char* setup;
    HayesResult result;
    int32_t rate_bps;
    const char* verbose;
    const char* numeric;
};

TEST(HayesInterpreter, ResultCodesFollowTheResultSet) {
    // X decides how much a result tells. From X1 up CONNECT names the speed, 2400 giving code 10,
    // while X0 falls back to plain CONNECT and code 1. BUSY shows at X3 but turns into NO CARRIER
    // at X2. The last row swaps the S3 and S4 characters: verbose framing uses both, the numeric
    // form ends with S3 alone, giving "0\n".
    const std::vector<ResultCase> cases = {
        {"", HayesResult::Connect, 2400, "\r\nCONNECT 2400\r\n", "10\r"},
        {"", HayesResult::Connect, 1200, "\r\nCONNECT 1200\r\n", "5\r"},
        {"", HayesResult::Connect, 9600, "\r\nCONNECT 9600\r\n", "12\r"},
        {"", HayesResult::Connect, 38400, "\r\nCONNECT 38400\r\n", "17\r"},
        {"", HayesResult::Connect, 300, "\r\nCONNECT 300\r\n", "1\r"},
        {"X1", HayesResult::Connect, 2400, "\r\nCONNECT 2400\r\n", "10\r"},
        {"X0", HayesResult::Connect, 2400, "\r\nCONNECT\r\n", "1\r"},
        {"", HayesResult::NoCarrier, 2400, "\r\nNO CARRIER\r\n", "3\r"},
        {"", HayesResult::Busy, 2400, "\r\nBUSY\r\n", "7\r"},
        {"", HayesResult::NoAnswer, 2400, "\r\nNO ANSWER\r\n", "8\r"},
        {"X3", HayesResult::Busy, 2400, "\r\nBUSY\r\n", "7\r"},
        {"X2", HayesResult::Busy, 2400, "\r\nNO CARRIER\r\n", "3\r"},
        {"X0", HayesResult::NoAnswer, 2400, "\r\nNO CARRIER\r\n", "3\r"},
        {"S3=10S4=13", HayesResult::Ok, 2400, "\n\rOK\n\r", "0\n"},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " " + std::to_string(static_cast<int>(c.result)));
        HayesRegisters registers;
        HayesInterpreter interpreter(registers);
        // Run for its effect on the registers; an empty setup leaves the defaults. V0 further down
        // adds to these settings, so both forms are checked under the same X level and the same S3
        // and S4.
        interpreter.execute(c.setup);
        EXPECT_EQ(interpreter.resultText(c.result, c.rate_bps), c.verbose);
        interpreter.execute("V0");
        EXPECT_EQ(interpreter.resultText(c.result, c.rate_bps), c.numeric);
    }
}

}  // namespace
}  // namespace kestrel
