// Transfers through a line that corrupts, drops and duplicates bytes in both
// directions, against working remotes on the virtual clock. Each transfer
// ends either with the file intact or with a failure status; the window never
// says "Transfer completed" over data that differs from what was sent, except
// where no XMODEM peer could know (see Verdict).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "support/scratch_dir.h"
#include "support/xmodem_peer_rig.h"
#include "xmodem/block_check.h"
#include "xmodem_fixture.h"

namespace kestrel::test {
namespace {

using namespace xmodem;

struct FilterCase {
    const char* name;
    bool upload;
    SenderKind sender;  // downloads: what the remote sender can do
    uint8_t start;      // uploads: the remote receiver's request
    bool crc;
};

const FilterCase kFilterCases[] = {
    {"DownloadChecksum", false, SenderKind::Checksum, 0, false},
    {"DownloadCrc", false, SenderKind::Crc, 0, true},
    {"Download1K", false, SenderKind::Crc1K, 0, true},
    {"UploadChecksum", true, SenderKind::Checksum, kNak, false},
    {"UploadCrc", true, SenderKind::Crc, kCrcRequest, true},
};

constexpr int kSeeds = 30;
constexpr std::size_t kFileSize = 4000;
constexpr double kFaultRate = 0.001;  // per byte, each direction

// How one transfer ended, judged against what was sent.
enum class Verdict {
    Intact,  // "Transfer completed" and the data equals the padded file
    Failed,  // a failure status; a download keeps whole good blocks only
    // "Transfer completed" over wrong data that no XMODEM peer can detect:
    // an ACK forged on the way to the sending side makes it skip a block
    // (for the last block, straight into the end of file), and in checksum
    // mode a spoilt block whose check byte happens to fit its data.
    Undetectable,
    Wrong,  // anything else: a fault
};

// Whether each block of `got` that differs from the one sent came from a
// spoilt checksum block that the 8-bit sum could not tell from a good one:
// its first 132 bytes as they arrived, with the check byte fitting the data.
bool checksumBlind(const Text& got, const Text& want, const std::vector<Text>& arrived) {
    if (got.size() != want.size()) return false;
    for (std::size_t at = 0; at < want.size(); at += 128) {
        const Text field = got.substr(at, 128);
        if (field == want.substr(at, 128)) continue;
        const bool seen = std::any_of(arrived.begin(), arrived.end(), [&](const Text& frame) {
            return frame.size() >= 132 && frame.compare(3, 128, field) == 0 &&
                   static_cast<uint8_t>(frame[131]) == blockChecksum(field);
        });
        if (!seen) return false;
    }
    return true;
}

bool isPrefix(const Text& got, const Text& want) {
    return got.size() <= want.size() && want.compare(0, got.size(), got) == 0;
}

// `toSender` is the filter in front of the side that sends the file;
// `arrived` holds blocks as they reached the receiving side.
Verdict judge(bool complete, const Text& got, const Text& want, bool crc,
              const LineFilter& toSender, const std::vector<Text>& arrived) {
    if (!complete) return Verdict::Failed;
    if (got == want) return Verdict::Intact;
    if (toSender.forged(kAck) > 0 && isPrefix(got, want)) return Verdict::Undetectable;
    if (!crc && checksumBlind(got, want, arrived)) return Verdict::Undetectable;
    return Verdict::Wrong;
}

struct Outcome {
    Verdict verdict;
    bool complete;
    Text got;
    Text want;
    int faults;
    std::string message;
};

// One transfer of random data through two seeded filters.
Outcome runFiltered(const FilterCase& c, uint32_t seed, std::unique_ptr<LineFilter> toTerminal,
                    std::unique_ptr<LineFilter> toPeer) {
    ScratchDir dir;
    const Text data = randomBytes(kFileSize, seed);
    Outcome out{};
    if (c.upload) {
        const std::string name = dir / "up.bin";
        ScratchDir::write(name, data);
        auto peer = std::make_unique<PeerReceiver>(c.start, 100'000);
        PeerReceiver& receiver = *peer;
        XmodemPeerRig rig(std::move(peer));
        rig.line().setFilters(std::move(toTerminal), std::move(toPeer));
        rig.upload(name);
        out.complete = rig.reportedComplete();
        out.message = rig.endMessage();
        out.got = receiver.data();
        out.want = data;
        out.want.resize((data.size() + 127) / 128 * 128, static_cast<char>(kPadding));
        out.faults = rig.line().toTerminal()->faults() + rig.line().toPeer()->faults();
        // The terminal sends a byte at a time, so the blocks as they arrived
        // are the remote's to tell.
        out.verdict = judge(out.complete, out.got, out.want, c.crc, *rig.line().toTerminal(),
                            receiver.goodBlocks());
    } else {
        const std::string name = dir / "down.bin";
        auto peer = std::make_unique<PeerSender>(data, c.sender);
        PeerSender& sender = *peer;
        XmodemPeerRig rig(std::move(peer));
        rig.line().setFilters(std::move(toTerminal), std::move(toPeer));
        rig.download(name);
        out.complete = rig.reportedComplete();
        out.message = rig.endMessage();
        out.got = std::filesystem::exists(name) ? ScratchDir::read(name) : Text();
        out.want = sender.padded();
        out.faults = rig.line().toTerminal()->faults() + rig.line().toPeer()->faults();
        out.verdict = judge(out.complete, out.got, out.want, c.crc, *rig.line().toPeer(),
                            rig.line().toTerminal()->spoilt());
        // A failed download keeps the blocks it acknowledged, and only those.
        if (out.verdict == Verdict::Failed && c.crc && !isPrefix(out.got, out.want)) {
            out.verdict = Verdict::Wrong;
        }
    }
    return out;
}

class LineFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LineFilterTest, EveryTransferEndsIntactOrAsAFailure) {
    const FilterCase& c = GetParam();
    int intact = 0;
    int recovered = 0;  // intact although the filter spoilt something
    int failed = 0;
    int undetectable = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        const Outcome out = runFiltered(c, seed, std::make_unique<LineFilter>(seed * 2, kFaultRate),
                                        std::make_unique<LineFilter>(seed * 2 + 1, kFaultRate));
        switch (out.verdict) {
            case Verdict::Intact:
                ++intact;
                if (out.faults > 0) ++recovered;
                break;
            case Verdict::Failed:
                ++failed;
                EXPECT_FALSE(out.message.empty()) << "seed " << seed;
                break;
            case Verdict::Undetectable:
                ++undetectable;
                break;
            case Verdict::Wrong:
                ADD_FAILURE() << "seed " << seed << ": \"" << out.message << "\" with "
                              << out.got.size() << " of " << out.want.size() << " bytes, "
                              << (isPrefix(out.got, out.want) ? "a prefix" : "differing")
                              << ", after " << out.faults << " line faults";
                break;
        }
    }
    RecordProperty("intact", intact);
    RecordProperty("recovered", recovered);
    RecordProperty("failed", failed);
    RecordProperty("undetectable", undetectable);
    // The engine must cope with a lossy line, not only give up on it.
    EXPECT_GE(recovered, kSeeds / 2) << intact << " intact, " << failed << " failed";
}

INSTANTIATE_TEST_SUITE_P(Modes, LineFilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Spoils one chosen transmission of the remote and nothing else.
class OneFault : public LineFilter {
  public:
    OneFault(int call, std::function<void(Text&)> spoil)
        : LineFilter(0, 0.0), call_(call), spoil_(std::move(spoil)) {}
    Text pass(const Text& bytes) override {
        Text out = bytes;
        if (calls_++ == call_) spoil_(out);
        return out;
    }

  private:
    int call_;
    int calls_ = 0;
    std::function<void(Text&)> spoil_;
};

struct SpoiltHeader {
    const char* name;
    int call;  // the remote's transmissions, from 0: block 1, block 2, ...
    std::function<void(Text&)> spoil;
};

// A block header that goes missing or arrives as EOT makes the block look
// like the end of file. The resent block that follows is not an EOT; the
// download must not take it for a confirmed or unconfirmed end and call a
// cut file complete.
// Disabled until the end-of-file handshake stops counting each byte of a
// resent block as a failed try (it ends with "Transfer completed" over the
// blocks before the spoilt one).
TEST(LineFilterHeaderTest, ALostBlockHeaderNeverEndsAsComplete) {
    const SpoiltHeader cases[] = {
        {"header of block 3 arrives as EOT", 2, [](Text& b) { b[0] = static_cast<char>(kEot); }},
        // Block 4's number is the EOT byte.
        {"header of block 4 dropped", 3, [](Text& b) { b.erase(0, 1); }},
    };
    for (const SpoiltHeader& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Text data = randomBytes(1000, 7);
        auto peer = std::make_unique<PeerSender>(data, SenderKind::Crc);
        const Text want = peer->padded();
        XmodemPeerRig rig(std::move(peer));
        rig.line().setFilters(std::make_unique<OneFault>(c.call, c.spoil), nullptr);
        rig.download(dir / "cut.bin");
        const Text got = ScratchDir::read(dir / "cut.bin");
        // The receiver goes back to the blocks and finishes the file.
        EXPECT_TRUE(rig.reportedComplete()) << rig.endMessage();
        if (rig.reportedComplete()) {
            EXPECT_TRUE(got == want) << "\"" << rig.endMessage() << "\" with " << got.size()
                                     << " of " << want.size() << " bytes";
        } else {
            EXPECT_TRUE(isPrefix(got, want));
        }
    }
}

}  // namespace
}  // namespace kestrel::test
