// Start-up and shutdown of the whole program on the test machine: the order
// of the steps, the terminal screen and the port as start-up leaves them,
// both failure texts, the usage screen that ends before anything is set up,
// and the exit that gives back the UART, the 8259, the vector, the palette
// and the video mode as they were found, also when a shutdown request
// arrives in the middle of opening or closing the port.

#include "program/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/pc/cpu_model.h"
#include "platform/pc/dos_services.h"
#include "platform/pc/memory_pool.h"
#include "platform/pc/pic8259.h"
#include "program/recording_platform.h"
#include "support/dos_texts.h"
#include "support/scratch_dir.h"
#include "support/screen_text.h"
#include "support/test_machine.h"

namespace kestrel::test {
namespace {

const Text kAltX = TestMachine::extended(45);

// What the program must leave as it found it (COM1's MCR apart: a DTR raised
// at close stays raised).
struct Found {
    uint8_t ier, lcr, mcr;
    uint16_t divisor;
    uint8_t picMask;
    FarPtr vector;
    std::size_t blocks;
    int32_t heap;
    int mode;
    std::array<Dac6, 256> dac;
    std::array<uint8_t, 16> palette;
    bool blink;
    uint8_t overscan;
};

Found found(TestMachine& tm) {
    Machine& m = tm.machine();
    const TextAdapter& a = m.adapter();
    Uart8250* uart = m.uart(1);
    return {uart != nullptr ? uart->ier() : uint8_t{0xFF},
            uart != nullptr ? uart->lcr() : uint8_t{0xFF},
            uart != nullptr ? uart->mcr() : uint8_t{0xFF},
            uart != nullptr ? uart->divisor() : uint16_t{0},
            m.pic().mask(),
            m.cpu().vector(0x0C),
            m.memory().blockCount(),
            m.dos().heapSize(),
            a.mode,
            a.dac,
            a.paletteRegs,
            a.blinkEnabled,
            a.overscan};
}

// The palette registers restorePalette leaves: the standard text values, with
// register 6 holding 6 (not the 14h a BIOS mode set loads).
constexpr std::array<uint8_t, 16> kRestoredPalette{0,  1,  2,  3,  4,  5,  6,  7,
                                                   56, 57, 58, 59, 60, 61, 62, 63};

// `palette` is what the palette registers must hold: as found when the
// terminal screen was never entered, kRestoredPalette when it was left.
void expectGivenBack(TestMachine& tm, const Found& before, uint8_t mcrAfter,
                     const std::array<uint8_t, 16>& palette) {
    const Found after = found(tm);
    EXPECT_EQ(after.ier, before.ier);
    EXPECT_EQ(after.lcr, before.lcr);
    EXPECT_EQ(after.mcr, mcrAfter);
    EXPECT_EQ(after.divisor, before.divisor);
    EXPECT_EQ(after.picMask, before.picMask);
    EXPECT_EQ(after.vector, before.vector);
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.heap, before.heap);
    EXPECT_EQ(after.mode, 3);
    for (int reg = 0; reg < 256; ++reg) {
        EXPECT_TRUE(after.dac[reg] == before.dac[reg]) << "DAC register " << reg;
    }
    EXPECT_EQ(after.palette, palette);
    EXPECT_TRUE(after.blink);
    EXPECT_EQ(after.overscan, 0);
}

// Runs the program to its end; the exit status, or -1 when it did not end
// through the program-exit path.
int runToEnd(Program& program) {
    try {
        program.run();
    } catch (const ProgramExit& exit) {
        return exit.status;
    } catch (...) {
        return -1;
    }
    return -1;
}

bool fontIsSet(TestMachine& tm, Program& program, int set) {
    const auto& data = program.characterSets().fontData();
    const auto& font = tm.machine().adapter().font;
    return std::equal(font.begin(), font.end(), data.begin() + 2048 * set);
}

TEST(ProgramStartUpTest, StepsRunInOrder) {
    TestMachine::Options options;
    options.commandTail = "B1200 7E1";
    options.environment = {{"KESTREL", KESTREL_TEST_BUILD_DIR}};
    TestMachine tm(options);
    RecordingPlatform recorder(tm);
    Program program(recorder.platform());
    program.startUp();

    EXPECT_TRUE(inOrder(recorder.log(), {
                                            "dos.commandTail",
                                            // open: heap room, then comOpen
                                            "dos.resizeHeap -2112",
                                            "cpu.out 3F9 0",
                                            "dos.setVector C",
                                            "cpu.out 3FC B",
                                            "cpu.out 3F9 1",
                                            // comSetBaud(1200), then the framing
                                            "cpu.out 3FB 83",
                                            "cpu.outw 3F8 60",
                                            "cpu.out 3FB 3",
                                            "cpu.out 3FB 1A",
                                            // loadCharacterSets, enterTerminalScreen
                                            "dos.open " KESTREL_TEST_BUILD_DIR "/CHARSET.C64",
                                            "console.setColour 7 0",
                                            "console.clear",
                                            "console.setWidth 40",
                                            "console.setViewport 1 25",
                                            "video.alternateSelect 0 30",
                                            "video.alternateSelect 1 31",
                                            "video.setMode 1",
                                            "video.loadFont",
                                            "video.setBlink 0",
                                            "video.writeDac",
                                            "console.cursorShape 9 9",
                                            "console.showCursor 0",
                                            // PETSCII 147, the border, the banner
                                            "video.scrollUp 0",
                                            "video.setBorder 14",
                                            "video.writeCharAttr",
                                        }));
}

TEST(ProgramStartUpTest, LeavesThePortSetFromTheCommandLine) {
    struct Case {
        const char* tail;
        uint16_t divisor;
        uint8_t lcr;
        const char* notice;
    };
    const Case cases[] = {
        {"", 48, 0x03, "2400 baud set, Alt-B to change."},
        {"B1200 7E1", 96, 0x1A, "1200 baud set, Alt-B to change."},
        {"b38400 8n1", 3, 0x03, "38400 baud set, Alt-B to change."},
        {"B300 7e1", 384, 0x1A, "300 baud set, Alt-B to change."},
        {"B57600", 2, 0x03, "57600 baud set, Alt-B to change."},
        {"b115200 7E1", 1, 0x1A, "115200 baud set, Alt-B to change."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        TestMachine::Options options;
        options.commandTail = c.tail;
        TestMachine tm(options);
        Program program(tm.platform());
        program.startUp();
        tm.advance_ms(100);
        EXPECT_EQ(tm.uart().divisor(), c.divisor);
        EXPECT_EQ(tm.uartRegister(3), c.lcr);
        EXPECT_EQ(tm.uartRegister(4), 0x0B);
        EXPECT_EQ(tm.uartRegister(1), 0x01);
        EXPECT_EQ(tm.machine().pic().mask() & 0x10, 0);
        EXPECT_TRUE(program.uart().isOpen());
        EXPECT_EQ(screenText(tm.machine().adapter().text.data(), 1, 5, 5),
                  std::string(c.notice) + "\n");
    }
}

TEST(ProgramStartUpTest, OpensTheComPortTheCommandLineNames) {
    TestMachine::Options options;
    options.commandTail = "2";
    TestMachine tm(options);
    tm.machine().attachLine(2, std::make_unique<ScriptedLine>(tm.clock()));
    Program program(tm.platform());
    program.startUp();
    EXPECT_EQ(program.uart().portBase(), 0x2F8);
    EXPECT_EQ(tm.uart(2).mcr(), 0x0B);
    EXPECT_EQ(tm.uart(1).mcr(), 0x00);
    EXPECT_EQ(tm.machine().pic().mask() & 0x18, 0x10);
}

TEST(ProgramStartUpTest, EntersTheTerminalScreenOnEitherAdapter) {
    for (const AdapterKind kind : {AdapterKind::Vga, AdapterKind::Ega}) {
        SCOPED_TRACE(kind == AdapterKind::Vga ? "VGA" : "EGA");
        TestMachine::Options options;
        options.adapter = kind;
        TestMachine tm(options);
        Program program(tm.platform());
        program.startUp();

        const TextAdapter& a = tm.machine().adapter();
        EXPECT_EQ(a.mode, 1);
        EXPECT_EQ(a.scanLines, 200);
        EXPECT_FALSE(a.blinkEnabled);
        EXPECT_FALSE(a.cursorVisible);
        EXPECT_TRUE(fontIsSet(tm, program, 1));
        const TerminalState& s = program.state();
        EXPECT_EQ(s.adapter, kind == AdapterKind::Vga ? 2 : 1);
        EXPECT_EQ(s.charset, Charset::Lower);
        EXPECT_EQ(s.comPort, 1);
        EXPECT_EQ(s.speed.bps(), 2400);
        EXPECT_EQ(s.framing, Framing::EightNoneOne);
        EXPECT_EQ(program.display().pen(), (Pen{13, 0, false}));
        EXPECT_EQ(program.screen().border(), 14);
        // Attribute colours show the Commodore 64 colours, not the PC's.
        EXPECT_EQ(a.attributeColour(0), (Rgb{0, 0, 0}));
        EXPECT_EQ(a.attributeColour(1), (Rgb{255, 255, 255}));
        const Rgb red = a.attributeColour(2);
        EXPECT_GT(red.r, red.g);
        EXPECT_EQ(red.g, red.b);
        const Rgb lightBlue = a.attributeColour(14);
        EXPECT_GT(lightBlue.b, lightBlue.r);
        EXPECT_EQ(a.borderColour(), lightBlue);
        // The PC's colour 2 is green and its 14 yellow.
        EXPECT_EQ(a.attributeColour(13).r, a.attributeColour(13).b);
        // The banner was typed on the cleared screen.
        EXPECT_EQ(screenText(a.text.data(), 1, 1, 1), "Kestrel Term v0.76\n");
        EXPECT_EQ(tm.output(), "");
    }
}

// The set kept from the last run is chosen before the banner is typed, so
// the banner reads in it: in the upper-case set its capitals are no graphics.
TEST(ProgramStartUpTest, TheBannerReadsInTheKeptCharacterSet) {
    struct Case {
        int16_t charset;
        const char* banner;
        const char* notice;
    };
    const Case cases[] = {
        {0, "KESTREL TERM V0.76\n", "2400 BAUD SET, ALT-B TO CHANGE.\n"},
        {1, "Kestrel Term v0.76\n", "2400 baud set, Alt-B to change.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        TestMachine tm;
        Program program(tm.platform());
        StartSettings start;
        start.charset = c.charset;
        program.setStartSettings(start);
        program.startUp();
        const TextAdapter& a = tm.machine().adapter();
        EXPECT_EQ(program.state().charset, c.charset == 1 ? Charset::Lower : Charset::Upper);
        EXPECT_TRUE(fontIsSet(tm, program, c.charset));
        EXPECT_EQ(screenText(a.text.data(), c.charset, 1, 1), c.banner);
        EXPECT_EQ(screenText(a.text.data(), c.charset, 5, 5), c.notice);
    }
}

TEST(ProgramStartUpTest, TheUsageScreenEndsBeforeThePortOrTheScreenIsTouched) {
    TestMachine::Options options;
    options.commandTail = "? 2 B1200";
    TestMachine tm(options);
    const Found before = found(tm);
    Program program(tm.platform());
    EXPECT_THROW(program.startUp(), ProgramExit);
    EXPECT_EQ(tm.output().substr(0, 44), "\nKestrel Term v0.76. Parameters Help Screen\n");
    EXPECT_FALSE(tm.line().dtr());  // the port was never opened
    for (const auto& change : tm.line().controlChanges()) EXPECT_FALSE(change.dtr);
    expectGivenBack(tm, before, before.mcr, before.palette);
    EXPECT_EQ(tm.machine().adapter().font, romFont8x8());
}

TEST(ProgramStartUpTest, APortThatCannotBeOpenedShowsTheModemErrorWithoutAModeChange) {
    struct Case {
        const char* name;
        bool scriptedCom1;
        const char* tail;
        uint16_t freeParagraphs;
    };
    const Case cases[] = {
        {"no UART at COM1", false, "", 0x8000},
        {"COM2 is empty", true, "2", 0x8000},
        {"COM4 is empty", true, "4 B9600", 0x8000},
        {"no memory for the rings", true, "", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine::Options options;
        options.scriptedCom1 = c.scriptedCom1;
        options.commandTail = c.tail;
        options.freeParagraphs = c.freeParagraphs;
        TestMachine tm(options);
        const Found before = found(tm);
        Program program(tm.platform());
        EXPECT_EQ(runToEnd(program), kModemErrorStatus);
        EXPECT_EQ(tm.output(), kModemError);
        EXPECT_EQ(tm.machine().adapter().font, romFont8x8());
        expectGivenBack(tm, before, before.mcr, before.palette);
    }
}

// A port kept from the last run may have had its line from that run's
// command line only. Without a line this time the terminal starts on COM1,
// as it would without the settings; a port word typed now still gets the
// modem error when its port is empty.
TEST(ProgramStartUpTest, AKeptPortWithoutALineFallsBackToComOne) {
    struct Case {
        const char* tail;
        bool starts;
        uint16_t portBase;
    };
    const Case cases[] = {
        {"", true, 0x3F8},
        {"B9600", true, 0x3F8},
        {"2", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        TestMachine::Options options;
        options.commandTail = c.tail;
        TestMachine tm(options);
        Program program(tm.platform());
        StartSettings start;
        start.comPort = 2;
        program.setStartSettings(start);
        if (!c.starts) {
            EXPECT_EQ(runToEnd(program), kModemErrorStatus);
            EXPECT_EQ(tm.output(), kModemError);
            continue;
        }
        program.startUp();
        EXPECT_EQ(program.state().comPort, 1);
        EXPECT_EQ(program.uart().portBase(), c.portBase);
        EXPECT_EQ(tm.output(), "");
    }
}

TEST(ProgramStartUpTest, AMissingCharacterSetShowsItsErrorAndGivesThePortBack) {
    ScratchDir empty;
    TestMachine::Options options;
    options.environment = {{"KESTREL", empty / ""}};
    options.dataDirectories = {};
    TestMachine tm(options);
    const Found before = found(tm);
    Program program(tm.platform());
    EXPECT_EQ(runToEnd(program), 0);
    EXPECT_EQ(tm.output(), kCharsetError);
    // The port was open (DTR went up) and is closed again.
    EXPECT_FALSE(tm.line().controlChanges().empty());
    // Left before it was entered: the mode set reloads the BIOS palette.
    expectGivenBack(tm, before, 0x01, before.palette);
}

TEST(ProgramShutdownTest, AltXConfirmedEndsWithTheNoticeAndEverythingGivenBack) {
    TestMachine tm;
    const Found before = found(tm);
    Program program(tm.platform());
    tm.pressKey(kAltX);
    tm.type("y");
    EXPECT_EQ(runToEnd(program), 0);
    EXPECT_EQ(tm.output(), kClosingNotice);
    expectGivenBack(tm, before, 0x01, kRestoredPalette);
    const TextAdapter& a = tm.machine().adapter();
    EXPECT_TRUE(a.cursorVisible);
    EXPECT_EQ(a.font, romFont8x8());
}

TEST(ProgramShutdownTest, ShutdownStepsRunInOrder) {
    TestMachine tm;
    RecordingPlatform recorder(tm);
    Program program(recorder.platform());
    program.startUp();
    tm.pressKey(kAltX);
    tm.type("y");
    ASSERT_TRUE(tm.runUntil([&] { return !program.loopPass(); }, 10'000'000));
    recorder.note("--- shutdown");
    EXPECT_THROW(program.shutDown(), ProgramExit);
    EXPECT_TRUE(inOrder(recorder.log(), {
                                            "--- shutdown",
                                            // leaveTerminalScreen
                                            "video.setBorder 0",
                                            "console.setColour 7 0",
                                            "console.clear",
                                            "video.setBlink 1",
                                            "video.writeDac",
                                            "console.setWidth 80",
                                            "video.setMode 3",
                                            "console.cursorShape 8 9",
                                            "console.showCursor 1",
                                            "console.setColour 7 0",
                                            "console.clear",
                                            // close
                                            "cpu.out 3FC 1",
                                            "cpu.out 3F9 0",
                                            "cpu.out 21 B8",
                                            "dos.setVector C",
                                            "dos.resizeHeap 999999",
                                            "video.setMode 3",
                                            "console.print Thank you for using Kestrel Term v0.76!",
                                            "dos.exitProgram",
                                        }));
}

TEST(ProgramShutdownTest, ConfirmedExitLeavesTheLoopBeforeWaitingBytesAreShown) {
    TestMachine tm;
    Program program(tm.platform());
    program.startUp();
    tm.line().queueReceive("hello");
    ASSERT_TRUE(tm.runUntil([&] { return program.uart().comReceiveCount() == 5; }, 1'000'000));
    tm.pressKey(kAltX);
    tm.type("y");
    ASSERT_TRUE(tm.runUntil([&] { return !program.loopPass(); }, 10'000'000));
    EXPECT_EQ(screenText(tm.machine().adapter().text.data(), 1).find("hello"), std::string::npos);
    EXPECT_EQ(program.uart().comReceiveCount(), 5);
}

TEST(ProgramShutdownTest, AShutdownRequestRunsTheSameShutdown) {
    TestMachine tm;
    const Found before = found(tm);
    RecordingPlatform recorder(tm);
    // Asked for while the loop sends a typed key (the transmitter starts).
    recorder.onOut = [&](uint16_t port, uint8_t value) {
        if (port == 0x3F9 && value == 0x03) tm.machine().requestShutdown();
    };
    Program program(recorder.platform());
    tm.type("a");
    EXPECT_EQ(runToEnd(program), 0);
    EXPECT_EQ(tm.output(), kClosingNotice);
    expectGivenBack(tm, before, 0x01, kRestoredPalette);
}

// A request from outside is thrown at the first delivery point that follows
// it, wherever the program is: also inside the port's open or close.
TEST(ProgramShutdownTest, AShutdownRequestInsideThePortOpenOrCloseStillGivesThePortBack) {
    struct Case {
        const char* name;
        uint16_t port;
        uint8_t value;
        bool afterAltX;
        uint8_t mcrAfter;  // DTR stays raised once the port was open
    };
    const Case cases[] = {
        {"comOpen, at the unmasked IRQ", 0x21, 0xA8, false, 0x01},
        {"comOpen, at IER = 01h", 0x3F9, 0x01, false, 0x01},
        {"comOpen, at the IER probe: nothing taken yet", 0x3F9, 0x00, false, 0x00},
        {"comClose, at the MCR restore", 0x3FC, 0x01, true, 0x01},
        {"comClose, at the IER restore", 0x3F9, 0x00, true, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        const Found before = found(tm);
        RecordingPlatform recorder(tm);
        bool requested = false;
        recorder.onOut = [&](uint16_t port, uint8_t value) {
            // After Alt-X: only once the loop has taken both keys.
            const bool armed = !c.afterAltX || tm.keysWaiting() == 0;
            if (armed && !requested && port == c.port && value == c.value) {
                requested = true;
                tm.machine().requestShutdown();
            }
        };
        Program program(recorder.platform());
        if (c.afterAltX) {
            tm.pressKey(kAltX);
            tm.type("y");
        }
        EXPECT_EQ(runToEnd(program), 0);
        EXPECT_TRUE(requested);
        EXPECT_EQ(tm.output(), kClosingNotice);
        // Start-up stopped before the terminal screen was entered, or left it.
        expectGivenBack(tm, before, c.mcrAfter, c.afterAltX ? kRestoredPalette : before.palette);
    }
}

}  // namespace
}  // namespace kestrel::test
