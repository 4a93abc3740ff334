#pragma once
// The host store over directory.toml in the configuration directory. A
// file that cannot be read or does not parse is reported and left as it
// is: saves refuse to replace it until it reads again. A save writes this
// copy's change to the file as it is then, under the file's lock, so that
// boards other copies of the program saved meanwhile stay
// (platform/config/directory_merge.h).

#include <string>

#include "platform/config/atomic_file.h"
#include "platform/store.h"

namespace kestrel {

class TomlStore : public HostStore {
  public:
    // `path` is the directory file; empty keeps nothing.
    explicit TomlStore(std::string path, FileOps ops = {});

    std::vector<BbsEntry> loadDirectory(Text& problem) override;
    bool saveDirectory(const std::vector<BbsEntry>& entries, Text& problem) override;
    std::optional<CallTime> now() override;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    FileOps ops_;
    // The list as this copy last read or saved it: what its next save is a
    // change of.
    std::vector<BbsEntry> base_;
    // The report of the file that could not be read, while it stands.
    std::string unreadable_;
};

}  // namespace kestrel
