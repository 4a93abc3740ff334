#pragma once
// One outgoing TCP connection that never blocks its caller.
//
// open() starts the work and returns at once: a numeric address is used as
// it is; a name is resolved on a short-lived resolver thread (getaddrinfo
// can take seconds) that signals an eventfd when it is done, so a poll() on
// addPollFds() wakes the moment there is news. Closing mid-resolve does not
// wait for the thread: it finishes alone and is joined later, by the end of
// the program at the latest. Each address the name gives is tried in turn
// with a non-blocking connect().
//
// Bytes to send are passed to the socket at once, and queued when it cannot
// take them yet (gathering small writes is the caller's business: see
// NetworkConnection). The queue is bounded: a peer that takes nothing
// while kMaxPendingOutput bytes wait (on top of what the kernel holds) will
// not read again, and the connection is treated as dead (Closed, as a
// reset), so that no remote can make this side's memory grow.
//
// Urgent data stays in the stream (SO_OOBINLINE); takeUrgent() says when
// the socket reported some ahead since it was last asked.
// Received bytes are read into a 4 KB buffer when it is empty, so a reader
// that stops reading leaves the rest in the kernel and no memory grows.
//
// Buffer limit: a connection that stands for a slow line may bound what the
// kernel holds for it each way (SO_RCVBUF and SO_SNDBUF), so that a sender
// that writes ahead is held back close to where the line has got, as by a
// modem's buffer, instead of by the megabytes the kernel would give it. The
// limit is applied once connected (a small receive buffer set before the
// connect would fix a small window scale for the connection's life) and
// again whenever it changes. Linux doubles what it is asked for and has a
// floor; the request is chosen so that getsockopt() reports the limit, and
// never below kMinBuffer. A limit in force when connecting also announces
// a segment size no larger than Ethernet's (kLimitedSegment): the far end
// sizes its own send buffer by the segment size we announce, and loopback's
// 64 KB segments would let it take megabytes of its program's output.
//
// End of the connection: the peer's FIN is seen when everything it sent
// before it has been read (recv() answers 0 on an empty buffer); a reset
// (ECONNRESET, or a send that finds the connection gone) ends it at once.
// The state turns Closed only after the buffered bytes have been taken, so
// a caller that treats "connected" as carrier sees it drop after the last
// byte and loses nothing.

#include <poll.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/unique_fd.h"
#include "platform/line/connection_state.h"

namespace kestrel {

class TcpConnection {
  public:
    using State = ConnectionState;
    using Failure = ConnectionFailure;

    TcpConnection() = default;
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Starts connecting to host:port (a name, an IPv4 address, or an IPv6
    // address without brackets) and returns at once. A connection already
    // open is closed first.
    void open(const std::string& host, uint16_t port);
    // Ends the connection from our side (unsent and unread bytes are
    // dropped); the state becomes Idle.
    void close();

    // Moves the connection on: resolution, connect, queued output, and a
    // look at the socket for the peer closing. Returns the state after.
    State poll();
    State state() const { return state_; }
    bool connected() const { return state_ == State::Connected; }

    // Why the attempt failed (state Failed), and one line saying so, for
    // example "cannot resolve bbs.example (Name or service not known)" or
    // "connection refused by 127.0.0.1 port 6400".
    Failure failure() const { return failure_; }
    const std::string& failureText() const { return failureText_; }
    // State Closed: true when the connection was reset rather than closed.
    bool wasReset() const { return reset_; }

    // Takes up to `max` received bytes; never blocks.
    std::size_t read(uint8_t* buffer, std::size_t max);
    // Bytes received and not yet taken that read() can give without a
    // system call.
    std::size_t buffered() const { return rxEnd_ - rxBegin_; }
    // Queues bytes to send; sends what the socket takes now. Ignored unless
    // connecting or connected.
    void write(const uint8_t* data, std::size_t count);
    // Bytes queued and not yet taken by the socket.
    std::size_t pendingOutput() const { return txQueue_.size() - txSent_; }
    // True once after the socket reported urgent data not yet read.
    bool takeUrgent() {
        const bool urgent = urgent_;
        urgent_ = false;
        return urgent;
    }
    // True when the connection ended because the peer stopped reading.
    bool stalled() const { return stalled_; }

    // The most the kernel's socket buffers hold each way, in bytes as
    // getsockopt() reports them (see above). 0 sets no limit: a socket that
    // never had one keeps the kernel's own sizing; one that had is raised to
    // the largest the kernel allows, as the kernel does not take a buffer
    // back into its own sizing once it was set.
    void setBufferLimit(std::size_t bytes);
    // The socket, while there is one; -1 otherwise.
    int socketFd() const { return fd_.get(); }

    // Descriptors that tell when poll() has something to do; without
    // `wantInput` only connect progress and queued output are waited for.
    void addPollFds(std::vector<pollfd>& fds, bool wantInput = true) const;

    static constexpr std::size_t kReceiveChunk = 4096;
    static constexpr std::size_t kMaxPendingOutput = 256 * 1024;
    // The smallest limit: two full segments with the kernel's overhead for
    // each, so that one can arrive while the other waits to be read.
    static constexpr std::size_t kMinBuffer = 4608;
    static constexpr int kLimitedSegment = 1460;

  private:
    struct Resolve;  // shared with the resolver thread

    void startResolve();
    void collectResolve();
    void startConnect();
    void finishConnect();
    void fail(Failure failure, const std::string& text);
    void fillReceive();
    void flushOutput();
    void endConnection(bool reset);
    void closeSocket();
    void applyBufferLimit();

    State state_ = State::Idle;
    Failure failure_ = Failure::None;
    std::string failureText_;
    bool reset_ = false;
    std::string host_;
    uint16_t port_ = 0;

    std::shared_ptr<Resolve> resolve_;
    // Addresses still to try, as sockaddr bytes with their family.
    struct Address {
        int family = 0;
        std::vector<uint8_t> sockaddr;
    };
    std::vector<Address> addresses_;
    std::size_t nextAddress_ = 0;
    int lastConnectError_ = 0;

    UniqueFd fd_;
    bool writeBroken_ = false;  // a send failed: output is dropped from now on
    bool urgent_ = false;
    bool stalled_ = false;
    std::size_t bufferLimit_ = 0;
    bool socketLimited_ = false;  // the socket's buffers were set

    std::array<uint8_t, kReceiveChunk> rx_{};
    std::size_t rxBegin_ = 0;
    std::size_t rxEnd_ = 0;
    std::vector<uint8_t> txQueue_;
    std::size_t txSent_ = 0;
};

}  // namespace kestrel
