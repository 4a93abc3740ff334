// A session capture running while a real XMODEM remote sends a file: the
// blocks go to the downloaded file, never into the capture.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/scratch_dir.h"
#include "support/xmodem_peer_rig.h"

namespace kestrel::test {
namespace {

TEST(CaptureAndTransfer, ADownloadDuringACaptureLeavesItsBlocksOutOfTheCapture) {
    ScratchDir dir;
    Text data;
    for (int i = 0; i < 30; ++i) data += "SECRET BLOCK DATA ";
    XmodemPeerRig rig(std::make_unique<PeerSender>(data, SenderKind::Crc));
    Program& program = rig.program();
    ASSERT_TRUE(program.capture().start(dir / "session.cap"));
    rig.download(dir / "down.bin");
    ASSERT_TRUE(rig.reportedComplete()) << rig.endMessage();
    // The terminal loop goes on after the transfer, still capturing.
    rig.tm().runUntil(
        [&] {
            program.loopPass();
            return false;
        },
        500'000);
    ASSERT_TRUE(program.capture().active());
    program.capture().stop();
    EXPECT_EQ(ScratchDir::read(dir / "down.bin").substr(0, data.size()), data);
    EXPECT_EQ(ScratchDir::read(dir / "session.cap").find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::test
