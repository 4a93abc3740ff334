// The BIOS keyboard buffer and the test machine's typing beyond it.

#include "platform/pc/keyboard_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/speaker_model.h"
#include "support/test_machine.h"

namespace kestrel {
namespace {

class BeepCounter : public AudioSink {
  public:
    void note(int freq_hz, int64_t, int64_t) override { heard.push_back(freq_hz); }
    std::vector<int> heard;
};

TEST(KeyboardQueueTest, HoldsFifteenKeysInOrderAndBeepsAtTheSixteenth) {
    TestMachine tm;
    BeepCounter sink;
    tm.machine().speaker().setAudioSink(&sink);
    KeyboardQueue& keys = tm.machine().keyboard();

    for (char c = 'a'; c < 'a' + 15; ++c) EXPECT_TRUE(keys.push(std::string(1, c)));
    // An extended key is two bytes, a zero and a code, yet takes one place like any other. With
    // 'a' to 'o' already stored it is refused, counted as dropped and answered by one note on the
    // sink.
    EXPECT_FALSE(keys.push(TestMachine::extended(0x3B)));
    EXPECT_EQ(keys.size(), KeyboardQueue::kCapacity);
    EXPECT_EQ(keys.dropped(), 1u);
    EXPECT_EQ(sink.heard.size(), 1u);
    EXPECT_FALSE(keys.push(""));  // nothing to store, nothing dropped
    EXPECT_EQ(keys.dropped(), 1u);

    std::string taken;
    for (Text key = keys.poll(); !key.empty(); key = keys.poll()) taken += key;
    EXPECT_EQ(taken, "abcdefghijklmno");
    EXPECT_TRUE(keys.push(TestMachine::extended(0x3B)));
    // The length is given because the key starts with a zero byte: the bare literal would end
    // there and compare as an empty string.
    EXPECT_EQ(keys.poll(), std::string("\0\x3B", 2));
}

TEST(KeyboardQueueTest, TypedKeysBeyondTheBufferFollowAsTheProgramTakesThem) {
    TestMachine tm;
    const std::string typed = "ATDT BBS.EXAMPLE.ORG:6400\r";  // 26 keys
    tm.type(typed);
    tm.pressKey(TestMachine::extended(0x44));
    EXPECT_EQ(tm.machine().keyboard().size(), KeyboardQueue::kCapacity);
    // Of the 27 keys, 15 sit in the BIOS buffer and 12 wait outside it; this count takes in both.
    EXPECT_EQ(tm.keysWaiting(), typed.size() + 1);

    std::string taken;
    // The 27 keys make 28 bytes, as the last one is two long. The poll limit ends the loop if a
    // key goes missing.
    for (int polls = 0; polls < 1000 && taken.size() < typed.size() + 2; ++polls) {
        taken += tm.platform().keyboard.poll();
    }
    EXPECT_EQ(taken, typed + std::string("\0\x44", 2));
    EXPECT_EQ(tm.keysWaiting(), 0u);
    EXPECT_EQ(tm.machine().keyboard().dropped(), 0u);  // none lost on the way
}

}  // namespace
}  // namespace kestrel
