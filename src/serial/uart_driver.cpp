#include "serial/uart_driver.h"

namespace kestrel {

UartDriver::UartDriver(Cpu& cpu, Dos& dos) : cpu_(cpu), dos_(dos) {}
int16_t UartDriver::comOpen(int16_t, uint16_t, uint16_t, int16_t& status) { return status = 2; }
void UartDriver::comClose() {}
int16_t UartDriver::comCarrier() { return 0; }
void UartDriver::comSetDtr(int16_t) {}
void UartDriver::comFlushReceive() {}
void UartDriver::comFlushTransmit() {}
Text UartDriver::comReadByte() { return {}; }
void UartDriver::comSetFraming(int16_t, int16_t, int16_t) {}
void UartDriver::comSetBaud(int32_t) {}
void UartDriver::comSend(const Text&) {}
void UartDriver::onInterrupt() {}

}  // namespace kestrel
