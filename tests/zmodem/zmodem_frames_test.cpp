// ZMODEM frames written and read back, the reader against damage, the
// start detector of the terminal loop, and the names downloads are saved
// under.

#include "zmodem/zmodem_frames.h"

#include <gtest/gtest.h>

#include <string>

#include "transfer/download_names.h"
#include "ymodem/ymodem_blocks.h"
#include "zmodem/zmodem_codes.h"
#include "zmodem/zmodem_link.h"
#include "zmodem/zmodem_start_detector.h"

namespace kestrel::test {
namespace {

using namespace zmodem;
using Event = FrameReader::Event;

// Every byte value, the escaped ones several times over.
Text everyByte() {
    Text data;
    // Added one char at a time, since the run starts with a NUL, which would end a string literal.
    // The tail has no NUL and brings the total to 256 + 14 = 270 bytes.
    for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
    return data + "\x18\x18\x11\x13\x91\x93\x10\x90@\r@\x8d\xff\x7f";
}

// Feeds `wire` and returns the events in order.
std::vector<Event> events(FrameReader& reader, const Text& wire) {
    // None is left out, so a test can name the exact events it expects and an extra one fails it.
    // The reader keeps its state between calls.
    std::vector<Event> seen;
    for (const char c : wire) {
        const Event e = reader.feed(static_cast<uint8_t>(c));
        if (e != Event::None) seen.push_back(e);
    }
    return seen;
}

TEST(ZmodemFrames, TheLiteralZrqinitOfASenderReadsAsOne) {
    FrameReader reader;
    // The literal is split after \x18 because a hex escape takes in every hex digit that follows,
    // and B is one. After the B come 14 digits: two for the type, eight for the position, four for
    // the CRC. The "rz" and CR in front must pass without an event.
    const Text wire =
        "rz\r**\x18"
        "B00000000000000\r\x8a\x11";
    EXPECT_EQ(events(reader, wire), std::vector<Event>{Event::Header});
    EXPECT_EQ(reader.header().type, kZrqinit);
}

struct HeaderCase {
    const char* name;
    int kind;  // 0 hex, 1 binary CRC-16, 2 binary CRC-32
};

class HeaderRoundTrip : public ::testing::TestWithParam<HeaderCase> {};

// Every kind of header carries every position, escapes included; a binary
// header with a data type hands over to its data, a hex one never does (its
// CR LF would be read as data).
TEST_P(HeaderRoundTrip, PositionsAndDataComeBackExactly) {
    const int kind = GetParam().kind;
    FrameWriter writer;
    FrameReader reader;
    // These put special bytes into the header itself: 0x18 is ZDLE, 0x1113 holds XON and XOFF,
    // 0x7F8D91FF holds DEL, CR and XON with the high bit, and 0xFF. The last is the top of the
    // 32-bit range.
    for (const uint32_t position : {0u, 0x18u, 0x1113u, 0x7F8D91FFu, 0xFFFFFFFFu}) {
        const Header sent = Header::at(kZdata, position);
        if (kind == 0) {
            EXPECT_EQ(events(reader, writer.hexHeader(sent) + writer.subpacket("x", kZcrce, false)),
                      std::vector<Event>{Event::Header});
            EXPECT_EQ(reader.header().position(), position);
            continue;
        }
        // The CRC choice must be the same for the header and its subpackets. The reader is not
        // told which it is and has to learn it from the header.
        Text wire = writer.binaryHeader(sent, kind == 2);
        wire += writer.subpacket(everyByte(), kZcrcg, kind == 2);
        // ZCRCG and ZCRCQ leave the frame open, so the reader must go on to another subpacket;
        // ZCRCE closes it. An empty subpacket still gives a Data event.
        wire += writer.subpacket("", kZcrcq, kind == 2);
        wire += writer.subpacket("end", kZcrce, kind == 2);
        EXPECT_EQ(events(reader, wire),
                  (std::vector<Event>{Event::Header, Event::Data, Event::Data, Event::Data}));
        EXPECT_EQ(reader.header().position(), position);
        EXPECT_EQ(reader.data(), "end");
        EXPECT_EQ(reader.frameEnd(), kZcrce);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeaderRoundTrip,
                         ::testing::Values(HeaderCase{"hex", 0}, HeaderCase{"crc16", 1},
                                           HeaderCase{"crc32", 2}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ZmodemFrames, EscapedDataHoldsNoRawFlowControlOrZdle) {
    FrameWriter writer;
    const Text wire = writer.subpacket(everyByte(), kZcrcg, true);
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const auto b = static_cast<uint8_t>(wire[i]);
        EXPECT_NE(b & 0x7F, kXon) << i;
        EXPECT_NE(b & 0x7F, kXoff) << i;
        // An escaped XON goes out as the pair 0x18 0x51 (0x11 ^ 0x40), so a ZDLE and its follower
        // are stepped over as one.
        if (b == kZdle) ++i;  // the escaped byte after it
    }
    // CR after "@" is escaped (a Telenet escape otherwise).
    EXPECT_EQ(writer.escaped("@\r"), Text("@\x18M"));
}

TEST(ZmodemFrames, ControlsAreEscapedWhenTheReceiverAsks) {
    FrameWriter writer;
    writer.setEscapeControls(true);
    // 0x01, 0x1F and 0x81 each become ZDLE and the byte with bit 0x40 flipped: 0x41, 0x5F, 0xC1.
    // The space and the A pass unchanged, so 5 bytes grow to 8. The space also keeps the A out of
    // the \x81 escape.
    const Text wire = writer.escaped(Text("\x01\x1f\x81 A", 5));
    EXPECT_EQ(wire, Text("\x18\x41\x18\x5f\x18\xc1 A", 8));
}

// Any single flipped bit anywhere in a frame is caught: the header or the
// data is refused, never delivered altered.
TEST(ZmodemFrames, AFlippedBitIsRefusedNeverDelivered) {
    FrameWriter writer;
    for (const bool crc32 : {false, true}) {
        const Text data = everyByte();
        const Text wire = writer.binaryHeader(Header::at(kZdata, 1234), crc32) +
                          writer.subpacket(data, kZcrce, crc32);
        // Steps of 7 with the bit taken modulo 8 walk through bits 0, 7, 6, 5 and so on, so eight
        // tries in a row flip each bit position once.
        for (std::size_t at = 0; at < wire.size(); at += 7) {
            Text spoilt = wire;
            spoilt[at] = static_cast<char>(spoilt[at] ^ (1 << (at % 8)));
            FrameReader reader;
            // Checked as the events occur, since a later one could replace what the reader holds.
            // A frame that gives no event passes too: what counts is that nothing delivered is
            // altered.
            for (const char c : spoilt) {
                const Event e = reader.feed(static_cast<uint8_t>(c));
                if (e == Event::Header) {
                    EXPECT_EQ(reader.header().position(), 1234u) << at;
                }
                if (e == Event::Data) {
                    EXPECT_EQ(reader.data(), data) << at;
                }
            }
        }
    }
}

TEST(ZmodemFrames, FiveCansCancelAnywhere) {
    FrameWriter writer;
    // The cuts put the cancel before any frame, near its start and inside the 64 x's. CAN and ZDLE
    // are the same byte, 0x18, so the reader has to see the run even where it would expect an
    // escape.
    for (const std::size_t cut : {0u, 2u, 9u, 40u}) {
        FrameReader reader;
        const Text wire = writer.binaryHeader(Header::at(kZdata, 0), true) +
                          writer.subpacket(Text(64, 'x'), kZcrcg, true);
        std::vector<Event> seen = events(reader, wire.substr(0, cut) + Text(5, '\x18'));
        ASSERT_FALSE(seen.empty()) << cut;
        EXPECT_EQ(seen.back(), Event::Cancel) << cut;
    }
}

TEST(ZmodemFrames, OverlongDataIsGarbage) {
    FrameWriter writer;
    FrameReader reader;
    // escaped() adds no frame end and x needs no escape, so the reader gets kMaxData + 1 plain
    // bytes and must give up on the length alone.
    const Text wire = writer.binaryHeader(Header::at(kZdata, 0), true) +
                      writer.escaped(Text(FrameReader::kMaxData + 1, 'x'));
    EXPECT_EQ(events(reader, wire), (std::vector<Event>{Event::Header, Event::BadData}));
}

TEST(ZmodemFrames, FileInfoParsesWhatIsGivenAndToleratesTheRest) {
    // The length is given because the data holds NULs: 8 bytes for the name and its NUL, 33 for
    // the rest. The literal is split since \0 followed by 10 would be read as the octal escape
    // \010.
    const FileInfo full =
        parseFileInfo(Text("two.bin\0"
                           "1025 14742315430 100644 0 3 4096\0",
                           41));
    EXPECT_EQ(full.name, "two.bin");
    EXPECT_EQ(full.size, 1025);
    EXPECT_EQ(full.filesLeft, 3);
    const FileInfo bare = parseFileInfo("bare");
    EXPECT_EQ(bare.name, "bare");
    EXPECT_EQ(bare.size, -1);
    // A negative size is not taken over: -5 ends as -1, the same value as a missing size.
    const FileInfo wild = parseFileInfo(Text("w\0-5 x", 6));
    EXPECT_EQ(wild.size, -1);
    EXPECT_EQ(parseFileInfo(fileInfoData("a.b", 77, 2, 99)).size, 77);
}

struct InfoCase {
    const char* fields;  // after the name
    int32_t size;
    int filesLeft;
};

// Numbers a sender gives outside their range are taken as not given: a
// size beyond a file position, a count of files that would overflow when
// counted on.
TEST(ZmodemFrames, FileInfoNumbersOutOfRangeAreNotGiven) {
    const InfoCase cases[] = {
        {"2147483647 0 100644 0 99999 0", INT32_MAX, kMaxFilesLeft},
        {"2147483648 0 100644 0 100000 0", -1, 0},
        {"1 0 100644 0 2147483647 0", 1, 0},
        {"1 0 100644 0 99999999999999999999999 0", 1, 0},
        {"99999999999999999999999 0 100644 0 -3 0", -1, 0},
    };
    for (const InfoCase& c : cases) {
        const FileInfo info = parseFileInfo(Text("f\0", 2) + c.fields + Text(1, '\0'));
        EXPECT_EQ(info.size, c.size) << c.fields;
        EXPECT_EQ(info.filesLeft, c.filesLeft) << c.fields;
        // YMODEM's block 0 gives the size the same way.
        EXPECT_EQ(ymodem::parseHeaderBlock(Text("f\0", 2) + c.fields + Text(60, '\0')).size, c.size)
            << c.fields;
    }
}

struct DetectorCase {
    const char* name;
    Text received;
    Text shown;
    bool started;
};

class StartDetector : public ::testing::TestWithParam<DetectorCase> {};

// The stars show as they come; what follows a ZDLE is held until it is
// known, and shown after all when it was not the start.
TEST_P(StartDetector, StartsOnTheZrqinitAndShowsEverythingElse) {
    const DetectorCase& c = GetParam();
    ZmodemStartDetector detector;
    Text shown;
    bool started = false;
    for (const char byte : c.received) {
        bool now = false;
        shown += detector.feed(static_cast<uint8_t>(byte), now);
        started = started || now;
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(started, c.started);
}

// In zrinit_is_no_start the type is 01, so the held ZDLE, B and 0 come out with the 1. In
// cut_then_again a star breaks off the first attempt: its ZDLE is shown, and the two stars after
// it count towards the next start.
INSTANTIATE_TEST_SUITE_P(Streams, StartDetector,
                         ::testing::Values(DetectorCase{"text", "hello * world **",
                                                        "hello * world **", false},
                                           DetectorCase{"zrqinit",
                                                        "rz\r**\x18"
                                                        "B00",
                                                        "rz\r**", true},
                                           DetectorCase{"three_stars",
                                                        "***\x18"
                                                        "B00",
                                                        "***", true},
                                           DetectorCase{"zrinit_is_no_start",
                                                        "**\x18"
                                                        "B01",
                                                        "**\x18"
                                                        "B01",
                                                        false},
                                           DetectorCase{"broken_off",
                                                        "**\x18"
                                                        "Bx*",
                                                        "**\x18"
                                                        "Bx*",
                                                        false},
                                           DetectorCase{"cut_then_again",
                                                        "**\x18**\x18"
                                                        "B00",
                                                        "**\x18**", true}),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct NameCase {
    Text sent;
    Text safe;
};

TEST(DownloadNames, NamesAreMadeSafe) {
    // What follows the last slash or backslash is kept, without control bytes, DEL, 0xE9 and
    // leading dots or spaces. If nothing is left, the name is "download". The long name is cut to
    // 59 + 4 = 63 characters, extension included.
    const NameCase cases[] = {
        {"two.bin", "two.bin"},
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"dir\\sub\\file.txt", "file.txt"},
        {"bad\x01\x1b[2J\x7f\xe9name", "bad[2Jname"},
        {".profile", "profile"},
        {" .. . x ", "x"},
        {"../", "download"},
        {"", "download"},
        {Text(100, 'a') + ".prg", Text(59, 'a') + ".prg"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(safeDownloadName(c.sent), c.safe) << c.sent;
}

TEST(DownloadNames, NumbersGoBeforeTheExtension) {
    // The last dot marks the extension; without a dot the number goes at the end.
    EXPECT_EQ(numberedName("two.bin", 1), "two-1.bin");
    EXPECT_EQ(numberedName("a.tar.gz", 2), "a.tar-2.gz");
    EXPECT_EQ(numberedName("noext", 3), "noext-3");
}

}  // namespace
}  // namespace kestrel::test
