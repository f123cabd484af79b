#pragma once
// The BIOS tape routines and the disk ROM's driver routines, done on host files. Machine start
// writes ED FE C9 over their entry points; the Z80 calls bios_trap for ED FE with PC past the two
// bytes, and the RET that follows returns to the caller.
#include <array>
#include <cstdint>
#include <cstdio>

struct Machine;

// Tape image (".cas"): the BIOS data bytes, each block starting at a file offset that is a
// multiple of 8 with the 8-byte block header. Opened at machine start from "default.cas".
struct Tape {
    FILE* tape_stream = nullptr;
    // Direction of the last transfer: a stream opened for update needs a seek between a write
    // and a following read (and the other way round).
    enum class Last : uint8_t { None, Read, Write } last = Last::None;

    Tape() = default;
    Tape(const Tape&) = delete;
    Tape& operator=(const Tape&) = delete;
    ~Tape() {
        if (tape_stream) std::fclose(tape_stream);
    }
};

// Opens (or closes, with nullptr) the tape image for reading and writing.
bool open_tape(Tape& tape, const char* path);

// ED FE executed: the routine at cpu.pc - 2 is done on the host's disk images and tape.
void bios_trap(Machine& m);

// Entry points of the trapped routines (the trap opcode sits at these addresses).
namespace trap {
constexpr uint16_t TAPION = 0x00E1; // find the next tape block header
constexpr uint16_t TAPIN = 0x00E4;  // read one tape byte into A
constexpr uint16_t TAPIOF = 0x00E7; // end of tape input
constexpr uint16_t TAPOON = 0x00EA; // write a tape block header
constexpr uint16_t TAPOUT = 0x00ED; // write A to the tape
constexpr uint16_t TAPOOF = 0x00F0; // end of tape output
constexpr uint16_t STMOTR = 0x00F3; // cassette motor
constexpr uint16_t DSKIO = 0x4010;  // read or write sectors
constexpr uint16_t DSKCHG = 0x4013; // disk change check, then the parameter block
constexpr uint16_t GETDPB = 0x4016; // build the drive parameter block
constexpr uint16_t DSKFMT = 0x401C; // format a disk
constexpr uint16_t DRVOFF = 0x401F; // drive motors off
} // namespace trap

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

// The 8-byte header that starts every tape block.
constexpr uint8_t kTapeHeader[8] = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};

// Sector 0 before the format routine sets the medium's fields: jump, OEM label, parameter block of
// a 720 KB disk and the boot program.
constexpr int BOOT_PROGRAM_OFFSET = 30;
extern const std::array<uint8_t, 512> kBootSectorTemplate;
// Boot sector the format routine writes for `media` (0xF8..0xFF).
std::array<uint8_t, 512> make_boot_sector(uint8_t media);
