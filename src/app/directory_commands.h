#pragma once
// The command-line words that work on the directory file without starting
// the terminal (--list, --import), and the board --dial names.

#include <iosfwd>
#include <string>

#include "platform/config/toml_store.h"

namespace kestrel {

// --list: every board a line. Status 0, or 1 when the file cannot be read.
int listDirectory(TomlStore& store, std::ostream& out, std::ostream& err);

// --import=FILE: the phone book's numbers become boards named by their
// number; numbers the directory has already are left out.
int importPhoneBook(TomlStore& store, const std::string& phoneBookPath, std::ostream& out,
                    std::ostream& err);

// --dial=NAME: true when NAME tells one board; otherwise says why on `err`.
bool checkDialName(TomlStore& store, const std::string& name, std::ostream& err);

}  // namespace kestrel
