// The speaker model: the music strings the program plays, tones in clock
// ticks, and the count of queued notes as virtual time passes.

#include "platform/pc/speaker_model.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace kestrel {
namespace {

struct MusicCase {
    const char* music;
    int freq_hz;
    int64_t length_us;
};

class MusicStringTest : public ::testing::TestWithParam<MusicCase> {};

TEST_P(MusicStringTest, QueuesOneNoteOfTheRightPitchAndLength) {
    TestMachine tm;
    SpeakerModel& speaker = tm.machine().speaker();
    speaker.play(GetParam().music);
    EXPECT_EQ(tm.now_us(), 0);  // background: play returned at once
    ASSERT_EQ(speaker.queuedNotes(), 1);
    const QueuedNote& note = speaker.notes().front();
    EXPECT_EQ(note.freq_hz, GetParam().freq_hz);
    EXPECT_EQ(note.length_us, GetParam().length_us);
}

INSTANTIATE_TEST_SUITE_P(ProgramTunes, MusicStringTest,
                         ::testing::Values(MusicCase{"MBL12O3A", 880, 166667},
                                           MusicCase{"MBL12O1D", 147, 166667},
                                           MusicCase{"MBL4O1E", 165, 500000},
                                           MusicCase{"mbl8o4c#", 1109, 250000},
                                           MusicCase{"MBT240L4O2A", 440, 250000}));

TEST(SpeakerModelTest, QueuedNotesPlayOneAfterAnotherOnTheClock) {
    TestMachine tm;
    Speaker& speaker = tm.platform().speaker;
    speaker.play("MBL12O3A");
    speaker.play("MBL12O1D");
    speaker.sound(1000, 18.2);  // one second of tone behind them
    EXPECT_EQ(speaker.queuedNotes(), 3);
    tm.advance_us(166666);
    EXPECT_EQ(speaker.queuedNotes(), 3);
    tm.advance_us(1);
    EXPECT_EQ(speaker.queuedNotes(), 2);
    tm.advance_us(166667);
    EXPECT_EQ(speaker.queuedNotes(), 1);
    tm.advance_us(1000000 - 1);
    EXPECT_EQ(speaker.queuedNotes(), 1);
    tm.advance_us(1);
    EXPECT_EQ(speaker.queuedNotes(), 0);

    // A note queued on an empty speaker starts now, not behind old ones.
    speaker.sound(440, 9.1);
    const QueuedNote& tone = tm.machine().speaker().notes().front();
    EXPECT_EQ(tone.start_us, tm.now_us());
    EXPECT_EQ(tone.length_us, 500000);
}

TEST(SpeakerModelTest, ForegroundMusicWaitsUntilItHasPlayed) {
    TestMachine tm;
    tm.platform().speaker.play("MFL4O2AP4");
    EXPECT_GE(tm.now_us(), 1000000);  // a quarter note and a quarter rest
    EXPECT_LE(tm.now_us(), 1000000 + Machine::kMaxIdleWait_us);
    EXPECT_EQ(tm.platform().speaker.queuedNotes(), 0);
}

}  // namespace
}  // namespace kestrel
