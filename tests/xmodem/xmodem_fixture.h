#pragma once
// The program on the test machine's virtual clock with COM1 open behind a
// scripted remote, for the transfer engines: a temporary directory for the
// files, a DOS whose writes and creates can be made to fail, the speaker's
// tones recorded, and helpers that type the file name and run a transfer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/program.h"
#include "support/forwarding_dos.h"
#include "support/scratch_dir.h"
#include "support/test_machine.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::test {

// The machine's DOS with faults on demand: the nth write from now fails
// (as a full disk does), and a hook runs just before an exclusive create.
class FaultyDos : public ForwardingDos {
  public:
    explicit FaultyDos(Dos& real) : ForwardingDos(real) {}

    // 1: the next write fails; 0: none does.
    int failWriteAfter = 0;
    std::function<void(const Text&)> beforeCreate;
    int writes = 0;

    void armErrorTrap(int16_t& flag) override;
    void disarmErrorTrap() override;
    FileHandle open(const Text& path, FileMode mode) override;
    bool write(FileHandle file, int32_t position, const Text& data) override;

  private:
    std::vector<int16_t*> traps_;
};

// Records the tones the speaker sounds.
struct ToneLog : AudioSink {
    struct Tone {
        int freq_hz;
        int64_t duration_us;
    };
    std::vector<Tone> tones;
    void note(int freq_hz, int64_t, int64_t duration_us) override {
        tones.push_back({freq_hz, duration_us});
    }
};

class XmodemFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    Program& program() { return *rig_->program; }
    XmodemTransfer& xmodem() { return program().xmodem(); }
    TransferState& transfer() { return xmodem().transfer(); }
    ScriptedLine& line() { return tm().line(); }
    TestMachine& tm() { return rig_->tm; }
    FaultyDos& dos() { return rig_->dos; }

    // A path in this test's directory.
    std::string path(const std::string& name) const { return *dir_ / name; }
    void writeFile(const std::string& name, const std::string& bytes) const;
    std::string readFile(const std::string& name) const;
    bool fileExists(const std::string& name) const;

    // Types the name and Enter, then runs the download or upload to its end.
    void download(const std::string& typedName);
    void upload(const std::string& typedName);

    // Hides the cursor, saves the screen with its state and types the name.
    void enterTransfer(const std::string& typedName);
    // Text of the screen rows in the active character set.
    std::string shown(int firstRow, int lastRow);
    // The newest line of the messages area, trailing blanks trimmed.
    std::string lastMessage() { return shown(18, 18); }
    // The messages area, rows 15-18.
    std::string messages() { return shown(15, 18); }
    uint8_t attrAt(int row, int col);

    // Microseconds of virtual time since the transfer started.
    int64_t sinceStart_us(int64_t at_us) const { return at_us - start_us_; }
    // The times at which each byte equal to `byte` was sent, in seconds since
    // the transfer started.
    std::vector<double> sentTimes(uint8_t byte);

    // A fresh machine, program and directory, as for a new test; the
    // program starts with `commandTail` (a speed word such as "Bfull").
    void reset(const std::string& commandTail = "");

    // What a finished transfer showed and did, to compare two runs: each
    // byte sent with its time since the start, the whole screen, the tones,
    // the transfer's length, and how often the machine waited.
    struct Outcome {
        std::vector<std::pair<int64_t, uint8_t>> sent;
        std::string screen;
        std::vector<std::pair<int, int64_t>> tones;
        int64_t took_us = 0;
        uint64_t waits = 0;
    };
    Outcome outcome();
    // A run whose clock moved over idle passes against the same run
    // stepping through every hundredth: the same in everything, and in a
    // small part of the waits of a transfer that waited out its time-outs.
    static void expectSameInFewerWaits(const Outcome& skipped, const Outcome& stepped);

    // One machine with its program: everything a test case starts from.
    struct Rig {
        explicit Rig(TestMachine::Options options) : tm(std::move(options)) {}
        TestMachine tm;
        FaultyDos dos{tm.platform().dos};
        Platform platform{tm.platform().video, tm.platform().console, tm.platform().keyboard,
                          tm.platform().clock, tm.platform().speaker, dos,
                          tm.platform().cpu,   tm.platform().marks};
        ToneLog tones;
        std::unique_ptr<Program> program;
    };
    std::unique_ptr<Rig> rig_;
    std::vector<ToneLog::Tone>& tones() { return rig_->tones.tones; }

  private:
    std::unique_ptr<ScratchDir> dir_;
    std::filesystem::path previousDir_;
    int64_t start_us_ = 0;
};

// Small byte-string helpers.
inline Text bytes(std::initializer_list<uint8_t> list) {
    Text text;
    for (const uint8_t b : list) text += static_cast<char>(b);
    return text;
}
inline Text repeat(uint8_t b, std::size_t count) {
    return Text(count, static_cast<char>(b));
}
// Deterministic pseudo-random bytes.
Text randomBytes(std::size_t count, uint32_t seed);
// A wire block: header, number, complement, data padded with 26 to the
// header's length, and the check field.
Text wireBlock(uint8_t header, int number, const Text& data, bool crc);

}  // namespace kestrel::test
