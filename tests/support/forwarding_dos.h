#pragma once
// A DOS that passes every call to another one. Test doubles derive from it
// and override only the calls they watch or spoil. Header-only and free of
// GoogleTest, so the fuzz targets use it too.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dos.h"

namespace kestrel {

class ForwardingDos : public Dos {
  public:
    explicit ForwardingDos(Dos& inner) : inner_(inner) {}

    void armErrorTrap(int16_t& flag) override { inner_.armErrorTrap(flag); }
    void disarmErrorTrap() override { inner_.disarmErrorTrap(); }
    FileHandle open(const Text& path, FileMode mode) override { return inner_.open(path, mode); }
    int32_t length(FileHandle file) override { return inner_.length(file); }
    Text read(FileHandle file, int32_t offset, int32_t count) override {
        return inner_.read(file, offset, count);
    }
    bool write(FileHandle file, int32_t position, const Text& data) override {
        return inner_.write(file, position, data);
    }
    void close(FileHandle file) override { inner_.close(file); }
    void remove(const Text& path) override { inner_.remove(path); }
    bool exists(const Text& path) override { return inner_.exists(path); }
    Text getEnv(const Text& name) override { return inner_.getEnv(name); }
    Text commandTail() override { return inner_.commandTail(); }
    std::vector<Text> dataDirectories() override { return inner_.dataDirectories(); }
    void runShell() override { inner_.runShell(); }
    [[noreturn]] void exitProgram(int status = 0) override {
        inner_.exitProgram(status);
        throw ProgramExit{status};  // not reached: exitProgram throws it
    }
    std::optional<uint16_t> allocate(uint16_t paragraphs) override {
        return inner_.allocate(paragraphs);
    }
    void free(uint16_t segment) override { inner_.free(segment); }
    uint8_t* blockData(uint16_t segment) override { return inner_.blockData(segment); }
    int32_t resizeHeap(int32_t bytes) override { return inner_.resizeHeap(bytes); }
    FarPtr getVector(uint8_t vector) override { return inner_.getVector(vector); }
    void setVector(uint8_t vector, FarPtr handler) override { inner_.setVector(vector, handler); }

  protected:
    Dos& inner() { return inner_; }

  private:
    Dos& inner_;
};

}  // namespace kestrel
