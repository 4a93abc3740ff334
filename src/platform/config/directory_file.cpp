/*
 * Turns the text of directory.toml into a list of boards and back. parseDirectory hands the tables
 * of the bbs array to readBoard, which fills a BbsEntry key by key and then has boardProblem judge
 * the finished board. The first fault ends the reading with its position in the error, and no
 * partial list is returned. formatDirectory builds a fresh document from the entries alone, so
 * comments a user wrote in the file do not survive a save. Nothing is kept between calls.
 */
#include "platform/config/directory_file.h"

#include <toml++/toml.h>

#include <sstream>

#include "platform/config/toml_reading.h"
#include "platform/line_words.h"

namespace kestrel {

namespace {

constexpr const char* kHeader =
    "# Kestrel Term's BBS directory: one [[bbs]] table a board.\n"
    "# Written by the program; see KESTREL.DOC for the keys.\n\n";

// Reads one board; false with `error` set when a key is wrong.
bool readBoard(const toml::table& table, const std::string& source, BbsEntry& board,
               std::string& error) {
    // The answer is false in every case, so that a failed check can set the error and leave in one
    // return statement.
    const auto wrong = [&](const toml::node& node, const std::string& what) {
        error = tomlProblem(source, node.source(), what);
        return false;
    };
    // A missing key has no node of its own, so a required one is reported at the position of the
    // board's table. A missing optional key leaves `into` untouched.
    const auto text = [&](const char* key, std::string& into, bool required) {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            if (required) return wrong(table, std::string("the board has no ") + key);
            return true;
        }
        if (!node->is_string()) return wrong(*node, std::string(key) + " must be a text");
        into = node->as_string()->get();
        return true;
    };
    if (!text("name", board.name, true) || !text("address", board.address, true)) return false;

    // A key of a few words: `parse` gives the value, or nothing for a word
    // it does not know.
    const auto choice = [&](const char* key, auto parse, const char* words, auto& into) {
        const toml::node* node = table.get(key);
        if (node == nullptr) return true;
        std::string word;
        // The key is known to exist here, so false means that its value is no string, and text has
        // already set the error.
        if (!text(key, word, false)) return false;
        const auto value = parse(word);
        if (!value) return wrong(*node, std::string(key) + " must be " + words);
        into = *value;
        return true;
    };
    if (!choice("line", transportFromWord, "\"detect\", \"raw\" or \"telnet\"", board.transport) ||
        !choice("framing", framingFromText, "\"8N1\" or \"7E1\"", board.framing) ||
        !choice("charset", charsetFromWord, "\"upper\" or \"lower\"", board.charset)) {
        return false;
    }
    if (const toml::node* node = table.get("speed")) {
        std::string problem;
        board.speed = speedFromNode(*node, problem);
        // speedFromNode says why but not where; the position is added here.
        if (!board.speed) return wrong(*node, problem);
    }
    if (const toml::node* node = table.get("last_called")) {
        // A TOML date or time standing alone is another type and is refused too.
        if (!node->is_date_time()) return wrong(*node, "last_called must be a date-time");
        const toml::date_time& t = node->as_date_time()->get();
        CallTime call;
        call.year = static_cast<int16_t>(t.date.year);
        call.month = t.date.month;
        call.day = t.date.day;
        call.hour = t.time.hour;
        call.minute = t.time.minute;
        call.second = t.time.second;
        // toml++ holds the offset as one count of minutes, so +02:00 gives 120. A date-time
        // without a zone leaves offsetMinutes as it was.
        if (t.offset) call.offsetMinutes = t.offset->minutes;
        board.lastCalled = call;
    }
    // This comes last because boardProblem takes the whole board. Its report belongs to no single
    // key, so the table's position is given.
    const std::string problem = boardProblem(board);
    if (!problem.empty()) return wrong(table, problem);
    return true;
}

}  // namespace

std::optional<std::vector<BbsEntry>> parseDirectory(const std::string& text,
                                                    const std::string& source, std::string& error) {
    const std::optional<toml::table> parsed = parseToml(text, source, error);
    if (!parsed) return std::nullopt;
    const toml::table& root = *parsed;
    std::vector<BbsEntry> boards;
    const toml::node* list = root.get("bbs");
    // A file without the key is a valid empty directory, and it is what formatDirectory writes for
    // no boards.
    if (list == nullptr) return boards;
    if (!list->is_array_of_tables()) {
        error = tomlProblem(source, list->source(), "bbs must be [[bbs]] tables");
        return std::nullopt;
    }
    for (const toml::node& node : *list->as_array()) {
        BbsEntry board;
        // as_table cannot give null here, since the check above found tables only.
        if (!readBoard(*node.as_table(), source, board, error)) return std::nullopt;
        boards.push_back(std::move(board));
    }
    return boards;
}

std::string formatDirectory(const std::vector<BbsEntry>& boards) {
    toml::array list;
    for (const BbsEntry& board : boards) {
        toml::table table;
        table.insert("name", board.name);
        table.insert("address", board.address);
        table.insert("line", transportWord(board.transport));
        if (board.speed) insertSpeed(table, *board.speed);
        if (board.framing) table.insert("framing", framingText(*board.framing));
        if (board.charset) table.insert("charset", charsetWord(*board.charset));
        if (board.lastCalled) {
            const CallTime& c = *board.lastCalled;
            toml::date_time t{
                toml::date{c.year, static_cast<uint8_t>(c.month), static_cast<uint8_t>(c.day)},
                toml::time{static_cast<uint8_t>(c.hour), static_cast<uint8_t>(c.minute),
                           static_cast<uint8_t>(c.second)}};
            // The hours stay 0 because the minutes carry the whole offset: -210 is written as
            // -03:30.
            if (c.offsetMinutes) t.offset = toml::time_offset{0, *c.offsetMinutes};
            table.insert("last_called", t);
        }
        list.push_back(std::move(table));
    }
    std::ostringstream out;
    out << kHeader;
    // An empty list is left out altogether: toml++ does not count an empty array as an array of
    // tables, so parseDirectory would refuse "bbs = []".
    if (!boards.empty()) out << toml::table{{"bbs", std::move(list)}} << "\n";
    return out.str();
}

}  // namespace kestrel
