#pragma once
// The speaker model's notes through SDL audio: each note becomes a square
// wave queued on the audio device at the time the model gave it, after
// silence for any gap since the last one.
//
// The queued stream has a timeline: its first sample plays at the host
// time it was started (the anchor), so a note's first and last samples
// follow from its start and length on the host clock. Notes queued back to
// back keep their exact distance, whatever the device has taken meanwhile;
// a note that starts before the stream's end waits for it. When the stream
// has run dry the next note starts a new timeline.
//
// The device is opened with the first note and closed again after a few
// quiet seconds, so an idle terminal keeps no audio stream running. When no
// audio device can be opened the notes are dropped: silence, never an error.

#include <SDL.h>

#include <cstdint>

#include "platform/host/host_clock.h"
#include "platform/pc/speaker_model.h"

namespace kestrel {

// Whether an audio device can be opened now (for a frontend that would
// otherwise fall back to the terminal's bell).
bool audioDeviceAvailable();

class SdlAudio : public AudioSink {
  public:
    static constexpr int kRate_hz = 48000;
    static constexpr int16_t kAmplitude = 6000;
    static constexpr int64_t kCloseAfterQuiet_us = 3000000;

    explicit SdlAudio(HostClock& clock) : clock_(clock) {}
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void note(int freq_hz, int64_t start_us, int64_t duration_us) override;
    // Called now and then: closes the device once it has been quiet long
    // enough.
    void service() override;

    bool deviceOpen() const { return device_ != 0; }

  private:
    bool open();
    void close();
    // Host-clock time at which the queued stream has played out.
    int64_t streamEnd_us() const;

    HostClock& clock_;
    SDL_AudioDeviceID device_ = 0;
    bool subsystemUp_ = false;
    bool unavailable_ = false;
    int64_t anchor_us_ = 0;      // host time of the stream's first sample
    int64_t streamSamples_ = 0;  // samples queued since the anchor
};

}  // namespace kestrel
