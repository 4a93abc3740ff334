#include "platform/line/network/tcp_connection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/host/unique_fd.h"

namespace kestrel {

// What the resolver thread and the connection share. The thread holds its
// own reference, so a connection closed or destroyed mid-resolve simply lets
// go; the thread finishes, signals nobody in particular and frees the job.
struct TcpConnection::Resolve {
    std::string host;
    std::string service;
    UniqueFd eventFd;
    std::mutex mutex;
    bool done = false;               // guarded by mutex
    int status = 0;                  // getaddrinfo's answer, guarded by mutex
    int systemError = 0;             // errno when status is EAI_SYSTEM
    std::vector<Address> addresses;  // guarded by mutex
};

namespace {

// Copies getaddrinfo's list into plain addresses, in its order.
template <typename Address>
std::vector<Address> takeAddresses(addrinfo* list) {
    std::vector<Address> out;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        Address a;
        a.family = ai->ai_family;
        const auto* bytes = reinterpret_cast<const uint8_t*>(ai->ai_addr);
        a.sockaddr.assign(bytes, bytes + ai->ai_addrlen);
        out.push_back(std::move(a));
    }
    return out;
}

addrinfo streamHints(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | flags;
    return hints;
}

std::string resolveErrorText(int status, int systemError) {
    if (status == EAI_SYSTEM) return std::strerror(systemError);
    return gai_strerror(status);
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The resolver threads. A connection never waits for its lookup (a name
// can take seconds): one closed or destroyed mid-resolve leaves the thread
// here. Finished threads are joined when the next lookup starts, and the
// rest when the program ends, so no lookup runs on past main().
class ResolverThreads {
  public:
    ResolverThreads() = default;
    ResolverThreads(const ResolverThreads&) = delete;
    ResolverThreads& operator=(const ResolverThreads&) = delete;
    ~ResolverThreads() {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (Entry& entry : entries_) entry.thread.join();
    }

    // Runs `work` on a thread of its own. Throws std::system_error when no
    // thread can be made.
    void start(std::function<void()> work) {
        const std::lock_guard<std::mutex> lock(mutex_);
        joinFinished();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([work = std::move(work), finished]() mutable {
            work();
            work = nullptr;  // what the work held goes before the thread is joinable
            finished->store(true, std::memory_order_release);
        });
        entries_.push_back(Entry{std::move(thread), std::move(finished)});
    }

  private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void joinFinished() {
        std::erase_if(entries_, [](Entry& entry) {
            if (!entry.finished->load(std::memory_order_acquire)) return false;
            entry.thread.join();
            return true;
        });
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

ResolverThreads& resolverThreads() {
    static ResolverThreads threads;
    return threads;
}

}  // namespace

TcpConnection::~TcpConnection() {
    // The last bytes sent (a final answer, a goodbye) go if the socket
    // takes them now.
    if (state_ == State::Connected) flushOutput();
    closeSocket();
}

void TcpConnection::open(const std::string& host, uint16_t port) {
    close();
    host_ = host;
    port_ = port;
    state_ = State::Connecting;

    // A numeric address needs no lookup and no thread.
    const std::string service = std::to_string(port);
    const addrinfo hints = streamHints(AI_NUMERICHOST);
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) {
        addresses_ = takeAddresses<Address>(list);
        freeaddrinfo(list);
        startConnect();
        return;
    }
    startResolve();
}

void TcpConnection::startResolve() {
    auto job = std::make_shared<Resolve>();
    job->host = host_;
    job->service = std::to_string(port_);
    job->eventFd.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!job->eventFd) {
        fail(Failure::Unresolved, "cannot resolve " + host_ + " (" + std::strerror(errno) + ")");
        return;
    }

    auto lookUp = [self = job] {
        const addrinfo hints = streamHints(0);
        addrinfo* list = nullptr;
        const int status = getaddrinfo(self->host.c_str(), self->service.c_str(), &hints, &list);
        const int systemError = errno;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->status = status;
            self->systemError = systemError;
            if (status == 0) self->addresses = takeAddresses<Address>(list);
            self->done = true;
        }
        if (list != nullptr) freeaddrinfo(list);
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(self->eventFd.get(), &one, sizeof one);
    };
    try {
        resolverThreads().start(std::move(lookUp));
    } catch (const std::system_error& e) {
        fail(Failure::Unresolved,
             "cannot resolve " + host_ + " (" + std::strerror(e.code().value()) + ")");
        return;
    }
    resolve_ = std::move(job);
}

void TcpConnection::collectResolve() {
    int status = 0;
    int systemError = 0;
    {
        std::lock_guard<std::mutex> lock(resolve_->mutex);
        if (!resolve_->done) return;
        status = resolve_->status;
        systemError = resolve_->systemError;
        addresses_ = std::move(resolve_->addresses);
    }
    resolve_.reset();
    if (status != 0) {
        fail(Failure::Unresolved,
             "cannot resolve " + host_ + " (" + resolveErrorText(status, systemError) + ")");
        return;
    }
    startConnect();
}

void TcpConnection::startConnect() {
    while (nextAddress_ < addresses_.size()) {
        const Address& a = addresses_[nextAddress_++];
        fd_.reset(socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
        if (!fd_) {
            lastConnectError_ = errno;
            continue;
        }
        if (bufferLimit_ > 0) {
            setsockopt(fd_.get(), IPPROTO_TCP, TCP_MAXSEG, &kLimitedSegment,
                       sizeof kLimitedSegment);
        }
        const auto* address = reinterpret_cast<const sockaddr*>(a.sockaddr.data());
        if (connect(fd_.get(), address, static_cast<socklen_t>(a.sockaddr.size())) == 0) {
            finishConnect();
            return;
        }
        if (errno == EINPROGRESS) return;  // poll() finishes it
        lastConnectError_ = errno;
        closeSocket();
    }

    const std::string where = host_ + " port " + std::to_string(port_);
    if (lastConnectError_ == ECONNREFUSED) {
        fail(Failure::Refused, "connection refused by " + where);
    } else if (lastConnectError_ == ETIMEDOUT) {
        fail(Failure::TimedOut, "no answer from " + where);
    } else if (addresses_.empty()) {
        fail(Failure::Unresolved, "cannot resolve " + host_ + " (no address)");
    } else {
        fail(Failure::Unreachable,
             "cannot connect to " + where + " (" + std::strerror(lastConnectError_) + ")");
    }
}

void TcpConnection::finishConnect() {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        lastConnectError_ = error;
        closeSocket();
        startConnect();  // the next address, or the failure
        return;
    }
    // What a pass gathered goes at once and does not wait for more to
    // fill a segment; urgent data (a telnet Synch) stays in the stream.
    const int one = 1;
    setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd_.get(), SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
    state_ = State::Connected;
    addresses_.clear();
    applyBufferLimit();
    flushOutput();
}

void TcpConnection::setBufferLimit(std::size_t bytes) {
    if (bytes == bufferLimit_) return;
    bufferLimit_ = bytes;
    if (state_ == State::Connected) applyBufferLimit();
}

void TcpConnection::applyBufferLimit() {
    if (!fd_ || (bufferLimit_ == 0 && !socketLimited_)) return;
    // Linux keeps twice the request (the other half for its bookkeeping) and
    // clamps it to its largest, so the greatest request asks for that.
    int request = std::numeric_limits<int>::max();
    if (bufferLimit_ > 0) {
        const std::size_t limit =
            std::clamp<std::size_t>(bufferLimit_, kMinBuffer, std::numeric_limits<int>::max());
        request = static_cast<int>((limit + 1) / 2);
    }
    setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &request, sizeof request);
    setsockopt(fd_.get(), SOL_SOCKET, SO_SNDBUF, &request, sizeof request);
    socketLimited_ = true;
}

void TcpConnection::fail(Failure failure, const std::string& text) {
    closeSocket();
    resolve_.reset();
    state_ = State::Failed;
    failure_ = failure;
    failureText_ = text;
    txQueue_.clear();
    txSent_ = 0;
}

TcpConnection::State TcpConnection::poll() {
    if (state_ == State::Connecting) {
        if (resolve_) {
            collectResolve();
        } else if (fd_) {
            pollfd p{fd_.get(), POLLOUT, 0};
            if (::poll(&p, 1, 0) > 0) finishConnect();
        }
    }
    if (state_ == State::Connected) {
        flushOutput();
        if (buffered() == 0) fillReceive();
    }
    return state_;
}

void TcpConnection::fillReceive() {
    if (!fd_) return;
    // Urgent data ahead shows as POLLPRI until it has been read.
    pollfd p{fd_.get(), POLLPRI, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & POLLPRI) != 0) urgent_ = true;
    const ssize_t n = recv(fd_.get(), rx_.data(), rx_.size(), 0);
    if (n > 0) {
        rxBegin_ = 0;
        rxEnd_ = static_cast<std::size_t>(n);
    } else if (n == 0) {
        endConnection(false);
    } else if (!wouldBlock(errno)) {
        endConnection(true);
    }
}

std::size_t TcpConnection::read(uint8_t* buffer, std::size_t max) {
    if (buffered() == 0 && state_ == State::Connected) fillReceive();
    const std::size_t n = std::min(max, buffered());
    std::memcpy(buffer, rx_.data() + rxBegin_, n);
    rxBegin_ += n;
    return n;
}

void TcpConnection::write(const uint8_t* data, std::size_t count) {
    if (count == 0 || writeBroken_) return;
    if (state_ != State::Connecting && state_ != State::Connected) return;
    if (pendingOutput() + count > kMaxPendingOutput) {
        if (state_ == State::Connected) flushOutput();
        if (pendingOutput() + count > kMaxPendingOutput) {
            // Still connecting: the excess is dropped. Connected: the peer
            // has taken nothing for as long as the kernel's buffer and ours
            // last, and will not read again.
            if (state_ == State::Connected) {
                stalled_ = true;
                endConnection(true);
            }
            return;
        }
    }
    txQueue_.insert(txQueue_.end(), data, data + count);
    if (state_ == State::Connected) flushOutput();
}

void TcpConnection::flushOutput() {
    while (pendingOutput() > 0 && fd_) {
        const ssize_t n = send(fd_.get(), txQueue_.data() + txSent_, pendingOutput(), MSG_NOSIGNAL);
        if (n > 0) {
            txSent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && wouldBlock(errno)) break;
        // The connection is gone for sending. What the peer sent before
        // stays readable; the receive side reports the end.
        writeBroken_ = true;
        txQueue_.clear();
        txSent_ = 0;
        break;
    }
    if (txSent_ == txQueue_.size()) {
        txQueue_.clear();
        txSent_ = 0;
    } else if (txSent_ >= 65536) {
        txQueue_.erase(txQueue_.begin(), txQueue_.begin() + static_cast<std::ptrdiff_t>(txSent_));
        txSent_ = 0;
    }
}

void TcpConnection::endConnection(bool reset) {
    closeSocket();
    state_ = State::Closed;
    reset_ = reset;
    txQueue_.clear();
    txSent_ = 0;
}

void TcpConnection::close() {
    closeSocket();
    resolve_.reset();
    state_ = State::Idle;
    failure_ = Failure::None;
    failureText_.clear();
    reset_ = false;
    writeBroken_ = false;
    urgent_ = false;
    stalled_ = false;
    addresses_.clear();
    nextAddress_ = 0;
    lastConnectError_ = 0;
    rxBegin_ = rxEnd_ = 0;
    txQueue_.clear();
    txSent_ = 0;
}

void TcpConnection::closeSocket() {
    fd_.reset();
    socketLimited_ = false;
}

void TcpConnection::addPollFds(std::vector<pollfd>& fds, bool wantInput) const {
    if (state_ == State::Connecting) {
        if (resolve_) {
            fds.push_back({resolve_->eventFd.get(), POLLIN, 0});
        } else if (fd_) {
            fds.push_back({fd_.get(), POLLOUT, 0});
        }
        return;
    }
    if (state_ != State::Connected || !fd_) return;
    short events = 0;
    if (wantInput && buffered() == 0) events |= POLLIN;
    if (pendingOutput() > 0) events |= POLLOUT;
    if (events != 0) fds.push_back({fd_.get(), events, 0});
}

}  // namespace kestrel
