#pragma once
// Scripts of timed keys and screen dumps that drive any frontend:
//   wait CS          let CS centiseconds of the platform clock pass
//   key NAME         one key (see key_names.h)
//   type TEXT        each character of TEXT as a key
//   until TEXT CS    wait until TEXT shows in the screen text; after CS
//                    centiseconds without it, fail with exit status 3
//   dump FILE        the screen as JSON
//   shot FILE        the screen as PNG
// Blank lines and lines starting with # are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace kestrel {

struct ScriptStep {
    enum class Kind { Wait, Keys, Until, Dump, Shot };
    Kind kind = Kind::Wait;
    int32_t centiseconds = 0;  // Wait, Until
    std::vector<Text> keys;    // Keys
    std::string text;          // Until: the text; Dump, Shot: the file
    int line = 0;
};

// Parses a script; on a bad line returns nothing and sets `error` to
// "FILE:LINE: what is wrong".
std::optional<std::vector<ScriptStep>> parseScript(const std::string& source,
                                                   const std::string& fileName, std::string& error);

}  // namespace kestrel
