#pragma once
// Runs one file operation under the DOS error trap: a failure comes back as
// false instead of ending the program.

#include <cstdint>
#include <utility>

#include "platform/dos.h"

namespace kestrel {

template <typename Operation>
bool trapped(Dos& dos, Operation&& operation) {
    int16_t failed = 0;
    dos.armErrorTrap(failed);
    std::forward<Operation>(operation)();
    dos.disarmErrorTrap();
    return failed == 0;
}

}  // namespace kestrel
