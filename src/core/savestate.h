#pragma once
#include <cstddef>
#include <cstdint>

struct Machine;

// Layout of a save-state file (little-endian, blocks back to back).
namespace statefile {
constexpr size_t HEADER = 0, HEADER_SIZE = 16;
constexpr size_t CPU = 16, CPU_SIZE = 52;
constexpr size_t PPI = 68, PPI_SIZE = 10;
constexpr size_t VDP_REGS = 78, VDP_REGS_SIZE = 64;
constexpr size_t VDP_STATUS = 142, VDP_STATUS_SIZE = 16;
constexpr size_t PALETTE = 158, PALETTE_SIZE = 64;
constexpr size_t PSG_PORTS = 222, PSG_PORTS_SIZE = 84, PSG_LATCH_BYTE = 70;
constexpr size_t OPLL_PORTS = 306, OPLL_PORTS_SIZE = 156, OPLL_LATCH_BYTE = 153;
constexpr size_t RESERVED = 462, RESERVED_SIZE = 304;
constexpr size_t CORE = 766, CORE_SIZE = 1024;
constexpr size_t RAM = 1790;
constexpr uint8_t MAGIC[5] = {'S', 'T', 'E', 0x1A, 0x02};
} // namespace statefile

// 16-bit sum of the cartridge images, the main BIOS and what slot 3-1 shows at 0x0000.
uint16_t rom_checksum(const Machine& m);
// 1 when the whole file was written (through a temporary file renamed over the old one).
int save_state(const Machine& m, const char* file_name);
// 1 when a state was loaded. The whole file is checked before anything changes, so a failed
// load leaves the machine as it was.
int load_state(Machine& m, const char* file_name);
