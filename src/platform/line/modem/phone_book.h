#pragma once
// The modem's phone book: numbers a user can dial instead of host names.
// The file has one entry a line, the number and then the host:
//     555-1234      bbs.example.org:6400
//     (555) 987 65  telnet:other.example.net:23
// The last word is the destination (anything a dial string may hold); the
// words before it are the number. Blank lines and lines starting with '#'
// are skipped. Numbers compare by their digits only, so punctuation and
// blanks in them do not matter.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

class PhoneBook {
  public:
    // Reads the entries of `path`; unreadable files and malformed lines are
    // reported on `err` (and the lines skipped). False when the file cannot
    // be read, is not a regular file or has a line too long to be an entry.
    bool load(const std::string& path, std::ostream& err);
    // Reads entries from a stream; `name` labels the reports.
    void read(std::istream& in, const std::string& name, std::ostream& err);
    void add(std::string_view number, std::string destination);

    // True for a dial string that is a telephone number: at least one digit,
    // and nothing but digits and the punctuation " -().+/,".
    static bool isNumber(std::string_view dial);
    // The destination listed for a telephone number; nullopt for anything
    // else or a number not listed.
    std::optional<std::string> lookup(std::string_view dial) const;

    std::size_t size() const { return entries_.size(); }

    struct Listing {
        std::string digits;
        std::string number;  // as written
        std::string destination;
    };
    const std::vector<Listing>& listings() const { return entries_; }

  private:
    static std::string digitsOf(std::string_view text);

    std::vector<Listing> entries_;
};

}  // namespace kestrel
