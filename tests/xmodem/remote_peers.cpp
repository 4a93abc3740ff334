/*
 * Plays the far end of a transfer purely by reaction: attach installs a responder that looks at
 * each byte the terminal sends and queues the reply on the same line. The responder keeps a
 * pointer to its remote, which must therefore stay alive and in place as long as the line can call
 * it.
 */
#include "remote_peers.h"

namespace kestrel::test {

using namespace xmodem;

void RemoteSender::attach(ScriptedLine& line) {
    line.setResponder([this](ScriptedLine& l, uint8_t byte) {
        if (onSent) onSent(byte);
        if (silentAfterEot && eots_ > 0) return;
        if (!started_) {
            if (byte == kNak || (byte == kCrcRequest && !ignoresC)) {
                started_ = true;
                sendCurrent(l);
            }
            return;
        }
        if (byte == kAck) {
            // Stops one past the end. With three blocks, the ACK of the last makes current_ 3 and
            // brings EOT; the ACK of that EOT makes it 4 and brings nothing.
            if (current_ <= blocks.size()) ++current_;
            if (current_ <= blocks.size()) sendCurrent(l);
        } else if (byte == kNak) {
            sendCurrent(l);
        }
    });
}

void RemoteSender::sendCurrent(ScriptedLine& line) {
    if (current_ >= blocks.size()) {
        ++eots_;
        line.queueReceive(bytes({kEot}));
        return;
    }
    attempts_.resize(blocks.size(), 0);
    // A copy, so what alter spoils affects this sending only and a repeat starts from the good
    // block.
    Text wire = blocks[current_];
    if (alter) alter(current_, attempts_[current_], wire);
    ++attempts_[current_];
    line.queueReceive(wire);
}

void RemoteReceiver::attach(ScriptedLine& line, int64_t startAt_us) {
    line.queueReceiveAt(startAt_us, bytes({start}));
    line.setResponder([this](ScriptedLine& l, uint8_t byte) {
        // EOT and CAN count as control bytes only between blocks; inside one the same values are
        // data.
        if (pending_.empty() && byte == kEot) {
            ++eots;
            const uint8_t reply = answer ? answer(-1, {}) : kAck;
            if (reply != 0) l.queueReceive(bytes({reply}));
            return;
        }
        if (pending_.empty() && byte == kCan) return;
        pending_ += static_cast<char>(byte);
        if (pending_.size() < blockLength) return;
        blocks.push_back(pending_);
        pending_.clear();
        const int index = static_cast<int>(blocks.size()) - 1;
        const uint8_t reply = answer ? answer(index, blocks.back()) : kAck;
        if (reply != 0) l.queueReceive(bytes({reply}));
    });
}

}  // namespace kestrel::test
