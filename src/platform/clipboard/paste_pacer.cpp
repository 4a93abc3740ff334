/*
 * Holds pasted keys in a queue that paste() fills and repeated pump() calls drain, at most one key
 * a call. A key goes out only when the keyboard buffer is empty, the line is idle and any pause
 * after a Return is over.
 */
#include "platform/clipboard/paste_pacer.h"

#include "platform/clipboard/paste_text.h"
#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "platform/pc/uart8250.h"

namespace kestrel {

// A centisecond is 10000 microseconds, so the default of 20 becomes 200000.
PastePacer::PastePacer(int lineDelay_cs) : lineDelay_us_(int64_t{lineDelay_cs} * 10000) {}

int PastePacer::paste(std::string_view utf8) {
    PasteKeys typed = pasteKeys(utf8);
    if (!busy()) {
        keys_.clear();
        next_ = 0;
    }
    keys_ += typed.keys;
    return typed.leftOut;
}

void PastePacer::cancel() {
    keys_.clear();
    next_ = 0;
    awaitingLineEnd_ = false;
}

void PastePacer::pump(int64_t now_us, bool lineIdle, KeyboardQueue& keyboard) {
    // After a final Return the queue is used up but its pause has not been timed yet, so pumping
    // goes on; a paste added then waits out that pause too.
    if (!busy() && !awaitingLineEnd_) return;
    if (keyboard.size() != 0 || !lineIdle) return;
    if (awaitingLineEnd_) {
        // The Return has been taken and has left the line: the pause starts.
        awaitingLineEnd_ = false;
        notBefore_us_ = now_us + lineDelay_us_;
    }
    if (now_us < notBefore_us_ || !busy()) return;
    const char key = keys_[next_++];
    keyboard.push(std::string(1, key));
    if (key == '\r') awaitingLineEnd_ = true;
}

void PastePacer::pump(Machine& machine) {
    if (!busy() && !awaitingLineEnd_) return;
    pump(machine.clock().now_us(), transmittersIdle(machine), machine.keyboard());
}

bool transmittersIdle(Machine& machine) {
    for (int com = 1; com <= 4; ++com) {
        const Uart8250* uart = machine.uart(com);
        if (uart != nullptr && !uart->transmitterIdle()) return false;
    }
    return true;
}

}  // namespace kestrel
