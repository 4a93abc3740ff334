#include "platform/line/line_factory.h"

#include <ostream>

#include "platform/line/modem_line.h"
#include "platform/line/network_line.h"

namespace kestrel {

namespace {

std::unique_ptr<SerialLine> buildLine(const std::string& spec, HostClock& clock, std::ostream& err,
                                      const LineOptions& options, std::string& error) {
    if (spec == "none") return nullptr;
    if (spec == "modem") return makeModemLine(clock, err, options.phoneBookPath);
    if (spec.rfind("telnet:", 0) == 0 || spec.rfind("tcp:", 0) == 0) {
        const auto network = parseNetworkSpec(spec, error);
        if (!network) return nullptr;
        return makeNetworkLine(*network, err);
    }
    error = "kestrel: line '" + spec + "' is not known";
    return nullptr;
}

}  // namespace

LineResult makeSerialLine(const std::string& spec, HostClock& clock, std::ostream& err,
                          const LineOptions& options) {
    LineResult result;
    result.line = buildLine(spec, clock, err, options, result.error);
    return result;
}

}  // namespace kestrel
