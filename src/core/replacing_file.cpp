#include "core/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

namespace {

constexpr int MAX_LINK_HOPS = 40;      // as the kernel allows when it resolves a path
constexpr size_t TEMP_NAME_PART = 200; // of the target's name in a temporary name (NAME_MAX 255)
constexpr int TAG_DIGITS = 8;          // hexadecimal digits of a temporary name's tag
constexpr const char* TEMP_SUFFIX = ".tmp";

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every symbolic link at its end followed; empty for a loop or an unreadable link.
// A link to a file that does not exist yet gives that file's path: the save creates it there.
std::string resolve_links(std::string path) {
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || size_t(n) >= buffer.size()) return {};
        const std::string link(buffer.data(), size_t(n));
        path = link[0] == '/' ? link : folder_of(path) + "/" + link;
    }
    return {};
}

// ".<name>." : what every temporary name of a target begins with.
std::string temp_prefix(const std::string& target) {
    return "." + name_of(target).substr(0, TEMP_NAME_PART) + ".";
}

bool is_temp_name(const std::string& entry, const std::string& prefix) {
    const size_t suffix = std::char_traits<char>::length(TEMP_SUFFIX);
    if (entry.size() != prefix.size() + TAG_DIGITS + suffix ||
        entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffix, suffix, TEMP_SUFFIX) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + TAG_DIGITS; ++i) {
        const char c = entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The folder's lock, held while a save removes stale temporary files and creates its own and
// locks it: no save then finds another's file in the moment between its creation and its lock.
// Every holder keeps it for a moment only; one that stopped in there is not waited for long.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        for (int attempt = 0; fd_ >= 0 && attempt < 200; ++attempt) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            usleep(10000);
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) close(fd_); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

// Removes the temporary files of `target` that no save holds any more: their writer was killed
// before it could commit or clean up. A save in progress holds the lock on its file.
void remove_stale_temps(const std::string& target) {
    const std::string folder = folder_of(target), prefix = temp_prefix(target);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = readdir(dir)) {
        const std::string entry = e->d_name;
        if (!is_temp_name(entry, prefix)) continue;
        const std::string path = folder + "/" + entry;
        const int fd =
            open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat held, named;
        // Still the same file under that name once its lock is ours: a writer that finished in
        // between has renamed it away.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            unlink(path.c_str());
        close(fd);
    }
    closedir(dir);
}

// A tag that differs between processes and between the saves of one process; the exclusive
// create below makes the name unique in any case.
uint32_t next_tag() {
    static std::atomic<uint32_t> counter{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = uint64_t(getpid()) << 32 ^ uint64_t(now.tv_nsec) ^ uint64_t(now.tv_sec) << 20 ^
                 uint64_t(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return uint32_t(x);
}

std::string temp_name(const std::string& target, uint32_t tag) {
    static const char kHex[] = "0123456789abcdef";
    std::string name = folder_of(target) + "/" + temp_prefix(target);
    for (int i = TAG_DIGITS - 1; i >= 0; --i)
        name += kHex[(tag >> (4 * i)) & 0xF];
    return name + TEMP_SUFFIX;
}

// Creates and locks a new temporary file for `target` (its name in `temp`), after removing the
// stale ones; its descriptor, or -1.
int create_temp(const std::string& target, std::string& temp) {
    FolderLock folder(folder_of(target));
    if (folder.held()) remove_stale_temps(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = temp_name(target, next_tag());
        const int fd =
            open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held until the file is renamed or removed: a later save sees it is not stale.
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    temp.clear();
    return -1;
}

} // namespace

ReplacingFile::ReplacingFile(const std::string& path) {
    if (path.empty()) return;
    target_ = resolve_links(path);
    if (target_.empty()) return;

    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return;
        // A file nobody may write is protected from everyone, even a user whom the system
        // would let replace it.
        if ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            return;
    }

    const int fd = create_temp(target_, temp_);
    if (fd < 0) return;
    if (exists) {
        fchmod(fd, st.st_mode & 07777);
        // Only a privileged user can give the file back to its owner; otherwise it becomes the
        // saving user's, as any new file would.
        if ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
            fchown(fd, st.st_uid, st.st_gid) != 0)
            errno = 0;
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        unlink(temp_.c_str());
        close(fd);
    }
}

ReplacingFile::~ReplacingFile() {
    if (file_) {
        unlink(temp_.c_str());
        std::fclose(file_);
    }
}

bool ReplacingFile::commit() {
    if (!file_) return false;
    // The data is on the medium before the name points at it: a power cut keeps the old file
    // or the new one, not an empty one.
    const bool written =
        !std::ferror(file_) && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    // Renamed while the lock is held, so no other save takes the file for a stale one.
    const bool renamed = written && std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!renamed) unlink(temp_.c_str());
    std::fclose(file_); // synced already: nothing is left that closing could lose
    file_ = nullptr;
    return renamed;
}
