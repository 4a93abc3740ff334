/*
 * Gives the program port access, an interrupt flag and a vector table, and runs handlers written
 * in C++ when the interrupt controller has a request. Port and flag calls act first and then
 * announce a delivery point to the machine. deliver() takes a request, looks its vector up with
 * handlerAt(), the reverse of handlerAddress(), and runs the handler or the default routine.
 */
#include "platform/pc/cpu_model.h"

namespace kestrel {

CpuModel::CpuModel(IoBus& io, Pic8259& pic, DeliveryPoints& points)
    : io_(io), pic_(pic), points_(points) {
    for (int n = 0; n < 256; ++n) vectors_[n] = biosDefault(static_cast<uint8_t>(n));
}

FarPtr CpuModel::biosDefault(uint8_t number) {
    // Vector 8 gives F000h:E020h.
    return FarPtr{static_cast<uint16_t>(kBiosStubOffset + 4 * number), kBiosSegment};
}

uint8_t CpuModel::inp(uint16_t port) {
    // The byte is taken before the delivery point, so a handler that runs there cannot change what
    // this call returns.
    const uint8_t value = io_.read(port);
    points_.deliveryPoint(true);
    return value;
}

void CpuModel::outp(uint16_t port, uint8_t value) {
    io_.write(port, value);
    points_.deliveryPoint(false);
}

void CpuModel::outpw(uint16_t port, uint16_t value) {
    // The low byte goes to the port and the high byte to the next one, with no delivery point
    // between the halves.
    io_.write(port, static_cast<uint8_t>(value & 0xFF));
    io_.write(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    points_.deliveryPoint(false);
}

void CpuModel::disableInterrupts() {
    interruptFlag_ = false;
    points_.deliveryPoint(false);
}

void CpuModel::enableInterrupts() {
    // The flag is set before the delivery point so that a waiting request can run there.
    interruptFlag_ = true;
    points_.deliveryPoint(false);
}

void CpuModel::idle() {
    points_.deliveryPoint(true);
}

FarPtr CpuModel::handlerAddress(InterruptHandler& handler) {
    // The list only grows, so an index and its address stay valid. It holds bare pointers: a
    // handler must outlive its use here.
    std::size_t index = 0;
    while (index < handlers_.size() && handlers_[index] != &handler) ++index;
    if (index == handlers_.size()) handlers_.push_back(&handler);
    return FarPtr{static_cast<uint16_t>(kHandlerOffset + kHandlerStride * index), kHandlerSegment};
}

InterruptHandler* CpuModel::handlerAt(FarPtr address) const {
    if (address.segment != kHandlerSegment || address.offset < kHandlerOffset) return nullptr;
    const unsigned relative = address.offset - kHandlerOffset;
    if (relative % kHandlerStride != 0) return nullptr;
    const std::size_t index = relative / kHandlerStride;
    return index < handlers_.size() ? handlers_[index] : nullptr;
}

bool CpuModel::deliver() {
    // This is tested before acknowledge(), which takes the request from the controller.
    if (!interruptFlag_ || handlerDepth_ > 0) return false;
    const std::optional<uint8_t> number = pic_.acknowledge();
    if (!number) return false;
    ++delivered_;
    points_.noteActivity();

    // As INT pushes FLAGS and clears IF, and IRET pops them.
    const bool savedFlag = interruptFlag_;
    interruptFlag_ = false;
    ++handlerDepth_;
    // A destructor restores depth and flag, so they are put back even when the handler throws.
    struct Restore {
        CpuModel& cpu;
        bool flag;
        ~Restore() {
            --cpu.handlerDepth_;
            cpu.interruptFlag_ = flag;
        }
    } restore{*this, savedFlag};

    if (InterruptHandler* handler = handlerAt(vectors_[*number])) {
        handler->onInterrupt();
    } else {
        // Without an end of interrupt the controller would hold back requests of the same and
        // lower priority.
        io_.write(pic::kCommandPort, pic::kOcw2NonSpecificEoi);
    }
    return true;
}

}  // namespace kestrel
