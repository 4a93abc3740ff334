#pragma once
// A TCP connection with its telnet codec: the data stream a terminal (or the
// virtual modem) exchanges with a remote system, telnet commands already
// taken out and answered.
//
// The codec's mode makes the choice between raw TCP and telnet explicit:
// Raw for servers that are plain TCP (no byte is ever interpreted, so binary
// transfers pass untouched), Telnet for telnet servers, Detect to start raw
// and turn to telnet only if the remote opens with IAC and a command.
// Once the stream is telnet (from the start, or detected), the client asks
// for BINARY and SUPPRESS-GO-AHEAD both ways, so that a binary transfer is
// not subject to the CR NUL rule.
//
// Carrier semantics: state() says Connected until the remote has closed AND
// every byte it sent before has been read, so a caller that shows carrier
// from it drops carrier after the last byte and loses none.
//
// Line rate: the socket is read no faster than the line carries bytes. Data
// is read only as the UART takes it; what the codec takes out (negotiation,
// an escaped IAC) holds the next read back by one character time per byte,
// as it would take that long on the wire. A server that floods negotiation
// is then held back by TCP's own window and costs next to nothing here;
// nextDeadline_us() says when the socket may be read again. Without a clock
// (tests of the stream alone) there is no holding back.
//
// Sending: the UART hands over a byte at a time, at the line's pace. What
// it sends is gathered and leaves in one write once the first byte of it
// has waited kGather_us, or kGatherLimit bytes are waiting, so a stream
// does not go out as a TCP segment a byte; a key typed alone waits a few
// milliseconds at most. Without a clock every byte goes at once. At full
// speed (a character time of 0) the UART hands over bytes as fast as the
// program makes them: what it sent by the next poll() leaves then, in one
// write, so a block goes out whole and at once.
//
// Buffers: while the line is paced (a clock and a character time), the
// socket's buffers hold about a second of line time each way (see
// TcpConnection::setBufferLimit), so a sender's writes are held back close
// to where the line has got. A character time of 0 is a line at full
// speed, and then the buffers are not limited.
//
// Urgent data (telnet's Synch, RFC 854) is kept in the stream
// (SO_OOBINLINE): when the socket reports it, the codec drops data up to
// the Data Mark that ends the Synch, and the mark itself is never data.

#include <poll.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/line/network/tcp_connection.h"
#include "platform/line/network/telnet_codec.h"

namespace kestrel {

class NetworkConnection {
  public:
    using State = TcpConnection::State;
    using Failure = TcpConnection::Failure;

    explicit NetworkConnection(HostClock* clock = nullptr);
    ~NetworkConnection();
    NetworkConnection(const NetworkConnection&) = delete;
    NetworkConnection& operator=(const NetworkConnection&) = delete;

    static constexpr int64_t kGather_us = 5000;
    static constexpr std::size_t kGatherLimit = 1024;

    // The time one character takes on the line the connection stands for;
    // 0 for a line at full speed.
    void setCharacterTime_us(int64_t us);
    // Microseconds until the socket may be read again while it is held
    // back, or gathered output is due (see above); negative when nothing
    // waits for the time.
    int64_t nextDeadline_us() const;

    // Starts connecting (returns at once); a connection already open is
    // closed first and the codec starts over in `mode`.
    void open(const std::string& host, uint16_t port, Transport mode);
    // Ends the connection from our side; the state becomes Idle.
    void close();

    // Moves the connection on (resolution, connect, output, negotiation
    // answers even while nobody reads) and returns the state after.
    State poll();
    // As poll() last found it, with Closed held back while data waits.
    State state() const;
    Failure failure() const { return tcp_.failure(); }
    const std::string& failureText() const { return tcp_.failureText(); }
    bool wasReset() const { return tcp_.wasReset(); }

    // Takes up to `max` data bytes; never blocks.
    std::size_t read(uint8_t* buffer, std::size_t max);
    // Data bytes waiting to be read without a system call.
    std::size_t available() const { return data_.size() - dataRead_; }
    // Sends data bytes, escaped as the mode requires; never blocks.
    void write(const uint8_t* data, std::size_t count);
    // Output not yet taken by the socket, gathered or queued.
    std::size_t pendingOutput() const { return gathered_.size() + tcp_.pendingOutput(); }
    // False while kSendAhead bytes or more wait for the socket: a line at
    // full speed then holds its sender back.
    bool readyToSend() const { return pendingOutput() < kSendAhead; }
    static constexpr std::size_t kSendAhead = 64 * 1024;

    void addPollFds(std::vector<pollfd>& fds) const;
    // Descriptors for connect progress and queued output only.
    void addOutputPollFds(std::vector<pollfd>& fds) const { tcp_.addPollFds(fds, false); }

    const TelnetCodec& codec() const { return codec_; }
    // The modem may switch the mode between two reads (see TelnetCodec).
    void setMode(Transport mode);
    const TcpConnection& tcp() const { return tcp_; }

  private:
    // Decodes one chunk from the socket when no decoded data waits.
    void decodeMore();
    // True while the line is still carrying bytes the codec took out.
    bool heldBack() const;
    void sendReplies();
    // Passes the gathered output on when it is due (or `now`).
    void sendGathered(bool now);
    void requestOptionsOnce();
    // Gives the socket's buffers the limit the line's rate calls for.
    void limitBuffers();

    HostClock* clock_ = nullptr;
    int64_t characterTime_us_ = 4167;  // 2400 bit/s, 8N1
    int64_t nextRead_us_ = 0;
    TcpConnection tcp_;
    TelnetCodec codec_{Transport::Raw};
    bool optionsRequested_ = false;
    std::vector<uint8_t> data_;  // decoded, not yet read from dataRead_
    std::size_t dataRead_ = 0;
    std::vector<uint8_t> replies_;
    std::vector<uint8_t> encoded_;
    std::vector<uint8_t> gathered_;  // encoded, not yet handed to tcp_
    int64_t gatheredSince_us_ = 0;
    std::array<uint8_t, TcpConnection::kReceiveChunk> raw_{};
};

}  // namespace kestrel
