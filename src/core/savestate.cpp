#include "core/savestate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/load_file.h"
#include "core/machine.h"
#include "core/replacing_file.h"
#include "sound/sound_state.h"

using namespace statefile;

namespace {

// Failure codes printed as "WTF MSX:%d".
enum : int {
    ERR_HEADER_SHORT = 2295,
    ERR_MAGIC = 2299,
    ERR_CHECKSUM = 2301,
    ERR_SIZES = 2303,
    ERR_CPU = 2307,
    ERR_PPI = 2309,
    ERR_VDP_REGS = 2311,
    ERR_STATUS = 2313,
    ERR_PALETTE = 2315,
    ERR_PSG = 2317,
    ERR_OPLL = 2319,
    ERR_RESERVED = 2321,
    ERR_CORE = 2323,
    ERR_RAM = 2327,
    ERR_VRAM = 2329,
    ERR_SOUND = 2331, // the sound block is cut short or damaged
};

// Machine-core block slots (32-bit each).
enum : int {
    SLOT_READ_AHEAD = 0, SLOT_PALETTE_LATCH, SLOT_CONTROL_LATCH, SLOT_ACCESS_ADDRESS,
    SLOT_CONTROL_FIRST, SLOT_PALETTE_FIRST, SLOT_WRITE_MODE, SLOT_IRQ_PENDING, SLOT_SCANLINE,
    SLOT_RTC_SELECT, SLOT_RTC_MODE, SLOT_KANJI_ADDRESS, SLOT_KANJI_COUNTER, SLOT_PPI_C_COPY,
    SLOT_PRIMARY_REG, SLOT_SECONDARY_REG, SLOT_PAGES = 16, // 6 per page
};

void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void encode_cpu(const CpuState& c, uint8_t* b) {
    std::memset(b, 0, CPU_SIZE);
    const uint16_t pairs[4] = {c.af, c.bc, c.de, c.hl};
    for (int i = 0; i < 4; ++i) put16(b + 2 * i, pairs[i]); // F A C B E D L H
    put16(b + 8, c.ix);
    put16(b + 10, c.iy);
    put16(b + 12, c.pc);
    put16(b + 14, c.sp);
    put16(b + 16, c.af_alt);
    put16(b + 18, c.bc_alt);
    put16(b + 20, c.de_alt);
    put16(b + 22, c.hl_alt);
    b[24] = c.iff;
    b[25] = c.i;
    b[26] = c.r;
    put32(b + 28, uint32_t(c.cycles_per_slice));
    put32(b + 32, uint32_t(c.cycles_left));
    put32(b + 36, uint32_t(c.cycles_saved));
    put16(b + 40, c.int_request);
    b[42] = c.auto_clear_request;
    b[43] = c.report_bad_opcodes;
    put32(b + 48, uint32_t(c.report_tag));
}

void decode_cpu(CpuState& c, const uint8_t* b) {
    c.af = get16(b);
    c.bc = get16(b + 2);
    c.de = get16(b + 4);
    c.hl = get16(b + 6);
    c.ix = get16(b + 8);
    c.iy = get16(b + 10);
    c.pc = get16(b + 12);
    c.sp = get16(b + 14);
    c.af_alt = get16(b + 16);
    c.bc_alt = get16(b + 18);
    c.de_alt = get16(b + 20);
    c.hl_alt = get16(b + 22);
    c.iff = b[24];
    c.i = b[25];
    c.r = b[26];
    c.cycles_per_slice = int32_t(get32(b + 28));
    c.cycles_left = int32_t(get32(b + 32));
    c.cycles_saved = int32_t(get32(b + 36));
    c.int_request = get16(b + 40);
    c.auto_clear_request = b[42];
    c.report_bad_opcodes = b[43];
    c.report_tag = int32_t(get32(b + 48));
}

void encode_core(const Machine& m, uint8_t* b) {
    std::memset(b, 0, CORE_SIZE);
    const VdpState& v = m.vdp;
    auto slot = [&](int n, uint32_t value) { put32(b + 4 * n, value); };
    slot(SLOT_READ_AHEAD, v.ReadAhead);
    slot(SLOT_PALETTE_LATCH, v.PaletteLatch);
    slot(SLOT_CONTROL_LATCH, v.ControlLatch);
    slot(SLOT_ACCESS_ADDRESS, v.AccessAddress);
    slot(SLOT_CONTROL_FIRST, v.ControlFirstByte);
    slot(SLOT_PALETTE_FIRST, v.PaletteFirstByte);
    slot(SLOT_WRITE_MODE, v.WriteMode);
    slot(SLOT_IRQ_PENDING, m.vdp.irq_pending);
    slot(SLOT_SCANLINE, uint32_t(m.state.scanline));
    slot(SLOT_RTC_SELECT, m.rtc.register_select);
    slot(SLOT_RTC_MODE, m.rtc.mode);
    slot(SLOT_KANJI_ADDRESS, m.kanji.address);
    slot(SLOT_KANJI_COUNTER, m.kanji.counter);
    slot(SLOT_PPI_C_COPY, m.ppi_port_c_copy);
    slot(SLOT_PRIMARY_REG, m.mem.primary_register);
    slot(SLOT_SECONDARY_REG, m.mem.secondary_register);
    for (int p = 0; p < 4; ++p) {
        const int base = SLOT_PAGES + 6 * p;
        slot(base + 0, m.mem.primary_slot[p]);
        slot(base + 1, m.mem.secondary_slot[p]);
        slot(base + 2, m.mem.page_writable[p]);
        slot(base + 3, m.mem.ram_mapper[p]);
        slot(base + 4, m.mem.rom_banks[0][p]);
        slot(base + 5, m.mem.rom_banks[1][p]);
    }
}

void decode_core(Machine& m, const uint8_t* b) {
    VdpState& v = m.vdp;
    auto slot = [&](int n) { return get32(b + 4 * n); };
    v.ReadAhead = uint8_t(slot(SLOT_READ_AHEAD));
    v.PaletteLatch = uint8_t(slot(SLOT_PALETTE_LATCH));
    v.ControlLatch = uint8_t(slot(SLOT_CONTROL_LATCH));
    v.AccessAddress = uint16_t(slot(SLOT_ACCESS_ADDRESS) & 0x3FFF);
    v.ControlFirstByte = slot(SLOT_CONTROL_FIRST) != 0;
    v.PaletteFirstByte = slot(SLOT_PALETTE_FIRST) != 0;
    v.WriteMode = slot(SLOT_WRITE_MODE) != 0;
    m.vdp.irq_pending = uint8_t(slot(SLOT_IRQ_PENDING)) & (IRQ_VBLANK | IRQ_LINE);
    m.state.scanline = int32_t(slot(SLOT_SCANLINE));
    m.rtc.register_select = uint8_t(slot(SLOT_RTC_SELECT) & 0x0F);
    m.rtc.mode = uint8_t(slot(SLOT_RTC_MODE));
    m.kanji.address = slot(SLOT_KANJI_ADDRESS) & 0x1FFFF;
    m.kanji.counter = uint8_t(slot(SLOT_KANJI_COUNTER) & 0x1F);
    m.ppi_port_c_copy = uint8_t(slot(SLOT_PPI_C_COPY));
    for (int p = 0; p < 4; ++p) {
        const int base = SLOT_PAGES + 6 * p;
        m.mem.primary_slot[p] = uint8_t(slot(base + 0) & 3);
        m.mem.secondary_slot[p] = uint8_t(slot(base + 1) & 3);
        m.mem.ram_mapper[p] = uint8_t(slot(base + 3));
        // A cartridge without a mapper (or none at all) keeps its banks: a file's numbers
        // there would point past its single block.
        for (int c = 0; c < 2; ++c)
            if (m.mem.rom_mask[c] != 0) m.mem.rom_banks[c][p] = uint8_t(slot(base + 4 + c));
    }
    // The pages show what the per-page slots say; the slot registers are made from them, so
    // a file whose register values disagree still reads back what the pages show.
    m.mem.primary_register = 0;
    m.mem.secondary_register = 0;
    for (int p = 0; p < 4; ++p) {
        m.mem.primary_register |= uint8_t(m.mem.primary_slot[p] << (2 * p));
        m.mem.secondary_register |= uint8_t(m.mem.secondary_slot[p] << (2 * p));
    }
}

// The scanline a state may hold: -1 (a new frame starts on the next line) up to the last line.
int32_t clamp_scanline(int32_t s) { return s < -1 ? -1 : s > 312 ? 312 : s; }

void fail(int code) { std::printf("WTF %s:%d\n", "MSX", code); }

// A state written by this program holds less than a frame of cycles in each budget field.
// More would keep the CPU from the scanline step, and so from every frame end, for minutes (or
// overflow the count): a file gets at most a frame either way.
void bound_cycle_budget(CpuState& c, int32_t frame) {
    c.cycles_per_slice = std::clamp(c.cycles_per_slice, 0, frame);
    c.cycles_left = std::clamp(c.cycles_left, -frame, frame);
    c.cycles_saved = std::clamp(c.cycles_saved, -frame, frame);
}

// The sum of `n` bytes, eight at a time: the even and odd bytes of each word go into 16-bit
// lanes, which 128 words cannot overflow (every state taken sums the ROMs; rewind takes two a
// second).
uint32_t byte_sum(const uint8_t* p, size_t n) {
    constexpr uint64_t LOW_BYTES = 0x00FF00FF00FF00FFull;
    uint32_t sum = 0;
    size_t i = 0;
    while (n - i >= 8) {
        uint64_t lanes = 0;
        for (int w = 0; w < 128 && n - i >= 8; ++w, i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            lanes += (word & LOW_BYTES) + ((word >> 8) & LOW_BYTES);
        }
        for (int lane = 0; lane < 4; ++lane)
            sum += uint32_t(lanes >> (16 * lane)) & 0xFFFF;
    }
    for (; i < n; ++i)
        sum += p[i];
    return sum;
}

} // namespace

uint16_t rom_checksum(const Machine& m) {
    uint32_t sum = 0;
    for (int c = 0; c < 2; ++c) {
        if (!m.mem.rom_data[c]) continue;
        const size_t n = size_t(m.mem.rom_mask[c] + 1) * BLOCK_SIZE;
        sum += byte_sum(m.mem.rom_data[c], std::min(n, m.mem.rom_storage[c].size()));
    }
    for (int k = 0; k < 4; ++k)
        sum += byte_sum(m.mem.slot_blocks[0][0][k], BLOCK_SIZE);
    for (int k = 0; k < 2; ++k)
        sum += byte_sum(m.mem.slot_blocks[3][1][k], BLOCK_SIZE);
    return uint16_t(sum);
}

namespace {

void write_state(const Machine& m, std::vector<uint8_t>& buf, bool memory, uint16_t rom_sum) {
    const size_t ram = m.mem.ram_block.size(), vram = m.vdp.Vram.size();
    // Everything before RAM is cleared, RAM and VRAM copied whole: a buffer used again (rewind
    // takes a state every half second) is not cleared first.
    buf.resize(RAM + ram + vram);
    uint8_t* b = buf.data();
    std::memset(b, 0, RAM);
    std::memcpy(b, MAGIC, sizeof MAGIC);
    b[5] = uint8_t(ram / PAGE_SIZE);
    b[6] = uint8_t(m.vdp.VramPages);
    put16(b + 7, rom_sum);
    encode_cpu(m.cpu, b + CPU);
    std::memcpy(b + PPI, &m.ppi, PPI_SIZE);
    std::memcpy(b + VDP_REGS, m.vdp.Regs, VDP_REGS_SIZE);
    std::memcpy(b + VDP_STATUS, m.vdp.Status, VDP_STATUS_SIZE);
    for (int i = 0; i < 16; ++i) put32(b + PALETTE + 4 * i, m.vdp.Palette[i]);
    b[PSG_PORTS + PSG_LATCH_BYTE] = m.psg_latch;
    b[OPLL_PORTS + OPLL_LATCH_BYTE] = m.opll_latch;
    encode_core(m, b + CORE);
    if (ram && memory) std::memcpy(b + RAM, m.mem.ram_block.data(), ram);
    if (vram && memory) std::memcpy(b + RAM + ram, m.vdp.Vram.data(), vram);
    // The sound chips, so that the music goes on as it was.
    const AudioOutput* a = m.audio.get();
    if (!a || !a->chips_created) return;
    const size_t at = buf.size();
    buf.insert(buf.end(), SOUND_TAG, SOUND_TAG + sizeof SOUND_TAG);
    buf.resize(at + BLOCK_HEADER_SIZE);
    save_sound_state(*a, sound_now(*a), buf);
    for (int c = 0; c < 2; ++c) buf.push_back(m.mem.scc_active[c] ? 1 : 0);
    put32(buf.data() + at + 4, uint32_t(buf.size() - at - BLOCK_HEADER_SIZE));
}

} // namespace

void save_state(const Machine& m, std::vector<uint8_t>& buf) {
    write_state(m, buf, true, rom_checksum(m));
}

void save_state_around_memory(const Machine& m, std::vector<uint8_t>& buf, uint16_t rom_sum) {
    write_state(m, buf, false, rom_sum);
}

size_t max_state_size(const Machine& m) {
    size_t size = RAM + m.mem.ram_block.size() + m.vdp.Vram.size();
    const AudioOutput* a = m.audio.get();
    if (a && a->chips_created) size += BLOCK_HEADER_SIZE + max_sound_state_size(*a) + 2;
    return size;
}

bool save_state(const Machine& m, const std::string& path) {
    if (path.empty()) return false;
    std::vector<uint8_t> buf;
    save_state(m, buf);
    // A failed write must not destroy the state already there.
    ReplacingFile out(path);
    if (!out.stream() || std::fwrite(buf.data(), 1, buf.size(), out.stream()) != buf.size()) return false;
    return out.commit();
}

bool load_state(Machine& m, const uint8_t* b, size_t got) {
    const size_t ram = m.mem.ram_block.size(), vram = m.vdp.Vram.size();

    // Every check first, in the file's order; nothing changes unless all pass.
    if (!b || got < HEADER_SIZE) return fail(ERR_HEADER_SHORT), false;
    if (std::memcmp(b, MAGIC, sizeof MAGIC) != 0) return fail(ERR_MAGIC), false;
    if (get16(b + 7) != rom_checksum(m)) return fail(ERR_CHECKSUM), false;
    // The page count is stored in 8 bits (256 pages as 0): compare it the way it is stored.
    if (b[5] != uint8_t(ram / PAGE_SIZE) || b[6] != uint8_t(m.vdp.VramPages)) return fail(ERR_SIZES), false;
    const struct {
        size_t end;
        int code;
    } blocks[] = {
        {CPU + CPU_SIZE, ERR_CPU},           {PPI + PPI_SIZE, ERR_PPI},
        {VDP_REGS + VDP_REGS_SIZE, ERR_VDP_REGS}, {VDP_STATUS + VDP_STATUS_SIZE, ERR_STATUS},
        {PALETTE + PALETTE_SIZE, ERR_PALETTE}, {PSG_PORTS + PSG_PORTS_SIZE, ERR_PSG},
        {OPLL_PORTS + OPLL_PORTS_SIZE, ERR_OPLL}, {RESERVED + RESERVED_SIZE, ERR_RESERVED},
        {CORE + CORE_SIZE, ERR_CORE},        {RAM + ram, ERR_RAM},
        {RAM + ram + vram, ERR_VRAM},
    };
    for (const auto& blk : blocks)
        if (got < blk.end) return fail(blk.code), false;
    // The tagged blocks after VRAM: the sound block is taken (when this machine has sound
    // chips), any other passed over. Bytes that are no whole block end the walk, as the first
    // layout let a longer file load; only a sound block cut short fails.
    const uint8_t* sound = nullptr;
    size_t sound_size = 0;
    for (size_t at = RAM + ram + vram; got - at >= BLOCK_HEADER_SIZE;) {
        const bool is_sound = std::memcmp(b + at, SOUND_TAG, sizeof SOUND_TAG) == 0;
        const size_t size = get32(b + at + 4);
        if (size > got - at - BLOCK_HEADER_SIZE) {
            if (is_sound) return fail(ERR_SOUND), false;
            break;
        }
        if (is_sound) {
            sound = b + at + BLOCK_HEADER_SIZE;
            sound_size = size;
        }
        at += BLOCK_HEADER_SIZE + size;
    }
    AudioOutput* audio = m.audio && m.audio->chips_created ? m.audio.get() : nullptr;
    if (sound && audio) {
        if (sound_size < 2) return fail(ERR_SOUND), false;
        // The sound up to now is rendered from the chips as they were; the chips change only
        // when the whole block is right.
        render_sound(*audio);
        if (!load_sound_state(*audio, sound_now(*audio), sound, sound_size - 2)) return fail(ERR_SOUND), false;
        for (int c = 0; c < 2; ++c) m.mem.scc_active[c] = sound[sound_size - 2 + c] != 0 && m.mem.mapper_type[c] == MAPPER_KONAMI5;
    }

    decode_cpu(m.cpu, b + CPU);
    bound_cycle_budget(m.cpu, m.state.cycles_per_frame);
    std::memcpy(&m.ppi, b + PPI, PPI_SIZE);
    std::memcpy(m.vdp.Regs, b + VDP_REGS, VDP_REGS_SIZE);
    std::memcpy(m.vdp.Status, b + VDP_STATUS, VDP_STATUS_SIZE);
    for (int i = 0; i < 16; ++i) m.vdp.Palette[i] = get32(b + PALETTE + 4 * i) & 0xFFFFFF;
    m.psg_latch = b[PSG_PORTS + PSG_LATCH_BYTE];
    m.opll_latch = b[OPLL_PORTS + OPLL_LATCH_BYTE];
    if (ram) std::memcpy(m.mem.ram_block.data(), b + RAM, ram);
    if (vram) std::memcpy(m.vdp.Vram.data(), b + RAM + ram, vram);

    // Derived state.
    decode_core(m, b + CORE);
    m.state.scanline = clamp_scanline(m.state.scanline);
    MemoryMap& mem = m.mem;
    if (mem.ram_mask != 0) {
        for (int p = 0; p < 4; ++p) {
            mem.ram_mapper[p] &= mem.ram_mask;
            uint8_t* page = mem.ram_block.data() + size_t(mem.ram_mapper[p]) * PAGE_SIZE;
            mem.slot_blocks[3][2][2 * p] = page;
            mem.slot_blocks[3][2][2 * p + 1] = page + BLOCK_SIZE;
        }
    }
    for (int c = 0; c < 2; ++c) {
        if (mem.rom_mask[c] != 0)
            map_cartridge_banks(mem, c, mem.rom_banks[c][0], mem.rom_banks[c][1], mem.rom_banks[c][2],
                                mem.rom_banks[c][3]);
        // A file without the sound block leaves the SCC as it was; the chip's window over the
        // bank follows the flag.
        if (mem.scc_active[c]) memory_show_scc(mem, m.audio.get(), c);
    }
    // Writability follows from the slot selection; a file cannot make a ROM page writable.
    for (int p = 0; p < 4; ++p) memory_reload_page(mem, p);
    vdp_rebuild_derived(m.vdp);
    reset_command_engine(m.vdp, m.vdp.command);
    set_int_request(m);
    return true;
}

bool load_state(Machine& m, const std::string& path) {
    if (path.empty()) return false;
    FILE* f = fopen_regular(path.c_str(), "rb");
    if (!f) return false;
    // No more than a state of this machine's sizes and its tagged blocks is read.
    const size_t total = RAM + m.mem.ram_block.size() + m.vdp.Vram.size() + MAX_TAIL_SIZE;
    std::vector<uint8_t> buf(total);
    const size_t got = std::fread(buf.data(), 1, total, f);
    std::fclose(f);
    return load_state(m, buf.data(), got);
}
