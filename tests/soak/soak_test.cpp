// A day at the terminal on the virtual clock: every hour the BBS sends
// screens of PETSCII, the user types, switches character sets, colours and
// duplex, reads back in the backscroll viewer, and downloads and uploads a
// file; the rest of the hour is quiet. Each hour's session starts a second
// before the hour turns, so its download runs across the turn (the day
// starts at noon: the twelfth one runs across midnight). Every transfer must
// complete with the right bytes; the program's live heap must stay flat from
// the third hour on, and it must still exit when asked.

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "program/program.h"
#include "soak_remote.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"
#include "xmodem/xmodem_codes.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's allocator interface (its header is not always
// installed with the compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kestrel::test {
namespace {

constexpr int kHours = 24;
constexpr int64_t kHour_us = 3600LL * 1'000'000;
constexpr int64_t kLead_us = 1'000'000;  // the session starts this long before the hour turns
constexpr int kScreensPerHour = 10;
constexpr std::size_t kScreenBytes = 1500;
constexpr std::size_t kDownloadBytes = 8000;
constexpr std::size_t kUploadBytes = 4000;
// Growth of the live heap tolerated over the day, after two hours of warm-up.
constexpr std::size_t kHeapSlack = 64 * 1024;

std::size_t liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::size_t residentBytes() {
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A screen as a BBS sends one: mostly text, with colours, cursor moves,
// reverse, clears, inserts and deletes, both character sets, the
// background prefix and the occasional bell.
Text petsciiScreen(std::mt19937& random, std::size_t count) {
    static constexpr std::array<uint8_t, 30> kControls{
        5,   13,  14,  17,  18,  19,  20,  28,  29,  30,  31,  129, 141, 142, 144,
        145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159};
    Text text;
    for (std::size_t i = 0; i < count; ++i) {
        const auto pick = static_cast<uint32_t>(random() % 100);
        if (pick < 12) {
            text += static_cast<char>(kControls[random() % kControls.size()]);
        } else if (pick < 13) {
            text += static_cast<char>(random() % 2 == 0 ? 7 : 2);
        } else if (pick < 20) {
            text += static_cast<char>(160 + random() % 96);
        } else {
            text += static_cast<char>(32 + random() % 96);
        }
    }
    return text;
}

Text fileData(std::mt19937& random, std::size_t count) {
    Text data(count, '\0');
    for (char& c : data) c = static_cast<char>(random() & 0xFF);
    return data;
}

Text padded(Text data) {
    data.resize((data.size() + 127) / 128 * 128, static_cast<char>(xmodem::kPadding));
    return data;
}

class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        previousDir_ = std::filesystem::current_path();
        // Names are typed relative to the test's directory.
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(previousDir_); }

    static TestMachine::Options options() {
        TestMachine::Options o;
        o.scriptedCom1 = false;
        o.commandTail = "B38400";
        return o;
    }

    // Loop passes until `done`, on at most `limit_us` of virtual time.
    bool runUntil(const std::function<bool()>& done, int64_t limit_us) {
        return tm_.runUntil(
            [&] {
                if (!program_.loopPass()) return true;
                return done();
            },
            limit_us);
    }

    void checkState() {
        const ScreenPosition cursor = program_.screen().cursor();
        ASSERT_TRUE(cursor.row >= 1 && cursor.row <= 25) << cursor.row;
        ASSERT_TRUE(cursor.col >= 1 && cursor.col <= 40) << cursor.col;
        const int next = program_.backscroll().next();
        ASSERT_TRUE(next >= 0 && next <= 399) << next;
    }

    void download(const std::string& name, const Text& data) {
        remote_.offer(data);
        tm_.pressKey(TestMachine::extended(81));
        tm_.type(name + "\r");
        ASSERT_TRUE(runUntil(
            [&] { return remote_.transferDone() && program_.xmodem().transfer().file == 0; },
            120'000'000));
        ASSERT_EQ(ScratchDir::read(name), padded(data)) << name;
        std::filesystem::remove(name);
    }

    void upload(const std::string& name, const Text& data) {
        ScratchDir::write(name, data);
        remote_.expectUpload();
        tm_.pressKey(TestMachine::extended(73));
        tm_.type(name + "\r");
        ASSERT_TRUE(runUntil(
            [&] { return remote_.transferDone() && program_.xmodem().transfer().file == 0; },
            120'000'000));
        ASSERT_EQ(remote_.received(), padded(data)) << name;
        std::filesystem::remove(name);
    }

    void typeAndUseCommands(std::mt19937& random) {
        for (int i = 0; i < 40; ++i) tm_.type(Text(1, static_cast<char>(32 + random() % 95)));
        tm_.type("\r");
        tm_.pressKey(TestMachine::extended(15));  // Shift-Tab: the other character set
        tm_.pressKey(TestMachine::extended(30));  // Alt-A: next background
        tm_.pressKey(TestMachine::extended(31));  // Alt-S: next border
        tm_.pressKey(TestMachine::extended(18));  // Alt-E: half duplex, typed keys shown
        tm_.type("echoed");
        tm_.pressKey(TestMachine::extended(18));  // and back
        tm_.pressKey(TestMachine::extended(19));  // Alt-R: the backscroll viewer
        for (int i = 0; i < 5; ++i) tm_.pressKey(TestMachine::extended(72));
        tm_.pressKey(TestMachine::extended(73));
        tm_.pressKey(TestMachine::extended(81));
        tm_.type("\x1b");
    }

    ScratchDir dir_;
    std::filesystem::path previousDir_;
    TestMachine tm_{options()};
    SoakRemote& remote_ = [this]() -> SoakRemote& {
        auto line = std::make_unique<SoakRemote>(tm_.clock());
        SoakRemote& remote = *line;
        tm_.machine().attachLine(1, std::move(line));
        return remote;
    }();
    Program program_{tm_.platform()};
};

TEST_F(Soak, ADayOfScreensKeysAndTransfersKeepsTheHeapFlatAndEndsCleanly) {
    program_.startUp();
    std::mt19937 random(20240601);
    const int64_t start_us = tm_.now_us();
    std::vector<std::size_t> heap;
    std::vector<std::size_t> resident;
    std::size_t typedBefore = 0;

    for (int hour = 0; hour < kHours; ++hour) {
        // Quiet until just before the hour turns.
        const int64_t sessionStart_us = start_us + (hour + 1) * kHour_us - kLead_us;
        ASSERT_LT(tm_.now_us(), sessionStart_us) << "hour " << hour << " ran over";
        tm_.clock().advanceTo_us(sessionStart_us);
        tm_.advance_us(0);

        download("dl" + std::to_string(hour), fileData(random, kDownloadBytes));
        for (int screen = 0; screen < kScreensPerHour; ++screen) {
            remote_.send(petsciiScreen(random, kScreenBytes));
            if (screen == kScreensPerHour / 2) typeAndUseCommands(random);
            ASSERT_TRUE(
                runUntil([&] { return remote_.idle() && tm_.keysWaiting() == 0; }, 60'000'000));
            checkState();
        }
        upload("ul" + std::to_string(hour), fileData(random, kUploadBytes));
        // What was typed reached the line (not the viewer's or the
        // commands' keys).
        EXPECT_GE(remote_.typed(), typedBefore + 41) << "hour " << hour;
        typedBefore = remote_.typed();
        // A quiet second of loop passes: the cursor blinks.
        ASSERT_FALSE(runUntil([] { return false; }, 1'000'000)) << "the loop ended";

        heap.push_back(liveHeapBytes());
        resident.push_back(residentBytes());
    }

    const auto [low, high] = std::minmax_element(heap.begin() + 2, heap.end());
    std::printf(
        "live heap after hours 3-24: %zu-%zu bytes; resident %zu -> %zu KiB; "
        "simulated %.1f h\n",
        *low, *high, resident.front() / 1024, resident.back() / 1024,
        static_cast<double>(tm_.now_us() - start_us) / kHour_us);
    EXPECT_LE(*high - heap[2], kHeapSlack);

    // Alt-X, confirmed: the loop ends and the shutdown runs as on any day.
    tm_.pressKey(TestMachine::extended(45));
    tm_.type("y");
    bool ended = false;
    ASSERT_TRUE(tm_.runUntil(
        [&] {
            if (!ended) ended = !program_.loopPass();
            return ended;
        },
        10'000'000));
    EXPECT_THROW(program_.shutDown(), ProgramExit);
}

}  // namespace
}  // namespace kestrel::test
