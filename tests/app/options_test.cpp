// The platform's command-line words: what each value gives, and the one
// line of report for a value that is refused.

#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clipboard/paste_pacer.h"

namespace kestrel {
namespace {

// One `error` string serves all three parses, and each ASSERT prints it if a parse is refused.
// They are ASSERTs because the lines after them dereference the optional.
TEST(Options, TheSettingsWordsGiveTheirValues) {
    std::string error;
    const std::optional<Options> none = parseOptions({}, error);
    ASSERT_TRUE(none.has_value()) << error;
    EXPECT_EQ(none->frontend, FrontendKind::Automatic);
    // Index 0 is COM1, so with no words only COM1 has a modem and the other three ports have no
    // line.
    EXPECT_EQ(none->comLines, (std::array<std::string, 4>{"modem", "none", "none", "none"}));
    EXPECT_EQ(none->scale, 3);
    EXPECT_FALSE(none->aspect43);
    EXPECT_EQ(none->pasteDelay_cs, PastePacer::kDefaultLineDelay_cs);

    // The port words come out of order on purpose: --com3 must land at index 2 and --com1 at index
    // 0, while COM2 and COM4 keep "none".
    const std::optional<Options> given =
        parseOptions({"--frontend=tty", "--com3=loopback", "--com1=telnet:bbs.example.org:23",
                      "--scale=9", "--aspect=4:3", "--paste-delay=000", "2", "B9600"},
                     error);
    ASSERT_TRUE(given.has_value()) << error;
    EXPECT_EQ(given->frontend, FrontendKind::Tty);
    EXPECT_EQ(given->comLines, (std::array<std::string, 4>{"telnet:bbs.example.org:23", "none",
                                                           "loopback", "none"}));
    EXPECT_EQ(given->scale, 9);
    EXPECT_TRUE(given->aspect43);
    // Three digits are taken even when all are zeros. The refusal test has the other side: "0040"
    // is turned down although 40 lies between 0 and 999.
    EXPECT_EQ(given->pasteDelay_cs, 0);
    // Words without leading dashes are not settings: they are kept in their order, joined by one
    // blank.
    EXPECT_EQ(given->commandTail, "2 B9600");

    // The last of a word given twice wins.
    const std::optional<Options> twice =
        parseOptions({"--scale=2", "--frontend=sdl", "--scale=1", "--frontend=headless",
                      "--aspect=4:3", "--aspect=1:1", "--paste-delay=999"},
                     error);
    ASSERT_TRUE(twice.has_value()) << error;
    EXPECT_EQ(twice->scale, 1);
    EXPECT_EQ(twice->frontend, FrontendKind::Headless);
    // 4:3 came first and would have left this true, so false shows that 1:1 replaced it and was
    // not merely the default.
    EXPECT_FALSE(twice->aspect43);
    EXPECT_EQ(twice->pasteDelay_cs, 999);
}

TEST(Options, ARefusedValueIsOneLineNamingTheWord) {
    struct Case {
        const char* word;
        const char* report;
    };
    // The tail of the report for a bad line word, kept apart from the table and added in the loop
    // below.
    const std::string lines =
        "(use modem, loopback, none, telnet:HOST:PORT, tcp:HOST:PORT, serial:DEVICE, "
        "exec:COMMAND or file:PATH)";
    // The numeric rows sit just outside each range (0 and 10 for the scale, 1000 and -1 for the
    // delay) or spell a number in a form not taken, such as "+3". A missing value and an empty one
    // give the same report.
    const Case cases[] = {
        {"--frontend=vr", "kestrel: unknown frontend 'vr' (use sdl, tty or headless)"},
        // The file's "auto" is what no --frontend gives.
        {"--frontend=auto", "kestrel: unknown frontend 'auto' (use sdl, tty or headless)"},
        {"--frontend", "kestrel: option --frontend needs a value (--frontend=...)"},
        {"--frontend=", "kestrel: option --frontend needs a value (--frontend=...)"},
        {"--com2", "kestrel: option --com2 needs a value (--com2=...)"},
        {"--com4=carrier-pigeon", "kestrel: --com4=carrier-pigeon is not a line "},
        {"--com5=none", "kestrel: unknown option --com5=none (kestrel --help lists them)"},
        {"--aspect=16:9", "kestrel: --aspect takes 4:3 or 1:1, not '16:9'"},
        {"--aspect", "kestrel: --aspect takes 4:3 or 1:1, not ''"},
        {"--scale=0", "kestrel: --scale takes a whole number from 1 to 9, not '0'"},
        {"--scale=10", "kestrel: --scale takes a whole number from 1 to 9, not '10'"},
        {"--scale=", "kestrel: --scale takes a whole number from 1 to 9, not ''"},
        {"--scale=+3", "kestrel: --scale takes a whole number from 1 to 9, not '+3'"},
        {"--paste-delay=1000",
         "kestrel: --paste-delay takes centiseconds from 0 to 999, not '1000'"},
        {"--paste-delay=0040",
         "kestrel: --paste-delay takes centiseconds from 0 to 999, not '0040'"},
        {"--paste-delay=-1", "kestrel: --paste-delay takes centiseconds from 0 to 999, not '-1'"},
        {"--paste-delay", "kestrel: --paste-delay takes centiseconds from 0 to 999, not ''"},
        {"--adapter-model=cga", "kestrel: --adapter-model takes ega or vga, not 'cga'"},
        {"--help=1", "kestrel: unknown option --help=1 (kestrel --help lists them)"},
        {"--frobnicate", "kestrel: unknown option --frobnicate (kestrel --help lists them)"},
        // No name at all names no setting either.
        {"--=3", "kestrel: unknown option --=3 (kestrel --help lists them)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        std::string error;
        // A good word goes first, so a refusal has to fail the whole parse and not hand back the
        // options read so far.
        EXPECT_FALSE(parseOptions({"--scale=2", c.word}, error).has_value());
        std::string report = c.report;
        // A blank at the end marks a report that continues with `lines`; only the --com4 row has
        // one. No report may be empty, since back() needs a character.
        if (report.back() == ' ') report += lines;
        // The whole text is compared, so a newline at its end or a second message would fail too.
        EXPECT_EQ(error, report);
    }
}

}  // namespace
}  // namespace kestrel
