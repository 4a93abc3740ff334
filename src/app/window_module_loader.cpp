#include "app/window_module_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace kestrel {

namespace {

// How far past this build's interface text a module's text is read.
constexpr std::size_t kAbiShownBeyond = 32;

// What a path that is not a regular file is, for the message; empty for a
// regular file and for a path that cannot be looked at (dlopen says why).
// dlopen would open a FIFO and wait for a writer, or read a device.
std::string notARegularFile(const std::string& path) {
    std::error_code error;
    switch (std::filesystem::status(path, error).type()) {
        case std::filesystem::file_type::regular:
        case std::filesystem::file_type::not_found:
        case std::filesystem::file_type::none:
            return "";
        case std::filesystem::file_type::fifo:
            return "a FIFO";
        case std::filesystem::file_type::directory:
            return "a directory";
        case std::filesystem::file_type::socket:
            return "a socket";
        case std::filesystem::file_type::block:
        case std::filesystem::file_type::character:
            return "a device";
        default:
            return "a file of an unknown kind";
    }
}

}  // namespace

std::vector<std::string> windowModuleCandidates() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !exe.is_absolute()) return {};
    const std::filesystem::path dir = exe.parent_path();
    // Normalising folds any ".." in the configured directory by text alone, without looking at the
    // disk.
    return {(dir / KESTREL_WINDOW_MODULE_DIR / kWindowModuleFile).lexically_normal().string(),
            (dir / kWindowModuleFile).string()};
}

const WindowModule* openWindowModule(const std::string& path, std::string& error) {
    const std::string what = "cannot load the window frontend " + path + ": ";
    if (const std::string kind = notARegularFile(path); !kind.empty()) {
        error = what + "it is " + kind + ", not a regular file";
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror() mostly starts with the file's name, given already.
        std::string reason = dlerror();
        if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
        error = what + reason;
        return nullptr;
    }
    const auto* abi = static_cast<const char*>(dlsym(handle, kWindowModuleAbiSymbol));
    if (abi == nullptr) {
        error = what + "it has no " + kWindowModuleAbiSymbol + " (not a window module)";
        dlclose(handle);
        return nullptr;
    }
    // Read a little further than this program's own text and its end, no
    // more: a text with more after this build's is not this build's (and is
    // shown whole when that is short), and a foreign symbol may be shorter.
    const std::string built(abi, strnlen(abi, sizeof kWindowModuleAbi + kAbiShownBeyond));
    if (built != kWindowModuleAbi) {
        error = what + "it was built for \"" + built + "\", this program is \"" + kWindowModuleAbi +
                "\"";
        dlclose(handle);
        return nullptr;
    }
    const auto* module = static_cast<const WindowModule*>(dlsym(handle, kWindowModuleTableSymbol));
    if (module == nullptr) {
        error = what + "it has no " + kWindowModuleTableSymbol;
        dlclose(handle);
        return nullptr;
    }
    // Never closed: the frontend's code must outlive the frontend.
    return module;
}

const WindowModule* loadWindowModule(std::string& error) {
    const std::vector<std::string> candidates = windowModuleCandidates();
    if (candidates.empty()) {
        error = "cannot load the window frontend: the program's own path is unknown";
        return nullptr;
    }
    for (const std::string& path : candidates) {
        std::error_code ignored;
        // The first file that exists decides: if it fails to load, the other place is not tried.
        if (std::filesystem::exists(path, ignored)) return openWindowModule(path, error);
    }
    // With no file in either place, the first is opened anyway so that `error` gets the loader's
    // reason and the expected path.
    return openWindowModule(candidates.front(), error);
}

}  // namespace kestrel
