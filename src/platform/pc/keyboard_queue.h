#pragma once
// The BIOS keyboard buffer: key texts from frontends, scripts and tests wait
// here until the program's non-waiting read takes them.
//
// Like the BIOS's 16-slot ring it holds at most 15 keys; a key that arrives
// when it is full is dropped and the overflow hook runs (the BIOS beeps).
// A key text is one character, or NUL followed by the extended scan code.

#include <cstddef>
#include <deque>
#include <functional>

#include "platform/keyboard.h"
#include "platform/pc/delivery_points.h"

namespace kestrel {

class KeyboardQueue : public Keyboard {
  public:
    static constexpr std::size_t kCapacity = 15;

    explicit KeyboardQueue(DeliveryPoints& points) : points_(points) {}

    // A delivery point (idle when no key waits), then the oldest key.
    Text poll() override;

    // False (and the key dropped) when the buffer is full or the text empty.
    bool push(const Text& key);
    std::size_t size() const { return keys_.size(); }
    bool full() const { return keys_.size() >= kCapacity; }
    void clear() { keys_.clear(); }
    std::size_t dropped() const { return dropped_; }
    void setOverflowHook(std::function<void()> hook) { overflow_ = std::move(hook); }

  private:
    DeliveryPoints& points_;
    std::deque<Text> keys_;
    std::size_t dropped_ = 0;
    std::function<void()> overflow_;
};

}  // namespace kestrel
