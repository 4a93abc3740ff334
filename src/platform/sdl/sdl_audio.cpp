/*
 * Turns notes into square-wave samples and queues them on an SDL device that is opened by the
 * first note and closed after quiet. The anchor and the count of samples queued since then place
 * each note; both start afresh when the device opens or the stream has run out. A failed open is
 * remembered, so later notes return early without another try.
 */
#include "platform/sdl/sdl_audio.h"

#include <algorithm>
#include <vector>

#include "platform/sdl/quiet_alsa.h"
#include "platform/sdl/square_wave.h"

namespace kestrel {

SdlAudio::~SdlAudio() {
    close();
    if (subsystemUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::open() {
    if (device_ != 0) return true;
    if (unavailable_) return false;
    if (!subsystemUp_) {
        quietAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            unavailable_ = true;
            return false;
        }
        subsystemUp_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kRate_hz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = nullptr;  // samples are queued
    // No changes allowed: SDL converts to whatever the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
        unavailable_ = true;
        return false;
    }
    // It starts playing with the first note's samples queued.
    anchor_us_ = clock_.now_us();
    streamSamples_ = 0;
    return true;
}

void SdlAudio::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

int64_t SdlAudio::streamEnd_us() const {
    // Multiplying first keeps fractions of a second: 24000 samples end 500000 us after the anchor.
    return anchor_us_ + streamSamples_ * 1000000 / kRate_hz;
}

void SdlAudio::note(int freq_hz, int64_t start_us, int64_t duration_us) {
    if (freq_hz <= 0 || duration_us <= 0 || !open()) return;
    const int64_t now_us = clock_.now_us();
    // The old timeline has played out; without a new anchor, silence would be queued for time
    // already past.
    if (streamEnd_us() < now_us) {
        anchor_us_ = now_us;
        streamSamples_ = 0;
    }
    const int64_t wanted = samplesFor_us(start_us - anchor_us_, kRate_hz);
    // On time: the note's samples follow from its start and end on the
    // timeline. Late (the stream is still busy): it follows the stream,
    // its length kept.
    const bool onTime = start_us >= anchor_us_ && wanted >= streamSamples_;
    const int64_t first = onTime ? wanted : streamSamples_;
    // The end is measured from the anchor, not added as a rounded length, so a note starting
    // exactly where this one ends begins at the same sample.
    const int64_t last = onTime ? samplesFor_us(start_us + duration_us - anchor_us_, kRate_hz)
                                : first + samplesFor_us(duration_us, kRate_hz);
    // With 4800 samples queued and the note due at 7200, 2400 zeros (50 ms) fill the gap.
    std::vector<int16_t> samples(static_cast<std::size_t>(first - streamSamples_), 0);
    const std::vector<int16_t> tone = squareWave(freq_hz, last - first, kRate_hz, kAmplitude);
    samples.insert(samples.end(), tone.begin(), tone.end());
    if (samples.empty()) return;
    SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t)));
    streamSamples_ = last;
    // SDL opens a device paused; on one already playing this changes nothing.
    SDL_PauseAudioDevice(device_, 0);
}

bool audioDeviceAvailable() {
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    const int devices = SDL_GetNumAudioDevices(0);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return devices > 0;
}

void SdlAudio::service() {
    if (device_ == 0) return;
    // An empty queue alone would not do: the device may still be playing its last buffer.
    if (SDL_GetQueuedAudioSize(device_) == 0 &&
        clock_.now_us() - streamEnd_us() >= kCloseAfterQuiet_us) {
        close();
    }
}

}  // namespace kestrel
