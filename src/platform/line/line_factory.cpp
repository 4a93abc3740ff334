#include "platform/line/line_factory.h"

#include <ostream>

#include "platform/line/capture_line.h"
#include "platform/line/exec_line.h"
#include "platform/line/file_line.h"
#include "platform/line/loopback_line.h"
#include "platform/line/modem_line.h"
#include "platform/line/network_line.h"
#include "platform/line/serial_line_termios.h"

namespace kestrel {

namespace {

std::unique_ptr<SerialLine> buildLine(const std::string& spec, HostClock& clock, std::ostream& err,
                                      const LineOptions& options, std::string& error) {
    if (spec == "none") return nullptr;
    if (spec == "loopback") return makeLoopbackLine();
    if (spec == "modem") return makeModemLine(clock, err, options.phoneBookPath);
    if (spec.rfind("telnet:", 0) == 0 || spec.rfind("tcp:", 0) == 0) {
        const auto network = parseNetworkSpec(spec, error);
        if (!network) return nullptr;
        return makeNetworkLine(*network, err, &clock);
    }
    if (spec.rfind("serial:", 0) == 0) return makeSerialDeviceLine(spec.substr(7), err);
    if (spec.rfind("exec:", 0) == 0) return makeExecLine(spec.substr(5), error);
    if (spec.rfind("file:", 0) == 0) return makeFileLine(spec.substr(5), error);
    error = "kestrel: line '" + spec + "' is not known";
    return nullptr;
}

}  // namespace

LineResult makeSerialLine(const std::string& spec, HostClock& clock, std::ostream& err,
                          const LineOptions& options) {
    LineResult result;
    result.line = buildLine(spec, clock, err, options, result.error);
    if (result.line && !options.capturePath.empty()) {
        result.line = makeCaptureLine(std::move(result.line), options.capturePath, err);
    }
    return result;
}

}  // namespace kestrel
