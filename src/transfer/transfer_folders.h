#pragma once
// Where transferred files go and come from: the download folder and the
// upload folder the user set, or the current directory when none is set.
// Every transfer, whatever its protocol, takes its paths from here.

#include "platform/types.h"

namespace kestrel {

class TransferFolders {
  public:
    void setDownloadFolder(Text folder) { downloadFolder_ = std::move(folder); }
    void setUploadFolder(Text folder) { uploadFolder_ = std::move(folder); }
    // Empty when none is set.
    const Text& downloadFolder() const { return downloadFolder_; }
    const Text& uploadFolder() const { return uploadFolder_; }

    // Where a file the user named at the prompt goes or comes from: the
    // name as typed when it is absolute or no folder is set, else the name
    // inside the folder (a name such as "sub/x.prg" stays below it).
    Text downloadPath(const Text& name) const { return inside(downloadFolder_, name); }
    Text uploadPath(const Text& name) const { return inside(uploadFolder_, name); }

    // Where a file the remote side named goes (a batch protocol's header):
    // the last part of the name only, so that no name from outside reaches
    // another directory, inside the download folder. Empty for a name that
    // is no file name ("", ".", "..", or one that ends in '/').
    Text remoteDownloadPath(const Text& remoteName) const;

  private:
    static Text inside(const Text& folder, const Text& name);

    Text downloadFolder_;
    Text uploadFolder_;
};

}  // namespace kestrel
