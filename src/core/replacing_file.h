#pragma once
#include <cstdio>
#include <string>

// Writes a file that replaces another only once it is complete: the data goes to a temporary
// file beside the target, and `commit` renames it over the old file after every write, the
// flush and the sync have succeeded. A full disk, a read-only folder or the file-size limit then
// leave the earlier file as it was, never half written. Without a commit the temporary file is
// removed.
//
// The target is what the path finally names: a symbolic link is written through to its target
// and stays a link. A target that exists must be a regular file that may be written (some
// write permission set, and the user allowed to write it): a device, a folder or a read-only
// file is never replaced, and the save fails. The new file keeps the old one's permissions.
//
// Temporary names are unique (".<name>.<tag>.tmp"), so two programs saving one path at once
// both succeed, one after the other. Each temporary file is locked while it is written; one
// left by a save that was killed is unlocked, and the next save of the same target removes it.
class ReplacingFile {
  public:
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The stream to write to, or null when the target is refused or the temporary file could
    // not be created.
    FILE* stream() const { return file_; }
    // True when the new file is in place.
    bool commit();

  private:
    std::string target_, temp_;
    FILE* file_ = nullptr;
};
