/*
 * A state machine that picks command lines out of the terminal's bytes, one byte per call. Idle
 * waits for an A, SawA for the character after it, and Collecting gathers text in line_ until the
 * end-of-line byte hands it out.
 */
#include "platform/line/modem/hayes_command_buffer.h"

namespace kestrel {

std::optional<HayesCommandBuffer::Line> HayesCommandBuffer::feed(uint8_t byte, uint8_t endOfLine,
                                                                 uint8_t backspace) {
    const char c = static_cast<char>(byte & 0x7F);
    switch (stage_) {
        case Stage::Idle:
            if (c == 'A' || c == 'a') stage_ = Stage::SawA;
            return std::nullopt;
        case Stage::SawA:
            if (c == 'T' || c == 't') {
                stage_ = Stage::Collecting;
                line_.clear();
                overflow_ = false;
            } else if (c == '/') {
                stage_ = Stage::Idle;
                return Line{last_, false};
            } else if (c != 'A' && c != 'a') {
                // Another A stays in SawA, so "AAT" still starts a line; other characters begin
                // the search again.
                stage_ = Stage::Idle;
            }
            return std::nullopt;
        case Stage::Collecting:
            break;
    }
    if (c == static_cast<char>(endOfLine & 0x7F)) {
        stage_ = Stage::Idle;
        Line line{line_, overflow_};
        // An overlong line is not remembered, so "A/" repeats the last one that fitted.
        if (!overflow_) last_ = line_;
        line_.clear();
        overflow_ = false;
        return line;
    }
    if (c == static_cast<char>(backspace & 0x7F)) {
        if (line_.empty()) {
            stage_ = Stage::SawA;
        } else {
            line_.pop_back();
        }
        return std::nullopt;
    }
    // Tested after end-of-line and backspace, which are normally control characters themselves and
    // would be lost here.
    if (static_cast<unsigned char>(c) < 32 || c == 127) return std::nullopt;
    if (line_.size() < kMaxLine) {
        line_ += c;
    } else {
        overflow_ = true;
    }
    return std::nullopt;
}

void HayesCommandBuffer::clear() {
    stage_ = Stage::Idle;
    line_.clear();
    overflow_ = false;
}

}  // namespace kestrel
