#include "core/load_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads up to `size` bytes; the count read (short only at the end of the file or on an error).
size_t read_fully(int fd, uint8_t* to, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, to + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

} // namespace

int open_regular_file(const char* path, int flags) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // Refused before the open, so no device is opened at all (some act on an open: a tape
    // drive rewinds), and checked again on the descriptor, which is what is read.
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

FILE* fopen_regular(const char* path, const char* mode) {
    if (!mode) return nullptr;
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags;
    switch (mode[0]) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    const int fd = open_regular_file(path, flags);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

bool load_file(const std::string& path, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    const int fd = open_regular_file(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    out.resize(size);
    const size_t got = read_fully(fd, out.data(), size);
    close(fd);
    if (got != size) {
        out.clear();
        return false;
    }
    return true;
}

bool load_whole_file(const std::string& path, size_t max_size, std::vector<uint8_t>& out) {
    out.clear();
    const int fd = open_regular_file(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    // The size the file reports is only a hint (it may grow while it is read): the read stops
    // one byte past the limit whatever it says.
    struct stat st;
    size_t hint = 0;
    if (fstat(fd, &st) == 0 && st.st_size > 0) hint = size_t(st.st_size);
    const size_t cap = max_size + 1;
    out.resize(hint < cap ? hint + 1 : cap);
    size_t have = 0;
    for (;;) {
        have += read_fully(fd, out.data() + have, out.size() - have);
        if (have < out.size() || out.size() == cap) break;
        out.resize(std::min(cap, out.size() * 2)); // longer than it said
    }
    close(fd);
    out.resize(have);
    if (have > max_size) {
        out.clear();
        return false;
    }
    return true;
}
