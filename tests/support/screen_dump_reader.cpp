#include "support/screen_dump_reader.h"

#include <fstream>

namespace kestrel::test {

Json readJsonFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Json(Json::value_t::discarded);
    return Json::parse(in, nullptr, false);
}

std::vector<std::string> characters(const std::string& utf8) {
    std::vector<std::string> out;
    for (const char c : utf8) {
        // A continuation byte (10xxxxxx) belongs to the character before it.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !out.empty()) {
            out.back() += c;
        } else {
            out.emplace_back(1, c);
        }
    }
    return out;
}

namespace {

// A blank: a space, a line end, or a no-break space (U+00A0, C2 A0 in
// UTF-8: the shifted space and code page 437's 255).
const std::string kNoBreakSpace = "\xC2\xA0";

}  // namespace

std::string trimmedRight(std::string text) {
    for (;;) {
        if (!text.empty() && (text.back() == ' ' || text.back() == '\n')) {
            text.pop_back();
        } else if (text.ends_with(kNoBreakSpace)) {
            text.erase(text.size() - kNoBreakSpace.size());
        } else {
            return text;
        }
    }
}

std::string trimmed(std::string text) {
    text = trimmedRight(std::move(text));
    std::size_t from = 0;
    for (;;) {
        if (from < text.size() && text[from] == ' ') {
            ++from;
        } else if (text.compare(from, kNoBreakSpace.size(), kNoBreakSpace) == 0) {
            from += kNoBreakSpace.size();
        } else {
            return text.substr(from);
        }
    }
}

std::string dumpRow(const Json& dump, int row) {
    return dump.at("text").at(static_cast<std::size_t>(row)).get<std::string>();
}

}  // namespace kestrel::test
