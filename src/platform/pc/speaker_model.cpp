/*
 * Plays music strings and plain tones by giving each note a start and end on the machine's clock.
 * Notes queue back to back, the sink hears of each audible one as it is queued, and prune drops
 * those whose time is over before the queue is read or extended. Octave, length, tempo,
 * articulation and the foreground or background mode are members, so a string's settings carry
 * over to the next one.
 */
#include "platform/pc/speaker_model.h"

#include <cctype>
#include <cmath>

namespace kestrel {

namespace {

constexpr int64_t kTicksPerSecondTimes10 = 182;  // 18.2 Hz
constexpr int kBeep_hz = 800;
constexpr int64_t kBeep_us = 100000;

// Semitones of C D E F G A B from C.
constexpr int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G

class Reader {
  public:
    explicit Reader(const Text& text) : text_(text) {}
    bool done() const { return pos_ >= text_.size(); }
    char next() {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_++])));
    }
    char peek() const {
        return done() ? '\0'
                      : static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_])));
    }
    // A decimal number, or -1 when none follows.
    int number() {
        if (done() || !std::isdigit(static_cast<unsigned char>(text_[pos_]))) return -1;
        int value = 0;
        while (!done() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            // Digits past the limit are still consumed but no longer counted, so the value stays
            // below 1000000 and cannot overflow, and no leftover digit is taken for a command.
            if (value < 100000) value = value * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        return value;
    }
    int dots() {
        int count = 0;
        while (peek() == '.') {
            ++pos_;
            ++count;
        }
        return count;
    }

  private:
    const Text& text_;
    std::size_t pos_ = 0;
};

}  // namespace

int SpeakerModel::noteFrequency_hz(int octave, int semitone) {
    // Counts semitones from the A of octave 2, which is 440 Hz. The C of octave 3 is 36 - 33 = 3
    // semitones above it, which gives 523 Hz.
    const int fromA2 = octave * 12 + semitone - (2 * 12 + 9);
    return static_cast<int>(std::lround(440.0 * std::pow(2.0, fromA2 / 12.0)));
}

int64_t SpeakerModel::lengthOf_us(int denominator, int dots) const {
    // A whole note is four quarters: 240 / tempo seconds.
    double us = 240.0e6 / (static_cast<double>(tempo_) * denominator);
    for (int i = 0; i < dots; ++i) us *= 1.5;
    return static_cast<int64_t>(std::llround(us));
}

void SpeakerModel::prune() {
    const int64_t now_us = clock_.now_us();
    // Each note starts no earlier than the one before it ends, so the front is the first to finish
    // and the loop can stop at the first note still running.
    while (!notes_.empty() && notes_.front().start_us + notes_.front().length_us <= now_us) {
        notes_.pop_front();
    }
}

const std::deque<QueuedNote>& SpeakerModel::notes() {
    prune();
    return notes_;
}

int64_t SpeakerModel::nextEvent_us() {
    prune();
    if (notes_.empty()) return -1;
    return notes_.front().start_us + notes_.front().length_us;
}

int SpeakerModel::queuedNotes() {
    prune();
    return static_cast<int>(notes_.size());
}

void SpeakerModel::queue(int freq_hz, int64_t length_us, int64_t sound_us) {
    prune();
    const int64_t now_us = clock_.now_us();
    int64_t start_us = now_us;
    if (!notes_.empty()) {
        const QueuedNote& last = notes_.back();
        // A new note starts when the last one ends, or now if the queue is empty.
        start_us = std::max(now_us, last.start_us + last.length_us);
    }
    notes_.push_back(QueuedNote{freq_hz, start_us, length_us, sound_us});
    // Rests have frequency 0 and take their time in the queue, but the sink is not told of them.
    if (sink_ != nullptr && freq_hz > 0 && sound_us > 0) sink_->note(freq_hz, start_us, sound_us);
}

void SpeakerModel::queueNote(int octave, int semitone, int64_t length_us) {
    // A flat C or a sharp B crosses into the next octave.
    while (semitone < 0) {
        semitone += 12;
        --octave;
    }
    while (semitone > 11) {
        semitone -= 12;
        ++octave;
    }
    // A flat C in octave 0 ends up in octave -1 and is queued as silence of the same length, so
    // the rhythm holds.
    const int freq_hz = octave < 0 ? 0 : noteFrequency_hz(octave, semitone);
    // The note occupies its full length but sounds for only some eighths of it: at 7, a note of
    // 500000 us sounds for 437500 and leaves a short gap before the next.
    queue(freq_hz, length_us, length_us * articulationEighths_ / 8);
}

void SpeakerModel::play(const Text& music) {
    Reader in(music);
    while (!in.done()) {
        const char c = in.next();
        if (c >= 'A' && c <= 'G') {
            int semitone = kSemitones[c - 'A'];
            const char accidental = in.peek();
            if (accidental == '#' || accidental == '+') {
                in.next();
                ++semitone;
            } else if (accidental == '-') {
                in.next();
                --semitone;
            }
            int denominator = in.number();
            // A missing number (-1) or one out of range falls back to the length set by L.
            if (denominator < 1 || denominator > 64) denominator = length_;
            const int dots = in.dots();
            queueNote(octave_, semitone, lengthOf_us(denominator, dots));
        } else if (c == 'N') {
            const int n = in.number();
            const int dots = in.dots();
            if (n == 0) {
                queue(0, lengthOf_us(length_, dots), 0);
            } else if (n >= 1 && n <= 84) {
                // Note numbers start at 1 for the C of octave 0, so 84 is the B of octave 6. Other
                // values queue nothing.
                queueNote((n - 1) / 12, (n - 1) % 12, lengthOf_us(length_, dots));
            }
        } else if (c == 'L') {
            const int n = in.number();
            if (n >= 1 && n <= 64) length_ = n;
        } else if (c == 'O') {
            const int n = in.number();
            if (n >= 0 && n <= 6) octave_ = n;
        } else if (c == 'T') {
            const int n = in.number();
            if (n >= 32 && n <= 255) tempo_ = n;
        } else if (c == 'P') {
            const int n = in.number();
            const int dots = in.dots();
            if (n >= 1 && n <= 64) queue(0, lengthOf_us(n, dots), 0);
        } else if (c == '>') {
            if (octave_ < 6) ++octave_;
        } else if (c == '<') {
            if (octave_ > 0) --octave_;
        } else if (c == 'M') {
            // The letter after M is consumed even when it names no mode, so it is not played as a
            // note.
            const char mode = in.done() ? '\0' : in.next();
            if (mode == 'F') background_ = false;
            if (mode == 'B') background_ = true;
            if (mode == 'N') articulationEighths_ = 7;
            if (mode == 'L') articulationEighths_ = 8;
            if (mode == 'S') articulationEighths_ = 6;
        }
    }
    // Foreground music returns only when the whole queue has run out, including notes left by
    // earlier background strings. The idle delivery points keep interrupts served and let the
    // clock reach the end of each note.
    if (!background_) {
        while (queuedNotes() > 0) points_.deliveryPoint(true);
    }
}

void SpeakerModel::sound(int frequency_hz, double duration_ticks) {
    if (duration_ticks <= 0) return;
    // Ticks come at 18.2 Hz, so the factor is 10000000 / 182: 18.2 ticks make 1000000 us.
    const auto length_us =
        static_cast<int64_t>(std::llround(duration_ticks * 1.0e7 / kTicksPerSecondTimes10));
    queue(frequency_hz > 0 ? frequency_hz : 0, length_us, length_us);
}

void SpeakerModel::beep() {
    // The beep goes straight to the sink and not into the queue, so it neither delays queued notes
    // nor is waited for.
    if (sink_ != nullptr) sink_->note(kBeep_hz, clock_.now_us(), kBeep_us);
}

}  // namespace kestrel
