#pragma once
// Helpers shared by the line tests: a Python peer server, a scratch
// directory, a pump that drives a line on the real clock with a bound.

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/line/serial_line.h"
#include "support/scratch_dir.h"

namespace kestrel::linetest {

using Bytes = std::vector<uint8_t>;

inline Bytes randomBytes(std::size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(count);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random());
    return out;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

using kestrel::ScratchDir;

// tests/lines/peer_server.py running one scenario; see its description.
class PeerServer {
  public:
    explicit PeerServer(const std::vector<std::string>& args) {
        std::string command =
            "exec /usr/bin/python3 '" KESTREL_TEST_SOURCE_DIR "/tests/lines/peer_server.py'";
        for (const std::string& a : args) command += " '" + a + "'";
        pipe_ = popen(command.c_str(), "r");
        if (pipe_ == nullptr) return;
        const std::string first = nextLine();
        if (first.rfind("PORT ", 0) == 0) port_ = static_cast<uint16_t>(std::stoi(first.substr(5)));
    }
    ~PeerServer() { finish(); }
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    uint16_t port() const { return port_; }

    // Waits for the scenario to end; its LOG lines without the prefix.
    const std::vector<std::string>& finish() {
        if (pipe_ == nullptr) return logs_;
        for (std::string line = nextLine(); !line.empty() && line != "DONE"; line = nextLine()) {
            if (line.rfind("LOG ", 0) == 0) logs_.push_back(line.substr(4));
        }
        pclose(pipe_);
        pipe_ = nullptr;
        return logs_;
    }

  private:
    std::string nextLine() {
        char buffer[1 << 16];
        if (fgets(buffer, sizeof buffer, pipe_) == nullptr) return {};
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }

    FILE* pipe_ = nullptr;
    uint16_t port_ = 0;
    std::vector<std::string> logs_;
};

// Services `line` and waits on its descriptors until `done()` holds or
// `limit` of real time has passed. Returns done().
template <typename Done>
bool pumpUntil(SerialLine& line, Done done,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        line.service();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::vector<pollfd> fds;
        line.addPollFds(fds);
        ::poll(fds.data(), fds.size(), 5);
    }
}

// Reads everything the line has now into `into`.
inline void drain(SerialLine& line, Bytes& into) {
    uint8_t buffer[512];
    for (std::size_t n; (n = line.read(buffer, sizeof buffer)) > 0;) {
        into.insert(into.end(), buffer, buffer + n);
    }
}

}  // namespace kestrel::linetest
