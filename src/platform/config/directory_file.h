#pragma once
// directory.toml: one [[bbs]] table a board, with the keys
//     name         text, up to 30 characters (required)
//     address      text: host, host:port, [v6]:port, with an optional
//                  tcp: or telnet: in front (required)
//     line         "detect", "raw" or "telnet"
//     speed        integer, bit/s
//     framing      "8N1" or "7E1"
//     charset      "upper" (upper case and graphics) or "lower" (lower and
//                  upper case)
//     last_called  a TOML date-time
// Keys that are missing take the terminal's start-up values when the board
// is dialled. Other keys are ignored (and not written back).

#include <optional>
#include <string>
#include <vector>

#include "platform/store.h"

namespace kestrel {

// The boards of a file's text, or nothing with `error` set to one line:
// "SOURCE:LINE:COLUMN: what is wrong".
std::optional<std::vector<BbsEntry>> parseDirectory(const std::string& text,
                                                    const std::string& source, std::string& error);

std::string formatDirectory(const std::vector<BbsEntry>& boards);

}  // namespace kestrel
