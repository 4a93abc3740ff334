// Downloads when the file system fails the terminal: the disk fills part-way
// (a file-size limit, SIGXFSZ ignored, in a child process so the limit stays
// there), and the download directory cannot be entered (its permissions
// taken away; as root, in a child that becomes nobody first). On the test
// machine's virtual clock with a scripted remote sender.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program/program.h"
#include "support/scratch_dir.h"
#include "support/screen_text.h"
#include "support/test_machine.h"
#include "support/xmodem_block.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel::test {
namespace {

using namespace xmodem;

// Runs `body` in a child process and returns what it wrote, or nothing
// when the child did not exit normally.
std::optional<std::string> inChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string result = body();
        const ssize_t written = write(fds[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

Text sample(std::size_t count) {
    Text data(count, '\0');
    for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<char>((i * 91 + 5) & 0xFF);
    return data;
}

// The terminal on the test machine, downloading from a remote that sends
// `data` in CRC blocks as it is asked, then EOT.
struct Download {
    TestMachine tm;
    Program program{tm.platform()};
    std::vector<Text> blocks;
    std::size_t next = 0;

    explicit Download(const Text& data) {
        for (std::size_t at = 0; at < data.size(); at += 128) {
            Text field = data.substr(at, 128);
            field.resize(128, static_cast<char>(kPadding));
            blocks.push_back(xmodemBlock(kSoh, static_cast<int>(at / 128 + 1), field, true));
        }
        tm.line().setResponder([this](ScriptedLine& line, uint8_t byte) {
            if (byte == kAck) ++next;
            if (byte != kAck && byte != kNak && byte != kCrcRequest) return;
            line.queueReceive(next < blocks.size() ? blocks[next] : Text(1, kEot));
        });
        program.startUp();
    }

    // As the PgDn command runs it, the window left on the screen.
    void run(const std::string& name) {
        program.screen().drawCursor(CursorDraw::Hide);
        program.screen().saveScreen(true);
        tm.line().takeSent();
        tm.type(name + "\r");
        program.xmodem().setTransferMode(kDownloadCrc);
        program.xmodem().download();
    }

    std::string row(int r) {
        std::string text =
            screenText(tm.machine().adapter().text.data(), program.state().charset, r, r);
        const std::size_t first = text.find_first_not_of(' ');
        const std::size_t last = text.find_last_not_of(" \n");
        return first == std::string::npos ? "" : text.substr(first, last - first + 1);
    }
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(DiskFaults, DiskFullPartWayEndsAsAFailureWithTheBlocksBeforeIt) {
    ScratchDir dir;
    const std::string path = dir / "dl";
    const Text data = sample(128 * 6);
    // The limit falls inside the third block.
    constexpr rlim_t kLimit = 300;
    const std::optional<std::string> result = inChild([&] {
        Download download(data);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = kLimit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
        download.run(path);
        const Text sent = download.tm.line().sent();
        return download.row(18) + "\n" + download.row(17) + "\n" +
               std::to_string(sent.size() >= 4 && sent.substr(sent.size() - 4) == Text(4, kCan));
    });
    ASSERT_TRUE(result.has_value());
    std::istringstream lines(*result);
    std::string last;
    std::string before;
    std::string cancelled;
    std::getline(lines, last);
    std::getline(lines, before);
    std::getline(lines, cancelled);

    EXPECT_EQ(last, "** Cannot write the file **");
    EXPECT_NE(before, "Transfer completed");
    EXPECT_EQ(cancelled, "1") << "the four CANs after the failure";
    // What reached the disk: the first two blocks whole, then what the
    // limit let through of the third; nothing is claimed complete.
    const std::string file = ScratchDir::read(path);
    EXPECT_EQ(file.size(), kLimit);
    EXPECT_EQ(file, data.substr(0, kLimit));
}

TEST(DiskFaults, DownloadIntoADirectoryThatCannotBeEnteredIsABadFilename) {
    ScratchDir dir;
    const std::filesystem::path locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    const std::optional<std::string> result = inChild([&] {
        Download download(sample(256));
        chmod(locked.c_str(), 0);
        if (geteuid() == 0) {
            // Root opens everything; the user the test stands for does not.
            // The way down to the directory stays open to others.
            chmod(dir.path().c_str(), 0755);
            if (setgid(65534) != 0 || setuid(65534) != 0) return std::string("setuid failed");
        }
        download.run((locked / "dl").string());
        return download.row(12) + "\n" + std::to_string(download.tm.line().sent().size());
    });
    chmod(locked.c_str(), 0755);
    ASSERT_TRUE(result.has_value());
    std::istringstream lines(*result);
    std::string box;
    std::string sent;
    std::getline(lines, box);
    std::getline(lines, sent);

    EXPECT_EQ(lower(box), "error: bad filename");
    EXPECT_EQ(sent, "0") << "no transfer, no cancel sequence";
    EXPECT_FALSE(std::filesystem::exists(locked / "dl"));
}

}  // namespace
}  // namespace kestrel::test
