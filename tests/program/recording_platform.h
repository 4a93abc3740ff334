/*
 * Each wrapper holds the recorder and the real object behind one interface: an override first
 * writes its entry with note(), then hands the same arguments on, so the program runs just as it
 * does on the bare TestMachine. The log holds calls in the order they were made, whichever
 * interface they went through. A test runs the program on platform() and then gives log() and the
 * expected steps to inOrder().
 */
#pragma once
// A Platform that passes every call to a TestMachine and writes the calls
// that mark the program's steps into one log, so that a test can check the
// order of steps across the video BIOS, the console, the UART and DOS.
//
// Entries: "video.setMode 1", "video.alternateSelect 0 30", "video.loadFont",
// "video.setPaletteRegister", "video.writeDac", "video.setBorder 14",
// "video.setBlink 0", "video.scrollUp 0" (a clear), "video.writeCharAttr",
// "video.cursorShape 9 9", "console.clear", "console.setWidth 40",
// "console.showCursor 0", "console.print TEXT", "dos.commandTail",
// "dos.open PATH", "cpu.out 3FB 80" (UART and PIC ports, hex),
// "cpu.outw 3F8 30". Runs of the same entry are kept once.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/forwarding_dos.h"
#include "support/test_machine.h"

namespace kestrel::test {

// The wrappers refer back to this object and to the TestMachine's own parts, so both must stay in
// place for as long as the program uses platform().
class RecordingPlatform {
  public:
    // Keyboard, clock, speaker and marks come straight from the TestMachine, so calls to them
    // leave no entry. The wrappers take *this before it is fully built, which works because their
    // constructors only store the reference.
    explicit RecordingPlatform(TestMachine& tm)
        : tm_(tm),
          video_(*this, tm.platform().video),
          console_(*this, tm.platform().console),
          dos_(*this, tm.platform().dos),
          cpu_(*this, tm.platform().cpu),
          platform_{
              video_, console_, tm.platform().keyboard, tm.platform().clock, tm.platform().speaker,
              dos_,   cpu_,     tm.platform().marks} {}

    Platform& platform() { return platform_; }
    const std::vector<std::string>& log() const { return log_; }

    // Called after every port write the program makes (tests use it to ask
    // for a shutdown at a chosen moment).
    std::function<void(uint16_t port, uint8_t value)> onOut;

    // Only the last entry is compared: calls A A B A leave A B A. The log therefore shows that a
    // step happened, but not how often it was repeated in a row.
    void note(const std::string& entry) {
        if (log_.empty() || log_.back() != entry) log_.push_back(entry);
    }

  private:
    // Upper case without prefix or leading zeros: 0x3FB gives "3FB", 0x0A gives "A" and 0 gives
    // "0". Expected steps must be spelled the same way. Callers pass at most 16 bits, so four
    // digits and the terminator fit in the buffer.
    static std::string hex(unsigned value) {
        char text[8];
        std::snprintf(text, sizeof text, "%X", value);
        return text;
    }

    class Video : public VideoBios {
      public:
        Video(RecordingPlatform& r, VideoBios& v) : r_(r), v_(v) {}
        void setMode(uint8_t mode) override {
            // to_string takes the byte as an int, so mode 1 is logged as the digit 1 and not as a
            // character with that code.
            r_.note("video.setMode " + std::to_string(mode));
            v_.setMode(mode);
        }
        void alternateSelect(uint8_t al, uint8_t bl) override {
            r_.note("video.alternateSelect " + hex(al) + " " + hex(bl));
            v_.alternateSelect(al, bl);
        }
        void setBlinkIntensity(uint8_t bl) override {
            r_.note("video.setBlink " + std::to_string(bl));
            v_.setBlinkIntensity(bl);
        }
        void setPaletteRegister(uint8_t reg, uint8_t value) override {
            // Register and value are left out, so a loop that loads a whole palette folds into one
            // entry. The DAC and character writes below work the same way.
            r_.note("video.setPaletteRegister");
            v_.setPaletteRegister(reg, value);
        }
        void setBorder(uint8_t value) override {
            r_.note("video.setBorder " + std::to_string(value));
            v_.setBorder(value);
        }
        void writeDac(uint16_t reg, uint16_t cx, uint16_t dx) override {
            r_.note("video.writeDac");
            v_.writeDac(reg, cx, dx);
        }
        void readDac(uint16_t reg, uint16_t& cx, uint16_t& dx) override { v_.readDac(reg, cx, dx); }
        void loadFont(const uint8_t* font, uint8_t bytesPerChar, uint8_t block, uint16_t count,
                      uint16_t first) override {
            r_.note("video.loadFont");
            v_.loadFont(font, bytesPerChar, block, count, first);
        }
        void setCursorPosition(uint8_t row, uint8_t col) override {
            v_.setCursorPosition(row, col);
        }
        void getCursorPosition(uint8_t& row, uint8_t& col) override {
            v_.getCursorPosition(row, col);
        }
        void setCursorShape(uint8_t start, uint8_t end) override {
            r_.note("video.cursorShape " + std::to_string(start) + " " + std::to_string(end));
            v_.setCursorShape(start, end);
        }
        void writeCharAttr(uint8_t ch, uint8_t attr, uint16_t count) override {
            r_.note("video.writeCharAttr");
            v_.writeCharAttr(ch, attr, count);
        }
        void writeChar(uint8_t ch, uint16_t count) override { v_.writeChar(ch, count); }
        void teletype(uint8_t ch) override { v_.teletype(ch); }
        void scrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) override {
            // Colour and window are not logged, so two clears of different windows in a row show
            // as one entry.
            r_.note("video.scrollUp " + std::to_string(lines));
            v_.scrollUp(lines, attr, top, left, bottom, right);
        }
        void scrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                        uint8_t right) override {
            v_.scrollDown(lines, attr, top, left, bottom, right);
        }
        // The program gets the real pointer, so what it stores through it never reaches the log.
        uint8_t* textMemory() override { return v_.textMemory(); }

      private:
        RecordingPlatform& r_;
        VideoBios& v_;
    };

    // Entries start with "console." where Video's start with "video.", so a cursor shape set
    // through one can be told from one set through the other. Cursor moves and reads of the screen
    // pass unlogged.
    class Con : public Console {
      public:
        Con(RecordingPlatform& r, Console& c) : r_(r), c_(c) {}
        void locate(int row, int col) override { c_.locate(row, col); }
        int cursorRow() override { return c_.cursorRow(); }
        int cursorCol() override { return c_.cursorCol(); }
        void setCursorShape(int startLine, int endLine) override {
            r_.note("console.cursorShape " + std::to_string(startLine) + " " +
                    std::to_string(endLine));
            c_.setCursorShape(startLine, endLine);
        }
        void showCursor(bool visible) override {
            // The std::string is needed: both operands would otherwise be plain char pointers,
            // which cannot be added.
            r_.note(std::string("console.showCursor ") + (visible ? "1" : "0"));
            c_.showCursor(visible);
        }
        void setWidth(int cols, int rows) override {
            // Rows are not logged, so a change from 40 by 25 straight to 40 by 50 adds no second
            // entry.
            r_.note("console.setWidth " + std::to_string(cols));
            c_.setWidth(cols, rows);
        }
        void setViewport(int top, int bottom) override {
            r_.note("console.setViewport " + std::to_string(top) + " " + std::to_string(bottom));
            c_.setViewport(top, bottom);
        }
        void setColour(int fg, int bg) override {
            r_.note("console.setColour " + std::to_string(fg) + " " + std::to_string(bg));
            c_.setColour(fg, bg);
        }
        void clear() override {
            r_.note("console.clear");
            c_.clear();
        }
        void print(const Text& text, bool newline) override {
            // The newline flag is not part of the entry; the same text printed with and without it
            // looks alike.
            r_.note("console.print " + text);
            c_.print(text, newline);
        }
        uint8_t readChar(int row, int col) override { return c_.readChar(row, col); }
        uint8_t readAttr(int row, int col) override { return c_.readAttr(row, col); }

      private:
        RecordingPlatform& r_;
        Console& c_;
    };

    // ForwardingDos supplies the calls not overridden here, so only those that leave an entry need
    // code.
    class DosRecorder : public ForwardingDos {
      public:
        DosRecorder(RecordingPlatform& r, Dos& d) : ForwardingDos(d), r_(r) {}
        FileHandle open(const Text& path, FileMode mode) override {
            // Written before the outcome is known, so an open that fails is logged too.
            r_.note("dos.open " + path);
            return ForwardingDos::open(path, mode);
        }
        Text commandTail() override {
            r_.note("dos.commandTail");
            return ForwardingDos::commandTail();
        }
        [[noreturn]] void exitProgram(int status = 0) override {
            // The entry has to come first, since the forwarded call does not return.
            r_.note("dos.exitProgram");
            ForwardingDos::exitProgram(status);
        }
        int32_t resizeHeap(int32_t bytes) override {
            r_.note("dos.resizeHeap " + std::to_string(bytes));
            return ForwardingDos::resizeHeap(bytes);
        }
        void setVector(uint8_t vector, FarPtr handler) override {
            // Only the vector number is logged, in hex: vector 12 gives "dos.setVector C",
            // whichever handler is set.
            r_.note("dos.setVector " + hex(vector));
            ForwardingDos::setVector(vector, handler);
        }

      private:
        RecordingPlatform& r_;
    };

    class CpuRecorder : public Cpu {
      public:
        CpuRecorder(RecordingPlatform& r, Cpu& c) : r_(r), c_(c) {}
        uint8_t inp(uint16_t port) override { return c_.inp(port); }
        // Writes to port 0x20 leave no entry either. The port test applies to the log alone; the
        // write itself is always passed on.
        void outp(uint16_t port, uint8_t value) override {
            // The THR is left out: sent bytes are not steps.
            if (port != 0x3F8 && port != 0x20) r_.note("cpu.out " + hex(port) + " " + hex(value));
            c_.outp(port, value);
            // Runs once the machine has taken the write, and also for the two ports kept out of
            // the log. The test is needed because calling an empty std::function throws.
            if (r_.onOut) r_.onOut(port, value);
        }
        void outpw(uint16_t port, uint16_t value) override {
            r_.note("cpu.outw " + hex(port) + " " + hex(value));
            c_.outpw(port, value);
        }
        void disableInterrupts() override { c_.disableInterrupts(); }
        void enableInterrupts() override { c_.enableInterrupts(); }
        void idle() override { c_.idle(); }
        FarPtr handlerAddress(InterruptHandler& handler) override {
            return c_.handlerAddress(handler);
        }

      private:
        RecordingPlatform& r_;
        Cpu& c_;
    };

    TestMachine& tm_;
    // Members are built in the order declared: the log before the wrappers that write to it, and
    // platform_ last because it is put together from them.
    std::vector<std::string> log_;
    Video video_;
    Con console_;
    DosRecorder dos_;
    CpuRecorder cpu_;
    Platform platform_;
};

// True when `steps` appear in `log` in this order (other entries may lie
// between them); otherwise names the first step not found in order.
inline ::testing::AssertionResult inOrder(const std::vector<std::string>& log,
                                          const std::vector<std::string>& steps) {
    // Index of the first entry not yet used. Taking the earliest match leaves the most entries for
    // later steps, so no backtracking is needed. With log A B A C, steps A A C move it to 1, 3 and
    // 4 and succeed; steps C A fail, as nothing follows C.
    std::size_t at = 0;
    for (const std::string& step : steps) {
        while (at < log.size() && log[at] != step) ++at;
        if (at == log.size()) {
            std::string all;
            for (const std::string& entry : log) all += "  " + entry + "\n";
            return ::testing::AssertionFailure() << "\"" << step << "\" not found in order in:\n"
                                                 << all;
        }
        // Moves past the match, so a step listed twice needs two entries. As note() folds runs,
        // these must have another entry between them.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kestrel::test
