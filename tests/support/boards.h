#pragma once
// Boards of the directory for tests: a name and an address, the rest unset.

#include "platform/store.h"

namespace kestrel::test {

inline BbsEntry board(const Text& name, const Text& address = "host") {
    BbsEntry b;
    b.name = name;
    b.address = address;
    return b;
}

}  // namespace kestrel::test
