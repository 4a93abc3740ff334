#pragma once
// MS-DOS and the BASIC run-time on the host: files on the host file system,
// the environment and command tail, the user's shell, program end, memory
// blocks and interrupt vectors.
//
// Error trap. armErrorTrap pushes a trap and disarmErrorTrap removes the
// newest one, so a trap armed around a few operations (a transfer's file
// work) gives way to the one armed before it (the main flow's). While a trap
// is armed, a failing file operation sets its flag to -1, returns the
// neutral value (handle 0, empty text, length 0, false) and the program goes
// on. With no trap armed, the run-time prints "Run-time error: ..." with the
// cause to the diagnostics stream and ends the program with exit status 1
// (ProgramExit{1}): the failure is not reported as success.
//
// What fails: opening a missing file for reading, CreateNew on an existing
// name (O_CREAT|O_EXCL), ReadWriteExisting on a missing file or a symbolic
// link (O_NOFOLLOW), any open the host refuses, a name holding a NUL
// byte; length, read or write on a handle that is not open; a write at a
// position below 1 or one the host does not complete; removing a file that
// is not there. Reading past the end is not an error (fewer bytes come
// back). Closing a handle that is not open does nothing, as CLOSE does. A
// write the host refuses for a full disk (ENOSPC) or the file-size limit
// (EFBIG, the composition root keeps SIGXFSZ from ending the program) is
// such a failure; what was written before it stays.
//
// runShell runs $SHELL (or /bin/sh) interactively with the host's terminal
// and waits for it; a frontend can wrap the run (give the terminal to the
// shell and take it back). The resize of the program's own block only keeps
// a notional heap size (the room lent for the ring blocks is not needed on
// this machine).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/host/unique_fd.h"
#include "platform/pc/cpu_model.h"
#include "platform/pc/memory_pool.h"

namespace kestrel {

struct DosConfig {
    std::string commandTail;
    // When set, the whole environment; otherwise the host's.
    std::optional<std::vector<std::pair<std::string, std::string>>> environment;
    std::vector<std::string> dataDirectories;
};

class DosServices : public Dos {
  public:
    static constexpr int32_t kInitialHeap_bytes = 65536;

    DosServices(DosConfig config, MemoryPool& memory, CpuModel& cpu, std::ostream& err);
    ~DosServices() override;
    DosServices(const DosServices&) = delete;
    DosServices& operator=(const DosServices&) = delete;

    void armErrorTrap(int16_t& flag) override;
    void disarmErrorTrap() override;

    FileHandle open(const Text& path, FileMode mode) override;
    int32_t length(FileHandle file) override;
    Text read(FileHandle file, int32_t offset, int32_t count) override;
    bool write(FileHandle file, int32_t position, const Text& data) override;
    void close(FileHandle file) override;
    void remove(const Text& path) override;
    bool exists(const Text& path) override;

    Text getEnv(const Text& name) override;
    Text commandTail() override { return config_.commandTail; }
    std::vector<Text> dataDirectories() override { return config_.dataDirectories; }

    void runShell() override;
    [[noreturn]] void exitProgram(int status = 0) override;

    std::optional<uint16_t> allocate(uint16_t paragraphs) override;
    void free(uint16_t segment) override;
    uint8_t* blockData(uint16_t segment) override;
    int32_t resizeHeap(int32_t bytes) override;

    FarPtr getVector(uint8_t vector) override;
    void setVector(uint8_t vector, FarPtr handler) override;

    // How the shell is run: the wrapper gets a function that runs it and
    // returns its exit status. The default calls it directly.
    using ShellWrapper = std::function<int(const std::function<int()>& runShell)>;
    void setShellWrapper(ShellWrapper wrapper) { shellWrapper_ = std::move(wrapper); }
    // The command runShell starts: $SHELL from the environment, or /bin/sh.
    std::string shellCommand();

    std::size_t openFiles() const;
    int32_t heapSize() const { return heap_bytes_; }

  private:
    // Trips the newest trap, or ends the program when none is armed.
    void fail(const std::string& what, const Text& subject, int error);
    int descriptor(FileHandle file) const;

    DosConfig config_;
    MemoryPool& memory_;
    CpuModel& cpu_;
    std::ostream& err_;
    std::vector<int16_t*> traps_;
    std::vector<UniqueFd> files_;  // handle n is files_[n - 1]; empty when closed
    int32_t heap_bytes_ = kInitialHeap_bytes;
    ShellWrapper shellWrapper_;
};

}  // namespace kestrel
