#pragma once
// The PC speaker as the BASIC run-time plays it: music strings and tones go
// into a queue of notes with start times on the host clock, and an audio
// sink (the SDL frontend's square wave, or nothing) is handed each note as
// it is queued.
//
// Music strings:
//   A-G   a note, then "#" or "+" (sharp) or "-" (flat), an optional length
//         (as L, for this note only) and dots (each makes it half as long
//         again)
//   N n   note number n (1-84, C of octave 0 is 1; 0 is a rest)
//   L n   default length 1/n of a whole note (1-64; starts at 4)
//   O n   octave 0-6 (starts at 4); ">" and "<" go up and down one
//   T n   tempo in quarter notes per minute (32-255; starts at 120)
//   P n   a rest of length 1/n, with dots
//   MF    foreground: play() returns when the queue has played out (default)
//   MB    background: play() returns at once
//   MN/ML/MS  normal (7/8 of the length sounds), legato (all), staccato (3/4)
// Equal temperament with A of octave 2 at 440 Hz: octave 6 starts at
// 4186 Hz, A of octave 3 is 880 Hz, D of octave 1 147 Hz. A note occupies its full length in the
// queue; the sink hears the sounding part. Blanks and anything unknown are skipped, as are values
// outside their ranges.
//
// sound(f, ticks) queues a tone of ticks / 18.2 s behind what is queued.
// queuedNotes() counts entries (rests and tones included) not yet finished
// at the current clock time. The queue has no limit of its own.

#include <cstdint>
#include <deque>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/pc/delivery_points.h"
#include "platform/speaker.h"

namespace kestrel {

class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // A tone of `freq_hz` from host-clock time `start_us` for `duration_us`.
    virtual void note(int freq_hz, int64_t start_us, int64_t duration_us) = 0;
    // Called at the frontend's pumps, for a sink that keeps a device open.
    virtual void service() {}
};

struct QueuedNote {
    int freq_hz = 0;  // 0 for a rest
    int64_t start_us = 0;
    int64_t length_us = 0;  // its place in the queue
    int64_t sound_us = 0;   // how long it sounds
};

class SpeakerModel : public Speaker {
  public:
    SpeakerModel(HostClock& clock, DeliveryPoints& points) : clock_(clock), points_(points) {}

    void play(const Text& music) override;
    int queuedNotes() override;
    void sound(int frequency_hz, double duration_ticks) override;

    // A short beep straight to the sink, outside the queue (the BIOS's
    // keyboard-full beep).
    void beep();

    void setAudioSink(AudioSink* sink) { sink_ = sink; }
    // Everything queued that has not finished yet.
    const std::deque<QueuedNote>& notes();
    // Host-clock time the first queued note ends (queuedNotes() changes);
    // -1 when nothing is queued.
    int64_t nextEvent_us();

    // The frequency of a note: octave 0-6, semitone 0 (C) to 11 (B).
    static int noteFrequency_hz(int octave, int semitone);

  private:
    void queue(int freq_hz, int64_t length_us, int64_t sound_us);
    void queueNote(int octave, int semitone, int64_t length_us);
    int64_t lengthOf_us(int denominator, int dots) const;
    void prune();

    HostClock& clock_;
    DeliveryPoints& points_;
    AudioSink* sink_ = nullptr;
    std::deque<QueuedNote> notes_;
    int tempo_ = 120;
    int length_ = 4;
    int octave_ = 4;
    int articulationEighths_ = 7;
    bool background_ = false;
};

}  // namespace kestrel
