// The ZMODEM frame reader on arbitrary bytes, as a download's receiver
// meets them. After every event: a header read is one that, written again
// the way it came (hex, or binary with its CRC), reads back the same; data
// read is at most kMaxData bytes and, written again as a subpacket with its
// end and CRC kind after a binary ZDATA header, reads back the same. A
// subpacket thus never reaches a file unless its check held.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zmodem/zmodem_codes.h"
#include "zmodem/zmodem_frames.h"

using namespace kestrel;
using namespace kestrel::zmodem;
using Event = FrameReader::Event;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The first event `wire` gives, with the reader that gave it.
Event firstEvent(FrameReader& reader, const Text& wire) {
    for (const char c : wire) {
        const Event e = reader.feed(static_cast<uint8_t>(c));
        if (e != Event::None) return e;
    }
    return Event::None;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FrameReader reader;
    FrameWriter writer;
    for (std::size_t i = 0; i < size; ++i) {
        const Event event = reader.feed(data[i]);
        if (event == Event::Header) {
            const Header header = reader.header();
            FrameReader again;
            // Read back as it came: a header that is not followed by data
            // comes out the same either way.
            const Text wire =
                reader.crc32() ? writer.binaryHeader(header, true) : writer.hexHeader(header);
            require(firstEvent(again, wire) == Event::Header);
            require(again.header().type == header.type && again.header().bytes == header.bytes);
        } else if (event == Event::Data) {
            require(reader.data().size() <= FrameReader::kMaxData);
            const uint8_t end = reader.frameEnd();
            require(end == kZcrce || end == kZcrcg || end == kZcrcq || end == kZcrcw);
            FrameReader again;
            const bool crc32 = reader.crc32();
            const Text wire = writer.binaryHeader(Header::at(kZdata, 0), crc32) +
                              writer.subpacket(reader.data(), end, crc32);
            int headers = 0;
            int subpackets = 0;
            for (const char c : wire) {
                const Event e = again.feed(static_cast<uint8_t>(c));
                headers += e == Event::Header ? 1 : 0;
                subpackets += e == Event::Data ? 1 : 0;
                require(e == Event::None || e == Event::Header || e == Event::Data);
            }
            require(headers == 1 && subpackets == 1);
            require(again.data() == reader.data() && again.frameEnd() == end);
        }
    }
    return 0;
}
