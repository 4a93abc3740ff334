#pragma once
// Reports about TOML documents in one form: "SOURCE:LINE:COLUMN: text".

#include <toml++/toml.h>

#include <string>

namespace kestrel {

inline std::string tomlProblem(const std::string& source, const toml::source_region& where,
                               const std::string& what) {
    return source + ":" + std::to_string(where.begin.line) + ":" +
           std::to_string(where.begin.column) + ": " + what;
}

}  // namespace kestrel
