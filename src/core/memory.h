#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AudioOutput;

constexpr int BLOCK_SIZE = 8192;   // the map works in 8 KB blocks
constexpr int PAGE_SIZE = 16384;   // a slot page and a RAM mapper page
constexpr int MAX_ROM_BLOCKS = 256; // bank numbers are 8 bits
// The largest cartridge image: 256 banks of 8 KB.
constexpr size_t MAX_CARTRIDGE_SIZE = size_t(MAX_ROM_BLOCKS) * BLOCK_SIZE;

// Cartridge mapper types.
enum : uint8_t {
    MAPPER_GENERIC8 = 0,
    MAPPER_GENERIC16 = 1,
    MAPPER_KONAMI5 = 2, // Konami with SCC
    MAPPER_KONAMI4 = 3,
    MAPPER_ASCII8 = 4,
    MAPPER_ASCII16 = 5,
    MAPPER_UNKNOWN = 7,
};
const char* mapper_name(int type);
// The type of a mapper name, ignoring case: the names mapper_name gives, the short forms
// generic8, generic16, konami5, konami4, ascii8, ascii16, and "auto" (or "unknown") for
// MAPPER_UNKNOWN, which guesses it from the image; -1 for any other text.
int mapper_by_name(const char* name);

struct MemoryMap {
    uint8_t* slot_blocks[4][4][8] = {};  // primary slot, secondary slot, block
    uint8_t* page_ptr[8] = {};           // what the Z80 reads through
    uint8_t primary_slot[4] = {};
    uint8_t secondary_slot[4] = {};
    bool page_writable[4] = {};
    uint8_t secondary_register = 0;
    uint8_t primary_register = 0;
    uint8_t ram_mapper[4] = {3, 2, 1, 0};
    uint8_t ram_mask = 0;
    std::vector<uint8_t> empty_block;    // 16 KB of 0xFF, never written
    std::vector<uint8_t> ram_block;      // msx_ram_pages x 16 KB
    uint8_t* rom_data[2] = {};           // cartridge A (slot 1) and B (slot 2) images, or none
    uint8_t rom_mask[2] = {};
    uint8_t rom_banks[2][4] = {};
    uint8_t mapper_type[2] = {MAPPER_UNKNOWN, MAPPER_UNKNOWN};
    std::vector<uint8_t> rom_storage[2]; // owns the cartridge images
    // A Konami SCC cartridge shows the SCC's registers at 0x9800-0x98FF while its bank register
    // at 0x9000 holds 0x3F (in its low six bits). Its block at 0x8000 is then `scc_block`: the
    // bank it selects (`scc_block_bank`, -1: none copied yet) with the SCC window over it.
    bool scc_active[2] = {};
    int scc_block_bank[2] = {-1, -1};
    std::vector<uint8_t> scc_block[2];
    // Changes (to a value no other map had) whenever a ROM image is placed in a slot or taken
    // out, so that a checksum of the ROMs can be kept while it stays; 0: never stamped.
    uint32_t rom_stamp = 0;
};

// Gives the map a new rom_stamp: call after placing or removing any ROM image.
void note_rom_change(MemoryMap& mem);

// Points every slot entry at the empty block and all pages at slot 0 (needs empty_block).
void memory_clear_slots(MemoryMap& mem);
// RAM slot 3-2 shows mapper pages 3, 2, 1, 0; every page to slot 0, none writable.
void memory_reset_slots(MemoryMap& mem);
uint8_t memory_read_ffff(const MemoryMap& mem);
// What the Z80 reads at `addr` (0xFFFF reads slot 3's secondary register, inverted, when page 3
// shows slot 3).
inline uint8_t memory_read(const MemoryMap& mem, uint16_t addr) {
    if (addr == 0xFFFF) [[unlikely]]
        return memory_read_ffff(mem);
    return mem.page_ptr[addr >> 13][addr & 0x1FFF];
}
// A Z80 write: RAM, the secondary slot register, or a cartridge's mapper or SCC registers (the
// SCC of `sound`; none: SCC writes are dropped).
void memory_write(MemoryMap& mem, AudioOutput* sound, uint16_t addr, uint8_t value);
void set_primary_slots(MemoryMap& mem, uint8_t value);
void set_secondary_slots(MemoryMap& mem, uint8_t value);
void ram_mapper_write(MemoryMap& mem, int page, uint8_t value);
uint8_t ram_mapper_read(const MemoryMap& mem, int page);
void map_cartridge_banks(MemoryMap& mem, int cart, int b0, int b1, int b2, int b3);
// Cartridge `cart`'s block at 0x8000 as its SCC state says: the SCC window over the bank while
// scc_active, the bank alone otherwise (after a state load, which restores the flag).
void memory_show_scc(MemoryMap& mem, const AudioOutput* sound, int cart);
// The SCC window of every cartridge that shows it, from the chip's state now (after the chip
// was reset or restored).
void memory_refresh_scc_view(MemoryMap& mem, const AudioOutput* sound);
// Loads a cartridge image file into slot 1 (cart 0) or 2 (cart 1); false when the file is missing
// or holds no cartridge (the slot is empty then).
bool load_cartridge(MemoryMap& mem, const std::string& file_name, int cart);
// The same from an image already in memory (the zip loader and tests use it).
int load_cartridge_image(MemoryMap& mem, const uint8_t* data, size_t size, int cart);
// Why an image cannot be a cartridge, in a few words for the log, or nullptr when the loader
// takes it: empty, larger than MAX_CARTRIDGE_SIZE, no "AB" header where a cartridge has it
// (0x0000, 0x4000 of a linear image, or 16 KB before the end), or a size no layout takes.
const char* cartridge_image_fault(const uint8_t* data, size_t size);
// The same for a file (never more than MAX_CARTRIDGE_SIZE + 1 bytes of it read, only a
// regular file opened).
const char* cartridge_file_fault(const std::string& path);
int guess_mapper(const uint8_t* image, size_t size);
// Page p's two pointers and writable flag from its current slot selection.
void memory_reload_page(MemoryMap& mem, int page);
