#pragma once
// Reading TOML documents with one form of report: "SOURCE:LINE:COLUMN: text".

#include <toml++/toml.h>

#include <optional>
#include <string>

namespace kestrel {

inline std::string tomlProblem(const std::string& source, const toml::source_region& where,
                               std::string what) {
    // The parser's descriptions may hold line ends; a report is one line.
    for (char& c : what) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return source + ":" + std::to_string(where.begin.line) + ":" +
           std::to_string(where.begin.column) + ": " + what;
}

// The document, or nothing with `error` set to where it stops parsing.
inline std::optional<toml::table> parseToml(const std::string& text, const std::string& source,
                                            std::string& error) {
    try {
        return toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        error = tomlProblem(source, e.source(), std::string(e.description()));
        return std::nullopt;
    }
}

}  // namespace kestrel
