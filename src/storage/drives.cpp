#include "storage/drives.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace {

bool has_dsz_extension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return false;
    return std::tolower((unsigned char)dot[1]) == 'd' && std::tolower((unsigned char)dot[2]) == 's' &&
           std::tolower((unsigned char)dot[3]) == 'z' && dot[4] == '\0';
}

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
    close_image(d);
    if (!path || !*path) return true;
    if (has_dsz_extension(path)) {
        d.compressed = true;
        d.read_only = true;
        d.image_gz = gzopen(path, "rb");
        return d.image_gz != nullptr;
    }
    d.compressed = false;
    d.read_only = false;
    d.image_fd = open(path, O_RDWR);
    if (d.image_fd < 0) {
        d.read_only = true;
        d.image_fd = open(path, O_RDONLY);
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
    const int64_t offset = int64_t(sector) * SECTOR_SIZE;
    if (lseek(d.image_fd, off_t(offset), SEEK_SET) != off_t(offset)) return false;
    return write(d.image_fd, buffer, SECTOR_SIZE) == SECTOR_SIZE;
}
