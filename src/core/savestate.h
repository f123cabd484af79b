#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// After VRAM, optional tagged blocks: a 4-byte tag, a 32-bit length, that many bytes. A file
// may end after VRAM (as every file of the first layout does); a block of an unknown tag is
// passed over.
constexpr size_t BLOCK_HEADER_SIZE = 8;
// The sound chips (sound/sound_state.h), then one byte per cartridge: its SCC switched in.
constexpr uint8_t SOUND_TAG[4] = {'S', 'N', 'D', 'S'};
constexpr size_t MAX_TAIL_SIZE = 1 << 20; // read past VRAM at most
} // namespace statefile

// 16-bit sum of the cartridge images, the main BIOS and what slot 3-1 shows at 0x0000.
uint16_t rom_checksum(const Machine& m);
// The state as the file holds it, into `out` (resized to fit; its memory is reused).
void save_state(const Machine& m, std::vector<uint8_t>& out);
// True when the whole file was written (through a temporary file renamed over the old one).
bool save_state(const Machine& m, const std::string& path);
// The same state with its RAM and VRAM bytes left as `out` held them (not written): for rewind,
// which compares the machine's memory with its last state block by block instead of copying it,
// and keeps the ROM checksum (`rom_sum`) while the machine's rom_stamp stays.
void save_state_around_memory(const Machine& m, std::vector<uint8_t>& out, uint16_t rom_sum);
// The size of the largest state this machine can make (its memory sizes and sound chips fix
// it); save_state's output is never longer.
size_t max_state_size(const Machine& m);
// True when a state was loaded. The whole state is checked before anything changes, so a
// failed load leaves the machine as it was (the reason is printed as "WTF MSX:<code>").
bool load_state(Machine& m, const uint8_t* data, size_t size);
bool load_state(Machine& m, const std::string& path);
