/*
 * Builds a one-page ROM image from the embedded loader bytes and points the slot map into it, so
 * the caller's vector must stay alive and unresized while mapped.
 */
#include "storage/tape_loader.h"

#include <cstring>

#include "core/memory.h"
#include "storage/tape.h"

namespace {

constexpr uint8_t kTapeLoader[] = {
#include "storage/tape_loader.inc"
};
static_assert(sizeof kTapeLoader <= PAGE_SIZE, "the tape loader is a 16 KB ROM");

constexpr int LOADER_SLOT = 1;        // cartridge slot A, the first one the slot scan looks at
constexpr int LOADER_FIRST_BLOCK = 2; // page 1, 0x4000

} // namespace

bool place_tape_loader(MemoryMap& mem, const Tape& tape, std::vector<uint8_t>& image) {
    image.clear();
    if (!tape.tape_stream || mem.rom_data[0] || mem.rom_data[1]) return false;
    // Bytes after the loader program read as 0xFF.
    image.assign(PAGE_SIZE, 0xFF);
    std::memcpy(image.data(), kTapeLoader, sizeof kTapeLoader);
    mem.slot_blocks[LOADER_SLOT][0][LOADER_FIRST_BLOCK] = image.data();
    // The page spans two blocks, each with its own pointer.
    mem.slot_blocks[LOADER_SLOT][0][LOADER_FIRST_BLOCK + 1] = image.data() + BLOCK_SIZE;
    return true;
}
