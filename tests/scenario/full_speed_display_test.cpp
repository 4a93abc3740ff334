// A long PETSCII stream shown exactly at full speed: a BBS sends a quarter
// of a megabyte at once (the sample screens many times over, then numbered
// lines in every colour, reversed and not, graphics among the letters)
// through a tcp: line at Bfull. The final screen and every page of the
// backscroll viewer must be what the same program shows when the stream is
// played into it at 115200 bit/s on the virtual clock, and both captures, the
// line's (--capture) and the session's (Alt-W, what the terminal loop took
// from the driver's ring), must hold every byte sent. Paced at 115200 bit/s
// (the divisor full speed keeps) the stream would take 23 s; it is given 15.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/host_frontend.h"
#include "app/script.h"
#include "bbs_session.h"
#include "platform/snapshot/screen_dump.h"
#include "program/program.h"
#include "support/screen_dump_reader.h"
#include "support/test_machine.h"

namespace kestrel::test {
namespace {

constexpr int kSampleRounds = 28;
constexpr int kNumberedLines = 450;
// The backscroll holds 400 lines: the last numbered ones and the end line.
constexpr int kOldestKept = kNumberedLines + 2 - 400;
// From the newest page back to the oldest, 23 lines a page.
constexpr int kPagesBack = 17;
const std::string kEnd = "END OF THE STREAM";
constexpr int kFullLimit_cs = 1500;
constexpr int kPacedLimit_cs = 6000;  // 23 s at 115200 bit/s, on the virtual clock

// "LINE 00012": how the numbered lines start.
std::string numbered(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "LINE %05d", n);
    return text;
}

std::string stream() {
    std::vector<std::filesystem::path> samples;
    for (const auto& entry :
         std::filesystem::directory_iterator(KESTREL_TEST_SOURCE_DIR "/tests/data/petscii")) {
        if (entry.path().extension() == ".seq") samples.push_back(entry.path());
    }
    std::sort(samples.begin(), samples.end());
    std::string screens;
    for (const auto& sample : samples) screens += ScratchDir::read(sample.string());
    std::string bytes;
    for (int round = 0; round < kSampleRounds; ++round) bytes += screens;
    // The upper-case and graphics set, then lines of 39 characters (no wrap):
    // white "LINE n ", then letters, digits and graphics with colour changes
    // and reverse on and off among them.
    bytes += '\x8e';
    static const uint8_t kColours[] = {144, 5,   28,  159, 156, 30,  31,  158,
                                       129, 149, 150, 151, 152, 153, 154, 155};
    std::mt19937 random(7);
    for (int n = 1; n <= kNumberedLines; ++n) {
        bytes += '\x05' + numbered(n) + ' ';
        for (int shown = 11; shown < 39;) {
            const auto r = random() % 100;
            if (r < 10) {
                bytes += static_cast<char>(kColours[random() % 16]);
            } else if (r < 15) {
                bytes += static_cast<char>(random() % 2 == 0 ? 18 : 146);
            } else {
                const auto code = random() % 192;
                bytes += static_cast<char>(code < 96 ? 32 + code : 160 + code - 96);
                ++shown;
            }
        }
        bytes += '\r';
    }
    return bytes + "\x05" + kEnd + "\r";
}

// After `prelude`, waits for the end of the stream and dumps the screen;
// opens the backscroll viewer and dumps each page from the newest back to
// the oldest. `pageShown` is the step that waits for page `page` after its
// PgUp.
template <typename PageShown>
std::string viewingScript(const std::string& prelude, const std::string& dir, int limit_cs,
                          PageShown pageShown) {
    std::string script = prelude + "until " + kEnd + " " + std::to_string(limit_cs) + "\ndump " +
                         dir + "/final.json\nkey Alt-R\nuntil UP/DOWN:SCROLL 300\ndump " + dir +
                         "/page0.json\n";
    for (int page = 1; page <= kPagesBack; ++page) {
        script += "key PgUp\n" + pageShown(page) + "dump " + dir + "/page" + std::to_string(page) +
                  ".json\n";
    }
    return script;
}

// The same program on the virtual clock with the stream played into COM1
// at 115200 bit/s, the fastest rate with a character time, running `script`
// as the binary runs it. (At 2400 bit/s the script's look at the screen
// every hundredth of the 18 minutes costs more than the stream.)
void playPaced(const std::string& bytes, const std::string& script, int64_t& took_us) {
    TestMachine::Options options;
    options.commandTail = "B115200";
    TestMachine tm(options);
    tm.line().queueReceive(bytes);
    std::string error;
    std::optional<std::vector<ScriptStep>> steps = parseScript(script, "paced", error);
    ASSERT_TRUE(steps) << error;
    const std::optional<CharsetFile> charset = findCharsetFile("", {KESTREL_TEST_BUILD_DIR});
    ASSERT_TRUE(charset);
    std::ostringstream err;
    volatile std::sig_atomic_t stop = 0;
    HostFrontend frontend(nullptr, ScriptRunner(std::move(*steps), &*charset, err), true, stop);
    Frontend* before = tm.machine().frontend();
    tm.machine().setFrontend(&frontend);
    {
        Program program(tm.platform());
        try {
            program.run();
        } catch (const ProgramExit&) {
        }
    }
    tm.machine().setFrontend(before);
    EXPECT_FALSE(frontend.scriptFailed()) << err.str();
    took_us = tm.now_us();
}

// The number of the line shown on `row` of a dump (from 0); -1 for none.
int lineNumber(const Json& dump, int row) {
    std::smatch found;
    const std::string text = dumpRow(dump, row);
    if (!std::regex_search(text, found, std::regex("^LINE (\\d{5})"))) return -1;
    return std::stoi(found[1]);
}

std::string rowsOf(const Json& dump) {
    std::string rows;
    for (int row = 0; row < 25; ++row) rows += dumpRow(dump, row) + "\n";
    return rows;
}

// The dump without the cell under the blinking cursor, which either run may
// have caught in either phase.
Json withoutCursorCell(Json dump) {
    const int row = dump.at("cursor")[0].get<int>() - 1;
    const int col = dump.at("cursor")[1].get<int>() - 1;
    if (row >= 0 && row < 25 && col >= 0 && col < 40) {
        dump["cells"][static_cast<std::size_t>(row * 40 + col)] = nullptr;
        std::vector<std::string> shown = characters(dump["text"][row].get<std::string>());
        shown.at(static_cast<std::size_t>(col)) = "?";
        std::string text;
        for (const std::string& c : shown) text += c;
        dump["text"][row] = text;
    }
    return dump;
}

TEST(FullSpeedDisplay, ALongStreamShowsAsPacedAndTheBackscrollKeepsEveryLine) {
    const std::string bytes = stream();
    ScratchDir paced;
    int64_t pacedTook_us = 0;
    playPaced(bytes,
              viewingScript("", paced.path().string(), kPacedLimit_cs,
                            [](int) { return std::string("wait 5\n"); }),
              pacedTook_us);
    // The reference had its character time: 10 bits a byte at 115200 bit/s.
    EXPECT_GT(pacedTook_us, static_cast<int64_t>(bytes.size()) * 10'000'000 / 115200);
    std::vector<Json> expected;
    for (int page = 0; page <= kPagesBack; ++page) {
        expected.push_back(readJsonFile(paced / ("page" + std::to_string(page) + ".json")));
        ASSERT_FALSE(expected.back().is_discarded()) << page;
    }
    ASSERT_EQ(lineNumber(expected.back(), 0), kOldestKept) << dumpRow(expected.back(), 0);

    ScratchDir bbsFiles;
    ScratchDir::write(bbsFiles / "stream.seq", bytes);
    BbsPeer peer(BbsLine::Raw,
                 {"answer", "expect \\r", "send-file " + bbsFiles / "stream.seq", "wait-hangup"});
    ASSERT_NE(peer.port(), 0);
    BbsSession session;
    // The session capture (Alt-W) keeps what the terminal loop took from
    // the driver's ring; Return then asks the BBS for the stream.
    const std::string prelude =
        "until full speed set 300\nkey Alt-W\nuntil CAPTURE FILE: 300\ntype session.seq\n"
        "key Enter\nuntil CAPTURING TO 300\nkey Space\nkey Enter\n";
    // Each page's top line was not on the page before: once it shows, the
    // viewer has drawn the page (at once: it copies the ring's lines).
    const std::string script = viewingScript(prelude, ".", kFullLimit_cs, [&](int page) {
        return "until " + numbered(lineNumber(expected[static_cast<std::size_t>(page)], 0)) +
               " 300\n";
    });
    const RunResult result = session.run(script, {"Bfull", "--com1=tcp:" + peer.address(),
                                                  "--capture=" + session.dir() / "capture.seq"});
    const std::vector<std::string> report = peer.finish();
    ASSERT_EQ(result.status, 0) << result.err << joined(report) << session.screen("final.json");
    EXPECT_EQ(report, (std::vector<std::string>{"CONNECTED 1", "SAW 0d", "CLOSED", "DONE"}));

    // What the line carried, and what the program took of it.
    for (const char* file : {"capture.seq", "session.seq"}) {
        const std::string captured = ScratchDir::read(session.dir() / file);
        EXPECT_TRUE(captured == bytes)
            << file << ": " << captured.size() << " of " << bytes.size() << " bytes";
    }

    const Json final = readJsonFile(session.dir() / "final.json");
    ASSERT_FALSE(final.is_discarded());
    const Json pacedFinal = readJsonFile(paced / "final.json");
    EXPECT_TRUE(withoutCursorCell(final) == withoutCursorCell(pacedFinal))
        << rowsOf(final) << "instead of\n"
        << rowsOf(pacedFinal);
    std::set<int> kept;
    for (int page = 0; page <= kPagesBack; ++page) {
        SCOPED_TRACE(page);
        const Json shown = readJsonFile(session.dir() / ("page" + std::to_string(page) + ".json"));
        ASSERT_FALSE(shown.is_discarded());
        const Json& want = expected[static_cast<std::size_t>(page)];
        EXPECT_TRUE(shown == want) << rowsOf(shown) << "instead of\n" << rowsOf(want);
        for (int row = 0; row < 23; ++row) {
            if (const int n = lineNumber(shown, row); n >= 0) kept.insert(n);
        }
    }
    // Every numbered line the ring has room for, none missing.
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(kNumberedLines - kOldestKept + 1));
    EXPECT_EQ(*kept.begin(), kOldestKept);
    EXPECT_EQ(*kept.rbegin(), kNumberedLines);
}

}  // namespace
}  // namespace kestrel::test
