#pragma once
// The PC speaker: background music strings and tones.

#include "platform/types.h"

namespace kestrel {

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Play a music string ("MB" background, "L" length, "O" octave, "T"
    // tempo, note letters A-G with #/+/-, "P" pause). In background mode the
    // notes are queued and the call returns at once.
    virtual void play(const Text& music) = 0;
    // Notes still queued or sounding.
    virtual int queuedNotes() = 0;
    // A tone of `frequency_hz` for `duration_ticks` clock ticks of 1/18.2 s,
    // queued behind the notes that wait.
    virtual void sound(int frequency_hz, double duration_ticks) = 0;
};

}  // namespace kestrel
