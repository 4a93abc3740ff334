#pragma once
// MS-DOS services (INT 21h) and the run-time's file, environment and exit
// services.
//
// Files follow the program's error-trap convention: while a trap is armed
// (armErrorTrap), a failing operation sets the flag it names to true (-1) and
// returns a neutral value (handle 0, empty text, length 0), and the program
// goes on with its next step. With no trap armed, a failure ends the program
// with the run-time's own message.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/types.h"

namespace kestrel {

enum class FileMode {
    ReadText,    // open an existing file for reading
    ReadBinary,  // open an existing file for binary reading
    ReadWrite,   // open for binary reading and writing, creating it if missing
    CreateNew,   // create a new file for binary reading and writing; fails if it exists
    // Open an existing file for binary reading and writing, never through a
    // symbolic link (fails on one, and when the file is missing).
    ReadWriteExisting,
};

using FileHandle = int;  // 0 is no file

class Dos {
  public:
    virtual ~Dos() = default;

    // --- error trap ---
    virtual void armErrorTrap(int16_t& flag) = 0;
    virtual void disarmErrorTrap() = 0;

    // --- files ---
    virtual FileHandle open(const Text& path, FileMode mode) = 0;
    virtual int32_t length(FileHandle file) = 0;
    // Up to `count` bytes starting at byte `offset` (0-based).
    virtual Text read(FileHandle file, int32_t offset, int32_t count) = 0;
    // Writes `data` at the 1-based byte `position`. Returns false (and trips
    // the trap) when not every byte was written.
    virtual bool write(FileHandle file, int32_t position, const Text& data) = 0;
    virtual void close(FileHandle file) = 0;
    virtual void remove(const Text& path) = 0;
    // True when anything has that name (no trap involved): a file, a
    // directory, a symbolic link even when it points nowhere; a name for
    // which this is true cannot be created.
    virtual bool exists(const Text& path) = 0;

    // --- environment ---
    // The value of an environment variable, empty when unset.
    virtual Text getEnv(const Text& name) = 0;
    // The text after the program name (the platform's own --options removed).
    virtual Text commandTail() = 0;
    // Directories holding the program's own data files, searched after the
    // current directory (the build tree, the install prefix's share/kestrel).
    virtual std::vector<Text> dataDirectories() = 0;

    // --- command interpreter ---
    // Runs the user's interactive shell and waits until the user leaves it.
    virtual void runShell() = 0;

    // --- program end ---
    // Ends the program with exit status `status` (throws ProgramExit): 0
    // for a normal end, non-zero when the program could not do its work.
    [[noreturn]] virtual void exitProgram(int status = 0) = 0;

    // --- memory (16-byte paragraphs) ---
    // AH=48h: a block of `paragraphs`, or nothing when the pool cannot give it.
    virtual std::optional<uint16_t> allocate(uint16_t paragraphs) = 0;
    // AH=49h.
    virtual void free(uint16_t segment) = 0;
    // The bytes of an allocated block (paragraphs * 16 of them).
    virtual uint8_t* blockData(uint16_t segment) = 0;
    // AH=4Ah on the program's own block: grow (positive) or shrink (negative)
    // the heap by up to `bytes`; returns the new heap size.
    virtual int32_t resizeHeap(int32_t bytes) = 0;

    // --- interrupt vectors (AH=35h, AH=25h) ---
    virtual FarPtr getVector(uint8_t vector) = 0;
    virtual void setVector(uint8_t vector, FarPtr handler) = 0;
};

}  // namespace kestrel
