#include "scripted_senders.h"

#include <string>

#include "support/xmodem_block.h"
#include "xmodem/xmodem_codes.h"
#include "zmodem/zmodem_link.h"

namespace kestrel::test {

using namespace zmodem;

namespace {

constexpr std::size_t kChunk = 1024;
constexpr int64_t kTrickleFor_us = 600'000'000;
constexpr int64_t kZrqinitPause_us = 5'000'000;

int64_t givenSize(const Offer& offer) {
    return offer.sizeGiven >= 0 ? offer.sizeGiven : static_cast<int64_t>(offer.data.size());
}

}  // namespace

// --- ZMODEM ---

void ScriptedZmodemSender::attach(ScriptedLine& line) {
    line.setResponder([this](ScriptedLine& l, uint8_t byte) { heard(l, byte); });
    line.queueReceive("rz\r" + writer_.hexHeader(Header::at(kZrqinit, 0)));
}

void ScriptedZmodemSender::offerNext(ScriptedLine& line) {
    if (current_ == offers_.size()) {
        line.queueReceive(writer_.hexHeader(Header::at(kZfin, 0)));
        return;
    }
    const Offer& offer = offers_[current_++];
    line.queueReceive(
        writer_.binaryHeader(Header::flags(kZfile, 1), true) +
        writer_.subpacket(fileInfoData(offer.name, static_cast<int32_t>(givenSize(offer)),
                                       static_cast<int>(offer.filesLeft), 0),
                          kZcrcw, true));
}

void ScriptedZmodemSender::stream(ScriptedLine& line, uint32_t from) {
    const Text& data = offers_[current_ - 1].data;
    Text wire = writer_.binaryHeader(Header::at(kZdata, from), true);
    for (std::size_t at = from; at < data.size(); at += kChunk) {
        const Text chunk = data.substr(at, kChunk);
        const bool last = at + kChunk >= data.size();
        Text packet = writer_.subpacket(chunk, last ? uint8_t{kZcrce} : midEnd, true);
        if (spoilAt >= 0 && static_cast<std::size_t>(spoilAt) >= at &&
            static_cast<std::size_t>(spoilAt) < at + chunk.size()) {
            // The byte after the subpacket's start: its CRC fails.
            packet[static_cast<std::size_t>(spoilAt) - at] ^= 0x01;
            spoilAt = -1;
        }
        wire += packet;
    }
    if (from >= data.size()) wire += writer_.subpacket({}, kZcrce, true);
    wire += writer_.hexHeader(Header::at(kZeof, static_cast<uint32_t>(data.size())));
    line.queueReceive(wire);
}

void ScriptedZmodemSender::heard(ScriptedLine& line, uint8_t byte) {
    if (reader_.feed(byte) != FrameReader::Event::Header) return;
    const Header header = reader_.header();
    switch (header.type) {
        case kZrinit:
            if (zrqinitRepeats > 0) {
                --zrqinitRepeats;
                line.queueReceiveAt(line.sentLog().back().at_us + kZrqinitPause_us,
                                    writer_.hexHeader(Header::at(kZrqinit, 0)));
            } else {
                offerNext(line);
            }
            break;
        case kZskip:
            offerNext(line);
            break;
        case kZrpos: {
            const std::size_t round = positionsAsked.size();
            positionsAsked.push_back(header.position());
            if (onZrpos) onZrpos();
            if (silentOnZrpos) break;
            if (trickle_us > 0) {
                if (round > 0) break;
                Text packet = writer_.subpacket(Text(kChunk, 'x'), kZcrcg, true);
                packet[1] ^= 0x01;
                line.queueReceive(
                    writer_.binaryHeader(Header::at(kZdata, header.position()), true) + packet);
                for (int64_t at_us = trickle_us; at_us <= kTrickleFor_us; at_us += trickle_us) {
                    line.queueReceiveAt(line.sentLog().back().at_us + at_us, "x");
                }
                break;
            }
            stream(line, dataFrom ? dataFrom(header.position(), round) : header.position());
            break;
        }
        case kZack:
            acksHeard.push_back(header.position());
            break;
        case kZfin:
            line.queueReceive("OO");
            finished = true;
            break;
        default:
            break;
    }
}

// --- YMODEM ---

void ScriptedYmodemSender::attach(ScriptedLine& line) {
    line.setResponder([this](ScriptedLine& l, uint8_t byte) { heard(l, byte); });
}

void ScriptedYmodemSender::sendBlock(ScriptedLine& line) {
    Text wire;
    if (block_ == 0) {
        Text field;
        if (current_ < offers_.size()) {
            const Offer& offer = offers_[current_];
            field = offer.name + '\0' + std::to_string(givenSize(offer)) + " 0 100644";
        }
        field.resize(128, '\0');
        wire = xmodemBlock(xmodem::kSoh, 0, field, true);
    } else {
        Text field =
            offers_[current_].data.substr(static_cast<std::size_t>(block_ - 1) * kChunk, kChunk);
        field.resize(kChunk, static_cast<char>(xmodem::kPadding));
        wire = xmodemBlock(xmodem::kStx, block_, field, true);
        if (!spoilt_ && spoil != Spoil::None && block_ == spoiltBlock) {
            spoilt_ = true;
            if (spoil == Spoil::Complement) {
                wire[2] = static_cast<char>(wire[2] ^ 0x10);
            } else {
                // The number of the block before: taken as a repeat, this
                // block's data would be lost.
                wire[1] = static_cast<char>(block_ - 1);
            }
        }
    }
    line.queueReceive(wire);
}

void ScriptedYmodemSender::heard(ScriptedLine& line, uint8_t byte) {
    if (byte == xmodem::kCan) {
        if (++cans_ >= 2) {
            cancelled = true;
            state_ = State::Done;
        }
        return;
    }
    cans_ = 0;
    const bool ack = byte == xmodem::kAck;
    const bool again = byte == xmodem::kNak || byte == xmodem::kCrcRequest;
    switch (state_) {
        case State::Header:
            if (byte != xmodem::kCrcRequest) break;
            block_ = 0;
            sendBlock(line);
            state_ = State::HeaderSent;
            break;
        case State::HeaderSent:
            answers.push_back({0, byte});
            if (ack && current_ == offers_.size()) {
                finished = true;
                state_ = State::Done;
            } else if (ack) {
                state_ = State::DataStart;
            } else if (again) {
                sendBlock(line);
            }
            break;
        case State::DataStart:
            if (byte != xmodem::kCrcRequest) break;
            block_ = 1;
            if (offers_[current_].data.empty()) {
                line.queueReceive(Text(1, static_cast<char>(xmodem::kEot)));
                state_ = State::Eot;
            } else {
                sendBlock(line);
                state_ = State::Block;
            }
            break;
        case State::Block: {
            answers.push_back({block_, byte});
            if (again) {
                sendBlock(line);
                break;
            }
            if (!ack) break;
            const std::size_t sent = static_cast<std::size_t>(block_) * kChunk;
            if (block_ == 1 && repeatFirstBlock > 0) {
                --repeatFirstBlock;
                sendBlock(line);
            } else if (sent >= offers_[current_].data.size()) {
                line.queueReceive(Text(1, static_cast<char>(xmodem::kEot)));
                state_ = State::Eot;
            } else {
                ++block_;
                sendBlock(line);
            }
            break;
        }
        case State::Eot:
            if (byte == xmodem::kNak) {
                line.queueReceive(Text(1, static_cast<char>(xmodem::kEot)));
            } else if (ack) {
                ++current_;
                state_ = State::Header;
            }
            break;
        case State::Done:
            break;
    }
}

}  // namespace kestrel::test
