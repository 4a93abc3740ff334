// The real program under a file-size limit (ulimit -f): a ZMODEM download
// that reaches the limit ends as one on a full disk does, with the part
// that fitted kept, and the program goes on to its normal end instead of
// being killed by SIGXFSZ.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bbs_session.h"
#include "run_binary.h"
#include "support/scratch_dir.h"

namespace kestrel::test {
namespace {

TEST(FileSizeLimit, ADownloadThatReachesItEndsAsOnAFullDisk) {
    constexpr long long kLimit = 24 * 1024;
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "peer");
    const std::string data = sampleData(100'000);
    ScratchDir::write(dir / "peer/big.bin", data);
    // The script fails (status 3) unless the window says it.
    ScratchDir::write(dir / "script.txt", "until CANNOT WRITE THE FILE 3000\nwait 100\n");
    RunOptions options;
    options.args = {"--frontend=headless", "--script=" + dir / "script.txt",
                    "--com1=exec:cd peer && exec sz -q big.bin", "B57600"};
    options.workingDirectory = dir.path().string();
    options.fileSizeLimit_bytes = kLimit;
    options.timeout_s = 60;
    const RunResult result = runKestrelBinary(options);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string part = ScratchDir::read(dir / "big.bin");
    EXPECT_EQ(part.size(), static_cast<std::size_t>(kLimit));
    EXPECT_EQ(part, data.substr(0, part.size()));
}

}  // namespace
}  // namespace kestrel::test
