#pragma once
// Reading TOML documents with one form of report: "SOURCE:LINE:COLUMN: text".

#include <toml++/toml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line_words.h"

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

// A speed as both files keep it: a whole number of bit/s that the UART's
// divisor gives, or the word "full" (any case). Nothing, with `problem`
// saying why, for anything else.
inline std::optional<Speed> speedFromNode(const toml::node& node, std::string& problem) {
    if (const auto* word = node.as_string()) {
        std::string lower = word->get();
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == "full") return Speed::full();
        problem = "speed must be a whole number of bit/s or \"full\"";
        return std::nullopt;
    }
    if (!node.is_integer()) {
        problem = "speed must be a whole number of bit/s or \"full\"";
        return std::nullopt;
    }
    // A rate is a whole number of bit/s; 0 is not the word for full speed.
    const int64_t bps = node.as_integer()->get();
    const std::optional<Speed> speed = bps < 1 || bps > uart::kDivisorClock_bps
                                           ? std::nullopt
                                           : Speed::of(static_cast<int32_t>(bps));
    if (!speed) problem = std::to_string(bps) + " is not a speed the UART can set";
    return speed;
}

// A speed as speedFromNode reads it back, under `key`.
inline void insertSpeed(toml::table& table, Speed speed, std::string_view key = "speed") {
    if (speed.isFull()) {
        table.insert(key, "full");
    } else {
        table.insert(key, int64_t{speed.bps()});
    }
}

}  // namespace kestrel
