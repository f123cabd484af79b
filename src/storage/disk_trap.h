#pragma once
// The disk ROM's driver routines (their traps), done on the drives' host images: sector
// transfers, the drive parameter block and formatting.
#include <array>
#include <cstdint>

struct CpuState;
struct MemoryMap;
struct Drives;

// Error codes of the disk driver, returned in A with carry set.
namespace diskerr {
constexpr uint8_t WRITE_PROTECTED = 0;
constexpr uint8_t NOT_READY = 2;
constexpr uint8_t DATA_ERROR = 4;
constexpr uint8_t RECORD_NOT_FOUND = 8;
constexpr uint8_t WRITE_FAULT = 10;
constexpr uint8_t OTHER_ERROR = 12;
} // namespace diskerr

// Geometry of a medium, indexed by media descriptor - MEDIA_FIRST.
struct DiskFormat {
    uint32_t total_sectors;
    uint8_t sides;
    uint8_t root_entries;
    uint8_t sectors_per_track;
    uint8_t sectors_per_fat;
    uint8_t sectors_per_cluster;
};
constexpr uint8_t MEDIA_FIRST = 0xF8;
constexpr uint8_t MEDIA_720K = 0xF9; // format choice 1: two sides, 80 tracks, 9 sectors
constexpr uint8_t MEDIA_360K = 0xF8; // format choice 2: one side
extern const DiskFormat kDiskFormats[8];

// Sector 0 before the format routine sets the medium's fields: jump, OEM label, parameter block of
// a 720 KB disk and the boot program.
constexpr int BOOT_PROGRAM_OFFSET = 30;
extern const std::array<uint8_t, 512> kBootSectorTemplate;
// Boot sector the format routine writes for `media` (0xF8..0xFF).
std::array<uint8_t, 512> make_boot_sector(uint8_t media);

// One of the disk routines (its entry point in `routine`), on the Z80's registers, with Z80
// memory through the memory map and the sectors in the drives.
void disk_trap(CpuState& cpu, MemoryMap& mem, Drives& drives, uint16_t routine);
