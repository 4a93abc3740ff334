// The layering rule, read off the sources: the terminal logic (every folder
// of src/ but platform/ and app/, so a new logic folder is covered as soon as
// it exists) includes only the abstract platform/*.h interfaces, never a
// platform implementation header (platform/<anything>/...), SDL or the
// POSIX, terminal and socket headers the platform code is built on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// True when a logic file may not include `target`, written as in the
// directive: "platform/pc/machine.h" or <sys/socket.h>.
bool forbiddenInclude(const std::string& target) {
    if (target.size() < 3) return false;
    std::string name = target.substr(1, target.size() - 2);
    if (target.front() == '"') {
        // A relative way up into platform/ counts as platform/.
        while (name.rfind("../", 0) == 0) name.erase(0, 3);
        if (name.rfind("src/", 0) == 0) name.erase(0, 4);
        return name.rfind("platform/", 0) == 0 &&
               name.find('/', std::string("platform/").size()) != std::string::npos;
    }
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

struct Scan {
    std::vector<std::string> folders;  // the logic folders found
    std::vector<std::string> faults;   // "file:line: #include target"
};

// Every include directive of every source under the logic folders of `src`.
Scan scanLogicFolders(const fs::path& src) {
    static const std::regex directive(R"(^\s*#\s*include\s*([<"][^>"]*[>"]))");
    Scan scan;
    for (const auto& folder : fs::directory_iterator(src)) {
        const std::string name = folder.path().filename().string();
        if (!folder.is_directory() || !isLogicFolder(name)) continue;
        scan.folders.push_back(name);
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream in(entry.path());
            int number = 0;
            for (std::string line; std::getline(in, line);) {
                ++number;
                std::smatch match;
                if (std::regex_search(line, match, directive) && forbiddenInclude(match[1])) {
                    scan.faults.push_back(fs::relative(entry.path(), src).string() + ":" +
                                          std::to_string(number) + ": #include " + match[1].str());
                }
            }
        }
    }
    std::sort(scan.folders.begin(), scan.folders.end());
    std::sort(scan.faults.begin(), scan.faults.end());
    return scan;
}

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
    ScratchDir dir;
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((dir.path() / path).parent_path());
        ScratchDir::write(dir / path, text);
    };
    write("src/core/clean.h", "#include \"platform/dos.h\"\n#include <vector>\n");
    write("src/core/deep/bad.cpp", "// a comment\n  #  include \"platform/pc/uart8250.h\"\n");
    // A folder no list names yet: covered because it is there.
    write("src/newlogic/bad.h", "#include <termios.h>\n");
    write("src/newlogic/notes.txt", "#include <unistd.h>\n");
    // The platform code and the composition root may include anything.
    write("src/platform/pc/uart.cpp", "#include <unistd.h>\n#include \"platform/pc/io_bus.h\"\n");
    write("src/app/run.cpp", "#include \"platform/sdl/sdl_frontend.h\"\n");

    const Scan scan = scanLogicFolders(dir.path() / "src");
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
    std::string faults;
    for (const std::string& fault : scan.faults) faults += "  " + fault + "\n";
    EXPECT_TRUE(scan.faults.empty()) << "logic includes platform implementation headers:\n"
                                     << faults;
}

}  // namespace
}  // namespace kestrel
