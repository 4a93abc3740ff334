// The X11 selection reader against xclip on the private Xvfb: a small text
// in one piece, a 2 MB text that xclip hands over in pieces (INCR), which
// SDL alone reads as empty, the limit, and a selection nobody owns.

#include "platform/sdl/x11_selection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "x_session.h"

namespace kestrel::test {
namespace {

// `count` bytes of lines of text, the same for the same count.
std::string sampleText(std::size_t count) {
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; text.size() < count; ++i) {
        text += "line " + std::to_string(i) + " of the pasted file\n";
    }
    text.resize(count);
    return text;
}

// Reads until the clipboard holds `size` bytes (xclip takes it over
// shortly after it returns) or a few seconds passed.
SelectionText readWhenOwned(std::size_t size, std::size_t maxBytes) {
    SelectionText read;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        read = readX11Selection("CLIPBOARD", maxBytes, 2000, nullptr);
        if (read.result == SelectionText::Result::Taken && read.text.size() == size) break;
        if (read.result == SelectionText::Result::TooLarge) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return read;
}

class X11Selection : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!startXvfb()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(havePrograms({"xclip"})) << "xclip is needed (scripts/install-deps.sh)";
    }
};

struct SizeCase {
    const char* name;
    std::size_t size;
    std::size_t maxBytes;
    SelectionText::Result result;
};

class X11SelectionSizes : public X11Selection, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(X11SelectionSizes, TakesTheWholeTextOrRefusesItWhole) {
    const SizeCase& c = GetParam();
    const std::string text = sampleText(c.size);
    ASSERT_TRUE(ownClipboard(text));
    const SelectionText read = readWhenOwned(c.size, c.maxBytes);
    EXPECT_EQ(read.result, c.result);
    if (c.result == SelectionText::Result::Taken) {
        EXPECT_EQ(read.text.size(), text.size());
        EXPECT_TRUE(read.text == text);
    } else {
        EXPECT_TRUE(read.text.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, X11SelectionSizes,
    ::testing::Values(SizeCase{"OnePiece", 5000, 1 << 20, SelectionText::Result::Taken},
                      SizeCase{"InPieces", 2 << 20, 16 << 20, SelectionText::Result::Taken},
                      SizeCase{"OnePieceOverTheLimit", 5000, 4096, SelectionText::Result::TooLarge},
                      SizeCase{"PiecesOverTheLimit", 2 << 20, 1 << 20,
                               SelectionText::Result::TooLarge}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(X11Selection, ASelectionNobodyOwnsIsSaidSo) {
    EXPECT_EQ(readX11Selection("KESTREL_TEST_NOBODY", 1 << 20, 2000, nullptr).result,
              SelectionText::Result::NoOwner);
}

}  // namespace
}  // namespace kestrel::test
