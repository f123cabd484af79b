#pragma once
#include <cstdio>
#include <string>

// Writes a file that replaces another only once it is complete: the data goes to "<path>.tmp"
// in the same folder, and `commit` renames it over the old file after every write, the flush
// and the close have succeeded. A full disk, a read-only folder or the file-size limit then
// leave the earlier file as it was, never half written. Without a commit the temporary file
// is removed.
class ReplacingFile {
  public:
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The stream to write to, or null when the temporary file could not be created.
    FILE* stream() const { return file_; }
    // True when the new file is in place.
    bool commit();

  private:
    std::string path_, temp_;
    FILE* file_ = nullptr;
};
