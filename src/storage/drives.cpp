/*
 * Serves 512-byte sectors from the host image files of two drives, through a plain descriptor or
 * through zlib. insert_disk picks the kind by file extension and sets the flags that the other
 * functions branch on; when it fails, they see an empty drive. Sector transfers seek to an
 * absolute offset first, so they can come in any order.
 */
#include "storage/drives.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "core/load_file.h"

namespace {

// Ignores case. The chain of tests stops at the terminating zero, so a short extension such as
// ".d" is not read past its end.
bool has_dsz_extension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return false;
    return std::tolower((unsigned char)dot[1]) == 'd' && std::tolower((unsigned char)dot[2]) == 's' &&
           std::tolower((unsigned char)dot[3]) == 'z' && dot[4] == '\0';
}

// gzclose also closes the descriptor given to gzdopen, so a compressed image leaves image_fd at
// -1. Resetting both handles makes a second call harmless.
void close_image(DiskDrive& d) {
    if (d.image_gz) gzclose(static_cast<gzFile>(d.image_gz));
    if (d.image_fd >= 0) close(d.image_fd);
    d.image_gz = nullptr;
    d.image_fd = -1;
}

} // namespace

Drives::~Drives() {
    for (auto& d : drive) close_image(d);
}

bool insert_disk(Drives& drives, int drive, const char* path) {
    if (drive < 0 || drive > 1) return false;
    DiskDrive& d = drives.drive[drive];
    // The old image goes first, so a failed insertion leaves the drive empty.
    close_image(d);
    if (!path || !*path) return true;
    if (has_dsz_extension(path)) {
        d.compressed = true;
        d.read_only = true;
        const int fd = open_regular_file(path, O_RDONLY);
        if (fd < 0) return false;
        d.image_gz = gzdopen(fd, "rb");
        // Without a gzFile to own it, the descriptor must be closed here.
        if (!d.image_gz) close(fd);
        return d.image_gz != nullptr;
    }
    d.compressed = false;
    d.read_only = false;
    d.image_fd = open_regular_file(path, O_RDWR);
    if (d.image_fd < 0) {
        d.read_only = true;
        d.image_fd = open_regular_file(path, O_RDONLY);
    }
    return d.image_fd >= 0;
}

bool drive_ready(const Drives& drives, int drive) {
    if (drive < 0 || drive > 1) return false;
    const DiskDrive& d = drives.drive[drive];
    return d.compressed ? d.image_gz != nullptr : d.image_fd >= 0;
}

bool read_sector(Drives& drives, int drive, uint8_t* buffer, uint32_t sector) {
    if (!drive_ready(drives, drive)) return false;
    DiskDrive& d = drives.drive[drive];
    const int64_t offset = int64_t(sector) * SECTOR_SIZE;
    if (d.compressed) {
        gzFile gz = static_cast<gzFile>(d.image_gz);
        // Seeking backwards makes zlib decompress again from the start, so descending sector order
        // is slow.
        if (gzseek(gz, z_off_t(offset), SEEK_SET) != z_off_t(offset)) return false;
        return gzread(gz, buffer, SECTOR_SIZE) == SECTOR_SIZE;
    }
    if (lseek(d.image_fd, off_t(offset), SEEK_SET) != off_t(offset)) return false;
    return read(d.image_fd, buffer, SECTOR_SIZE) == SECTOR_SIZE;
}

bool write_sector(Drives& drives, int drive, const uint8_t* buffer, uint32_t sector) {
    if (!drive_ready(drives, drive)) return false;
    DiskDrive& d = drives.drive[drive];
    if (d.read_only || d.compressed) return false;
    // A 368640-byte image has 720 sectors, so 719 is the last one accepted.
    if (sector >= image_sectors(drives, drive)) return false;
    const int64_t offset = int64_t(sector) * SECTOR_SIZE;
    if (lseek(d.image_fd, off_t(offset), SEEK_SET) != off_t(offset)) return false;
    return write(d.image_fd, buffer, SECTOR_SIZE) == SECTOR_SIZE;
}

uint32_t image_sectors(const Drives& drives, int drive) {
    if (!drive_ready(drives, drive)) return 0;
    const DiskDrive& d = drives.drive[drive];
    struct stat st;
    if (d.compressed || fstat(d.image_fd, &st) != 0 || st.st_size < 0) return 0;
    // Only regular files are inserted; a descriptor of another kind has no size to go by, and
    // its transfers decide.
    if (!S_ISREG(st.st_mode)) return UINT32_MAX;
    // A partial sector at the end is not counted: 1000 bytes give 1.
    const uint64_t sectors = uint64_t(st.st_size) / SECTOR_SIZE;
    return sectors > UINT32_MAX ? UINT32_MAX : uint32_t(sectors);
}

bool extend_image(Drives& drives, int drive, uint32_t sectors) {
    if (!drive_ready(drives, drive)) return false;
    DiskDrive& d = drives.drive[drive];
    if (d.read_only || d.compressed) return false;
    if (image_sectors(drives, drive) >= sectors) return true;
    // The added part reads as zeros; existing sectors keep their contents.
    return ftruncate(d.image_fd, off_t(int64_t(sectors) * SECTOR_SIZE)) == 0;
}
