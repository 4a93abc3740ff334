#pragma once
// The host store over directory.toml in the configuration directory. A
// file that does not parse is reported and left as it is: saves refuse to
// replace it until it reads again.

#include <string>

#include "platform/store.h"

namespace kestrel {

class TomlStore : public HostStore {
  public:
    // `path` is the directory file; empty keeps nothing.
    explicit TomlStore(std::string path);

    std::vector<BbsEntry> loadDirectory(Text& problem) override;
    bool saveDirectory(const std::vector<BbsEntry>& entries, Text& problem) override;
    std::optional<CallTime> now() override;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    // The report of the file that did not parse, while it stands.
    std::string unreadable_;
};

}  // namespace kestrel
