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

#include <poll.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/line/tcp_connection.h"
#include "platform/line/telnet_codec.h"

namespace kestrel {

class NetworkConnection {
  public:
    using State = TcpConnection::State;
    using Failure = TcpConnection::Failure;

    NetworkConnection() = default;

    // Starts connecting (returns at once); a connection already open is
    // closed first and the codec starts over in `mode`.
    void open(const std::string& host, uint16_t port, TelnetMode mode);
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

    void addPollFds(std::vector<pollfd>& fds) const;

    const TelnetCodec& codec() const { return codec_; }
    // The modem may switch the mode between two reads (see TelnetCodec).
    void setMode(TelnetMode mode);
    const TcpConnection& tcp() const { return tcp_; }

  private:
    // Decodes one chunk from the socket when no decoded data waits.
    void decodeMore();
    void sendReplies();
    void requestOptionsOnce();

    TcpConnection tcp_;
    TelnetCodec codec_{TelnetMode::Raw};
    bool optionsRequested_ = false;
    std::vector<uint8_t> data_;  // decoded, not yet read from dataRead_
    std::size_t dataRead_ = 0;
    std::vector<uint8_t> replies_;
    std::vector<uint8_t> encoded_;
    std::array<uint8_t, TcpConnection::kReceiveChunk> raw_{};
};

}  // namespace kestrel
