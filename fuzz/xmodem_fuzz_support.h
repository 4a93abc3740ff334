#pragma once
// What the two XMODEM targets share: a remote that plays a script taken from
// the fuzzer's input on the virtual clock, a DOS that notes how the transfer
// file is closed, a directory of the process's own for the files, the state
// a transfer must leave as it found it, and the checks of the wire format.
//
// The script is a list of steps. Each step starts with one byte:
//   bit 7     wait until the terminal has sent something since the previous
//             step was played, and then nothing for a millisecond (a peer
//             that answers once a block or a poll has arrived whole)
//   bits 4-6  the kind, bits 0-3 its argument:
//     0  raw bytes: a count byte, then that many bytes of the input
//     1  a control byte (ACK, NAK, "C", CAN, EOT, SOH, STX, NUL by bits
//        0-2), once, or four times with bit 3
//     2  the next good block (SOH, checksum; bit 0 CRC; bit 1 STX with CRC),
//        its data made from a seed byte
//     3  a good block numbered the next number plus a signed offset byte
//     4  the next block, damaged: a position byte, one byte flipped (bit 2:
//        the block cut off there instead)
//     5  a pause of (a byte) x 50 ms before the next step
//     6  an event: Esc typed, another key typed, carrier off, carrier on
//     7  as 0
// The remote's bytes reach the UART at line speed, in order.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/host/host_clock.h"
#include "platform/line/serial_line.h"
#include "platform/pc/dos_services.h"
#include "platform/pc/frontend.h"
#include "platform/pc/keyboard_queue.h"
#include "platform/pc/machine.h"
#include "platform/pc_keys.h"
#include "program/program.h"
#include "support/forwarding_dos.h"
#include "support/scratch_dir.h"
#include "support/screen_text.h"
#include "support/xmodem_block.h"
#include "xmodem/block_check.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::fuzz {

using namespace xmodem;

// Keys typed as a user types them: they wait here and go into the 15-key
// BIOS buffer as the program takes them.
class TypedKeys : public Frontend {
  public:
    void type(const Text& keys) {
        for (const char c : keys) waiting_.push_back(Text(1, c));
    }
    void pump(Machine& machine) override {
        KeyboardQueue& keyboard = machine.keyboard();
        while (!waiting_.empty() && !keyboard.full()) {
            keyboard.push(waiting_.front());
            waiting_.pop_front();
        }
    }
    void waitEvents(std::vector<pollfd>&, int64_t) override {}

  private:
    std::deque<Text> waiting_;
};

// One step of the remote's script, with its bytes already built.
struct RemoteStep {
    enum class Kind { Bytes, Pause, EscKey, OtherKey, CarrierOff, CarrierOn };
    bool waitForTerminal = false;
    Kind kind = Kind::Bytes;
    Text bytes;
    int64_t pause_us = 0;
};

inline Text blockData(std::size_t length, uint8_t seed, int number) {
    Text data(length, '\0');
    uint32_t x = 0x9E3779B9u ^ (static_cast<uint32_t>(seed) << 8) ^ static_cast<uint32_t>(number);
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    // Some blocks full of control bytes, as real files have them.
    if ((seed & 0xC0) == 0xC0) {
        for (std::size_t i = 0; i < length; i += 3) data[i] = static_cast<char>(kCan);
    }
    return data;
}

using test::xmodemBlock;

inline std::vector<RemoteStep> parseScript(const uint8_t* data, std::size_t size) {
    static constexpr std::array<uint8_t, 8> kControls{kAck, kNak, kCrcRequest, kCan,
                                                      kEot, kSoh, kStx,        0};
    std::vector<RemoteStep> steps;
    std::size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    int number = 1;  // of the next good block
    while (at < size) {
        const uint8_t op = data[at++];
        RemoteStep step;
        step.waitForTerminal = (op & 0x80) != 0;
        const int kind = (op >> 4) & 7;
        const int arg = op & 0x0F;
        auto block = [&](int blockNumber, int bits) {
            const bool stx = (bits & 2) != 0;
            const bool crc = stx || (bits & 1) != 0;
            return xmodemBlock(stx ? kStx : kSoh, blockNumber,
                               blockData(stx ? 1024 : 128, next(), blockNumber), crc);
        };
        switch (kind) {
            case 1:
                step.bytes = Text(static_cast<std::size_t>((arg >> 3) * 3 + 1),
                                  static_cast<char>(kControls[arg & 7]));
                break;
            case 2:
                step.bytes = block(number++, arg);
                break;
            case 3: {
                const auto offset = static_cast<int8_t>(next());
                step.bytes = block(number + offset, arg);
                break;
            }
            case 4: {
                const uint8_t position = next();
                step.bytes = block(number++, arg);
                const std::size_t p = position % step.bytes.size();
                if ((arg & 4) != 0) {
                    step.bytes.resize(p);
                } else {
                    step.bytes[p] = static_cast<char>(~step.bytes[p]);
                }
                break;
            }
            case 5:
                step.kind = RemoteStep::Kind::Pause;
                step.pause_us = static_cast<int64_t>(next()) * 50'000;
                break;
            case 6: {
                static constexpr std::array<RemoteStep::Kind, 4> kEvents{
                    RemoteStep::Kind::EscKey, RemoteStep::Kind::OtherKey,
                    RemoteStep::Kind::CarrierOff, RemoteStep::Kind::CarrierOn};
                step.kind = kEvents[static_cast<std::size_t>(arg & 3)];
                break;
            }
            default: {
                const std::size_t count = std::min<std::size_t>(next(), size - at);
                step.bytes.assign(reinterpret_cast<const char*>(data + at), count);
                at += count;
                break;
            }
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// The remote end of the line. It plays its script as the terminal talks to
// it and watches that the transfer ends within its time-outs: once the
// remote has gone quiet, the terminal must be done within `quietLimit_us`.
class RemoteLine : public SerialLine {
  public:
    RemoteLine(HostClock& clock, TypedKeys& keyboard, std::vector<RemoteStep> steps,
               int64_t quietLimit_us)
        : clock_(clock),
          keyboard_(keyboard),
          steps_(std::move(steps)),
          quietLimit_us_(quietLimit_us + kTickSlack_us) {}

    // The transfer runs between these two calls; the script starts with it.
    void startWatching() {
        watching_ = true;
        playing_ = true;
        lastByte_us_ = clock_.now_us();
    }
    void stopWatching() { watching_ = false; }

    std::size_t read(uint8_t* buffer, std::size_t max) override {
        play();
        std::size_t n = 0;
        while (n < max && next_byte_ < pending_.size()) {
            buffer[n++] = static_cast<uint8_t>(pending_[next_byte_++]);
        }
        if (n > 0) lastByte_us_ = clock_.now_us();
        return n;
    }
    void write(const uint8_t* data, std::size_t count) override {
        sent_.append(reinterpret_cast<const char*>(data), count);
        lastSent_us_ = clock_.now_us();
    }
    ModemStatus status() override { return {carrier_, true, true, false}; }
    void service() override {
        play();
        if (!watching_ || next_byte_ < pending_.size()) return;
        if (clock_.now_us() - lastByte_us_ > quietLimit_us_) {
            std::fprintf(stderr, "still transferring %lld ms after the remote went quiet\n",
                         static_cast<long long>((clock_.now_us() - lastByte_us_) / 1000));
            std::abort();
        }
    }
    int64_t nextDeadline_us() override {
        const int64_t now_us = clock_.now_us();
        int64_t at_us = readyAt_us_;
        if (next_step_ < steps_.size() && steps_[next_step_].waitForTerminal &&
            sent_.size() > sentMark_) {
            at_us = std::max(at_us, lastSent_us_ + kAnswerGap_us);
        }
        return at_us > now_us ? at_us - now_us : -1;
    }

    // What the terminal sent; what the UART took from the remote.
    const Text& sent() const { return sent_; }
    std::string_view delivered() const { return std::string_view(pending_).substr(0, next_byte_); }

  private:
    static constexpr int64_t kAnswerGap_us = 1000;

    bool terminalDone(int64_t now_us) const {
        return sent_.size() > sentMark_ && now_us - lastSent_us_ >= kAnswerGap_us;
    }

    void play() {
        if (!playing_) return;
        const int64_t now_us = clock_.now_us();
        while (next_step_ < steps_.size() && now_us >= readyAt_us_) {
            const RemoteStep& step = steps_[next_step_];
            if (step.waitForTerminal && !terminalDone(now_us)) return;
            ++next_step_;
            sentMark_ = sent_.size();
            switch (step.kind) {
                case RemoteStep::Kind::Bytes:
                    pending_ += step.bytes;
                    break;
                case RemoteStep::Kind::Pause:
                    readyAt_us_ = now_us + step.pause_us;
                    break;
                case RemoteStep::Kind::EscKey:
                    keyboard_.type(Text(1, keychar::kEsc));
                    break;
                case RemoteStep::Kind::OtherKey:
                    keyboard_.type("x");
                    break;
                case RemoteStep::Kind::CarrierOff:
                    carrier_ = false;
                    break;
                case RemoteStep::Kind::CarrierOn:
                    carrier_ = true;
                    break;
            }
        }
    }

    HostClock& clock_;
    TypedKeys& keyboard_;
    std::vector<RemoteStep> steps_;
    int64_t quietLimit_us_;
    std::size_t next_step_ = 0;
    int64_t readyAt_us_ = 0;
    std::size_t sentMark_ = 0;
    Text pending_;
    std::size_t next_byte_ = 0;
    Text sent_;
    int64_t lastSent_us_ = 0;
    bool carrier_ = true;
    bool watching_ = false;
    bool playing_ = false;
    int64_t lastByte_us_ = 0;
};

// The machine's DOS, passed through, noting every close of the transfer
// file and the message the transfer window shows at that moment.
class WatchedDos : public ForwardingDos {
  public:
    WatchedDos(Dos& real, const TextAdapter& adapter) : ForwardingDos(real), adapter_(adapter) {}

    const TransferState* transfer = nullptr;
    const TerminalState* state = nullptr;
    int transferCloses = 0;
    std::string messageAtClose;

    void close(FileHandle file) override {
        if (transfer != nullptr && file != 0 && file == transfer->file) {
            ++transferCloses;
            messageAtClose = test::screenText(adapter_.text.data(), state->charset, 18, 18);
            while (!messageAtClose.empty() &&
                   (messageAtClose.back() == '\n' || messageAtClose.back() == ' ')) {
                messageAtClose.pop_back();
            }
            const std::size_t first = messageAtClose.find_first_not_of(' ');
            messageAtClose.erase(0, first == std::string::npos ? messageAtClose.size() : first);
        }
        ForwardingDos::close(file);
    }

  private:
    const TextAdapter& adapter_;
};

[[noreturn]] inline void broken(const std::string& what) {
    invariantBroken(what.c_str());
}

// The terminal as the user left it before pressing PgUp or PgDn: its state
// (but the blink clock and the saved copy, which the command itself uses)
// and what the adapter shows.
struct TerminalSnapshot {
    TerminalState state;
    ScreenPosition cursor;
    Pen pen;
    bool backgroundNext = false;
    bool commodorePending = false;
    int backscrollNext = 0;
    int border = 0;
    BlockCursor block;
    std::array<uint8_t, 4000> text{};
    std::array<uint8_t, 256 * 8> font{};
    std::array<uint8_t, 16> paletteRegs{};
    std::array<Dac6, 256> dac{};
    uint8_t overscan = 0;
    int mode = 0;
    bool blinkEnabled = false;
    bool cursorVisible = false;

    static TerminalSnapshot take(Program& program, const TextAdapter& adapter) {
        TerminalSnapshot s;
        s.state = program.state();
        s.cursor = program.screen().cursor();
        s.border = program.screen().border();
        s.pen = program.display().pen();
        s.backgroundNext = program.display().backgroundNext();
        s.commodorePending = program.keys().commodorePending();
        s.backscrollNext = program.backscroll().next();
        s.block = program.screen().blockCursor();
        s.block.lastTurn = 0;
        s.state.saved = SavedState{};
        s.text = adapter.text;
        s.font = adapter.font;
        s.paletteRegs = adapter.paletteRegs;
        s.dac = adapter.dac;
        s.overscan = adapter.overscan;
        s.mode = adapter.mode;
        s.blinkEnabled = adapter.blinkEnabled;
        s.cursorVisible = adapter.cursorVisible;
        return s;
    }

    // The first difference from `after`, empty when there is none.
    std::string differenceFrom(const TerminalSnapshot& after) const {
        const TerminalState& a = state;
        const TerminalState& b = after.state;
        const std::pair<const char*, bool> checks[] = {
            {"comPort", a.comPort == b.comPort},
            {"speed", a.speed == b.speed},
            {"framing", a.framing == b.framing},
            {"halfDuplex", a.halfDuplex == b.halfDuplex},
            {"adapter", a.adapter == b.adapter},
            {"cursor", cursor == after.cursor},
            {"pen", pen == after.pen},
            {"border", border == after.border},
            {"charset", a.charset == b.charset},
            {"prefixes",
             backgroundNext == after.backgroundNext && commodorePending == after.commodorePending},
            {"block cursor", block == after.block},  // the blink clocks set aside
            {"errorFlag", a.errorFlag == b.errorFlag},
            {"backscroll", backscrollNext == after.backscrollNext},
            {"text memory", text == after.text},
            {"font", font == after.font},
            {"palette", paletteRegs == after.paletteRegs && dac == after.dac},
            {"overscan", overscan == after.overscan},
            {"video mode", mode == after.mode && blinkEnabled == after.blinkEnabled},
            {"hardware cursor", cursorVisible == after.cursorVisible},
        };
        for (const auto& [name, same] : checks) {
            if (!same) return name;
        }
        return {};
    }
};

// The program on a virtual-clock machine at 38400 bit/s, its DOS watched,
// the remote behind COM1.
struct TransferRig {
    std::vector<std::pair<std::string, std::string>> environment;
    std::ostringstream out;
    std::ostringstream err;
    Machine machine;
    TypedKeys keys;
    RemoteLine* remote = nullptr;
    WatchedDos dos;
    Platform platform;
    Program program;
    int64_t transferTime_us = 0;

    // As on the real clock, received bytes are taken in bursts: all those
    // whose time has come, at most once every few milliseconds.
    static MachineConfig batchedConfig(MachineConfig config) {
        config.receiveBatch_us = Machine::kReceiveBatch_us;
        return config;
    }

    TransferRig(std::vector<RemoteStep> steps, int64_t quietLimit_us)
        : machine(batchedConfig(fuzzMachineConfig(&environment, "B38400")), out, err),
          dos(machine.platform().dos, machine.adapter()),
          platform{machine.platform().video,    machine.platform().console,
                   machine.platform().keyboard, machine.platform().clock,
                   machine.platform().speaker,  dos,
                   machine.platform().cpu,      machine.platform().marks},
          program(platform) {
        machine.setFrontend(&keys);
        auto line =
            std::make_unique<RemoteLine>(machine.clock(), keys, std::move(steps), quietLimit_us);
        remote = line.get();
        machine.attachLine(1, std::move(line));
        dos.transfer = &program.xmodem().transfer();
        dos.state = &program.state();
    }
    ~TransferRig() { machine.setFrontend(nullptr); }
    TransferRig(const TransferRig&) = delete;
    TransferRig& operator=(const TransferRig&) = delete;

    // PgUp or PgDn with the name typed, as the user does it, checked for
    // an end message and the terminal left as it was.
    void runTransfer(uint8_t scanCode, const std::string& name) {
        program.screen().drawCursor(CursorDraw::Hide);
        const std::size_t filesOpen = machine.dos().openFiles();
        const TerminalSnapshot before = TerminalSnapshot::take(program, machine.adapter());
        keys.type(name + "\r");
        Text key{'\0', static_cast<char>(scanCode)};
        remote->startWatching();
        const int64_t start_us = machine.clock().now_us();
        program.commands().dispatchCommand(key);
        transferTime_us = machine.clock().now_us() - start_us;
        remote->stopWatching();
        if (!key.empty()) broken("the command key was not taken");

        if (dos.transferCloses != 1) {
            broken("the transfer file was closed " + std::to_string(dos.transferCloses) + " times");
        }
        if (!isEndMessage(dos.messageAtClose)) {
            broken("no end message when the file closed: \"" + dos.messageAtClose + "\"");
        }
        if (machine.dos().openFiles() != filesOpen) broken("a file was left open");
        program.screen().drawCursor(CursorDraw::Hide);
        const std::string changed =
            before.differenceFrom(TerminalSnapshot::take(program, machine.adapter()));
        if (!changed.empty()) broken("the transfer changed the terminal's " + changed);
    }

    static std::string lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    static bool isEndMessage(const std::string& message) {
        static const char* const kEndMessages[] = {
            "Transfer completed",
            "Empty file recieved",
            "** Abort at console **",
            "** Carrier lost **",
            "** Abort by remote **",
            "** Too many errors **",
            "** Too many duplicate blocks *",  // cut at 30 characters
            "** Timeout **",
            "** Non-stop garbage **",
            "** Cannot write the file **",
        };
        return std::any_of(std::begin(kEndMessages), std::end(kEndMessages),
                           [&](const char* end) { return lower(message) == lower(end); });
    }

    // The message shown when the transfer file closed, in any case.
    bool ended(const char* message) const { return lower(dos.messageAtClose) == lower(message); }

    // With KESTREL_FUZZ_TRACE set, one line per run on how it ended.
    void trace(std::size_t fileBytes) {
        if (std::getenv("KESTREL_FUZZ_TRACE") == nullptr) return;
        std::fprintf(stderr, "ended \"%s\" after %.2f s, file %zu bytes, %zu bytes in, %zu out\n",
                     dos.messageAtClose.c_str(), static_cast<double>(transferTime_us) / 1e6,
                     fileBytes, remote->delivered().size(), remote->sent().size());
    }

    // Lets what is still in the transmit ring leave the UART.
    void drain() {
        const int64_t end_us = machine.clock().now_us() + 2'000'000;
        while (machine.clock().now_us() < end_us) machine.deliveryPoint(true);
    }
};

// The cancel sequence: after a failure the terminal's last bytes are four
// CANs. `completed` when the window said "Transfer completed", which may or
// may not have been confirmed (only the unconfirmed end cancels).
// Returns how many bytes the sequence takes at the end.
inline std::size_t checkCancelSequence(const Text& sent, bool completed) {
    const std::size_t lastOther = sent.find_last_not_of(static_cast<char>(kCan));
    const std::size_t tail = lastOther == Text::npos ? sent.size() : sent.size() - lastOther - 1;
    if (tail != 0 && tail != 4) broken("CANs at the end: " + std::to_string(tail));
    if (!completed && tail != 4) broken("a failed transfer without the four CANs");
    return tail;
}

}  // namespace kestrel::fuzz
