// Guard-time escape detection on its own: times are passed in.

#include "platform/line/modem/hayes_escape_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel {
namespace {

// Feeds timed bytes to a HayesEscapeDetector and checks when it reports an escape and what
// deadline it gives. A test starts the silence with reset(), passes bytes to onByte() in time
// order, then asks escaped() or deadline_us(). The escape character and guard time go in with the
// calls, so they can differ from one sequence to the next.
constexpr int64_t kGuard_us = 1'000'000;

struct Step {
    int64_t at_ms;  // time of the byte
    char byte;
};

struct EscapeCase {
    const char* name;
    std::vector<Step> steps;
    int64_t checkAt_ms;  // when escaped() is asked
    bool escaped;
};

// The limits are inclusive: with a third plus at 1200 ms and a guard of 1000 ms, 2200 escapes and
// 2199 does not. A gap of a full guard time between two pluses breaks the sequence, so 1000, 2000,
// 2100 counts as two.
TEST(HayesEscapeDetector, NeedsSilenceAroundThreeCloseEscapeCharacters) {
    const std::vector<EscapeCase> cases = {
        {"clean escape", {{1000, '+'}, {1100, '+'}, {1200, '+'}}, 2200, true},
        {"too early after", {{1000, '+'}, {1100, '+'}, {1200, '+'}}, 2199, false},
        {"no silence before", {{500, 'x'}, {1000, '+'}, {1100, '+'}, {1200, '+'}}, 3000, false},
        {"silence from going online counts", {{999, '+'}, {1000, '+'}, {1000, '+'}}, 2000, false},
        {"just enough before", {{500, 'x'}, {1500, '+'}, {1500, '+'}, {1500, '+'}}, 2500, true},
        {"data after", {{1000, '+'}, {1100, '+'}, {1200, '+'}, {1300, 'x'}}, 5000, false},
        {"a fourth", {{1000, '+'}, {1100, '+'}, {1200, '+'}, {1300, '+'}}, 5000, false},
        {"only two", {{1000, '+'}, {1100, '+'}}, 5000, false},
        {"slow second", {{1000, '+'}, {2000, '+'}, {2100, '+'}}, 5000, false},
        // The slow one starts a new sequence: it had a guard time before it.
        {"slow one restarts", {{1000, '+'}, {2000, '+'}, {2100, '+'}, {2200, '+'}}, 3200, true},
        {"other characters", {{1000, '-'}, {1100, '-'}, {1200, '-'}}, 5000, false},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        HayesEscapeDetector detector;
        // Silence is measured from this moment until the first byte, which is why a first plus at
        // 999 ms fails and one at 1000 ms passes.
        detector.reset(0);
        for (const Step& s : c.steps) {
            detector.onByte(static_cast<uint8_t>(s.byte), s.at_ms * 1000, '+', kGuard_us);
        }
        EXPECT_EQ(detector.escaped(c.checkAt_ms * 1000, kGuard_us), c.escaped);
    }
}

TEST(HayesEscapeDetector, DeadlineIsAGuardTimeAfterTheThird) {
    HayesEscapeDetector detector;
    detector.reset(0);
    EXPECT_EQ(detector.deadline_us(kGuard_us), std::nullopt);
    detector.onByte('+', 2'000'000, '+', kGuard_us);
    detector.onByte('+', 2'100'000, '+', kGuard_us);
    EXPECT_EQ(detector.deadline_us(kGuard_us), std::nullopt);
    detector.onByte('+', 2'200'000, '+', kGuard_us);
    // 2,200,000 for the third plus and 1,000,000 of guard time.
    EXPECT_EQ(detector.deadline_us(kGuard_us), 3'200'000);
}

TEST(HayesEscapeDetector, EscapeCharacterAndTimingAreSettable) {
    HayesEscapeDetector detector;
    detector.reset(0);
    for (int i = 0; i < 3; ++i) detector.onByte('!', 5'000'000, '!', kGuard_us);
    EXPECT_TRUE(detector.escaped(6'000'000, kGuard_us));

    // Escape turned off (S2 above 127).
    detector.reset(0);
    // No byte value equals -1, so the pluses are plain data and four seconds of silence change
    // nothing.
    for (int i = 0; i < 3; ++i) detector.onByte('+', 5'000'000, -1, kGuard_us);
    EXPECT_FALSE(detector.escaped(9'000'000, kGuard_us));

    // No guard time: three in a row right after data.
    detector.reset(0);
    detector.onByte('x', 5'000'000, '+', 0);
    // The gaps of 0 equal the guard time of 0 here, yet they must not break the sequence as a full
    // guard time does in the case table.
    for (int i = 0; i < 3; ++i) detector.onByte('+', 5'000'000, '+', 0);
    EXPECT_TRUE(detector.escaped(5'000'000, 0));
}

}  // namespace
}  // namespace kestrel
