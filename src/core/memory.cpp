#include "core/memory.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/load_file.h"
#include "sound/audio_output.h"

namespace {

constexpr int RAM_SLOT = 3, RAM_SUBSLOT = 2;

uint8_t* empty(MemoryMap& mem) { return mem.empty_block.data(); }

int secondary_of(const MemoryMap& mem, int page) {
    return mem.primary_slot[page] == 3 ? mem.secondary_slot[page] : 0;
}

// SCC registers sit in the 0x9800-0x98FF and 0xB800-0xB8FF windows of a cartridge slot.
bool is_scc_window(uint16_t a) { return (a & 0xFF00) == 0x9800 || (a & 0xFF00) == 0xB800; }

void set_cart_block(MemoryMap& mem, int cart, int k, int bank, bool update_page) {
    uint8_t* p = mem.rom_data[cart] + size_t(bank) * BLOCK_SIZE;
    mem.slot_blocks[cart + 1][0][k + 2] = p;
    mem.rom_banks[cart][k] = uint8_t(bank);
    if (update_page) mem.page_ptr[k + 2] = p;
}

// Whether the page holding cartridge block k (0..3 for 0x4000..0xA000) shows this cartridge.
bool page_shows_cart(const MemoryMap& mem, int cart, int k) {
    return mem.primary_slot[(k + 2) >> 1] == cart + 1;
}

constexpr uint16_t SCC_BANK_REGISTER = 0x9000;
constexpr int SCC_BLOCK = 2;                // cartridge block 2: 0x8000-0x9FFF
constexpr size_t SCC_WINDOW_OFFSET = 0x1800; // 0x9800 within that block
constexpr uint8_t SCC_ENABLE_BANK = 0x3F;

void refresh_scc_window(MemoryMap& mem, const AudioOutput* audio, int c) {
    if (mem.scc_active[c] && !mem.scc_block[c].empty())
        scc_window_view(audio, mem.scc_block[c].data() + SCC_WINDOW_OFFSET);
}

void cartridge_write(MemoryMap& mem, AudioOutput* audio, uint16_t a, uint8_t v) {
    const int page = a >> 14;
    const int slot = mem.primary_slot[page];
    if (slot != 1 && slot != 2) return;
    const int c = slot - 1;
    if (is_scc_window(a)) {
        // An SCC cartridge decodes its compatible window only while the SCC is switched in.
        if ((a & 0xFF00) == kSccCompatBase && mem.mapper_type[c] == MAPPER_KONAMI5 && !mem.scc_active[c])
            return;
        write_scc(audio, a, v);
        for (int k = 0; k < 2; ++k) refresh_scc_window(mem, audio, k);
        return;
    }
    if (!mem.rom_data[c] || mem.rom_mask[c] == 0 || mem.mapper_type[c] == MAPPER_UNKNOWN) return;
    const uint8_t mask = mem.rom_mask[c];
    const int b8 = v & mask;
    const int b16 = (2 * v) & mask;
    auto switch8 = [&](int k, bool update) {
        if (mem.rom_banks[c][k] != b8) set_cart_block(mem, c, k, b8, update);
    };
    auto switch16 = [&](int k, bool update) {
        if (mem.rom_banks[c][k] != b16) {
            set_cart_block(mem, c, k, b16, update);
            set_cart_block(mem, c, k + 1, (b16 + 1) & mask, update);
            mem.rom_banks[c][k + 1] = uint8_t((b16 + 1) & mask);
        }
    };
    switch (mem.mapper_type[c]) {
    case MAPPER_GENERIC8:
        switch8((a - 0x4000) >> 13, true);
        break;
    case MAPPER_GENERIC16:
        switch16(a < 0x8000 ? 0 : 2, true);
        break;
    case MAPPER_KONAMI5:
        if (a == 0x5000 || a == 0x7000 || a == 0x9000 || a == 0xB000) switch8((a - 0x5000) >> 13, true);
        if (a == SCC_BANK_REGISTER) {
            const bool on = (v & SCC_ENABLE_BANK) == SCC_ENABLE_BANK;
            if (on || mem.scc_active[c]) {
                mem.scc_active[c] = on;
                memory_show_scc(mem, audio, c);
            }
        }
        break;
    case MAPPER_KONAMI4:
        if (a == 0x6000 || a == 0x8000 || a == 0xA000) switch8((a - 0x4000) >> 13, true);
        break;
    case MAPPER_ASCII8:
        if (a >= 0x6000 && a < 0x8000) {
            int k = (a >> 11) & 3;
            switch8(k, page_shows_cart(mem, c, k));
        }
        break;
    case MAPPER_ASCII16:
        if (a >= 0x6000 && a < 0x8000) {
            int k = a < 0x7000 ? 0 : 2;
            switch16(k, page_shows_cart(mem, c, k));
        }
        break;
    default:
        break;
    }
}

} // namespace

const char* mapper_name(int type) {
    switch (type) {
    case MAPPER_GENERIC8: return "GENERIC/8kB";
    case MAPPER_GENERIC16: return "GENERIC/16kB";
    case MAPPER_KONAMI5: return "KONAMI5/8kB";
    case MAPPER_KONAMI4: return "KONAMI4/8kB";
    case MAPPER_ASCII8: return "ASCII/8kB";
    case MAPPER_ASCII16: return "ASCII/16kB";
    default: return "UNKNOWN";
    }
}

int mapper_by_name(const char* name) {
    if (!name) return -1;
    static const struct {
        const char* name;
        int type;
    } kNames[] = {
        {"generic8", MAPPER_GENERIC8}, {"generic16", MAPPER_GENERIC16}, {"konami5", MAPPER_KONAMI5},
        {"konami4", MAPPER_KONAMI4},   {"ascii8", MAPPER_ASCII8},       {"ascii16", MAPPER_ASCII16},
        {"auto", MAPPER_UNKNOWN},
    };
    for (const auto& n : kNames)
        if (strcasecmp(name, n.name) == 0) return n.type;
    for (int type : {0, 1, 2, 3, 4, 5, int(MAPPER_UNKNOWN)})
        if (strcasecmp(name, mapper_name(type)) == 0) return type;
    return -1;
}

void memory_reload_page(MemoryMap& mem, int p) {
    const int s = mem.primary_slot[p];
    const int ss = secondary_of(mem, p);
    mem.page_ptr[2 * p] = mem.slot_blocks[s][ss][2 * p];
    mem.page_ptr[2 * p + 1] = mem.slot_blocks[s][ss][2 * p + 1];
    mem.page_writable[p] =
        s == RAM_SLOT && ss == RAM_SUBSLOT && mem.slot_blocks[s][ss][2 * p] != empty(mem);
}

void note_rom_change(MemoryMap& mem) {
    // 32 bits: lock-free on the handheld's processor too, and never used up by a person.
    static std::atomic<uint32_t> stamps{0};
    mem.rom_stamp = ++stamps;
}

void memory_clear_slots(MemoryMap& mem) {
    note_rom_change(mem);
    for (auto& s : mem.slot_blocks)
        for (auto& ss : s)
            for (auto& b : ss) b = empty(mem);
    for (int p = 0; p < 4; ++p) {
        mem.primary_slot[p] = 0;
        mem.secondary_slot[p] = 0;
        memory_reload_page(mem, p);
    }
}

void memory_reset_slots(MemoryMap& mem) {
    for (int p = 0; p < 4; ++p) {
        mem.ram_mapper[p] = uint8_t(3 - p);
        uint8_t* page = mem.ram_block.empty() ? empty(mem)
                                              : mem.ram_block.data() + size_t((3 - p) & mem.ram_mask) * PAGE_SIZE;
        mem.slot_blocks[RAM_SLOT][RAM_SUBSLOT][2 * p] = page;
        mem.slot_blocks[RAM_SLOT][RAM_SUBSLOT][2 * p + 1] =
            page == empty(mem) ? empty(mem) : page + BLOCK_SIZE;
    }
    mem.primary_register = 0;
    mem.secondary_register = 0;
    for (int p = 0; p < 4; ++p) {
        mem.primary_slot[p] = 0;
        mem.secondary_slot[p] = 0;
        memory_reload_page(mem, p);
        mem.page_writable[p] = false;
    }
}

uint8_t memory_read_ffff(const MemoryMap& mem) {
    if (mem.primary_slot[3] == 3) return uint8_t(~mem.secondary_register);
    return mem.page_ptr[7][0x1FFF];
}

void memory_write(MemoryMap& mem, AudioOutput* sound, uint16_t a, uint8_t v) {
    if (a == 0xFFFF) {
        if (mem.primary_slot[3] == 3)
            set_secondary_slots(mem, v);
        else if (mem.page_writable[3])
            mem.page_ptr[7][0x1FFF] = v;
        return;
    }
    if (mem.page_writable[a >> 14]) {
        mem.page_ptr[a >> 13][a & 0x1FFF] = v;
        return;
    }
    if (a >= 0x4000 && a < 0xC000) cartridge_write(mem, sound, a, v);
}

void set_primary_slots(MemoryMap& mem, uint8_t v) {
    if (v == mem.primary_register) return;
    mem.primary_register = v;
    for (int p = 0; p < 4; ++p) {
        mem.primary_slot[p] = (v >> (2 * p)) & 3;
        memory_reload_page(mem, p);
    }
}

void set_secondary_slots(MemoryMap& mem, uint8_t v) {
    if (v == mem.secondary_register) return;
    mem.secondary_register = v;
    for (int p = 0; p < 4; ++p) {
        mem.secondary_slot[p] = (v >> (2 * p)) & 3;
        if (mem.primary_slot[p] == 3) memory_reload_page(mem, p);
    }
}

void ram_mapper_write(MemoryMap& mem, int p, uint8_t v) {
    const uint8_t page = v & mem.ram_mask;
    if (page == mem.ram_mapper[p] || mem.ram_block.empty()) return;
    uint8_t* base = mem.ram_block.data() + size_t(page) * PAGE_SIZE;
    mem.slot_blocks[RAM_SLOT][RAM_SUBSLOT][2 * p] = base;
    mem.slot_blocks[RAM_SLOT][RAM_SUBSLOT][2 * p + 1] = base + BLOCK_SIZE;
    mem.ram_mapper[p] = page;
    if (mem.primary_slot[p] == RAM_SLOT && mem.secondary_slot[p] == RAM_SUBSLOT) memory_reload_page(mem, p);
}

uint8_t ram_mapper_read(const MemoryMap& mem, int p) {
    return uint8_t(mem.ram_mapper[p] | uint8_t(~mem.ram_mask));
}

void map_cartridge_banks(MemoryMap& mem, int c, int b0, int b1, int b2, int b3) {
    if (!mem.rom_data[c]) return;
    const int banks[4] = {b0, b1, b2, b3};
    for (int k = 0; k < 4; ++k) {
        int b = banks[k] & mem.rom_mask[c];
        mem.rom_banks[c][k] = uint8_t(b);
        mem.slot_blocks[c + 1][0][k + 2] = mem.rom_data[c] + size_t(b) * BLOCK_SIZE;
    }
}

void memory_show_scc(MemoryMap& mem, const AudioOutput* audio, int c) {
    if (!mem.rom_data[c]) return;
    const int bank = mem.rom_banks[c][SCC_BLOCK];
    uint8_t* block = mem.rom_data[c] + size_t(bank) * BLOCK_SIZE;
    if (mem.scc_active[c]) {
        std::vector<uint8_t>& copy = mem.scc_block[c];
        if (copy.empty() || mem.scc_block_bank[c] != bank) {
            copy.assign(block, block + BLOCK_SIZE);
            mem.scc_block_bank[c] = bank;
        }
        block = copy.data();
        refresh_scc_window(mem, audio, c);
    }
    mem.slot_blocks[c + 1][0][SCC_BLOCK + 2] = block;
    if (page_shows_cart(mem, c, SCC_BLOCK)) mem.page_ptr[SCC_BLOCK + 2] = block;
}

void memory_refresh_scc_view(MemoryMap& mem, const AudioOutput* audio) {
    for (int c = 0; c < 2; ++c) refresh_scc_window(mem, audio, c);
}

namespace {

// Pages showing cartridge slot c follow its new blocks (an old image may just have been freed).
void reload_cartridge_pages(MemoryMap& mem, int c) {
    for (int p = 0; p < 4; ++p)
        if (mem.primary_slot[p] == c + 1) memory_reload_page(mem, p);
}

int place_cartridge_image(MemoryMap& mem, const uint8_t* data, size_t size, int c);

} // namespace

int load_cartridge_image(MemoryMap& mem, const uint8_t* data, size_t size, int c) {
    if (c < 0 || c > 1) return 0;
    const int result = place_cartridge_image(mem, data, size, c);
    reload_cartridge_pages(mem, c);
    return result;
}

namespace {

// Where an image's "AB" header sits, which decides how its blocks are shown.
enum class CartridgeLayout { HeaderFirst, Linear, HeaderAtEnd };

// The layout of an image, or why it cannot be a cartridge.
const char* cartridge_layout(const uint8_t* data, size_t size, CartridgeLayout& layout) {
    if (size == 0 || !data) return "the file is empty";
    // Bank numbers are 8 bits: a bigger image cannot be addressed.
    if (size > MAX_CARTRIDGE_SIZE) return "larger than 2048 KB, the largest cartridge";
    auto header_at = [&](size_t off) {
        return off + 2 <= size && data[off] == 'A' && data[off + 1] == 'B';
    };
    // The BIOS finds a cartridge by its header at the start of page 1 or 2. An image starts
    // with the page it holds, is a linear dump from 0x0000 (header in its second page), or
    // holds its boot page last; 48 KB from 0x0000 with the header at 0x8000 is the last case.
    if (header_at(0))
        layout = CartridgeLayout::HeaderFirst;
    else if (header_at(PAGE_SIZE))
        layout = CartridgeLayout::Linear;
    else if (size >= size_t(PAGE_SIZE) && header_at(size - PAGE_SIZE))
        layout = CartridgeLayout::HeaderAtEnd;
    else
        return "no \"AB\" cartridge header at 0x0000, 0x4000 or 16 KB before the end";
    if (size % BLOCK_SIZE != 0) return "its size is not a multiple of 8 KB";
    if (layout == CartridgeLayout::Linear && (size < 40 * 1024 || size > 64 * 1024))
        return "an image from 0x0000 (header at 0x4000) must be 40 KB to 64 KB";
    return nullptr;
}

int place_cartridge_image(MemoryMap& mem, const uint8_t* data, size_t size, int c) {
    note_rom_change(mem);
    mem.scc_active[c] = false;
    mem.scc_block_bank[c] = -1;
    mem.scc_block[c].clear();
    mem.rom_storage[c].clear();
    mem.rom_storage[c].shrink_to_fit();
    mem.rom_data[c] = nullptr;
    mem.rom_mask[c] = 0;
    for (int k = 0; k < 8; ++k) mem.slot_blocks[c + 1][0][k] = empty(mem);

    CartridgeLayout layout;
    if (cartridge_layout(data, size, layout)) return 0;
    const bool linear = layout == CartridgeLayout::Linear;
    const bool at_end = layout == CartridgeLayout::HeaderAtEnd;
    const size_t n = size / BLOCK_SIZE;
    size_t N = 1;
    while (N < n) N <<= 1;
    if (n > 1 && N < 2) N = 2;
    const bool mapped = !linear && n > 4;
    // An image whose size is not a power of two sits in a buffer of the next power of two, the
    // size of the chip it came from: the mapper folds bank numbers by that size (rom_mask), as a
    // chip ignores the address lines it lacks. The blocks past the image read 0xFF, which is
    // what the rest of a partly programmed chip or an empty socket gives on the bus; such images
    // are mostly dumps whose trailing 0xFF padding was cut off. Repeating image blocks there
    // instead would show code no board decodes at those banks, and the mapper guess would count
    // the votes of the repeated blocks twice.
    mem.rom_storage[c].assign(N * BLOCK_SIZE, 0xFF);
    uint8_t* img = mem.rom_storage[c].data();
    std::memcpy(img, data, n * BLOCK_SIZE);
    mem.rom_data[c] = img;
    mem.rom_mask[c] = mapped ? uint8_t(N - 1) : 0;

    auto blk = [&](size_t i) { return img + i * BLOCK_SIZE; };
    uint8_t** slot = mem.slot_blocks[c + 1][0];
    if (n == 1) {
        for (int k = 0; k < 8; ++k) slot[k] = blk(0);
    } else if (n == 2) {
        for (int k = 0; k < 8; ++k) slot[k] = blk(k & 1);
    } else if (n <= 4) {
        for (int k = 0; k < 8; ++k) slot[k] = blk(((k >> 2) << 1) | (k & 1));
    } else if (linear) {
        for (int k = 0; k < 8; ++k) slot[k] = blk(size_t(k));
    } else if (at_end) {
        map_cartridge_banks(mem, c, int(n - 2), int(n - 1), int(n - 2), int(n - 1));
    } else {
        map_cartridge_banks(mem, c, 0, 1, 2, 3);
    }
    return 1;
}

} // namespace

const char* cartridge_image_fault(const uint8_t* data, size_t size) {
    CartridgeLayout layout;
    return cartridge_layout(data, size, layout);
}

const char* cartridge_file_fault(const std::string& path) {
    const int fd = open_regular_file(path.c_str(), O_RDONLY);
    if (fd < 0) return "it cannot be opened as a file";
    struct stat st;
    const bool sized = fstat(fd, &st) == 0;
    close(fd);
    if (sized && st.st_size == 0) return "the file is empty";
    if (sized && uint64_t(st.st_size) > MAX_CARTRIDGE_SIZE)
        return "larger than 2048 KB, the largest cartridge";
    std::vector<uint8_t> data;
    if (!load_whole_file(path, MAX_CARTRIDGE_SIZE, data)) return "it cannot be read";
    return cartridge_image_fault(data.data(), data.size());
}

bool load_cartridge(MemoryMap& mem, const std::string& file_name, int c) {
    if (c < 0 || c > 1) return false;
    std::vector<uint8_t> data;
    // At most one byte more than the largest image is read: enough to know a file is too big.
    if (!load_whole_file(file_name, MAX_CARTRIDGE_SIZE, data)) {
        load_cartridge_image(mem, nullptr, 0, c); // releases the previous image
        return false;
    }
    return load_cartridge_image(mem, data.data(), data.size(), c) != 0;
}

namespace {

// The cartridges the guess tells apart by the bank registers a program writes.
struct MapperVotes {
    int konami_scc = 1, konami = 1, ascii8 = 0, ascii16 = 1;
};

// First or last byte of a 256-byte page inside the two ASCII16 register ranges.
bool ascii16_register_address(uint16_t a) {
    const bool in_range = (a >= 0x6000 && a <= 0x67FF) || (a >= 0x7000 && a <= 0x77FF);
    const uint8_t lo = uint8_t(a);
    return in_range && (lo == 0x00 || lo == 0xFF);
}

// One store to address a that looks like a bank switch.
void vote(MapperVotes& v, uint16_t a) {
    switch (a) {
    case 0x4000: case 0x8000: case 0xA000: ++v.konami; return;
    case 0x5000: case 0x9000: case 0xB000: ++v.konami_scc; return;
    case 0x6000: ++v.konami; ++v.ascii8; ++v.ascii16; return;
    case 0x6800: case 0x7800: ++v.ascii8; return;
    case 0x7000: ++v.konami_scc; ++v.ascii8; ++v.ascii16; return;
    case 0x77FF: ++v.ascii16; return;
    default: break;
    }
    if (ascii16_register_address(a)) ++v.ascii16;
}

// Length of an instruction that loads A and leaves HL, DE and BC alone (LD A,n; LD A,(nn);
// LD A,r other than (HL)), else 0. Bank-switch code often sets the pointer and then the bank
// number: LD HL,0x7000 / LD A,3 / LD (HL),A.
size_t load_a_length(const uint8_t* p, size_t left) {
    if (left >= 2 && p[0] == 0x3E) return 2;
    if (left >= 3 && p[0] == 0x3A) return 3;
    if (left >= 1 && p[0] >= 0x78 && p[0] <= 0x7F && p[0] != 0x7E) return 1;
    return 0;
}

// Whether the instruction at p writes through the register pair that `load` (LD rr,nn) fills:
// LD (HL),A or LD (HL),n after LD HL,nn; LD (DE),A after LD DE,nn; LD (BC),A after LD BC,nn.
bool stores_through(uint8_t load, const uint8_t* p, size_t left) {
    if (left < 1) return false;
    switch (load) {
    case 0x21: return p[0] == 0x77 || (p[0] == 0x36 && left >= 2);
    case 0x11: return p[0] == 0x12;
    case 0x01: return p[0] == 0x02;
    default: return false;
    }
}

} // namespace

// The guess reads the image as code and counts the stores that look like bank switches. The
// rules, and why:
// - LD (nn),A to one of the table's eleven addresses votes as the table says. These are the
//   register addresses of the four boards; 0x6000 and 0x7000 are registers on more than one.
// - The same addresses written through a pointer count the same: LD HL,nn followed by
//   LD (HL),A or LD (HL),n, LD DE,nn by LD (DE),A, LD BC,nn by LD (BC),A, with at most one
//   instruction that loads A in between. Compilers store a constant through LD HL,nn /
//   LD (HL),n (the Z80 has no LD (nn),n), so that form counts as well. A longer gap is not
//   followed: without decoding the flow the pointer may have changed.
// - ASCII16 decodes its registers anywhere in 0x6000-0x67FF and 0x7000-0x77FF. Outside the
//   table's addresses a store there votes ASCII16 only at the first or last byte of a 256-byte
//   page (0x6100, 0x67FF, 0x7400, ...), the addresses programs pick for a register. The two
//   ranges are 4096 of the 65536 addresses: one in sixteen LD (nn),A look-alikes in graphics or
//   packed data falls in them, and so do the IX and IY instructions DD/FD 6x-7x (LD H,(IX+d),
//   LD (IX+d),r) whenever the byte before them happens to be 01, 11 or 21. Counted everywhere,
//   that noise outvotes the one or two votes by which a real ASCII8 image leads ASCII16 (ASCII8
//   shares these ranges as its windows 0 and 2, so its own stores give ASCII16 votes too).
// - Counts start at Konami-SCC 1, Konami 1, ASCII8 0, ASCII16 1. Konami-SCC needs more than 2
//   and then every later type needs more than the best so far; ties keep the earlier type, and
//   with no clear lead the result is the plain 8 KB board. GENERIC/16kB is never guessed.
int guess_mapper(const uint8_t* image, size_t size) {
    MapperVotes v;
    for (size_t i = 0; i + 3 <= size; ++i) {
        const uint8_t op = image[i];
        const uint16_t nn = uint16_t(image[i + 1] | (image[i + 2] << 8));
        if (op == 0x32) {
            vote(v, nn);
        } else if (op == 0x21 || op == 0x11 || op == 0x01) {
            size_t j = i + 3;
            if (j < size && !stores_through(op, image + j, size - j)) j += load_a_length(image + j, size - j);
            if (j < size && stores_through(op, image + j, size - j)) vote(v, nn);
        }
    }
    int m = v.konami_scc > 2 ? v.konami_scc : 2;
    int result = v.konami_scc > 2 ? MAPPER_KONAMI5 : MAPPER_GENERIC8;
    if (v.konami > m) { result = MAPPER_KONAMI4; m = v.konami; }
    if (v.ascii8 > m) { result = MAPPER_ASCII8; m = v.ascii8; }
    if (v.ascii16 > m) result = MAPPER_ASCII16;
    return result;
}
