// The file-name prompt and the start sequence: what is typed, shown and
// kept, and the file-system tests before a transfer.

#include "xmodem/file_selection.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "support/screen_text.h"
#include "xmodem_fixture.h"

namespace kestrel::test {
namespace {

using namespace xmodem;

class PromptTest : public XmodemFixture {
  protected:
    // Queues the keys before the prompt runs, since askFileName returns only when the entry is
    // over. The keys must therefore end in Enter or Escape. Returns the name as kept, not as
    // shown.
    Text ask(const std::string& keys, TransferMode mode = kDownloadCrc) {
        program().screen().saveScreen(true);
        transfer().transferMode = mode;
        tm().type(keys);
        xmodem().fileSelection().askFileName();
        return transfer().fileName;
    }
    int cursorCol() { return tm().platform().console.cursorCol(); }
};

TEST_F(PromptTest, KeepsTheNameAsTypedAndShowsItFolded) {
    const std::string bs(1, '\b');
    const struct {
        const char* name;
        std::string keys;
        Text fileName;
        const char* row12;
        // The label fills columns 1-16, so the cursor stands at 17 plus the characters shown: 14
        // for the first case gives 31. At most 23 are shown, either a whole name or "..." and 20
        // more, hence 40 for the long ones.
        int cursor;
    } cases[] = {
        {"folded display", "Mixed\\Case.Prg\r", "Mixed/Case.Prg", " DOWNLOAD FILE: MIXED/CASE.PRG",
         31},
        {"escape", "abc\x1b", "", " DOWNLOAD FILE: ABC", 20},
        {"backspace at empty", bs + "a\r", "a", " DOWNLOAD FILE: A", 18},
        {"backspace", "abc" + bs + "\r", "ab", " DOWNLOAD FILE: AB", 19},
        {"thirty characters", std::string(10, 'a') + "0123456789ABCDEFGHIJ\r",
         std::string(10, 'a') + "0123456789ABCDEFGHIJ", " DOWNLOAD FILE: ...0123456789ABCDEFGHIJ",
         40},
        {"back from 24 to 23", std::string(24, 'q') + bs + "\r", std::string(23, 'q'),
         " DOWNLOAD FILE: QQQQQQQQQQQQQQQQQQQQQQQ", 40},
        {"63 at most", std::string(70, 'z') + "\r", std::string(63, 'z'),
         " DOWNLOAD FILE: ...ZZZZZZZZZZZZZZZZZZZZ", 40},
        {"control keys ignored", "a\tb\r", "ab", " DOWNLOAD FILE: AB", 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        EXPECT_EQ(ask(c.keys), c.fileName);
        EXPECT_EQ(shown(12, 12), c.row12);
        // Escape empties the kept name but leaves the typed text on the row; where the cursor ends
        // up then is not checked.
        if (std::string(c.name) != "escape") {
            EXPECT_EQ(cursorCol(), c.cursor);
        }
    }
}

TEST_F(PromptTest, BackFrom24To23ShowsTheWholeName) {
    // The field shows "..." and the last 20 at 24 characters, the whole
    // name again at 23.
    program().screen().saveScreen(true);
    transfer().transferMode = kDownloadCrc;
    // 24 different letters, so the row tells which end of the name is shown; a name of equal
    // letters could not.
    tm().type(std::string("abcdefghijklmnopqrstuvwx"));
    tm().pressKey(TestMachine::extended(73));  // PgUp: ignored
    tm().type("\b\r");
    xmodem().fileSelection().askFileName();
    EXPECT_EQ(shown(12, 12), " DOWNLOAD FILE: ABCDEFGHIJKLMNOPQRSTUVW");
}

TEST_F(PromptTest, UploadPromptAndColours) {
    ask("x\r", kUpload);
    EXPECT_EQ(shown(11, 13), block(R"(

   UPLOAD FILE: X
)"));
    // Column 17 is the first character of the name: the shorter UPLOAD label is indented so that
    // the field starts where it does for a download.
    EXPECT_EQ(attrAt(12, 17), 0x6F);
}

class StartTest : public XmodemFixture {};

TEST_F(StartTest, DownloadNeverTouchesAnExistingFile) {
    writeFile("there.prg", "keep me");
    program().screen().saveScreen(true);
    download("there.prg");
    EXPECT_EQ(shown(12, 12), "       ERROR: FILE ALREADY EXISTS");
    EXPECT_EQ(readFile("there.prg"), "keep me");
    // The refusal comes before the protocol starts, so the remote never sees a request.
    EXPECT_EQ(line().sent(), "");
}

TEST_F(StartTest, AFileThatAppearsBeforeTheCreateIsNotOverwritten) {
    // The hook puts the file there after the existence test has passed, so only a create that
    // itself refuses an existing file can keep its contents.
    dos().beforeCreate = [&](const Text& name) { writeFile(name, "arrived late"); };
    download("race.prg");
    EXPECT_EQ(readFile("race.prg"), "arrived late");
    EXPECT_EQ(shown(12, 12), "       ERROR: FILE ALREADY EXISTS");
    EXPECT_EQ(line().sent(), "");
}

TEST_F(StartTest, BadNamesAreRefusedInBothDirections) {
    for (const TransferMode mode : {kDownloadCrc, kUpload}) {
        SCOPED_TRACE(mode);
        reset();
        // Uploads have a positive mode. A missing file is enough to refuse an upload, but it is
        // the normal case for a download, which needs a missing directory to fail.
        if (mode > 0) {
            upload("missing.prg");
        } else {
            download("no-such-dir/x.prg");
        }
        EXPECT_EQ(shown(12, 12), "          ERROR: BAD FILENAME");
        EXPECT_EQ(line().sent(), "");
    }
}

TEST_F(StartTest, UploadFindsAFileByItsExactCase) {
    writeFile("Demo.PRG", Text(10, 'd'));
    // The remote receiver asks for CRC mode 200 ms from now, on the virtual clock.
    line().queueReceiveAt(tm().now_us() + 200'000, "C");
    int count = 0;
    line().setResponder([&count](ScriptedLine& l, uint8_t byte) {
        // A CRC block is 3 header bytes, 128 data bytes and 2 check bytes, so every 133rd byte
        // completes one and earns an ACK; the EOT gets its own. The ten bytes here make a single
        // padded block.
        if (++count % 133 == 0 || byte == kEot) l.queueReceive(bytes({kAck}));
    });
    upload("Demo.PRG");
    EXPECT_EQ(shown(10, 10), "     FILE: DEMO.PRG");
    EXPECT_EQ(lastMessage(), "     Transfer completed");
}

TEST_F(StartTest, NoCarrierEndsBeforeTheProtocolAndLeavesNoFile) {
    line().setCarrier(false);
    download("dark.prg");
    EXPECT_EQ(lastMessage(), "     ** Carrier lost **");
    EXPECT_FALSE(fileExists("dark.prg"));
    // Even without a carrier the remote is sent the cancel sequence, and nothing else.
    EXPECT_EQ(line().sent(), repeat(kCan, 4));
}

TEST_F(StartTest, NamesAreTakenInTheTransferFoldersAndThePromptSaysWhere) {
    std::filesystem::create_directory(path("dl"));
    writeFile("dl/there.prg", "keep me");
    program().folders().setDownloadFolder(path("dl"));
    program().screen().saveScreen(true);
    transfer().transferMode = kDownloadCrc;
    // Escape leaves the prompt without a name, so the screen can be read with no transfer begun.
    tm().type("x\x1b");
    xmodem().fileSelection().askFileName();
    // The prompt as it was, and the folder on the box's last row.
    std::string folder = path("dl");
    // A long folder is cut to 30 characters, "..." and its last 27, so the expected text holds
    // wherever the scratch directory lies.
    if (folder.size() > 30) folder = "..." + folder.substr(folder.size() - 27);
    // toupper is undefined for negative values, which a plain char may hold for non-ASCII path
    // bytes.
    for (char& c : folder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(shown(12, 13), " DOWNLOAD FILE: X\n FOLDER: " + folder);

    download("there.prg");
    EXPECT_EQ(shown(12, 12), "       ERROR: FILE ALREADY EXISTS");
    EXPECT_EQ(readFile("dl/there.prg"), "keep me");

    Text created;
    dos().beforeCreate = [&](const Text& name) { created = name; };
    // With no carrier the transfer ends early, yet the create hook has already run and recorded
    // the full path.
    line().setCarrier(false);
    download("new.prg");
    EXPECT_EQ(created, path("dl/new.prg"));
    EXPECT_FALSE(fileExists("new.prg"));
}

TEST_F(StartTest, EmptyNameStartsNothing) {
    download("");
    // Handle 0 means that no file was opened.
    EXPECT_EQ(transfer().file, 0);
    EXPECT_EQ(line().sent(), "");
    EXPECT_TRUE(tones().empty());
}

}  // namespace
}  // namespace kestrel::test
