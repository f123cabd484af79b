#pragma once
// Files and folders of the tests, through std::filesystem: temporary folders, whole files
// written and read, folder trees made.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace testutil {

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/msx-test-XXXXXX";
        if (const char* p = mkdtemp(tmpl)) path_ = p;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void write_file(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names of the files in `folder` that end in ".tmp": temporary files a save left behind.
inline std::vector<std::string> temporary_files(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            found.push_back(name);
    }
    return found;
}

// Makes each folder with its parents; true when every one exists afterwards.
inline bool make_dirs(std::initializer_list<std::string> dirs) {
    bool made = true;
    for (const std::string& d : dirs) {
        std::error_code ec;
        std::filesystem::create_directories(d, ec);
        made = made && std::filesystem::is_directory(d, ec);
    }
    return made;
}

// Removes a file or a folder with everything in it; true when nothing is left there.
inline bool remove_all(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !std::filesystem::exists(path, ec);
}

// Copies a file or a folder tree to `to`; true when it was copied.
inline bool copy_tree(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing,
                          ec);
    return !ec;
}

} // namespace testutil
