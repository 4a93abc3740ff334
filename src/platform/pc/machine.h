#pragma once
// The emulated PC: one object that owns every device (text adapter, CPU flag
// and vectors, I/O bus, 8259, four UART slots, memory pool, keyboard queue,
// speaker model, clock, DOS services) and hands the logic its Platform.
//
// Interrupts and device timers are evaluated at delivery points; when
// delivery points keep finding nothing to do, the machine waits (blocks in
// poll() through the frontend on the real clock; advances the virtual clock)
// until the next device timer or host event, at most about 5 ms.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/line/serial_line.h"
#include "platform/pc/host_clock.h"
#include "platform/pc/text_adapter.h"
#include "platform/platform.h"

namespace kestrel {

class CpuModel;
class DosServices;
class IoBus;
class KeyboardQueue;
class MemoryPool;
class Pic8259;
class SpeakerModel;
class Uart8250;
class VideoBiosModel;
class ConsoleModel;
class DosClockModel;

struct MachineConfig {
    AdapterKind adapter = AdapterKind::Vga;
    // A virtual clock starting at this time of day (microseconds since
    // midnight), or the host's real local time when unset.
    bool virtualClock = false;
    int64_t virtualStartTimeOfDay_us = 12LL * 3600 * 1000000;
    // Conventional memory the DOS allocator can give, in paragraphs.
    uint16_t freeParagraphs = 0x8000;
    // The command tail the program sees (platform --options already removed).
    std::string commandTail;
    // Environment seen by Dos::getEnv; when null the host's environment.
    const std::vector<std::pair<std::string, std::string>>* environment = nullptr;
    // Data directories searched after the current directory for CHARSET.C64.
    std::vector<std::string> dataDirectories;
};

class Machine {
public:
    // `out` receives what the console prints on the DOS text screen; `err`
    // the platform's own diagnostics.
    Machine(const MachineConfig& config, std::ostream& out, std::ostream& err);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Platform& platform() { return *platform_; }

    // Puts a backend behind COM1-COM4 (1-based); null removes the UART.
    void attachLine(int com, std::unique_ptr<SerialLine> line);
    SerialLine* line(int com);
    Uart8250* uart(int com);  // null when that port has no UART

    void setFrontend(Frontend* frontend);
    Frontend* frontend() { return frontend_; }

    // Ends the program from outside at the next delivery point with
    // interrupts enabled (throws ShutdownRequest once).
    void requestShutdown();
    bool shutdownRequested() const { return shutdownRequested_; }

    // A delivery point: service backends and timers, deliver interrupts when
    // the flag is set, pump the frontend; `idle` marks a point that found
    // nothing to do, and enough of those in a row make the machine wait.
    void deliveryPoint(bool idle);
    // Called by devices when something happened (a key, a byte, an IRQ) so
    // the idle count restarts.
    void noteActivity();

    TextAdapter& adapter() { return adapter_; }
    HostClock& clock() { return *clock_; }
    KeyboardQueue& keyboard();
    SpeakerModel& speaker();
    CpuModel& cpu();
    Pic8259& pic();
    IoBus& io();
    MemoryPool& memory();
    DosServices& dos();
    VideoBiosModel& video();
    ConsoleModel& console();

private:
    // Implementation details are the emulated PC's own; see machine.cpp.
    struct Devices;
    TextAdapter adapter_;
    std::unique_ptr<HostClock> clock_;
    std::unique_ptr<Devices> devices_;
    std::unique_ptr<Platform> platform_;
    Frontend* frontend_ = nullptr;
    bool shutdownRequested_ = false;
    bool shutdownThrown_ = false;
    int idleCount_ = 0;
};

}  // namespace kestrel
