// The installed program: `cmake --install` into a staging directory, then the
// staged binary finds its data and its window module with nothing set; the
// Debian package holds the files and names its dependencies; the man page
// renders cleanly; and every option the program accepts is in both
// documents.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct Output {
    int status = -1;
    std::string text;
};

// Runs a shell command line; standard error joins the output.
Output shell(const std::string& command) {
    Output out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out.text += buffer;
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Install : public ::testing::Test {
  protected:
    kestrel::ScratchDir dir_;
    const fs::path& stage_ = dir_.path();
};

TEST_F(Install, StagedProgramFindsItsData) {
    const Output install = shell("DESTDIR=" + stage_.string() + " cmake --install " +
                                 KESTREL_TEST_BUILD_DIR + " --prefix /opt/kestrel-test");
    ASSERT_EQ(install.status, 0) << install.text;
    const fs::path root = stage_ / "opt/kestrel-test";
    for (const char* file :
         {"bin/kestrel", "share/kestrel/CHARSET.C64", "share/doc/kestrel/KESTREL.DOC",
          "share/man/man1/kestrel.1", "share/applications/kestrel.desktop",
          "share/icons/hicolor/256x256/apps/kestrel.png"}) {
        EXPECT_TRUE(fs::exists(root / file)) << file;
    }
    const std::string kestrel = (root / "bin/kestrel").string();
    // From an empty directory, with KESTREL unset: the usage screen, then a
    // headless start that loads the installed character sets.
    const fs::path work = stage_ / "work";
    fs::create_directories(work);
    const std::string env = "cd " + work.string() + " && env -u KESTREL -u DISPLAY ";
    const Output usage = shell(env + kestrel + " ?");
    EXPECT_EQ(usage.status, 0);
    EXPECT_NE(usage.text.find("Parameters Help Screen"), std::string::npos) << usage.text;
    std::ofstream(work / "script") << "wait 30\ndump screen.json\n";
    const Output run = shell(env + kestrel + " --frontend=headless --script=script");
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run.text.find("can't find CHARSET.C64"), std::string::npos) << run.text;
    EXPECT_NE(readFile(work / "screen.json").find("\"charset\":1"), std::string::npos);
}

// The window frontend is a module in the install tree's library folder; the
// staged program loads it from there (SDL then finds no video driver, so
// the program says so and runs without a window). Without the module it
// names the file it looked for and goes on the same way.
TEST_F(Install, StagedProgramLoadsItsWindowModule) {
    const Output install = shell("DESTDIR=" + stage_.string() + " cmake --install " +
                                 KESTREL_TEST_BUILD_DIR + " --prefix /opt/kestrel-test");
    ASSERT_EQ(install.status, 0) << install.text;
    const fs::path root = stage_ / "opt/kestrel-test";
    std::vector<fs::path> modules;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename() == "kestrel-window.so") modules.push_back(entry.path());
    }
    ASSERT_EQ(modules.size(), 1u);
    const fs::path module = modules.front();
    EXPECT_EQ(module.parent_path().filename(), "kestrel");
    EXPECT_EQ(module.lexically_relative(root).begin()->string(), "lib");

    const fs::path work = stage_ / "work";
    fs::create_directories(work);
    std::ofstream(work / "script") << "wait 30\ndump screen.json\n";
    const std::string run = "cd " + work.string() +
                            " && env -u KESTREL -u DISPLAY -u WAYLAND_DISPLAY "
                            "SDL_VIDEODRIVER=none-such " +
                            (root / "bin/kestrel").string() + " --frontend=sdl --script=script";
    const Output loaded = shell(run);
    EXPECT_EQ(loaded.status, 0) << loaded.text;
    EXPECT_NE(loaded.text.find("kestrel: no window can be opened"), std::string::npos)
        << loaded.text;
    EXPECT_EQ(loaded.text.find("cannot load"), std::string::npos) << loaded.text;

    fs::remove(module);
    fs::remove(work / "screen.json");
    const Output missing = shell(run);
    EXPECT_EQ(missing.status, 0) << missing.text;
    EXPECT_NE(missing.text.find("kestrel: cannot load the window frontend " + module.string() +
                                ": cannot open shared object file"),
              std::string::npos)
        << missing.text;
    EXPECT_TRUE(fs::exists(work / "screen.json"));
}

TEST(Package, DebianPackageHoldsTheProgramAndItsData) {
    const std::string build = KESTREL_TEST_BUILD_DIR;
    const kestrel::ScratchDir dir;
    const fs::path& out = dir.path();
    const Output pack = shell("cd " + build + " && cpack -G DEB -B " + out.string());
    ASSERT_EQ(pack.status, 0) << pack.text;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".deb") deb = entry.path();
    }
    ASSERT_FALSE(deb.empty()) << pack.text;
    const Output contents = shell("dpkg-deb --contents " + deb.string());
    for (const char* file : {"/bin/kestrel", "/share/kestrel/CHARSET.C64",
                             "/share/doc/kestrel/KESTREL.DOC", "/share/man/man1/kestrel.1",
                             "/share/applications/kestrel.desktop", "/kestrel/kestrel-window.so"}) {
        EXPECT_NE(contents.text.find(file), std::string::npos) << file;
    }
    const Output depends = shell("dpkg-deb --field " + deb.string() + " Package Depends");
    EXPECT_NE(depends.text.find("Package: kestrel"), std::string::npos) << depends.text;
    for (const char* library : {"libc6", "libsdl2", "libtermkey"}) {
        EXPECT_NE(depends.text.find(library), std::string::npos) << depends.text;
    }
}

// `make build` configures the release tree without the tests and the
// benchmarks; configuring it again from its preset, as developers do,
// brings them back rather than silently building (and running) none.
TEST(Presets, AProgramOnlyConfigureDoesNotStickToTheTree) {
    const kestrel::ScratchDir scratch;
    const fs::path tree = scratch.path() / "tree";
    const std::string configure = "cd " + std::string(KESTREL_TEST_SOURCE_DIR) +
                                  " && cmake --preset release -B " + tree.string();
    const Output programOnly = shell(configure + " -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF");
    ASSERT_EQ(programOnly.status, 0) << programOnly.text;
    EXPECT_NE(readFile(tree / "CMakeCache.txt").find("KESTREL_TESTS:BOOL=OFF"), std::string::npos);
    const Output again = shell(configure);
    ASSERT_EQ(again.status, 0) << again.text;
    const std::string cache = readFile(tree / "CMakeCache.txt");
    EXPECT_NE(cache.find("KESTREL_TESTS:BOOL=ON"), std::string::npos);
    EXPECT_NE(cache.find("KESTREL_BENCH:BOOL=ON"), std::string::npos);
}

TEST(Documents, ManPageRendersWithoutWarnings) {
    const std::string page = std::string(KESTREL_TEST_SOURCE_DIR) + "/docs/kestrel.1";
    const Output man = shell("MANWIDTH=80 man --warnings -l " + page + " >/dev/null");
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.text, "");
}

TEST(Documents, InstructionsAreEightyColumnsOfPlainText) {
    std::istringstream doc(readFile(std::string(KESTREL_TEST_SOURCE_DIR) + "/docs/KESTREL.DOC"));
    int number = 0;
    for (std::string line; std::getline(doc, line);) {
        ++number;
        EXPECT_LE(line.size(), 80u) << "line " << number << ": " << line;
        for (const char c : line) {
            EXPECT_TRUE(c == '\t' || (c >= 32 && c < 127)) << "line " << number;
        }
    }
    EXPECT_GT(number, 100);
}

TEST(Documents, EveryOptionIsInBothDocuments) {
    const Output help = shell(std::string(KESTREL_TEST_BINARY) + " --help");
    ASSERT_EQ(help.status, 0);
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z0-9-]*");
    for (std::sregex_iterator it(help.text.begin(), help.text.end(), option), end; it != end;
         ++it) {
        options.insert(it->str());
    }
    ASSERT_GE(options.size(), 8u) << help.text;
    const std::string doc = readFile(std::string(KESTREL_TEST_SOURCE_DIR) + "/docs/KESTREL.DOC");
    // The man page writes a dash as \-.
    std::string man = readFile(std::string(KESTREL_TEST_SOURCE_DIR) + "/docs/kestrel.1");
    man = std::regex_replace(man, std::regex(R"(\\-)"), "-");
    for (const std::string& name : options) {
        const std::string& word = name;
        EXPECT_NE(doc.find(word), std::string::npos) << word << " missing from KESTREL.DOC";
        EXPECT_NE(man.find(word), std::string::npos) << word << " missing from kestrel.1";
    }
}

}  // namespace
