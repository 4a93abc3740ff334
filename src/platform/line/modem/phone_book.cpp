/*
 * Keeps numbers and their destinations in the order they were added. load() fetches a whole file
 * and hands it to read(), which splits each line into words and passes good entries to add();
 * lookup() later scans the list. Both add() and lookup() reduce numbers with digitsOf(), so
 * "555-1234" and "(555) 1234" meet as "5551234".
 */
#include "platform/line/modem/phone_book.h"

#include <cctype>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/host/bounded_text_file.h"

namespace kestrel {

// Entries are appended to those already held. True means the file was read, even if every line in
// it was rejected.
bool PhoneBook::load(const std::string& path, std::ostream& err) {
    std::string error;
    const std::optional<std::string> text = readBoundedTextFile(path, error);
    if (!text) {
        err << "kestrel: phone book " << path << ": " << error << "\n";
        return false;
    }
    std::istringstream in(*text);
    read(in, path, err);
    return true;
}

void PhoneBook::read(std::istream& in, const std::string& name, std::ostream& err) {
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string w; words >> w;) parts.push_back(w);
        if (parts.empty() || parts.front().front() == '#') continue;

        std::string number;
        // Joins all words but the last with single blanks: "(555) 987 65
        // telnet:other.example.net:23" gives the number "(555) 987 65". A line of one word leaves
        // the number empty and is rejected below.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (i != 0) number += ' ';
            number += parts[i];
        }
        if (parts.size() < 2 || !isNumber(number)) {
            err << "kestrel: " << name << ":" << lineNumber << ": expected NUMBER HOST:PORT\n";
            continue;
        }
        add(number, parts.back());
    }
}

// Nothing is checked here: a number without digits is stored but can never be found, as lookup()
// insists on a digit.
void PhoneBook::add(std::string_view number, std::string destination) {
    entries_.push_back({digitsOf(number), std::string(number), std::move(destination)});
}

bool PhoneBook::isNumber(std::string_view dial) {
    bool digit = false;
    for (char c : dial) {
        // The cast matters because isdigit is undefined for negative char values.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
        } else if (std::string_view(" -().+/,").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digit;
}

std::optional<std::string> PhoneBook::lookup(std::string_view dial) const {
    // Without this test a host name such as "bbs1.example" would shrink to "1" and could match a
    // listing.
    if (!isNumber(dial)) return std::nullopt;
    const std::string digits = digitsOf(dial);
    for (const Listing& listing : entries_) {
        // With duplicate numbers the first one added wins.
        if (listing.digits == digits) return listing.destination;
    }
    return std::nullopt;
}

std::string PhoneBook::digitsOf(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    }
    return digits;
}

}  // namespace kestrel
