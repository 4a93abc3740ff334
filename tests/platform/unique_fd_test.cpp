// UniqueFd: every descriptor it is given is closed exactly once, and never
// one it has given up or handed on.

#include "platform/host/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace kestrel {
namespace {

bool isOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

int openNull() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(UniqueFd, ClosesWhatItHoldsOnceAndNothingItHandedOn) {
    const int a = openNull();
    const int b = openNull();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    {
        UniqueFd first(a);
        UniqueFd second(b);
        UniqueFd moved(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(moved.get(), a);
        // Taking another descriptor closes the one held before.
        moved = std::move(second);
        EXPECT_FALSE(isOpen(a));
        EXPECT_TRUE(isOpen(b));
        moved = std::move(moved);
        EXPECT_TRUE(isOpen(b)) << "assigned to itself";
    }
    EXPECT_FALSE(isOpen(b));

    const int c = openNull();
    {
        UniqueFd given(c);
        EXPECT_EQ(given.release(), c);
    }
    EXPECT_TRUE(isOpen(c)) << "released, so the caller's";
    UniqueFd held(c);
    EXPECT_EQ(held.close(), 0);
    EXPECT_FALSE(isOpen(c));
    EXPECT_EQ(held.close(), 0) << "nothing held is no error";
}

}  // namespace
}  // namespace kestrel
