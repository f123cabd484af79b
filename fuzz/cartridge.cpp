// Cartridge images: the loader and the mapper guess, then every address read and a stream of
// mapper writes with the cartridge shown in pages 1 and 2.
//
// Input: a 3-byte header, `writes` x 3 bytes of writes (address low, high, value), the image.
//   byte 0: bit 0 the cartridge slot (A or B), bit 1 the image goes through a file,
//           bit 2 the image is repeated to byte 1 + 1 blocks of 8 KB (else taken as it is),
//           bits 4..6 the mapper type (6 and 7: the guess)
//   byte 2: number of writes
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "core/memory.h"
#include "fuzz_util.h"

namespace {

constexpr uint8_t FLAG_CART_B = 0x01, FLAG_FILE = 0x02, FLAG_REPEAT = 0x04;
constexpr int HEADER_SIZE = 3;

// The first and the last byte of every 8 KB block the Z80 sees, and a few in between: a block
// pointer that is not a whole block of a live image shows there.
uint32_t read_everything(const Machine& m) {
    uint32_t sum = 0;
    for (uint32_t a = 0; a < 0x10000; a += 0x800)
        sum = sum * 31 + m.read(uint16_t(a));
    for (uint32_t a = 0x1FFF; a < 0x10000; a += 0x2000)
        sum = sum * 31 + m.read(uint16_t(a));
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_SIZE) return 0;
    const uint8_t flags = data[0];
    const int cart = flags & FLAG_CART_B ? 1 : 0;
    const size_t writes_size = size_t(data[2]) * 3;
    if (size < HEADER_SIZE + writes_size) return 0;
    const uint8_t* writes = data + HEADER_SIZE;
    const uint8_t* image = writes + writes_size;
    size_t image_size = size - HEADER_SIZE - writes_size;
    std::vector<uint8_t> repeated;
    if (flags & FLAG_REPEAT) {
        repeated = fuzz::repeat_to(image, image_size, (size_t(data[1]) + 1) * BLOCK_SIZE);
        image = repeated.data();
        image_size = repeated.size();
    }

    Machine m;
    MemoryMap& mem = m.mem;
    mem.ram_block.assign(4 * PAGE_SIZE, 0);
    mem.ram_mask = 3;
    memory_reset_slots(mem);

    // The guess must hold on any bytes, also those no image is made of.
    const int raw_guess = guess_mapper(image, image_size);
    if (raw_guess < MAPPER_GENERIC8 || raw_guess > MAPPER_ASCII16) __builtin_trap();

    int loaded;
    if (flags & FLAG_FILE) {
        const std::string path = fuzz::scratch_file("cartridge.rom");
        fuzz::write_file(path, image, image_size);
        loaded = load_cartridge(mem, path, cart) ? 1 : 0;
    } else {
        loaded = load_cartridge_image(mem, image, image_size, cart);
    }
    if (loaded != 0 && loaded != 1) __builtin_trap();
    if (loaded) {
        // As machine start does: the guess for a mapped image, a 16 KB mapper's last bank on top.
        const int choice = (flags >> 4) & 7;
        if (choice <= MAPPER_ASCII16)
            mem.mapper_type[cart] = uint8_t(choice);
        else if (mem.rom_mask[cart] > 3)
            mem.mapper_type[cart] =
                uint8_t(guess_mapper(mem.rom_data[cart], mem.rom_storage[cart].size()));
        if (mem.mapper_type[cart] == MAPPER_GENERIC16 && mem.rom_mask[cart] > 3)
            map_cartridge_banks(mem, cart, 0, 1, mem.rom_mask[cart] - 1, mem.rom_mask[cart]);
        (void)mapper_name(mem.mapper_type[cart]);
    }

    // Pages 1 and 2 in the cartridge's slot, pages 0 and 3 in the RAM slot.
    const uint8_t slot = uint8_t(cart + 1);
    set_primary_slots(mem, uint8_t(3 | slot << 2 | slot << 4 | 3 << 6));
    set_secondary_slots(mem, 0xAA);
    volatile uint32_t sink = read_everything(m);
    for (size_t i = 0; i < writes_size; i += 3) {
        const uint16_t address = uint16_t(writes[i] | writes[i + 1] << 8);
        m.write(address, writes[i + 2]);
        sink = sink + m.read(address) + m.read(uint16_t(address ^ 0x2000));
    }
    sink = sink + read_everything(m);
    (void)sink;
    return 0;
}
