/*
 * Turns the text of a script into a list of steps, one per line that is neither blank nor a
 * comment. Each line is split at its first blank into a verb and the rest, and the verb decides
 * how the rest is read. Parsing stops at the first bad line and returns no steps at all, so a
 * script with a mistake never starts half run.
 */
#include "app/script.h"

#include <charconv>
#include <sstream>

#include "app/key_names.h"

namespace kestrel {

namespace {

// The whole word must be a number: from_chars stops at the first foreign character, so "50x"
// leaves ptr short of the end and is refused, as are "+5", a negative and a value beyond int32_t.
std::optional<int32_t> parseCentiseconds(const std::string& word) {
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || ptr != word.data() + word.size() || word.empty() || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::vector<ScriptStep>> parseScript(const std::string& source,
                                                   const std::string& fileName,
                                                   std::string& error) {
    std::vector<ScriptStep> steps;
    std::istringstream in(source);
    std::string line;
    int lineNumber = 0;
    // Captures lineNumber by reference, so the message names the line being read when it is
    // called.
    auto fail = [&](const std::string& what) {
        error = fileName + ":" + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // Only leading blanks go; trailing ones stay part of the argument, so "wait 50 " is
        // refused.
        line = line.substr(start);
        const std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        ScriptStep step;
        step.line = lineNumber;
        if (verb == "wait") {
            auto cs = parseCentiseconds(rest);
            if (!cs) return fail("wait needs a number of centiseconds");
            step.kind = ScriptStep::Kind::Wait;
            step.centiseconds = *cs;
        } else if (verb == "key") {
            auto key = keyTextForName(rest);
            if (!key) return fail("unknown key name '" + rest + "'");
            step.kind = ScriptStep::Kind::Keys;
            step.keys.push_back(*key);
        } else if (verb == "type") {
            if (rest.empty()) return fail("type needs a text");
            step.kind = ScriptStep::Kind::Keys;
            for (const char c : rest) step.keys.emplace_back(1, c);
        } else if (verb == "until") {
            // The last blank divides text from limit, so the text may hold blanks: "NO CARRIER
            // 500" gives "NO CARRIER" and 500. A blank at position 0 would leave an empty text,
            // which every row contains.
            const std::size_t last = rest.find_last_of(' ');
            if (last == std::string::npos || last == 0) {
                return fail("until needs a text and a number of centiseconds");
            }
            auto cs = parseCentiseconds(rest.substr(last + 1));
            if (!cs) return fail("until needs a number of centiseconds after the text");
            step.kind = ScriptStep::Kind::Until;
            step.text = rest.substr(0, last);
            step.centiseconds = *cs;
        } else if (verb == "dump" || verb == "shot") {
            if (rest.empty()) return fail(verb + " needs a file name");
            step.kind = verb == "dump" ? ScriptStep::Kind::Dump : ScriptStep::Kind::Shot;
            step.text = rest;
        } else {
            return fail("unknown command '" + verb + "'");
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace kestrel
