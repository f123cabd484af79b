#pragma once
#include <cstdint>
#include <cstdio>

// One floppy drive: a host file holding 512-byte sectors back to back, plain or gzip-compressed.
struct DiskDrive {
    int image_fd = -1;         // plain image, or -1
    void* image_gz = nullptr;  // gzFile of a ".dsz" image, or none
    bool compressed = false;
    bool read_only = false;
};

constexpr int SECTOR_SIZE = 512;

struct Drives {
    DiskDrive drive[2];
    Drives() = default;
    Drives(const Drives&) = delete;
    Drives& operator=(const Drives&) = delete;
    ~Drives();
};

// Ejects the drive's image and, with a path, inserts that one: a regular file only (a FIFO or a
// device is refused without waiting), read-only when it can only be opened for reading or is
// compressed. False for a drive above 1 or a file that cannot be opened.
bool insert_disk(Drives& drives, int drive, const char* path);
bool drive_ready(const Drives& drives, int drive);
bool read_sector(Drives& drives, int drive, uint8_t* buffer, uint32_t sector);
// Writes a sector inside the image; false on a read-only image and for a sector past the
// image's end (a disk does not grow by writing to it).
bool write_sector(Drives& drives, int drive, const uint8_t* buffer, uint32_t sector);
// Whole sectors in the plain image in the drive now (0 without one).
uint32_t image_sectors(const Drives& drives, int drive);
// Makes the writable plain image in the drive at least `sectors` long (formatting creates the
// whole medium); true when it is.
bool extend_image(Drives& drives, int drive, uint32_t sectors);
