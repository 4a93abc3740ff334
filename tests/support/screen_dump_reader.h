#pragma once
// Reading the program's JSON screen dumps (the script's `dump`, see
// platform/snapshot/screen_dump.h) in tests, with nlohmann-json.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrel::test {

using Json = nlohmann::ordered_json;  // fields kept in the order of the file

// The JSON document in `path`; a discarded value (is_discarded()) when the
// file is missing or is not JSON.
Json readJsonFile(const std::string& path);

// The characters of a UTF-8 text, one string each.
std::vector<std::string> characters(const std::string& utf8);

// The text without the blanks (spaces, no-break spaces, line ends) at its
// end, or at both ends.
std::string trimmedRight(std::string text);
std::string trimmed(std::string text);

// Row `row` (from 0) of a dump's screen text, as a string.
std::string dumpRow(const Json& dump, int row);

}  // namespace kestrel::test
