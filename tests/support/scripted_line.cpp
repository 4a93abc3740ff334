#include "support/scripted_line.h"

#include <algorithm>

namespace kestrel {

void ScriptedLine::queueReceive(const Text& bytes) {
    queueReceiveAt(clock_.now_us(), bytes);
}

void ScriptedLine::queueReceiveAt(int64_t at_us, const Text& bytes) {
    // Bytes keep their order: none becomes available before the one queued
    // ahead of it.
    const int64_t floor_us = receive_.empty() ? at_us : std::max(at_us, receive_.back().at_us);
    for (const char c : bytes) receive_.push_back(Pending{floor_us, static_cast<uint8_t>(c)});
}

std::size_t ScriptedLine::read(uint8_t* buffer, std::size_t max) {
    const int64_t now_us = clock_.now_us();
    std::size_t n = 0;
    while (n < max && !receive_.empty() && receive_.front().at_us <= now_us) {
        buffer[n++] = receive_.front().byte;
        receive_.pop_front();
    }
    if (n == 0 && receive_.empty() && hangUpWhenDrained_) status_.dcd = false;
    return n;
}

void ScriptedLine::write(const uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        sent_.push_back(static_cast<char>(data[i]));
        sentLog_.push_back(SentByte{clock_.now_us(), data[i]});
        if (responder_) responder_(*this, data[i]);
    }
}

Text ScriptedLine::takeSent() {
    Text out;
    out.swap(sent_);
    return out;
}

void ScriptedLine::configure(const LineSettings& settings) {
    settings_ = settings;
    settingsLog_.push_back(settings);
}

void ScriptedLine::setControl(bool dtr, bool rts) {
    dtr_ = dtr;
    rts_ = rts;
    controlChanges_.push_back(ControlChange{clock_.now_us(), dtr, rts});
}

int64_t ScriptedLine::nextDeadline_us() {
    // Only a byte still in the future needs a wake-up; one that is already
    // available waits for the receiver, whose own timer covers it.
    if (receive_.empty()) return -1;
    const int64_t wait_us = receive_.front().at_us - clock_.now_us();
    return wait_us > 0 ? wait_us : -1;
}

}  // namespace kestrel
