/*
 * Received bytes pass one at a time through a parser whose state lives in members, so data and
 * commands separate correctly however the input is split. Data goes through the carriage return
 * and Synch rules to the caller's buffer; option verbs go to two shared state machines, one set of
 * states per side, which append answers to a second buffer for the caller to send. Those states
 * feed back into the data path: BINARY decides how CR is treated each way. Sending is a separate
 * pass that reads mode and option state but changes neither.
 */
#include "platform/line/network/telnet_codec.h"

#include <cstring>

namespace kestrel {

using namespace telnet;

namespace {
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kNul = 0x00;
}  // namespace

// Construction and reuse share reset(), so a new codec and one restarted for another connection
// begin in the same state.
TelnetCodec::TelnetCodec(Transport mode) {
    reset(mode);
}

// Needed between connections: an option left at Yes would make the next server's offer look like a
// repeat, and it would get no answer.
void TelnetCodec::reset(Transport mode) {
    him_.fill(OptionState::No);
    us_.fill(OptionState::No);
    himQueue_.fill(false);
    usQueue_.fill(false);
    sub_.clear();
    subOverflow_ = false;
    synch_ = false;
    verb_ = 0;
    parse_ = Parse::Data;
    crPending_ = false;
    mode_ = mode;
    // Set only in Detect mode, it marks the next byte received as the first of the stream.
    detectPending_ = mode == Transport::Detect;
}

// Asking for the mode already in force changes nothing, so a repeated call does not disturb a
// half-read command or restart detection.
void TelnetCodec::setMode(Transport mode) {
    if (mode == mode_) return;
    // Detection may have consumed an IAC without delivering it. This is noted before the parser
    // state changes, as that byte's meaning depends on the new mode.
    const bool heldIac = parse_ == Parse::DetectIac;
    mode_ = mode;
    // A NUL that arrives first after the switch is not taken as the second half of an earlier CR
    // NUL.
    crPending_ = false;
    detectPending_ = mode == Transport::Detect;
    if (heldIac && mode == Transport::Telnet) {
        // The IAC that opened the stream is the start of a command.
        parse_ = Parse::Iac;
    } else if (heldIac && mode == Transport::Raw) {
        // Keep it: receive() hands it out as data before the next byte.
        parse_ = Parse::DetectIac;
    } else {
        // A command or subnegotiation cut short by the switch is given up; the bytes of it already
        // consumed are not handed out as data.
        parse_ = Parse::Data;
        sub_.clear();
        subOverflow_ = false;
    }
}

void TelnetCodec::receive(const uint8_t* bytes, std::size_t count, std::vector<uint8_t>& data,
                          std::vector<uint8_t>& replies) {
    if (mode_ == Transport::Raw) {
        // The IAC held back by detection came before these bytes, so it goes out first to keep the
        // stream in order.
        if (parse_ == Parse::DetectIac) {
            data.push_back(kIac);
            parse_ = Parse::Data;
        }
        data.insert(data.end(), bytes, bytes + count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The mode is tested again for each byte because receiveByte() can change it. In Detect
        // mode, 41 42 43 (hex) turns the codec raw at 41, and 42 43 are then copied in one go.
        if (mode_ == Transport::Raw) {
            // Detection decided on raw part-way through this buffer.
            data.insert(data.end(), bytes + i, bytes + count);
            return;
        }
        receiveByte(bytes[i], data, replies);
    }
}

void TelnetCodec::receiveByte(uint8_t byte, std::vector<uint8_t>& data,
                              std::vector<uint8_t>& replies) {
    if (mode_ == Transport::Detect) {
        if (detectPending_) {
            detectPending_ = false;
            if (byte == kIac) {
                parse_ = Parse::DetectIac;
            } else {
                mode_ = Transport::Raw;
                data.push_back(byte);
            }
            return;
        }
        if (parse_ == Parse::DetectIac) {
            // FF FB turns to telnet, and the switch below then reads FB as WILL. FF 41 and FF FF
            // turn to raw, and both bytes come out as data, the doubled IAC undivided.
            if (byte >= kSe && byte != kIac) {
                mode_ = Transport::Telnet;
                parse_ = Parse::Iac;
                // Falls through to handle the command byte as telnet.
            } else {
                mode_ = Transport::Raw;
                parse_ = Parse::Data;
                data.push_back(kIac);
                data.push_back(byte);
                return;
            }
        }
    }

    switch (parse_) {
        case Parse::Data:
        case Parse::DetectIac:
            if (byte == kIac) {
                parse_ = Parse::Iac;
            } else {
                dataByte(byte, data);
            }
            return;
        case Parse::Iac:
            // Most commands end with this byte, so Data is the default; the branches that expect
            // more bytes override it.
            parse_ = Parse::Data;
            // IAC must be tested before the range check below, since 255 is also at least kWill.
            // The doubled IAC gives one data byte, which goes through dataByte() so that a Synch
            // drops it too.
            if (byte == kIac) {
                dataByte(kIac, data);
            } else if (byte >= kWill) {  // WILL, WONT, DO, DONT
                verb_ = byte;
                parse_ = Parse::Option;
            } else if (byte == kDataMark) {
                synch_ = false;
            } else if (byte == kSb) {
                sub_.clear();
                subOverflow_ = false;
                parse_ = Parse::Sub;
            } else if (byte < kSe) {
                // Not a command: keep the byte as data rather than lose it.
                dataByte(byte, data);
            }
            // SE outside a subnegotiation, NOP, DM, BRK, IP, AO, AYT, EC,
            // EL and GA carry nothing for a terminal: ignored.
            return;
        case Parse::Option:
            parse_ = Parse::Data;
            // Traced for FF FB 01: WILL is kept in verb_, option 1 arrives here, ECHO turns on for
            // the server and the reply is FF FD 01.
            command(verb_, byte, replies);
            return;
        case Parse::Sub:
            if (byte == kIac) {
                parse_ = Parse::SubIac;
            } else if (sub_.size() < kMaxSubnegotiation) {
                sub_.push_back(byte);
            } else {
                // Bytes past the 64th are not stored, but parsing goes on to IAC SE so that they
                // do not leak into the data.
                subOverflow_ = true;
            }
            return;
        case Parse::SubIac:
            if (byte == kIac) {
                parse_ = Parse::Sub;
                if (sub_.size() < kMaxSubnegotiation) {
                    sub_.push_back(kIac);
                } else {
                    subOverflow_ = true;
                }
            } else if (byte == kSe) {
                parse_ = Parse::Data;
                // A subnegotiation that overflowed is dropped whole, as what was kept of it is
                // incomplete.
                if (!subOverflow_) subnegotiation(replies);
                sub_.clear();
            } else {
                // A command inside an unterminated subnegotiation: the
                // subnegotiation is abandoned and the command is obeyed.
                sub_.clear();
                // The IAC has already been consumed, so the parser is placed just after it and the
                // byte handled again. This goes one level deep only: the Iac state does not call
                // back into receiveByte().
                parse_ = Parse::Iac;
                receiveByte(byte, data, replies);
            }
            return;
    }
}

void TelnetCodec::dataByte(uint8_t byte, std::vector<uint8_t>& data) {
    if (synch_) return;  // flushed by the server's Synch
    if (remoteBinary()) {
        crPending_ = false;
        data.push_back(byte);
        return;
    }
    // The CR was delivered when it arrived, so only the NUL is swallowed, even if it comes in a
    // later call. CR NUL NUL gives CR and one NUL, because the flag is cleared by the first.
    if (crPending_ && byte == kNul) {
        crPending_ = false;  // CR NUL is a bare CR
        return;
    }
    crPending_ = byte == kCr;
    data.push_back(byte);
}

void TelnetCodec::command(uint8_t verb, uint8_t option, std::vector<uint8_t>& replies) {
    switch (verb) {
        case kWill:
            receivedWill(option, replies);
            break;
        case kWont:
            receivedWont(option, replies);
            break;
        case kDo:
            receivedDo(option, replies);
            break;
        // Only DONT is left here: verb_ is set from bytes 251 to 254.
        default:
            receivedDont(option, replies);
            break;
    }
}

void TelnetCodec::subnegotiation(std::vector<uint8_t>& replies) {
    // SEND is answered only once our side of TERMINAL-TYPE is on. The answer is 13 bytes: FF FA 18
    // 00, the seven letters of the name without a terminator, then FF F0.
    if (sub_.size() == 2 && sub_[0] == kOptTerminalType && sub_[1] == kTtypeSend &&
        us_[kOptTerminalType] == OptionState::Yes) {
        std::vector<uint8_t> payload{kTtypeIs};
        const std::size_t length = std::strlen(kTerminalType);
        payload.insert(payload.end(), kTerminalType, kTerminalType + length);
        sendSubnegotiation(replies, kOptTerminalType, payload);
    }
    // Other subnegotiations concern options we refused: ignored.
}

// --- RFC 1143, the server's side of an option ---------------------------

void TelnetCodec::receivedWill(uint8_t option, std::vector<uint8_t>& replies) {
    // The result is not used: unlike our side, the server's side has nothing to send once an
    // option turns on.
    receivedOffer(him_[option], himQueue_[option], option, remoteAllowed(option), kDo, kDont,
                  replies);
}

// WILL for the server's side of an option and DO for ours take the same
// RFC 1143 steps; `agree` and `refuse` are the verbs we answer that side
// with. True when the option has just been enabled.
bool TelnetCodec::receivedOffer(OptionState& state, bool& queue, uint8_t option, bool allowed,
                                uint8_t agree, uint8_t refuse, std::vector<uint8_t>& replies) {
    switch (state) {
        case OptionState::No:
            if (allowed) {
                // The state changes along with the answer, so a repeat of the same offer finds Yes
                // and stays silent.
                state = OptionState::Yes;
                send(replies, agree, option);
                return true;
            }
            send(replies, refuse, option);
            return false;
        case OptionState::Yes:
            return false;
        case OptionState::WantNo:
            // Queue empty: a refusal answered by an offer, the other side is
            // wrong but the option ends up off. Queue opposite: we changed
            // our mind.
            state = queue ? OptionState::Yes : OptionState::No;
            queue = false;
            return state == OptionState::Yes;
        case OptionState::WantYes:
            if (queue) {
                state = OptionState::WantNo;
                queue = false;
                send(replies, refuse, option);
                return false;
            }
            // The offer is the answer to our own request, so it is not answered in turn; true
            // still lets the caller act on the option being on.
            state = OptionState::Yes;
            return true;
    }
    return false;
}

void TelnetCodec::receivedWont(uint8_t option, std::vector<uint8_t>& replies) {
    receivedRefusal(him_[option], himQueue_[option], option, kDo, kDont, replies);
}

// WONT for the server's side of an option and DONT for ours take the same
// RFC 1143 steps; `agree` and `refuse` are the verbs we answer that side with.
void TelnetCodec::receivedRefusal(OptionState& state, bool& queue, uint8_t option, uint8_t agree,
                                  uint8_t refuse, std::vector<uint8_t>& replies) {
    switch (state) {
        case OptionState::No:
            // Already off: answering here could set two sides acknowledging each other without
            // end.
            break;
        case OptionState::Yes:
            state = OptionState::No;
            // The option goes off at once and this confirms it, with DONT for the server's side or
            // WONT for ours.
            send(replies, refuse, option);
            break;
        case OptionState::WantNo:
            if (queue) {
                state = OptionState::WantYes;
                queue = false;
                send(replies, agree, option);
            } else {
                state = OptionState::No;
            }
            break;
        case OptionState::WantYes:
            // Our request was turned down; the option is off and no reply is due.
            state = OptionState::No;
            queue = false;
            break;
    }
}

// --- RFC 1143, our side of an option ----------------------------------------

void TelnetCodec::receivedDo(uint8_t option, std::vector<uint8_t>& replies) {
    // Runs after the WILL has been appended, so the server sees our agreement before the details.
    // DO NAWS (FF FD 1F) gives FF FB 1F, then FF FA 1F 00 28 00 19 FF F0.
    if (receivedOffer(us_[option], usQueue_[option], option, localAllowed(option), kWill, kWont,
                      replies)) {
        localEnabled(option, replies);
    }
}

void TelnetCodec::receivedDont(uint8_t option, std::vector<uint8_t>& replies) {
    receivedRefusal(us_[option], usQueue_[option], option, kWill, kWont, replies);
}

// WantYes records that a DO is on its way, so asking again sends nothing more, and the server's
// WILL is then taken as an answer. An option already on is left alone.
void TelnetCodec::askRemote(uint8_t option, std::vector<uint8_t>& out) {
    OptionState& state = him_[option];
    bool& queue = himQueue_[option];
    if (state == OptionState::No) {
        state = OptionState::WantYes;
        send(out, kDo, option);
    } else if (state == OptionState::WantNo) {
        queue = true;
    } else if (state == OptionState::WantYes) {
        queue = false;
    }
}

// The same steps as askRemote() for our side, with WILL as the request. The option does not count
// as on until the server's DO arrives, so encode() keeps to the non-binary rules until then.
void TelnetCodec::askLocal(uint8_t option, std::vector<uint8_t>& out) {
    OptionState& state = us_[option];
    bool& queue = usQueue_[option];
    if (state == OptionState::No) {
        state = OptionState::WantYes;
        send(out, kWill, option);
    } else if (state == OptionState::WantNo) {
        queue = true;
    } else if (state == OptionState::WantYes) {
        queue = false;
    }
}

void TelnetCodec::requestPreferredOptions(std::vector<uint8_t>& out) {
    // Outside telnet mode the other end would take these bytes for data. From a fresh state the
    // four requests come to 12 bytes.
    if (mode_ != Transport::Telnet) return;
    askLocal(kOptBinary, out);
    askRemote(kOptBinary, out);
    askLocal(kOptSuppressGoAhead, out);
    askRemote(kOptSuppressGoAhead, out);
}

void TelnetCodec::localEnabled(uint8_t option, std::vector<uint8_t>& replies) {
    if (option == kOptNaws) {
        // Each size is 16 bits, high byte first: 40 columns become 00 28 and 25 rows 00 19.
        const std::vector<uint8_t> size{
            static_cast<uint8_t>(kWindowColumns >> 8), static_cast<uint8_t>(kWindowColumns & 0xFF),
            static_cast<uint8_t>(kWindowRows >> 8), static_cast<uint8_t>(kWindowRows & 0xFF)};
        sendSubnegotiation(replies, kOptNaws, size);
    }
}

bool TelnetCodec::remoteAllowed(uint8_t option) {
    // An offer of an option not listed here is answered with DONT.
    return option == kOptBinary || option == kOptEcho || option == kOptSuppressGoAhead;
}

bool TelnetCodec::localAllowed(uint8_t option) {
    // ECHO is absent, so DO ECHO is answered with WONT ECHO (FF FC 01).
    return option == kOptBinary || option == kOptSuppressGoAhead || option == kOptTerminalType ||
           option == kOptNaws;
}

void TelnetCodec::send(std::vector<uint8_t>& out, uint8_t verb, uint8_t option) {
    out.push_back(kIac);
    out.push_back(verb);
    out.push_back(option);
}

void TelnetCodec::sendSubnegotiation(std::vector<uint8_t>& out, uint8_t option,
                                     const std::vector<uint8_t>& payload) {
    out.push_back(kIac);
    out.push_back(kSb);
    out.push_back(option);
    for (uint8_t byte : payload) {
        out.push_back(byte);
        // Undoubled, a 255 in the payload would be read as the start of a command and could end
        // the subnegotiation early.
        if (byte == kIac) out.push_back(kIac);
    }
    out.push_back(kIac);
    out.push_back(kSe);
}

// --- sending ------------------------------------------------------------------

void TelnetCodec::encode(const uint8_t* bytes, std::size_t count, std::vector<uint8_t>& out) const {
    // Detect mode copies too: until the server's opening bytes have decided for telnet, what we
    // send goes out unescaped.
    if (mode_ != Transport::Telnet) {
        out.insert(out.end(), bytes, bytes + count);
        return;
    }
    // Read once for the whole call, as nothing here can change option state. With binary off, 41
    // 0D FF becomes 41 0D 00 FF FF; with it on, 41 0D FF FF.
    const bool binary = localBinary();
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        out.push_back(byte);
        if (byte == kIac) {
            out.push_back(kIac);
        } else if (byte == kCr && !binary) {
            out.push_back(kNul);
        }
    }
}

}  // namespace kestrel
