// The DOS services of the emulated PC: files under the error trap, the
// configured environment and command tail, memory blocks in paragraphs, the
// program's own block, interrupt vectors and the end of the program.

#include "platform/pc/dos_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/memory_pool.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

// Drives the emulated DOS services through a real machine and checks results on the host side:
// file contents, open handle counts, error text and memory pool state. Each file test gets a fresh
// machine, scratch directory and zeroed flag; it arms the trap with that flag first, so afterwards
// 0 means nothing failed and -1 means a failure was caught. Failing operations are rows of a table
// run by one parameterized test, which adds the checks they share. The environment, exit and
// memory tests build their own machine instead, since some need options fixed before it is
// constructed.
class DosFilesTest : public ::testing::Test {
  protected:
    Dos& dos() { return tm.platform().dos; }
    TestMachine tm;
    ScratchDir dir;
    int16_t errorFlag = 0;
};

TEST_F(DosFilesTest, WritesAtOneBasedPositionsAndReadsAtZeroBasedOffsets) {
    const std::string path = dir / "DATA.BIN";
    dos().armErrorTrap(errorFlag);
    const FileHandle file = dos().open(path, FileMode::CreateNew);
    ASSERT_NE(file, 0);
    // The explicit length of 11 keeps the embedded NUL; built from the bare literal, the string
    // would stop after HELLO.
    EXPECT_TRUE(dos().write(file, 1, std::string("HELLO\0WORLD", 11)));
    // Position 3 is offset 2, so this overwrites the two Ls in place and the length stays 11.
    EXPECT_TRUE(dos().write(file, 3, "xy"));
    EXPECT_EQ(dos().length(file), 11);
    EXPECT_EQ(dos().read(file, 1, 4), "ExyO");
    // Offset 5 is the NUL itself: reads carry binary data and do not stop at it.
    EXPECT_EQ(dos().read(file, 5, 3), std::string("\0WO", 3));
    EXPECT_EQ(dos().read(file, 8, 100), "RLD");  // short at the end, no error
    // Offset 11 equals the length, so nothing is left to read. That is an empty result and not a
    // failure, as the flag check below confirms.
    EXPECT_EQ(dos().read(file, 11, 5), "");
    dos().close(file);
    EXPECT_EQ(errorFlag, 0);
    EXPECT_EQ(ScratchDir::read(path), std::string("HExyO\0WORLD", 11));
}

TEST_F(DosFilesTest, ReadWriteOpensAnExistingFileWithoutTruncatingIt) {
    const std::string path = dir / "KEEP.TXT";
    ScratchDir::write(path, "abcdef");
    dos().armErrorTrap(errorFlag);
    // Both modes must behave alike on a file that exists; they differ only when it is missing.
    for (const FileMode mode : {FileMode::ReadWrite, FileMode::ReadWriteExisting}) {
        const FileHandle file = dos().open(path, mode);
        ASSERT_NE(file, 0);
        EXPECT_EQ(dos().length(file), 6);
        // The file holds six bytes, so position 7 is the first one past the end and the write
        // appends.
        dos().write(file, 7, "g");
        dos().close(file);
        EXPECT_EQ(ScratchDir::read(path), "abcdefg");
        // Puts the six bytes back, or the second mode would find a length of 7.
        ScratchDir::write(path, "abcdef");
    }

    // ReadWrite creates a missing file, while ReadWriteExisting trips the trap (see
    // UpdateAMissingFile).
    const FileHandle fresh = dos().open(dir / "NEW.TXT", FileMode::ReadWrite);
    EXPECT_NE(fresh, 0);
    EXPECT_EQ(dos().length(fresh), 0);
    EXPECT_EQ(errorFlag, 0);
}

// One row of the failure table. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct FailureCase {
    const char* name;
    // Performs the failing operation; true when it returned its neutral value.
    std::function<bool(Dos&, const ScratchDir&)> run;
};

// DosFilesTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DosFailureTest : public DosFilesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DosFailureTest, TripsTheArmedTrapAndReturnsTheNeutralValue) {
    // Planted before every case, so that cases can collide with it or link to it, and so the check
    // below can tell whether a refused operation changed it.
    ScratchDir::write(dir / "THERE.TXT", "contents");
    dos().armErrorTrap(errorFlag);
    EXPECT_TRUE(GetParam().run(dos(), dir));
    EXPECT_EQ(errorFlag, -1);
    EXPECT_EQ(ScratchDir::read(dir / "THERE.TXT"), "contents");
    // A refused open must not leave a handle behind, and a case that does open a file has to close
    // it itself.
    EXPECT_EQ(tm.machine().dos().openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DosFailureTest,
    ::testing::Values(
        FailureCase{"OpenMissingForReading",
                    [](Dos& d, const ScratchDir& s) {
                        return d.open(s / "MISSING.TXT", FileMode::ReadText) == 0;
                    }},
        FailureCase{"OpenMissingBinary",
                    [](Dos& d, const ScratchDir& s) {
                        return d.open(s / "MISSING.TXT", FileMode::ReadBinary) == 0;
                    }},
        FailureCase{"CreateNewOverAnExistingFile",
                    [](Dos& d, const ScratchDir& s) {
                        return d.open(s / "THERE.TXT", FileMode::CreateNew) == 0;
                    }},
        FailureCase{"OpenADirectory",
                    [](Dos& d, const ScratchDir& s) {
                        return d.open(s.path().string(), FileMode::ReadBinary) == 0;
                    }},
        // Neither waits for a writer or a line: a FIFO and a device are not
        // files, whatever the mode.
        FailureCase{"OpenAFifoForReading",
                    [](Dos& d, const ScratchDir& s) {
                        mkfifo((s / "FIFO").c_str(), 0600);
                        return d.open(s / "FIFO", FileMode::ReadBinary) == 0 &&
                               d.open(s / "FIFO", FileMode::ReadText) == 0;
                    }},
        FailureCase{"OpenAFifoForWriting",
                    [](Dos& d, const ScratchDir& s) {
                        mkfifo((s / "FIFO").c_str(), 0600);
                        return d.open(s / "FIFO", FileMode::ReadWrite) == 0;
                    }},
        FailureCase{"OpenADevice",
                    [](Dos& d, const ScratchDir&) {
                        return d.open("/dev/zero", FileMode::ReadBinary) == 0 &&
                               d.open("/dev/null", FileMode::ReadWrite) == 0;
                    }},
        FailureCase{"UpdateAMissingFile",
                    [](Dos& d, const ScratchDir& s) {
                        const bool neutral =
                            d.open(s / "MISSING.TXT", FileMode::ReadWriteExisting) == 0;
                        // The missing file must not be created as a side effect of the refused
                        // open.
                        return neutral && !d.exists(s / "MISSING.TXT");
                    }},
        // Never written through, wherever the link points.
        FailureCase{"UpdateThroughASymbolicLink",
                    [](Dos& d, const ScratchDir& s) {
                        // The target exists, so the refusal can only come from the link and not
                        // from a missing file.
                        std::filesystem::create_symlink(s / "THERE.TXT", s / "LINK.TXT");
                        return d.open(s / "LINK.TXT", FileMode::ReadWriteExisting) == 0;
                    }},
        FailureCase{"CreateNewOverASymbolicLinkToNothing",
                    [](Dos& d, const ScratchDir& s) {
                        std::filesystem::create_symlink(s / "NOWHERE.TXT", s / "LINK.TXT");
                        const bool neutral = d.open(s / "LINK.TXT", FileMode::CreateNew) == 0;
                        // An open that followed the link would have created its target, so the
                        // target's absence is checked as well as the return value.
                        return neutral && !std::filesystem::exists(s / "NOWHERE.TXT");
                    }},
        FailureCase{"NameWithANulByte",
                    [](Dos& d, const ScratchDir& s) {
                        // The length of 3 keeps the NUL in the name. Passed on as a C string it
                        // would end at "A", and a file of a different name would be created.
                        return d.open(s / std::string("A\0B", 3), FileMode::CreateNew) == 0;
                    }},
        FailureCase{"RemoveMissing",
                    [](Dos& d, const ScratchDir& s) {
                        d.remove(s / "MISSING.TXT");
                        // There is no return value to judge here; the flag check in the test body
                        // decides this case.
                        return true;
                    }},
        FailureCase{"LengthOfAHandleNotOpen",
                    [](Dos& d, const ScratchDir&) { return d.length(7) == 0; }},
        FailureCase{"ReadAHandleNotOpen",
                    [](Dos& d, const ScratchDir&) { return d.read(7, 0, 10).empty(); }},
        FailureCase{"WriteAHandleNotOpen",
                    [](Dos& d, const ScratchDir&) { return !d.write(7, 1, "x"); }},
        FailureCase{"WriteBeforePositionOne",
                    [](Dos& d, const ScratchDir& s) {
                        // The open succeeds, so the trap can only be tripped by the write at
                        // position 0, one below the first valid position.
                        const FileHandle f = d.open(s / "OTHER.TXT", FileMode::CreateNew);
                        const bool neutral = !d.write(f, 0, "x");
                        d.close(f);
                        return neutral;
                    }}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(DosFilesTest, RemoveDeletesAndCloseOfAClosedHandleIsHarmless) {
    const std::string path = dir / "GONE.TXT";
    ScratchDir::write(path, "x");
    dos().armErrorTrap(errorFlag);
    EXPECT_TRUE(dos().exists(path));
    dos().remove(path);
    EXPECT_FALSE(dos().exists(path));
    // No file is open here. Unlike length, read and write, closing such a handle does not trip the
    // trap.
    dos().close(3);
    EXPECT_EQ(errorFlag, 0);
}

// A name is taken by whatever has it: a symbolic link that points nowhere
// cannot be created over, so it is seen as there.
TEST_F(DosFilesTest, ExistsSeesEveryNameASymbolicLinkToNothingIncluded) {
    ScratchDir::write(dir / "FILE.TXT", "x");
    std::filesystem::create_symlink(dir / "FILE.TXT", dir / "LINK.TXT");
    std::filesystem::create_symlink(dir / "NOWHERE.TXT", dir / "DANGLING.TXT");
    EXPECT_TRUE(dos().exists(dir / "FILE.TXT"));
    EXPECT_TRUE(dos().exists(dir / "LINK.TXT"));
    EXPECT_TRUE(dos().exists(dir / "DANGLING.TXT"));
    // A directory counts as existing, although open refuses it.
    EXPECT_TRUE(dos().exists(dir.path().string()));
    EXPECT_FALSE(dos().exists(dir / "NOWHERE.TXT"));
}

TEST_F(DosFilesTest, TheNewestTrapTakesTheFailureAndWithoutOneTheProgramEnds) {
    int16_t outer = 0;
    int16_t inner = 0;
    dos().armErrorTrap(outer);
    // Traps nest: arming a second one keeps the first underneath, and a failure sets only the flag
    // of the newest.
    dos().armErrorTrap(inner);
    dos().open(dir / "MISSING.TXT", FileMode::ReadText);
    EXPECT_EQ(inner, -1);
    EXPECT_EQ(outer, 0);
    // Removes the inner trap alone, so the next failure reaches the outer flag.
    dos().disarmErrorTrap();
    dos().open(dir / "MISSING.TXT", FileMode::ReadText);
    EXPECT_EQ(outer, -1);
    dos().disarmErrorTrap();

    // With no trap left the failure is thrown as ProgramExit with status 1, after a message naming
    // the file has gone to the machine's error output.
    try {
        dos().open(dir / "MISSING.TXT", FileMode::ReadText);
        FAIL() << "an untrapped failure went on as if it had succeeded";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 1);
    }
    EXPECT_NE(tm.errors().find("Run-time error: cannot open"), std::string::npos) << tm.errors();
    EXPECT_NE(tm.errors().find("MISSING.TXT"), std::string::npos);
}

TEST(DosEnvironmentTest, SeesOnlyTheConfiguredEnvironmentAndCommandTail) {
    TestMachine::Options options;
    options.environment = {{"KESTREL", "/opt/kestrel"}, {"SHELL", "/bin/zsh"}};
    options.commandTail = " 2 B1200";
    TestMachine tm(options);
    Dos& dos = tm.platform().dos;
    EXPECT_EQ(dos.getEnv("KESTREL"), "/opt/kestrel");
    EXPECT_EQ(dos.getEnv("kestrel"), "");  // names are case-sensitive here
    EXPECT_EQ(dos.getEnv("PATH"), "");     // the host's is not looked at
    EXPECT_EQ(dos.commandTail(), " 2 B1200");
    // The shell comes from the SHELL entry of the configured environment.
    EXPECT_EQ(tm.machine().dos().shellCommand(), "/bin/zsh");
    dos.runShell();
    EXPECT_EQ(tm.shellRuns(), 1);
}

TEST(DosExitTest, ExitProgramEndsWithStatusZero) {
    TestMachine tm;
    try {
        tm.platform().dos.exitProgram();
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
        // Returning here is what passes the test; falling out of the try block leads to the FAIL
        // below.
        return;
    }
    FAIL() << "exitProgram returned";
}

TEST(DosMemoryTest, BlocksComeInParagraphsUntilThePoolIsOut) {
    // Room for the driver's two 1024-byte rings (65 paragraphs each), no more.
    TestMachine::Options options;
    options.freeParagraphs = 130;
    TestMachine tm(options);
    Dos& dos = tm.platform().dos;

    // 1024 / 16 + 1 is 65 paragraphs, so this block and the next use up all 130.
    const auto first = dos.allocate(1024 / 16 + 1);
    const auto second = dos.allocate(65);
    ASSERT_TRUE(first && second);
    // Block addresses count paragraphs, and the blocks lie directly next to each other with no
    // header paragraph between them.
    EXPECT_EQ(*second - *first, 65);
    EXPECT_FALSE(dos.allocate(1));
    EXPECT_EQ(tm.machine().memory().largestFree(), 0);

    uint8_t* bytes = dos.blockData(*first);
    ASSERT_NE(bytes, nullptr);
    // The last byte of 65 paragraphs, at index 1039.
    bytes[65 * 16 - 1] = 0xAA;  // the whole block is there
    EXPECT_EQ(tm.machine().memory().blockParagraphs(*first), 65);

    // The second block stays allocated, so the only free space is this hole of 65 paragraphs.
    dos.free(*first);
    EXPECT_EQ(dos.blockData(*first), nullptr);
    EXPECT_FALSE(dos.allocate(66));  // more than the hole it left
    const auto again = dos.allocate(64);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);  // first fit
    EXPECT_EQ(dos.blockData(*again)[0], 0);
    // Taking 64 of the 65 paragraphs left one over. This request uses it, and the next finds the
    // pool empty.
    EXPECT_TRUE(dos.allocate(1));
    EXPECT_FALSE(dos.allocate(1));
}

TEST(DosMemoryTest, AnEmptyPoolRefusesEveryBlock) {
    TestMachine::Options options;
    options.freeParagraphs = 0;
    TestMachine tm(options);
    // Even a request for no paragraphs is refused when the pool is empty.
    EXPECT_FALSE(tm.platform().dos.allocate(0));
    EXPECT_FALSE(tm.platform().dos.allocate(1));
}

TEST(DosMemoryTest, TheProgramBlockShrinksAndGrowsBackToItsOwnSize) {
    TestMachine tm;
    Dos& dos = tm.platform().dos;
    const int32_t full = DosServices::kInitialHeap_bytes;
    // The argument is a change in bytes and the result is the new size: giving up 1024 + 1024 + 64
    // leaves 2112 less than the full heap.
    EXPECT_EQ(dos.resizeHeap(-(1024 + 1024 + 64)), full - 2112);
    EXPECT_EQ(dos.resizeHeap(999999), full);  // takes back only what was lent
    // Asking to give up twice the heap stops at 0 and does not go negative; the next call gets the
    // whole of it back.
    EXPECT_EQ(dos.resizeHeap(-2 * full), 0);
    EXPECT_EQ(dos.resizeHeap(999999), full);
}

}  // namespace
}  // namespace kestrel
