/*
 * Hands keys over in arrival order and reports both arrival and removal as activity.
 */
#include "platform/pc/keyboard_queue.h"

namespace kestrel {

Text KeyboardQueue::poll() {
    points_.deliveryPoint(keys_.empty());
    // Checked again because the delivery point may have let the frontend push a key.
    if (keys_.empty()) return {};
    Text key = std::move(keys_.front());
    keys_.pop_front();
    points_.noteActivity();
    return key;
}

bool KeyboardQueue::push(const Text& key) {
    if (key.empty()) return false;
    if (full()) {
        ++dropped_;
        if (overflow_) overflow_();
        return false;
    }
    keys_.push_back(key);
    points_.noteActivity();
    return true;
}

}  // namespace kestrel
