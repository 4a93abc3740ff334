// The telnet codec: negotiation answers, data rules and mode detection, each
// case fed whole, split at every byte position and byte by byte.

#include "platform/line/network/telnet_codec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace kestrel {
namespace {

using namespace telnet;
using Bytes = std::vector<uint8_t>;

// Takes ints so that protocol constants, character literals and plain numbers can share one braced
// list without casts. Each value is cut to its low eight bits, so entries should stay within 0 to
// 255.
Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Joins the parts in the order given, so a case can splice readable text between command bytes.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A literal passed here ends at its first NUL, so input holding a zero byte has to be built with
// bytes() instead. A high character such as \x93 arrives as the byte 0x93 whether char is signed
// or not.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The defaulted comparison covers the mode as well as both byte streams, so a split that gives the
// right bytes but leaves the codec in another mode still counts as a difference.
struct Result {
    Bytes data;
    Bytes replies;
    Transport mode = Transport::Telnet;
    bool operator==(const Result&) const = default;
};

// Feeds `input` to a fresh codec in the given pieces.
Result feed(Transport mode, const Bytes& input, const std::vector<std::size_t>& cuts) {
    TelnetCodec codec(mode);
    Result r;
    std::size_t from = 0;
    // The cuts must ascend and stay within the input, because cut - from is unsigned. With five
    // bytes and cuts {2}, the codec gets bytes 0 to 1 here and bytes 2 to 4 from the call after
    // the loop.
    for (std::size_t cut : cuts) {
        codec.receive(input.data() + from, cut - from, r.data, r.replies);
        from = cut;
    }
    // With no cuts this call carries the whole input. Data and replies collect in the same Result
    // across all pieces, so the pieces can be compared with a whole feed.
    codec.receive(input.data() + from, input.size() - from, r.data, r.replies);
    r.mode = codec.mode();
    return r;
}

// The result of feeding `input` whole, after checking that every split in
// two and the byte-by-byte feed give the same result.
Result decodeEverySplit(Transport mode, const Bytes& input) {
    const Result whole = feed(mode, input, {});
    // Runs from 1 to size - 1 so that neither piece is empty. An input of one byte has no split to
    // try.
    for (std::size_t cut = 1; cut < input.size(); ++cut) {
        EXPECT_EQ(feed(mode, input, {cut}), whole) << "split at " << cut;
    }
    std::vector<std::size_t> every;
    // For four bytes this gives the cuts {1, 2, 3}, which feed() turns into four calls of one byte
    // each.
    for (std::size_t cut = 1; cut < input.size(); ++cut) every.push_back(cut);
    EXPECT_EQ(feed(mode, input, every), whole) << "byte by byte";
    // Since the other feeds were compared with this result, the caller needs to check only this
    // one against the expected values.
    return whole;
}

// The window size is sent as two 16-bit numbers, high byte first: 0, 40 is 40 columns and 0, 25 is
// 25 rows. Neither holds a 0xFF, which would have to be doubled inside the block.
const Bytes kNawsReport = bytes({kIac, kSb, kOptNaws, 0, 40, 0, 25, kIac, kSe});
// The name has no length and no terminator of its own; IAC SE ends it. A stray NUL from the text
// would therefore become part of the name.
const Bytes kTtypeIsPetscii =
    cat({bytes({kIac, kSb, kOptTerminalType, kTtypeIs}), text("PETSCII"), bytes({kIac, kSe})});

// One row of the table: what goes in and what must come out. The replies are the full stream in
// the order sent, so a right answer in the wrong place fails too. The mode afterwards differs from
// the starting one just in the rows that start in Detect.
struct DecodeCase {
    const char* name;
    Transport mode;
    Bytes input;
    Bytes data;
    Bytes replies;
    Transport modeAfter;
};

// Each row runs on a fresh codec, so any agreement it relies on must be made inside its own input;
// that is the difference between the two terminal type requests. In the CR NUL row a NUL is
// dropped only directly after a CR: 0D 0A 00 keeps its NUL because a line feed stands between,
// while 0D 0D 00 loses it to the second CR.
std::vector<DecodeCase> decodeCases() {
    // Whether an option is accepted depends on the side it is for. The server may echo, so WILL
    // ECHO gets DO, but DO ECHO gets WONT; terminal type and window size are the reverse, accepted
    // for our side and refused for the server's. Binary is accepted both ways. The window report
    // follows directly after WILL NAWS, and a repeated DO brings no second report.
    return {
        {"plain data",
         Transport::Telnet,
         text("HELLO\x93"),
         text("HELLO\x93"),
         {},
         Transport::Telnet},
        {"doubled IAC is one 0xFF",
         Transport::Telnet,
         bytes({'A', kIac, kIac, kIac, kIac, 'B'}),
         bytes({'A', 0xFF, 0xFF, 'B'}),
         {},
         Transport::Telnet},
        {"a BBS opening: echo, sga, ttype, naws, binary", Transport::Telnet,
         cat({bytes({kIac, kWill, kOptEcho, kIac, kWill, kOptSuppressGoAhead, kIac, kDo,
                     kOptTerminalType, kIac, kDo, kOptNaws, kIac, kDo, kOptBinary, kIac, kWill,
                     kOptBinary}),
              text("WELCOME")}),
         text("WELCOME"),
         cat({bytes({kIac, kDo, kOptEcho, kIac, kDo, kOptSuppressGoAhead, kIac, kWill,
                     kOptTerminalType, kIac, kWill, kOptNaws}),
              kNawsReport, bytes({kIac, kWill, kOptBinary, kIac, kDo, kOptBinary})}),
         Transport::Telnet},
        {"echo turned off, repeated, on again: each change answered once", Transport::Telnet,
         bytes({kIac, kWill, kOptEcho, kIac, kWont, kOptEcho, kIac, kWont, kOptEcho, kIac, kWill,
                kOptEcho, kIac, kWill, kOptEcho, 'X'}),
         text("X"), bytes({kIac, kDo, kOptEcho, kIac, kDont, kOptEcho, kIac, kDo, kOptEcho}),
         Transport::Telnet},
        {"a Data Mark is never data",
         Transport::Telnet,
         bytes({'A', kIac, kDataMark, 'B'}),
         text("AB"),
         {},
         Transport::Telnet},
        {"terminal type asked after agreement", Transport::Telnet,
         bytes({kIac, kDo, kOptTerminalType, kIac, kSb, kOptTerminalType, kTtypeSend, kIac, kSe,
                'X'}),
         text("X"), cat({bytes({kIac, kWill, kOptTerminalType}), kTtypeIsPetscii}),
         Transport::Telnet},
        {"terminal type asked without agreement is ignored",
         Transport::Telnet,
         bytes({kIac, kSb, kOptTerminalType, kTtypeSend, kIac, kSe, 'X'}),
         text("X"),
         {},
         Transport::Telnet},
        {"other options refused both ways",
         Transport::Telnet,
         bytes({kIac, kWill, 5, kIac, kDo, kOptEcho, kIac, kDo, 32, kIac, kWill, kOptTerminalType,
                kIac, kWill, kOptNaws, kIac, kDo, 39}),
         {},
         bytes({kIac, kDont, 5, kIac, kWont, kOptEcho, kIac, kWont, 32, kIac, kDont,
                kOptTerminalType, kIac, kDont, kOptNaws, kIac, kWont, 39}),
         Transport::Telnet},
        {"a request repeated is answered once",
         Transport::Telnet,
         bytes({kIac, kWill, kOptEcho, kIac, kWill, kOptEcho, kIac, kDo, kOptNaws, kIac, kDo,
                kOptNaws}),
         {},
         cat({bytes({kIac, kDo, kOptEcho, kIac, kWill, kOptNaws}), kNawsReport}),
         Transport::Telnet},
        {"refusals of options never enabled are not answered",
         Transport::Telnet,
         bytes({kIac, kWont, kOptEcho, kIac, kDont, kOptBinary, kIac, kWont, 77}),
         {},
         {},
         Transport::Telnet},
        {"enabled then disabled by the server",
         Transport::Telnet,
         bytes({kIac, kWill, kOptEcho, kIac, kWont, kOptEcho, kIac, kWont, kOptEcho}),
         {},
         bytes({kIac, kDo, kOptEcho, kIac, kDont, kOptEcho}),
         Transport::Telnet},
        {"our side enabled then disabled by the server",
         Transport::Telnet,
         bytes({kIac, kDo, kOptBinary, kIac, kDont, kOptBinary, kIac, kDont, kOptBinary}),
         {},
         bytes({kIac, kWill, kOptBinary, kIac, kWont, kOptBinary}),
         Transport::Telnet},
        {"CR NUL is CR while the server is not binary",
         Transport::Telnet,
         bytes({'A', 0x0D, 0x00, 'B', 0x0D, 0x0A, 0x00, 0x0D, 0x0D, 0x00}),
         bytes({'A', 0x0D, 'B', 0x0D, 0x0A, 0x00, 0x0D, 0x0D}),
         {},
         Transport::Telnet},
        {"CR NUL stays while the server is binary", Transport::Telnet,
         bytes({kIac, kWill, kOptBinary, 0x0D, 0x00, kIac, kIac, 0x0D}),
         bytes({0x0D, 0x00, 0xFF, 0x0D}), bytes({kIac, kDo, kOptBinary}), Transport::Telnet},
        {"commands without options carry no data",
         Transport::Telnet,
         bytes({'A', kIac, kNop, kIac, kGoAhead, kIac, kDataMark, kIac, kBreak, kIac, kSe, 'B'}),
         text("AB"),
         {},
         Transport::Telnet},
        {"subnegotiation with an escaped IAC, then data",
         Transport::Telnet,
         bytes({kIac, kSb, 44, 1, kIac, kIac, 2, kIac, kSe, 'Z', kIac, kIac}),
         bytes({'Z', 0xFF}),
         {},
         Transport::Telnet},
        {"an over-long subnegotiation is skipped whole",
         Transport::Telnet,
         cat({bytes({kIac, kSb, kOptTerminalType, kTtypeSend}), Bytes(200, 'q'),
              bytes({kIac, kSe, 'K'})}),
         text("K"),
         {},
         Transport::Telnet},
        {"a command inside an unterminated subnegotiation is obeyed", Transport::Telnet,
         bytes({kIac, kSb, 44, 1, 2, kIac, kWill, kOptEcho, 'D'}), text("D"),
         bytes({kIac, kDo, kOptEcho}), Transport::Telnet},
        {"raw passes everything",
         Transport::Raw,
         bytes({kIac, kWill, kOptEcho, 0x0D, 0x00, kIac, kIac}),
         bytes({kIac, kWill, kOptEcho, 0x0D, 0x00, kIac, kIac}),
         {},
         Transport::Raw},
        {"detect: opening negotiation turns telnet on", Transport::Detect,
         bytes({kIac, kWill, kOptEcho, 'H', kIac, kIac}), bytes({'H', 0xFF}),
         bytes({kIac, kDo, kOptEcho}), Transport::Telnet},
        {"detect: opening subnegotiation turns telnet on",
         Transport::Detect,
         bytes({kIac, kSb, 9, kIac, kSe, 'H'}),
         text("H"),
         {},
         Transport::Telnet},
        {"detect: data first stays raw for good",
         Transport::Detect,
         bytes({'H', kIac, kWill, kOptEcho, kIac, kIac}),
         bytes({'H', kIac, kWill, kOptEcho, kIac, kIac}),
         {},
         Transport::Raw},
        {"detect: 0xFF 0xFF first is raw data",
         Transport::Detect,
         bytes({kIac, kIac, 'A'}),
         bytes({kIac, kIac, 'A'}),
         {},
         Transport::Raw},
        {"detect: 0xFF then a character is raw data",
         Transport::Detect,
         bytes({kIac, 'A', kIac, kDo, 1}),
         bytes({kIac, 'A', kIac, kDo, 1}),
         {},
         Transport::Raw},
    };
}

// GoogleTest finds this through the namespace of DecodeCase, so it has to stay beside the type. A
// failure then shows the row's name instead of a dump of its members.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

// Has no state of its own; it exists to hand one table row to the test body through GetParam().
class TelnetDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecode, GivesDataAndRepliesWhereverTheInputIsSplit) {
    const DecodeCase& c = GetParam();
    // Splits are checked inside this call and report the failing position. The comparisons below
    // then tell whether the undivided feed itself is right.
    const Result r = decodeEverySplit(c.mode, c.input);
    EXPECT_EQ(r.data, c.data);
    EXPECT_EQ(r.replies, c.replies);
    EXPECT_EQ(r.mode, c.modeAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, TelnetDecode, ::testing::ValuesIn(decodeCases()),
                         [](const auto& tested) {
                             std::string n = tested.param.name;
                             for (char& ch : n) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, so "detect: data first" starts as
                                 // "detect__data_first". Names must also be unique, so two rows
                                 // may not differ in punctuation alone. The cast is needed because
                                 // isalnum is undefined for negative values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

// The client's own requests, and the answers that must not be answered again.
TEST(TelnetNegotiation, OwnRequestsAreSettledByTheAnswersWithoutReplies) {
    TelnetCodec codec;
    Bytes out;
    codec.requestPreferredOptions(out);
    // Telnet settles each direction of an option separately, so both are asked for: WILL offers
    // our side and DO asks for the server's.
    EXPECT_EQ(out, bytes({kIac, kWill, kOptBinary, kIac, kDo, kOptBinary, kIac, kWill,
                          kOptSuppressGoAhead, kIac, kDo, kOptSuppressGoAhead}));
    // WantYes means asked but not yet answered. It is what lets the codec take a coming DO as the
    // answer to its own WILL and not as a new request that needs a reply.
    EXPECT_EQ(codec.localState(kOptBinary), TelnetCodec::OptionState::WantYes);

    // Asking again while waiting sends nothing more.
    Bytes again;
    codec.requestPreferredOptions(again);
    EXPECT_TRUE(again.empty());

    // The server agrees to binary and refuses suppress-go-ahead.
    const Bytes answers = bytes({kIac, kDo, kOptBinary, kIac, kWill, kOptBinary, kIac, kDont,
                                 kOptSuppressGoAhead, kIac, kWont, kOptSuppressGoAhead});
    Bytes data, replies;
    codec.receive(answers.data(), answers.size(), data, replies);
    // Answering an answer could keep both ends talking forever, so agreement and refusal alike
    // must pass in silence.
    EXPECT_TRUE(replies.empty());
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(codec.localBinary());
    EXPECT_TRUE(codec.remoteBinary());
    // A refusal must take the option from waiting back to No. If it stayed in WantYes, the later
    // request below would be taken for an answer and get no reply.
    EXPECT_EQ(codec.localState(kOptSuppressGoAhead), TelnetCodec::OptionState::No);
    EXPECT_EQ(codec.remoteState(kOptSuppressGoAhead), TelnetCodec::OptionState::No);

    // A server that later asks again for what it refused gets one answer.
    const Bytes late = bytes({kIac, kDo, kOptSuppressGoAhead, kIac, kDo, kOptSuppressGoAhead});
    codec.receive(late.data(), late.size(), data, replies);
    // The first DO finds the option off and is answered with WILL; the second finds it on and adds
    // nothing. The buffer was still empty from the check above, so it holds just this exchange.
    EXPECT_EQ(replies, bytes({kIac, kWill, kOptSuppressGoAhead}));
}

// A server that answers every answer (a naive implementation) still ends in
// silence against this client: two codecs wired back to back stop talking.
// RFC 854's Synch: after the urgent notice, data up to the Data Mark is
// dropped while commands are still obeyed; data after the mark is kept.
TEST(TelnetNegotiation, SynchDropsDataUpToTheDataMarkAndObeysCommands) {
    TelnetCodec codec(Transport::Telnet);
    Bytes data;
    Bytes replies;
    codec.beginSynch();
    // Traced: 'A' goes, and so does the pair IAC IAC, as it is an escaped data byte. WILL is
    // answered, 'B' goes, and the first mark ends the synch. 'C' is kept, the second mark has
    // nothing left to end, and 'D' is kept.
    const Bytes input = bytes({'A', kIac, kIac, kIac, kWill, kOptSuppressGoAhead, 'B', kIac,
                               kDataMark, 'C', kIac, kDataMark, 'D'});
    codec.receive(input.data(), input.size(), data, replies);
    EXPECT_EQ(data, text("CD"));
    EXPECT_EQ(replies, bytes({kIac, kDo, kOptSuppressGoAhead}));
    EXPECT_FALSE(codec.inSynch());
}

TEST(TelnetNegotiation, TwoClientsBackToBackFallSilent) {
    TelnetCodec a, b;
    Bytes toB, toA;
    // Both sides ask before either has read anything, so the requests cross. Each must then accept
    // the other's WILL as the answer to its own DO.
    a.requestPreferredOptions(toB);
    b.requestPreferredOptions(toA);
    int rounds = 0;
    // The cap turns an endless exchange into a failed check instead of a test that hangs.
    while ((!toA.empty() || !toB.empty()) && rounds < 20) {
        // Replies go to new buffers and are handed over after both sides have read, so neither
        // sees an answer from the current round early.
        Bytes data, nextToA, nextToB;
        b.receive(toB.data(), toB.size(), data, nextToA);
        a.receive(toA.data(), toA.size(), data, nextToB);
        EXPECT_TRUE(data.empty());
        toA = nextToA;
        toB = nextToB;
        ++rounds;
    }
    EXPECT_LT(rounds, 5);
    // Silence alone would also be reached by codecs that refuse everything, so the agreed result
    // is checked too.
    EXPECT_TRUE(a.localBinary() && a.remoteBinary() && b.localBinary() && b.remoteBinary());
}

TEST(TelnetEncode, EscapesIacAndCrByBinaryState) {
    // Holds the bytes with special treatment: 0xFF, a CR before a line feed, and a CR before a
    // real NUL.
    const Bytes input = bytes({'A', 0xFF, 0x0D, 0x0A, 0x0D, 0x00});

    TelnetCodec textMode;
    Bytes out;
    textMode.encode(input.data(), input.size(), out);
    // In text mode 0xFF is doubled and each CR gets a NUL after it, whatever comes next. The real
    // NUL is still sent, so 0D 00 becomes 0D 00 00 and the receiver can drop one and keep the
    // other.
    EXPECT_EQ(out, bytes({'A', 0xFF, 0xFF, 0x0D, 0x00, 0x0A, 0x0D, 0x00, 0x00}));

    TelnetCodec binary;
    Bytes data, replies;
    // Encoding depends on our own side being binary, which a DO from the server brings about; a
    // WILL would change the receiving side instead.
    const Bytes doBinary = bytes({kIac, kDo, kOptBinary});
    binary.receive(doBinary.data(), doBinary.size(), data, replies);
    out.clear();
    binary.encode(input.data(), input.size(), out);
    // Binary removes the CR rule but not the doubling of 0xFF, since commands can still appear in
    // the stream.
    EXPECT_EQ(out, bytes({'A', 0xFF, 0xFF, 0x0D, 0x0A, 0x0D, 0x00}));

    // A codec still in Detect sends as raw does, with nothing escaped.
    for (Transport mode : {Transport::Raw, Transport::Detect}) {
        TelnetCodec raw(mode);
        out.clear();
        raw.encode(input.data(), input.size(), out);
        EXPECT_EQ(out, input);
    }
}

// Every byte value survives encode on one side and decode on the other, in
// text mode and in binary mode, with the stream cut at random places.
TEST(TelnetEncode, RandomDataRoundTripsInBothBinaryStates) {
    // The fixed seed gives the same bytes and cuts on every run, so a failure can be repeated.
    std::mt19937 random(1143);
    for (bool binary : {false, true}) {
        TelnetCodec sender, receiver;
        Bytes ignored, replies;
        if (binary) {
            const Bytes doBinary = bytes({kIac, kDo, kOptBinary});
            const Bytes willBinary = bytes({kIac, kWill, kOptBinary});
            // One direction is enough here: DO makes the sender's own side binary, and WILL tells
            // the receiver that its peer is.
            sender.receive(doBinary.data(), doBinary.size(), ignored, replies);
            receiver.receive(willBinary.data(), willBinary.size(), ignored, replies);
        }
        // If the two ends disagreed about the state, the round trip would no longer test the case
        // named by the loop.
        ASSERT_EQ(sender.localBinary(), binary);
        ASSERT_EQ(receiver.remoteBinary(), binary);

        Bytes original(20000);
        for (uint8_t& b : original) {
            // Plenty of the special bytes.
            const int pick = static_cast<int>(random() % 8);
            // Three picks in eight force a special byte, so pairs such as CR NUL and 0xFF 0xFF
            // turn up often; with plain random bytes a given pair would come about once in 65536.
            b = pick == 0 ? 0xFF : pick == 1 ? 0x0D : pick == 2 ? 0x00 : random() & 0xFF;
        }
        Bytes wire;
        sender.encode(original.data(), original.size(), wire);
        Bytes decoded;
        // Drops the answers from the binary setup, so that the final check sees only replies drawn
        // by the data. An 0xFF left single on the wire could be read as a command and cause one.
        replies.clear();
        std::size_t at = 0;
        while (at < wire.size()) {
            // Takes 1 to 7 bytes, or what is left if that is less. The minimum of one keeps the
            // loop moving.
            const std::size_t n = std::min<std::size_t>(wire.size() - at, 1 + random() % 7);
            receiver.receive(wire.data() + at, n, decoded, replies);
            at += n;
        }
        EXPECT_EQ(decoded, original) << "binary " << binary;
        EXPECT_TRUE(replies.empty());
    }
}

// The modem's case: a connection read raw for a while, switched to telnet
// between two reads; nothing read before or after the switch is lost.
TEST(Transports, SwitchMidStreamLosesNothing) {
    // These bytes would shrink under telnet rules, to 'A', 0xFF and CR, so they show that the raw
    // part was passed through unchanged.
    const Bytes rawPart = bytes({'A', kIac, kIac, 0x0D, 0x00});
    const Bytes telnetPart = bytes({kIac, kWill, kOptEcho, 'B', kIac, kIac, kIac});
    const Bytes tail = bytes({kIac, 'C'});

    TelnetCodec codec(Transport::Raw);
    Bytes data, replies;
    codec.receive(rawPart.data(), rawPart.size(), data, replies);
    codec.setMode(Transport::Telnet);
    codec.receive(telnetPart.data(), telnetPart.size(), data, replies);
    // The IAC at the end of the telnet part is an escape cut in half.
    codec.receive(tail.data(), 1, data, replies);
    codec.receive(tail.data() + 1, 1, data, replies);
    // Five raw bytes come first, then 'B', one 0xFF from the full pair, one from the pair cut
    // between two calls, and 'C'.
    EXPECT_EQ(data, bytes({'A', kIac, kIac, 0x0D, 0x00, 'B', 0xFF, 0xFF, 'C'}));
    EXPECT_EQ(replies, bytes({kIac, kDo, kOptEcho}));

    // Back to raw: bytes after the switch are data again.
    codec.setMode(Transport::Raw);
    data.clear();
    // In telnet mode this would be a complete command and give no data.
    const Bytes more = bytes({kIac, kDo, 1});
    codec.receive(more.data(), more.size(), data, replies);
    EXPECT_EQ(data, more);
}

TEST(Transports, DetectWithOnlyTheOpeningIacSoFarHoldsItWithoutLosingIt) {
    TelnetCodec codec(Transport::Detect);
    Bytes data, replies;
    const uint8_t iac = kIac;
    codec.receive(&iac, 1, data, replies);
    // A lone IAC may open a negotiation or be raw data, so the codec neither passes it on nor
    // leaves Detect yet.
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(codec.mode(), Transport::Detect);
    // The caller decides on raw before the next byte: the IAC is data.
    codec.setMode(Transport::Raw);
    const uint8_t next = 'Q';
    codec.receive(&next, 1, data, replies);
    // The held byte must come out ahead of 'Q', or the stream would be reordered.
    EXPECT_EQ(data, bytes({kIac, 'Q'}));

    // The caller decides on telnet instead: the IAC starts a command.
    TelnetCodec other(Transport::Detect);
    data.clear();
    other.receive(&iac, 1, data, replies);
    other.setMode(Transport::Telnet);
    // Has no IAC of its own: WILL ECHO is a command only if the held one is put in front of it.
    const Bytes rest = bytes({kWill, kOptEcho, 'R'});
    other.receive(rest.data(), rest.size(), data, replies);
    EXPECT_EQ(data, text("R"));
    EXPECT_EQ(replies, bytes({kIac, kDo, kOptEcho}));
}

TEST(Transports, ResetForgetsOptionsAndParserState) {
    TelnetCodec codec;
    Bytes data, replies;
    // Leaves two things behind: an agreed option, and a subnegotiation that has been opened but
    // not closed.
    const Bytes half = bytes({kIac, kWill, kOptBinary, kIac, kSb, 1});
    codec.receive(half.data(), half.size(), data, replies);
    // Proves there is an option to forget; otherwise the check after the reset could pass without
    // testing anything.
    ASSERT_TRUE(codec.remoteBinary());
    codec.reset(Transport::Telnet);
    EXPECT_FALSE(codec.remoteBinary());
    data.clear();
    const Bytes fresh = text("OK");
    codec.receive(fresh.data(), fresh.size(), data, replies);
    // With the old parser state these letters would be swallowed as part of the open
    // subnegotiation.
    EXPECT_EQ(data, fresh);
}

}  // namespace
}  // namespace kestrel
