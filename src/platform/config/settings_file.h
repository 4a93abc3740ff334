#pragma once
// kestrel.toml: the settings kept from run to run. Every key may be left
// out:
//     port             1-4, the modem's COM port
//     speed            bit/s
//     framing          "8N1" or "7E1"
//     charset          "upper" or "lower", the set the terminal starts in
//     duplex           "full" or "half"
//     frontend         "auto", "sdl", "tty" or "headless"
//     scale            1-9, the window's first size
//     aspect           "4:3" or "1:1"
//     paste_delay      0-999, centiseconds after each pasted line
//     com1 ... com4    what is behind each port, as --com1=LINE takes it
//     download_folder  where downloads go (the current directory if unset)
//     upload_folder    where uploads are taken from
//     last_number      what the dial box offers first

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace kestrel {

struct KeptSettings {
    std::optional<int> port;
    std::optional<int> speed_bps;
    std::optional<std::string> framing;
    std::optional<std::string> charset;
    std::optional<std::string> duplex;
    std::optional<std::string> frontend;
    std::optional<int> scale;
    std::optional<std::string> aspect;
    std::optional<int> pasteDelay_cs;
    std::array<std::optional<std::string>, 4> comLines;
    std::optional<std::string> downloadFolder;
    std::optional<std::string> uploadFolder;
    std::optional<std::string> lastNumber;
    friend bool operator==(const KeptSettings&, const KeptSettings&) = default;
};

// The settings of a file's text, or nothing with `error` set to one line
// "SOURCE:LINE:COLUMN: what is wrong". `validLine` judges the com values.
std::optional<KeptSettings> parseSettings(const std::string& text, const std::string& source,
                                          const std::function<bool(const std::string&)>& validLine,
                                          std::string& error);

std::string formatSettings(const KeptSettings& settings);

}  // namespace kestrel
