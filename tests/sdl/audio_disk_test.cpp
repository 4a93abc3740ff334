// The speaker through SDL audio, recorded by SDL's disk audio driver: the
// file must hold the square waves the program's tones ask for, at their
// frequencies, lengths and distances.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/square_wave.h"
#include "support/display_fixture.h"
#include "support/scratch_dir.h"

namespace kestrel::test {

namespace {

// Plays tones through the speaker into a raw file and compares that file, sample for sample, with
// a stream computed from the same square wave routine. Each case's function drives the fixture,
// whose speaker feeds an SdlAudio; recorded() then waits for enough output, closes the device and
// reads the samples back. The test lines the two streams up at the first nonzero sample. The
// driver variables have to be set before the SdlAudio is created, and the speaker has to let go of
// it before it is destroyed. A last test sends notes to an SdlAudio that has no driver to open.
constexpr int kRate = SdlAudio::kRate_hz;

struct Tone {
    int freq_hz;
    int64_t offset;  // samples after the first tone's start
    int64_t count;
};

std::vector<int16_t> expectedStream(const std::vector<Tone>& tones) {
    std::vector<int16_t> stream;
    for (const Tone& t : tones) {
        // Growing with zeros makes the gap between tones silent: for TwoBells the stream goes from
        // 7000 to 15000 samples, and samples 7000 to 7999 stay 0. Tones that overlap would
        // overwrite each other, not mix.
        if (static_cast<int64_t>(stream.size()) < t.offset + t.count) {
            stream.resize(static_cast<std::size_t>(t.offset + t.count), 0);
        }
        const std::vector<int16_t> wave =
            squareWave(t.freq_hz, t.count, kRate, SdlAudio::kAmplitude);
        std::copy(wave.begin(), wave.end(), stream.begin() + t.offset);
    }
    return stream;
}

std::vector<int16_t> readSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two bytes make a sample, in the machine's own byte order; an odd last byte is dropped.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Declared ahead because the fixture names its parameter type, while the complete AudioCase holds
// a function that takes the fixture.
struct AudioCase;

}  // namespace

class DiskAudioTones : public DisplayFixture, public ::testing::WithParamInterface<AudioCase> {
  public:
    // Public because the cases' lambdas are not members of the fixture and reach the speaker only
    // through these two calls.
    void showCodes(std::initializer_list<int> codes) { show(codes); }
    SpeakerModel& speakerModel() { return speaker(); }

  protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        file_ = dir_ / "speaker.raw";
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
        audio_ = std::make_unique<SdlAudio>(machine().clock());
        speaker().setAudioSink(audio_.get());
    }

    void TearDown() override {
        // Harmless after recorded() has already done the same; needed when a test ends before
        // that.
        speaker().setAudioSink(nullptr);
        audio_.reset();
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }

    // Lets the disk driver write `count` samples (it plays in real time),
    // then closes the device so the file is complete.
    std::vector<int16_t> recorded(std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            std::error_code error;
            const auto size = std::filesystem::file_size(file_, error);
            // Two bytes a sample, with a fifth of a second to spare for the silence before the
            // first tone and the check behind the last one. The error is tested first because the
            // file may not exist yet and the size is then meaningless.
            if (!error && size >= (count + 2 * kRate / 10) * 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        speaker().setAudioSink(nullptr);
        audio_.reset();
        return readSamples(file_);
    }

    ScratchDir dir_;
    std::string file_;
    std::unique_ptr<SdlAudio> audio_;
};

namespace {

struct AudioCase {
    const char* name;
    std::function<void(DiskAudioTones&)> play;
    std::vector<Tone> tones;
};

}  // namespace

TEST_P(DiskAudioTones, TheFileHoldsTheSquareWaves) {
    GetParam().play(*this);
    const std::vector<int16_t> want = expectedStream(GetParam().tones);
    const std::vector<int16_t> got = recorded(want.size());

    // The silence before the first tone has no fixed length, so the comparison starts at the first
    // nonzero sample. This needs a wave that begins with a nonzero sample.
    const auto first = std::find_if(got.begin(), got.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, got.end()) << "no sound in " << got.size() << " samples";
    const auto start = static_cast<std::size_t>(first - got.begin());
    // Keeps both the copy below and the check of the 100 samples of silence inside the recording,
    // also when the wait ran out of time.
    ASSERT_GE(got.size(), start + want.size() + 100);
    const std::vector<int16_t> heard(
        got.begin() + static_cast<std::ptrdiff_t>(start),
        got.begin() + static_cast<std::ptrdiff_t>(start + want.size()));
    EXPECT_EQ(heard, want);
    // And silence after the last tone.
    for (std::size_t i = start + want.size(); i < start + want.size() + 100; ++i) {
        ASSERT_EQ(got[i], 0) << "sample " << i;
    }
}

// A note of length 1/L sounds 7/8 of it (the music strings' normal
// articulation) and the next one starts a whole length later.
INSTANTIATE_TEST_SUITE_P(
    Tones, DiskAudioTones,
    ::testing::Values(
        AudioCase{"Bell", [](DiskAudioTones& tones) { tones.showCodes({7}); }, {{880, 0, 7000}}},
        AudioCase{"TwoBells",
                  [](DiskAudioTones& tones) {
                      tones.showCodes({7, 7});
                  },
                  {{880, 0, 7000}, {880, 8000, 7000}}},
        AudioCase{
            "LowTone", [](DiskAudioTones& tones) { tones.showCodes({22}); }, {{147, 0, 7000}}},
        AudioCase{"ConnectNote",
                  [](DiskAudioTones& tones) { tones.speakerModel().play("MBL4O1E"); },
                  {{165, 0, 21000}}},
        // Three tones of 0.1, 0.2 and 0.5 ticks of 1/18.2 s, back to back.
        AudioCase{"TransferAlarm",
                  [](DiskAudioTones& tones) {
                      // At 48000 samples a second 0.1 ticks are 263.7 samples, 0.2 are 527.5 and
                      // 0.5 are 1318.7, expected as 264, 527 and 1319. The starts are the sums of
                      // the lengths before them: 264, then 264 + 527 = 791.
                      tones.speakerModel().sound(300, 0.1);
                      tones.speakerModel().sound(450, 0.2);
                      tones.speakerModel().sound(600, 0.5);
                  },
                  {{300, 0, 264}, {450, 264, 527}, {600, 791, 1319}}}),
    [](const ::testing::TestParamInfo<AudioCase>& tested) {
        return std::string(tested.param.name);
    });

TEST(NoAudioDevice, NotesAreDroppedSilently) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    VirtualHostClock clock(0);
    {
        SdlAudio audio(clock);
        // The second note starts where the first one ends, so a queue of notes is tried as well as
        // a single one. Neither these calls nor service() may fail without a device.
        audio.note(880, 0, 166667);
        audio.note(880, 166667, 166667);
        EXPECT_FALSE(audio.deviceOpen());
        audio.service();
    }
    ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace kestrel::test
