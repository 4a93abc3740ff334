// Any bytes from a telnet server, in the three modes. No crash, and no
// negotiation loop: the replies stay bounded by the input (each command of
// three bytes may be answered, subnegotiations answered once each).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/line/network/telnet_codec.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Transport modes[] = {Transport::Raw, Transport::Telnet, Transport::Detect};
    TelnetCodec codec(modes[data[0] % 3]);
    std::vector<uint8_t> opening;
    if (codec.mode() == Transport::Telnet) codec.requestPreferredOptions(opening);
    std::vector<uint8_t> decoded;
    std::vector<uint8_t> replies;
    // Split the input where its second byte says, so both halves of a
    // command can arrive apart.
    const std::size_t split = size > 1 ? 1 + data[1] % size : 1;
    codec.receive(data + 1, std::min(split, size) - 1, decoded, replies);
    if (split < size) codec.receive(data + split, size - split, decoded, replies);
    if (decoded.size() > size) {
        std::fprintf(stderr, "more data out than in\n");
        std::abort();
    }
    // A reply is at most a few bytes per input byte (WILL/DO answers, the
    // TERMINAL-TYPE and NAWS subnegotiations).
    if (replies.size() > 32 + 12 * size) {
        std::fprintf(stderr, "negotiation replies out of bounds: %zu for %zu\n", replies.size(),
                     size);
        std::abort();
    }
    std::vector<uint8_t> encoded;
    codec.encode(decoded.data(), decoded.size(), encoded);
    if (encoded.size() > 2 * decoded.size()) std::abort();
    return 0;
}
