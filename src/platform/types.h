#pragma once
// Basic types shared by the terminal logic and the platform services.

#include <compare>
#include <cstdint>
#include <string>

namespace kestrel {

// A counted byte string. It may hold any byte, 0 included; received bytes,
// blocks, key texts and messages are all texts.
using Text = std::string;

// A real-mode far address as an interrupt vector holds it.
struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;
    friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

// The two exceptions the logic sees. ProgramExit is thrown by
// Dos::exitProgram and caught by the composition root (which returns from
// main with the status) and by tests; the logic lets it pass. ShutdownRequest
// (below) comes from the platform, and Program::run alone catches it, to end
// as the user's exit does.
struct ProgramExit {
    int status = 0;
};

}  // namespace kestrel

namespace kestrel {

// Thrown at a delivery point (with interrupts enabled and no handler running)
// after the platform was asked to end the program from outside: SIGTERM,
// SIGHUP, a closed window, the end of a headless script. The program catches
// it and runs its normal shutdown steps.
struct ShutdownRequest {};

}  // namespace kestrel
