/*
 * Picks the backend for an address that is already parsed and, when a capture file is named, wraps
 * it in a capture line. buildLine() chooses by type and can fill the result's error;
 * makeSerialLine() adds the wrapper around what came back.
 */
#include "platform/line/line_factory.h"

#include <ostream>

#include "platform/line/device/capture_line.h"
#include "platform/line/device/exec_line.h"
#include "platform/line/device/file_line.h"
#include "platform/line/device/loopback_line.h"
#include "platform/line/device/serial_line_termios.h"
#include "platform/line/modem/modem_line.h"
#include "platform/line/network/network_line.h"

namespace kestrel {

namespace {

std::unique_ptr<SerialLine> buildLine(const LineAddress& address, HostClock& clock,
                                      std::ostream& err, const LineOptions& options,
                                      std::string& error) {
    switch (address.type) {
        case LineType::None:
            return nullptr;
        case LineType::Loopback:
            return makeLoopbackLine();
        case LineType::Modem:
            return makeModemLine(clock, err, options.phoneBookPath);
        // Both kinds share one backend; address.network.telnet tells it which was asked for.
        case LineType::Telnet:
        case LineType::Tcp:
            return makeNetworkLine(address.network, err, &clock);
        case LineType::Serial:
            return makeSerialDeviceLine(address.argument, err);
        case LineType::Exec:
            // Exec and file lines report a failure through `error`, which reaches the caller in
            // LineResult; the modem, network and serial backends are given the `err` stream
            // instead.
            return makeExecLine(address.argument, error);
        case LineType::File:
            return makeFileLine(address.argument, error);
    }
    return nullptr;
}

}  // namespace

LineResult makeSerialLine(const LineAddress& address, HostClock& clock, std::ostream& err,
                          const LineOptions& options) {
    LineResult result;
    result.line = buildLine(address, clock, err, options, result.error);
    // A null line is not wrapped, so callers can still recognise a port without a backend.
    if (result.line && !options.capturePath.empty()) {
        result.line = makeCaptureLine(std::move(result.line), options.capturePath, err);
    }
    return result;
}

}  // namespace kestrel
