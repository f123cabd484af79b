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

bool insert_disk(Drives& drives, int drive, const char* path);
bool drive_ready(const Drives& drives, int drive);
bool read_sector(Drives& drives, int drive, uint8_t* buffer, uint32_t sector);
bool write_sector(Drives& drives, int drive, const uint8_t* buffer, uint32_t sector);
