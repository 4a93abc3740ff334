// The layering rules, read off the sources.
//
// The terminal logic (every folder of src/ but platform/ and app/, so a new
// logic folder is covered as soon as it exists) includes only the abstract
// platform/*.h interfaces, never a platform implementation header
// (platform/<anything>/...), SDL or the POSIX, terminal and socket headers the
// platform code is built on.
//
// Each folder of platform/ is one library, and the libraries are stacked: a
// folder includes from the folders below its own only, so no two libraries
// link each other. A new platform folder must be given its place. No
// platform file, the interfaces in platform/*.h included, reaches up into the
// logic or the composition root: what both sides use lives beside the
// interfaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// The folders of src/ that are not terminal logic: the emulated PC with its
// edges, and the composition root that wires it to the logic.
bool isLogicFolder(const std::string& name) {
    return name != "platform" && name != "app";
}

// The path a quoted include names, without a relative way up or a leading
// src/; none for a system header.
std::optional<std::string> quotedPath(const std::string& target) {
    if (target.size() < 3 || target.front() != '"') return std::nullopt;
    std::string name = target.substr(1, target.size() - 2);
    while (name.rfind("../", 0) == 0) name.erase(0, 3);
    if (name.rfind("src/", 0) == 0) name.erase(0, 4);
    return name;
}

// The platform implementation header a quoted include names, as the path
// under platform/ ("pc/machine.h"); none for an interface header
// (platform/dos.h), a logic header or a system header.
std::optional<std::string> platformImplementation(const std::string& target) {
    // A relative way up into platform/ counts as platform/.
    std::optional<std::string> name = quotedPath(target);
    if (!name) return std::nullopt;
    const std::string prefix = "platform/";
    if (name->rfind(prefix, 0) != 0) return std::nullopt;
    name->erase(0, prefix.size());
    if (name->find('/') == std::string::npos) return std::nullopt;
    return name;
}

// True when a logic file may not include `target`, written as in the
// directive: "platform/pc/machine.h" or <sys/socket.h>.
bool forbiddenInclude(const std::string& target) {
    if (target.size() < 3) return false;
    if (target.front() == '"') return platformImplementation(target).has_value();
    const std::string name = target.substr(1, target.size() - 2);
    static const std::vector<std::string> prefixes = {"SDL",  "sys/",   "arpa/", "netinet/",
                                                      "net/", "linux/", "asm/"};
    static const std::vector<std::string> names = {
        "unistd.h", "fcntl.h",  "termios.h", "poll.h",    "pthread.h", "spawn.h",
        "netdb.h",  "dirent.h", "dlfcn.h",   "termkey.h", "pty.h",     "sched.h",
        "pwd.h",    "grp.h",    "glob.h",    "libgen.h",  "syslog.h",  "semaphore.h"};
    for (const std::string& prefix : prefixes) {
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The platform folders and what each may include besides itself: whole
// folders below it, or one header of a folder it does not link (the UART
// holds a line through the SerialLine interface alone).
struct PlatformFolder {
    std::string name;
    std::vector<std::string> below;
};

// The interfaces themselves, the headers directly in platform/: they
// include one another only.
const PlatformFolder kInterfaces{"", {}};

const std::vector<PlatformFolder>& platformFolders() {
    static const std::vector<PlatformFolder> folders = {
        {"host", {}},
        {"unicode", {}},
        {"pc", {"host", "unicode", "line/serial_line.h"}},
        {"line", {"host"}},
        {"config", {"host"}},
        {"snapshot", {"pc", "host", "unicode"}},
        {"clipboard", {"pc", "host", "unicode"}},
        {"headless", {"pc", "host"}},
        {"sdl", {"pc", "host", "unicode", "snapshot", "clipboard"}},
        {"tty", {"pc", "host", "unicode", "snapshot", "clipboard"}},
    };
    return folders;
}

const PlatformFolder* findPlatformFolder(const std::string& name) {
    for (const PlatformFolder& folder : platformFolders()) {
        if (folder.name == name) return &folder;
    }
    return nullptr;
}

// True when a platform file's quoted include names a header outside
// platform/: a logic folder's or the composition root's. A name without a
// folder is the including file's neighbour.
bool reachesAbovePlatform(const std::string& target) {
    const std::optional<std::string> name = quotedPath(target);
    return name && name->find('/') != std::string::npos && name->rfind("platform/", 0) != 0;
}

// True when a file of platform folder `folder` may include `target`.
bool platformMayInclude(const PlatformFolder& folder, const std::string& target) {
    if (reachesAbovePlatform(target)) return false;
    const std::optional<std::string> header = platformImplementation(target);
    if (!header) return true;
    const auto within = [&](const std::string& entry) {
        return *header == entry || header->rfind(entry + "/", 0) == 0;
    };
    return within(folder.name) || std::any_of(folder.below.begin(), folder.below.end(), within);
}

// Calls `seen` with every include directive of every source under `folder`:
// the file's path relative to `base`, the line number and the target.
// With `deep` false only the files directly in `folder`.
void forEachInclude(const fs::path& folder, const fs::path& base,
                    const std::function<void(const std::string&, int, const std::string&)>& seen,
                    bool deep = true) {
    static const std::regex directive(R"(^\s*#\s*include\s*([<"][^>"]*[>"]))");
    const auto read = [&](const fs::directory_entry& entry) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) return;
        std::ifstream in(entry.path());
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch match;
            if (std::regex_search(line, match, directive)) {
                seen(fs::relative(entry.path(), base).string(), number, match[1].str());
            }
        }
    };
    if (deep) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) read(entry);
    } else {
        for (const auto& entry : fs::directory_iterator(folder)) read(entry);
    }
}

std::string fault(const std::string& file, int line, const std::string& target) {
    return file + ":" + std::to_string(line) + ": #include " + target;
}

struct Scan {
    std::vector<std::string> folders;  // the folders looked at
    std::vector<std::string> faults;   // "file:line: #include target", or a folder's fault
    int includes = 0;                  // the include directives judged
};

// Every include directive of every source under the logic folders of `src`.
Scan scanLogicFolders(const fs::path& src) {
    Scan scan;
    for (const auto& folder : fs::directory_iterator(src)) {
        const std::string name = folder.path().filename().string();
        if (!folder.is_directory() || !isLogicFolder(name)) continue;
        scan.folders.push_back(name);
        forEachInclude(folder.path(), src,
                       [&](const std::string& file, int line, const std::string& target) {
                           ++scan.includes;
                           if (forbiddenInclude(target)) {
                               scan.faults.push_back(fault(file, line, target));
                           }
                       });
    }
    std::sort(scan.folders.begin(), scan.folders.end());
    std::sort(scan.faults.begin(), scan.faults.end());
    return scan;
}

// Every include directive under `src`/platform, judged by the folder it is
// written in (the interfaces by their own rule).
Scan scanPlatformFolders(const fs::path& src) {
    Scan scan;
    const auto judge = [&](const PlatformFolder& rules) {
        return [&scan, &rules](const std::string& file, int line, const std::string& target) {
            ++scan.includes;
            if (!platformMayInclude(rules, target))
                scan.faults.push_back(fault(file, line, target));
        };
    };
    forEachInclude(src / "platform", src, judge(kInterfaces), false);
    for (const auto& folder : fs::directory_iterator(src / "platform")) {
        if (!folder.is_directory()) continue;
        const std::string name = folder.path().filename().string();
        scan.folders.push_back(name);
        const PlatformFolder* rules = findPlatformFolder(name);
        if (rules == nullptr) {
            scan.faults.push_back("platform/" + name + ": a folder with no place among the layers");
            continue;
        }
        forEachInclude(folder.path(), src, judge(*rules));
    }
    std::sort(scan.folders.begin(), scan.folders.end());
    std::sort(scan.faults.begin(), scan.faults.end());
    return scan;
}

std::string listed(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& line : faults) text += "  " + line + "\n";
    return text;
}

// A scratch source tree for the scans.
class SourceTree {
  public:
    void write(const std::string& path, const std::string& text) const {
        fs::create_directories((dir_.path() / path).parent_path());
        ScratchDir::write(dir_ / path, text);
    }
    fs::path src() const { return dir_.path() / "src"; }

  private:
    ScratchDir dir_;
};

TEST(Layering, IncludeTargetsAreJudgedByWhereTheyLive) {
    struct Case {
        const char* target;
        bool forbidden;
    };
    for (const Case& c : {
             Case{"\"platform/platform.h\"", false},
             Case{"\"platform/dos.h\"", false},
             Case{"\"core/terminal_state.h\"", false},
             Case{"\"transfer_state.h\"", false},
             Case{"<cstdint>", false},
             Case{"<string.h>", false},
             Case{"<nlohmann/json.hpp>", false},
             Case{"\"platform/pc/machine.h\"", true},
             Case{"\"platform/line/serial_line.h\"", true},
             Case{"\"../platform/sdl/sdl_audio.h\"", true},
             Case{"\"src/platform/tty/tty_keys.h\"", true},
             Case{"<SDL.h>", true},
             Case{"<SDL2/SDL.h>", true},
             Case{"<termios.h>", true},
             Case{"<sys/socket.h>", true},
             Case{"<netinet/in.h>", true},
             Case{"<unistd.h>", true},
             Case{"<poll.h>", true},
             Case{"<termkey.h>", true},
         }) {
        EXPECT_EQ(forbiddenInclude(c.target), c.forbidden) << c.target;
    }
}

TEST(Layering, ScanFindsFaultsInEveryLogicFolderAndOnlyThere) {
    SourceTree tree;
    tree.write("src/core/clean.h", "#include \"platform/dos.h\"\n#include <vector>\n");
    tree.write("src/core/deep/bad.cpp", "// a comment\n  #  include \"platform/pc/uart8250.h\"\n");
    // A folder no list names yet: covered because it is there.
    tree.write("src/newlogic/bad.h", "#include <termios.h>\n");
    tree.write("src/newlogic/notes.txt", "#include <unistd.h>\n");
    // The platform code and the composition root may include anything.
    tree.write("src/platform/pc/uart.cpp",
               "#include <unistd.h>\n#include \"platform/pc/io_bus.h\"\n");
    tree.write("src/app/run.cpp", "#include \"platform/sdl/sdl_frontend.h\"\n");

    const Scan scan = scanLogicFolders(tree.src());
    EXPECT_EQ(scan.folders, (std::vector<std::string>{"core", "newlogic"}));
    EXPECT_EQ(scan.faults,
              (std::vector<std::string>{"core/deep/bad.cpp:2: #include \"platform/pc/uart8250.h\"",
                                        "newlogic/bad.h:1: #include <termios.h>"}));
}

TEST(Layering, LogicFoldersSeeOnlyThePlatformInterfaces) {
    const Scan scan = scanLogicFolders(fs::path(KESTREL_TEST_SOURCE_DIR) / "src");
    // The scan did look at the logic (it cannot pass by finding nothing).
    for (const char* folder :
         {"backscroll", "commands", "core", "display", "keyboard", "serial", "xmodem"}) {
        EXPECT_NE(std::find(scan.folders.begin(), scan.folders.end(), folder), scan.folders.end())
            << folder;
    }
    EXPECT_GT(scan.includes, 0);
    RecordProperty("includes", scan.includes);
    EXPECT_TRUE(scan.faults.empty()) << "logic includes platform implementation headers:\n"
                                     << listed(scan.faults);
}

TEST(Layering, PlatformIncludesAreJudgedByTheFoldersPlace) {
    struct Case {
        const char* folder;
        const char* target;
        bool allowed;
    };
    for (const Case& c : {
             Case{"pc", "\"platform/pc/text_adapter.h\"", true},
             Case{"pc", "\"platform/host/host_clock.h\"", true},
             Case{"pc", "\"platform/unicode/screen_unicode.h\"", true},
             Case{"pc", "\"platform/line/serial_line.h\"", true},
             Case{"pc", "\"platform/dos.h\"", true},
             Case{"pc", "\"platform/uart_registers.h\"", true},
             Case{"pc", "\"io_bus.h\"", true},
             Case{"pc", "<unistd.h>", true},
             // The logic and the composition root are above every platform
             // folder, whichever way they are named.
             Case{"pc", "\"program/program.h\"", false},
             Case{"pc", "\"serial/uart_registers.h\"", false},
             Case{"pc", "\"../serial/uart_driver.h\"", false},
             Case{"config", "\"directory/board_list.h\"", false},
             Case{"config", "\"src/directory/board_list.h\"", false},
             Case{"line", "\"app/options.h\"", false},
             Case{"host", "\"core/terminal_state.h\"", false},
             // Above the PC, or a line it would have to link.
             Case{"pc", "\"platform/snapshot/screen_dump.h\"", false},
             Case{"pc", "\"../platform/snapshot/png_writer.h\"", false},
             Case{"pc", "\"platform/line/line_factory.h\"", false},
             Case{"pc", "\"platform/line/serial_line.h.in\"", false},
             Case{"pc", "\"platform/sdl/sdl_frontend.h\"", false},
             Case{"unicode", "\"platform/pc/text_adapter.h\"", false},
             Case{"host", "\"platform/line/serial_line.h\"", false},
             Case{"line", "\"platform/pc/uart8250.h\"", false},
             Case{"snapshot", "\"platform/pc/text_adapter.h\"", true},
             Case{"snapshot", "\"platform/sdl/screenshot.h\"", false},
             Case{"tty", "\"platform/snapshot/screen_dump.h\"", true},
             Case{"tty", "\"platform/sdl/key_mapping.h\"", false},
             // The interfaces include one another and nothing else.
             Case{"", "\"platform/types.h\"", true},
             Case{"", "<cstdint>", true},
             Case{"", "\"platform/host/unique_fd.h\"", false},
             Case{"", "\"directory/board_list.h\"", false},
         }) {
        const PlatformFolder* folder =
            std::string(c.folder).empty() ? &kInterfaces : findPlatformFolder(c.folder);
        ASSERT_NE(folder, nullptr) << c.folder;
        EXPECT_EQ(platformMayInclude(*folder, c.target), c.allowed) << c.folder << " " << c.target;
    }
}

TEST(Layering, PlatformScanJudgesEachFolderByItsPlace) {
    SourceTree tree;
    tree.write("src/platform/dos.h", "#include \"platform/types.h\"\n");
    tree.write("src/platform/words.h", "#include <cstdint>\n#include \"directory/board_list.h\"\n");
    tree.write(
        "src/platform/pc/machine.h",
        "#include \"platform/line/serial_line.h\"\n#include \"platform/host/host_clock.h\"\n");
    tree.write("src/platform/pc/deep/dump.cpp", "\n#include \"platform/snapshot/screen_dump.h\"\n");
    tree.write("src/platform/pc/uart.h", "#include \"serial/uart_registers.h\"\n");
    tree.write("src/platform/snapshot/screen_dump.cpp",
               "#include \"platform/pc/text_adapter.h\"\n");
    tree.write("src/platform/window/window.cpp", "#include \"platform/pc/machine.h\"\n");
    tree.write("src/app/run.cpp", "#include \"platform/sdl/sdl_frontend.h\"\n");

    const Scan scan = scanPlatformFolders(tree.src());
    EXPECT_EQ(scan.folders, (std::vector<std::string>{"pc", "snapshot", "window"}));
    EXPECT_EQ(scan.faults, (std::vector<std::string>{
                               "platform/pc/deep/dump.cpp:2: #include "
                               "\"platform/snapshot/screen_dump.h\"",
                               "platform/pc/uart.h:1: #include \"serial/uart_registers.h\"",
                               "platform/window: a folder with no place among the layers",
                               "platform/words.h:2: #include \"directory/board_list.h\""}));
    // Every directive of the folders with a place and of the interfaces.
    EXPECT_EQ(scan.includes, 8);
}

TEST(Layering, PlatformFoldersIncludeOnlyTheLayersBelowThem) {
    const Scan scan = scanPlatformFolders(fs::path(KESTREL_TEST_SOURCE_DIR) / "src");
    for (const char* folder : {"host", "unicode", "pc", "line", "snapshot", "sdl", "tty"}) {
        EXPECT_NE(std::find(scan.folders.begin(), scan.folders.end(), folder), scan.folders.end())
            << folder;
    }
    EXPECT_GT(scan.includes, 0);
    RecordProperty("includes", scan.includes);
    EXPECT_TRUE(scan.faults.empty()) << "platform folders include from above their layer:\n"
                                     << listed(scan.faults);
}

}  // namespace
}  // namespace kestrel
