#include "core/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/load_file.h"
#include "core/savestate.h"
#include "storage/tape_loader.h"

namespace {

constexpr int MAIN_ROM_SIZE = 32768;
constexpr int SUB_ROM_SIZE = 16384;
constexpr int OPTION_ROM_SIZE = 16384;

// Optional ROMs of every model that sit in a sub-slot of slot 3, from 0x4000.
struct OptionalRom {
    const char* file;
    std::vector<uint8_t> SystemRoms::*image;
    int subslot;
};
constexpr int OPTION_ROM_FIRST_BLOCK = 2; // 0x4000
constexpr OptionalRom kDiskRom = {"disk.rom", &SystemRoms::disk, 1};
constexpr OptionalRom kRs232Rom = {"rs232.rom", &SystemRoms::rs232, 0};
// The FM-PAC's ROM (the MSX-MUSIC BASIC extension with the signature programs look for): there
// only while its OPLL is heard, so a program finds the chip exactly when it will be heard.
constexpr OptionalRom kFmRom = {"fmpac.rom", &SystemRoms::fmpac, 3};

int round_up_pow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

int clamp_pages(int pages, int min, int max) {
    return round_up_pow2(pages < min || pages > max ? min : pages);
}

std::string rom_path(const Machine& m, const char* name) {
    const std::string& dir = m.config.rom_dir;
    if (dir.empty() || dir == ".") return name;
    return dir + "/" + name;
}

void place(MemoryMap& mem, int slot, int sub, int first_block, std::vector<uint8_t>& image) {
    note_rom_change(mem);
    for (size_t k = 0; k * BLOCK_SIZE < image.size(); ++k)
        mem.slot_blocks[slot][sub][first_block + k] = image.data() + k * BLOCK_SIZE;
}

bool load_optional_rom(Machine& m, const OptionalRom& rom) {
    std::vector<uint8_t>& image = m.roms.*rom.image;
    if (!load_file(rom_path(m, rom.file), OPTION_ROM_SIZE, image)) return false;
    place(m.mem, 3, rom.subslot, OPTION_ROM_FIRST_BLOCK, image);
    return true;
}

bool slot_empty_at_4000(const MemoryMap& mem, int cart) {
    return mem.slot_blocks[cart + 1][0][2] == mem.empty_block.data();
}

void install_traps(std::vector<uint8_t>& image, const uint16_t* routines, size_t count, uint16_t base) {
    for (size_t i = 0; i < count; ++i) std::memcpy(&image[routines[i] - base], trap::kTrapBytes, 3);
}

void reset_ports_and_video(Machine& m) {
    vdp_load_default_palette(m.vdp);
    vdp_reset(m.vdp);
    m.vdp.irq_pending = 0;
    m.state.scanline = 0;
    std::memset(m.key_matrix, 0xFF, sizeof m.key_matrix);
    m.vdp.Status[1] |= kModels[m.config.model].vdp_id;
}

// The defaults machine start begins from: timing, slot selections, PPI, clock chip, latches,
// CPU, VDP registers, status and palette, interrupts, scanline and keyboard matrix.
void clear_machine_state(Machine& m) {
    MachineState& s = m.state;
    s.draw_percent = 75;
    s.cycles_per_frame = CYCLES_PER_FRAME_NTSC;
    s.cycles_per_line = CYCLES_PER_LINE;
    s.scanline = 0;
    s.drawing_active = false;
    m.vdp.irq_pending = 0;
    for (int p = 0; p < 4; ++p) m.mem.primary_slot[p] = m.mem.secondary_slot[p] = 0;
    m.mem.primary_register = m.mem.secondary_register = 0;
    ppi_reset(m.ppi);
    m.ppi_port_c_copy = 0;
    m.rtc.register_select = 0;
    m.rtc.mode = 0;
    m.psg_latch = m.opll_latch = 0;
    m.cpu = CpuState{};
    for (auto& r : m.vdp.Regs) r = 0;
    for (auto& st : m.vdp.Status) st = 0;
    for (auto& p : m.vdp.Palette) p = 0;
    std::memset(m.key_matrix, 0, sizeof m.key_matrix);
}

// The model, RAM and VRAM of `config` as the machine can have them.
MachineConfig clamped(const MachineConfig& config) {
    MachineConfig c = config;
    c.model = clamp_model(c.model);
    const ModelInfo& model = kModels[c.model];
    c.ram_pages = clamp_pages(c.ram_pages, model.min_ram_pages, model.max_ram_pages);
    c.vram_pages = clamp_pages(c.vram_pages, model.min_vram_pages, model.max_vram_pages);
    return c;
}

} // namespace

Machine::Machine() {
    mem.empty_block.assign(PAGE_SIZE, 0xFF);
    memory_clear_slots(mem);
    memory_reset_slots(mem);
    vdp.Vram.assign(size_t(vdp.VramPages) * VRAM_PAGE_SIZE, 0);
    std::memset(key_matrix, 0xFF, sizeof key_matrix);
    rtc_default_cmos(rtc);
    vdp_load_default_palette(vdp);
    vdp_reset(vdp);
    cpu_reset(cpu);
    cpu.cycles_per_slice = ACTIVE_CYCLES_OTHER;
}

void set_video_standard(Machine& m, bool ntsc) {
    m.config.ntsc = ntsc;
    m.state.cycles_per_frame = ntsc ? CYCLES_PER_FRAME_NTSC : CYCLES_PER_FRAME_PAL;
}

void set_sound_chips(Machine& m, bool fm, bool msx_audio) {
    if (fm != m.config.fm && !m.mem.ram_block.empty()) {
        // The FM ROM comes and goes with the chip (in a started machine).
        std::vector<uint8_t>& image = m.roms.fmpac;
        if (fm) {
            load_optional_rom(m, kFmRom);
        } else {
            image.clear();
            note_rom_change(m.mem);
            for (int b = OPTION_ROM_FIRST_BLOCK; b < OPTION_ROM_FIRST_BLOCK + 2; ++b)
                m.mem.slot_blocks[3][kFmRom.subslot][b] = m.mem.empty_block.data();
        }
        memory_reload_page(m.mem, OPTION_ROM_FIRST_BLOCK / 2);
    }
    m.config.fm = fm;
    m.config.msx_audio = msx_audio;
    if (m.audio) set_mixed_chips(*m.audio, fm, msx_audio);
}

int enable_sound(Machine& m, int rate) {
    if (!m.audio) m.audio = std::make_unique<AudioOutput>();
    AudioOutput& a = *m.audio;
    // The emulated time of the chips: cycles granted to the CPU less its budget left.
    a.clock = SoundClockSource{&m.emulated_cycles, &m.cpu.cycles_left};
    const int used = create_sound_chips(a, rate);
    set_mixed_chips(a, m.config.fm, m.config.msx_audio);
    return used;
}

bool machine_start(Machine& m, const MachineConfig& config) {
    MachineState& s = m.state;
    MemoryMap& mem = m.mem;
    m.config = clamped(config);
    const MachineConfig& c = m.config;
    const ModelInfo& model = kModels[c.model];

    // 1. Defaults; the images of an earlier start are dropped.
    clear_machine_state(m);
    for (int k = 0; k < 2; ++k) {
        mem.rom_data[k] = nullptr;
        mem.rom_storage[k].clear();
        mem.mapper_type[k] = c.mapper[k];
        m.cartridge_present[k] = false;
    }
    m.kanji.image.clear();
    open_tape(m.tape, nullptr);
    m.printer.printer_stream = stdout;
    reset_command_engine(m.vdp, m.vdp.command);
    if (m.audio) set_mixed_chips(*m.audio, c.fm, c.msx_audio);

    // 2. Clamps.
    if (s.draw_percent == 0) s.draw_percent = 1;
    if (s.draw_percent > 100) s.draw_percent = 100;
    if (s.cycles_per_line < CYCLES_PER_LINE) s.cycles_per_line = CYCLES_PER_LINE;
    if (s.cycles_per_frame < CYCLES_PER_FRAME_NTSC) s.cycles_per_frame = CYCLES_PER_FRAME_NTSC;
    mem.ram_mask = uint8_t(c.ram_pages - 1);
    m.cpu.cycles_per_slice = ACTIVE_CYCLES_TEXT;
    m.cpu.report_bad_opcodes = 0;
    m.cpu.report_tag = 0;
    m.cpu.auto_clear_request = 0;
    mem.rom_mask[0] = mem.rom_mask[1] = 0;

    // 3. The empty block, shown wherever nothing is present. Page pointers are rebuilt at once
    // so that nothing points into images released above.
    mem.empty_block.assign(PAGE_SIZE, 0xFF);
    memory_clear_slots(mem);

    // 4, 5. VRAM and RAM.
    m.vdp.VramPages = c.vram_pages;
    m.vdp.Vram.assign(size_t(c.vram_pages) * VRAM_PAGE_SIZE, 0);
    mem.ram_block.assign(size_t(c.ram_pages) * PAGE_SIZE, 0xFF);
    memory_reset_slots(mem);

    // 6. The model's system ROMs.
    m.start_error.clear();
    if (!load_file(rom_path(m, model.main_rom), MAIN_ROM_SIZE, m.roms.main)) {
        m.start_error = std::string("missing or short system ROM \"") + model.main_rom + "\"";
        return false;
    }
    place(mem, 0, 0, 0, m.roms.main);
    m.roms.sub.clear();
    if (model.sub_rom) {
        if (!load_file(rom_path(m, model.sub_rom), SUB_ROM_SIZE, m.roms.sub)) {
            m.start_error = std::string("missing or short system ROM \"") + model.sub_rom + "\"";
            return false;
        }
        place(mem, 3, 1, 0, m.roms.sub);
    }

    // 7-9. Disk ROM and the trap opcodes.
    const bool disk = load_optional_rom(m, kDiskRom);
    install_traps(m.roms.main, trap::kTapeRoutines, std::size(trap::kTapeRoutines), 0);
    if (disk) install_traps(m.roms.disk, trap::kDiskRoutines, std::size(trap::kDiskRoutines), trap::DISK_ROM_BASE);

    // 10. Optional ROMs.
    std::vector<uint8_t> cmos;
    if (load_file(rom_path(m, "cmos.rom"), CMOS_SIZE, cmos))
        std::memcpy(m.rtc.cmos, cmos.data(), CMOS_SIZE);
    else
        rtc_default_cmos(m.rtc);
    rtc_start_clock(m);
    if (!load_file(rom_path(m, "kanji.rom"), KANJI_ROM_SIZE, m.kanji.image)) m.kanji.image.clear();
    load_optional_rom(m, kRs232Rom);
    m.roms.fmpac.clear();
    if (c.fm) load_optional_rom(m, kFmRom);

    // 11. Cartridges and their mapper guess.
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t>* image = c.cartridge_image[k].get();
        m.cartridge_present[k] =
            image ? load_cartridge_image(mem, image->data(), image->size(), k) != 0
                  : load_cartridge(mem, c.cartridge[k], k);
        if (mem.rom_data[k] && mem.mapper_type[k] == MAPPER_UNKNOWN && mem.rom_mask[k] > 3)
            mem.mapper_type[k] = uint8_t(guess_mapper(mem.rom_data[k], mem.rom_storage[k].size()));
        if (mem.mapper_type[k] == MAPPER_GENERIC16 && mem.rom_mask[k] > 3)
            map_cartridge_banks(mem, k, 0, 1, mem.rom_mask[k] - 1, mem.rom_mask[k]);
    }

    // 12. MSX-DOS 2 and the painter ROM go into a free cartridge slot.
    if (model.cartridge_slot_extras) {
        int target = slot_empty_at_4000(mem, 0) ? 0 : slot_empty_at_4000(mem, 1) ? 1 : -1;
        if (target >= 0) {
            if (disk) {
                mem.mapper_type[target] = MAPPER_GENERIC16;
                if (load_cartridge(mem, rom_path(m, "msxdos2.rom"), target)) {
                    const int mask = mem.rom_mask[target];
                    map_cartridge_banks(mem, target, 0, 1, mask - 1, mask);
                }
            }
            const int painter = slot_empty_at_4000(mem, 0) ? 0 : slot_empty_at_4000(mem, 1) ? 1 : -1;
            if (painter >= 0) load_cartridge(mem, rom_path(m, "painter.rom"), painter);
        }
    }

    // 13, 14. Disks, tape and printer.
    for (int d = 0; d < 2; ++d) insert_disk(m.drives, d, c.disk[d].c_str());
    open_tape(m.tape, c.tape.c_str());
    place_tape_loader(m.mem, m.tape, m.roms.tape_loader);

    // 15, 16. Memory map, video, PPI and CPU.
    memory_reset_slots(mem);
    ppi_reset(m.ppi);
    m.ppi_port_c_copy = 0;
    reset_ports_and_video(m);
    cpu_reset(m.cpu);

    // 17, 18. The automatic save state, named once from the first cartridge name.
    if (!c.state_file.empty()) {
        load_state(m, c.state_file);
    } else {
        if (m.auto_state_file.empty()) {
            const std::string& name = c.cartridge[0];
            const size_t dot = name.rfind('.');
            m.auto_state_file = (dot == std::string::npos ? name : name.substr(0, dot)) + ".sta";
        }
        if (c.auto_state) load_state(m, m.auto_state_file);
    }
    return true;
}

void machine_reset(Machine& m, bool clear_ram) {
    reset_ports_and_video(m);
    memory_reset_slots(m.mem);
    m.rtc.mode = 0;
    m.rtc.register_select = 0;
    m.kanji.address = 0;
    m.kanji.counter = 0;
    if (clear_ram) std::fill(m.mem.ram_block.begin(), m.mem.ram_block.end(), 0xFF);
    reset_sound_chips(m.audio.get());
    memory_refresh_scc_view(m.mem, m.audio.get());
    cpu_reset(m.cpu);
}

namespace {

// A cartridge as it is placed: machine start reads cartridges again from their files, and one
// whose file is gone (the zip loader's temporary file) or has changed is put back from here.
struct PlacedCartridge {
    std::vector<uint8_t> storage;
    uint8_t mask = 0;
    uint8_t banks[4] = {};
    uint8_t mapper = MAPPER_UNKNOWN;
    ptrdiff_t block_offset[8] = {}; // into the image; -1: not a block of the image
};

PlacedCartridge take_placed(const MemoryMap& mem, int c) {
    PlacedCartridge k;
    if (!mem.rom_data[c]) return k;
    k.storage = mem.rom_storage[c];
    k.mask = mem.rom_mask[c];
    std::memcpy(k.banks, mem.rom_banks[c], sizeof k.banks);
    k.mapper = mem.mapper_type[c];
    const uint8_t* image = mem.rom_data[c];
    for (int b = 0; b < 8; ++b) {
        const uint8_t* p = mem.slot_blocks[c + 1][0][b];
        // The SCC's window over a bank is a copy: the bank itself goes back (the SCC is off
        // after a restart).
        if (mem.scc_active[c] && p == mem.scc_block[c].data()) p = image + size_t(mem.scc_block_bank[c]) * BLOCK_SIZE;
        const bool inside = p >= image && p < image + k.storage.size();
        k.block_offset[b] = inside ? p - image : -1;
    }
    return k;
}

void put_back(MemoryMap& mem, int c, PlacedCartridge& k) {
    if (k.storage.empty() || mem.rom_storage[c] == k.storage) return;
    note_rom_change(mem);
    mem.rom_storage[c] = std::move(k.storage);
    uint8_t* image = mem.rom_storage[c].data();
    mem.rom_data[c] = image;
    mem.rom_mask[c] = k.mask;
    std::memcpy(mem.rom_banks[c], k.banks, sizeof k.banks);
    mem.mapper_type[c] = k.mapper;
    for (int b = 0; b < 8; ++b)
        mem.slot_blocks[c + 1][0][b] = k.block_offset[b] >= 0 ? image + k.block_offset[b] : mem.empty_block.data();
}

} // namespace

bool restart_machine(Machine& m, const MachineConfig& config, Media media) {
    bool started;
    if (media == Media::Eject) {
        MachineConfig c = config;
        c.cartridge[0].clear();
        c.cartridge_image[0].reset();
        c.disk[0].clear();
        c.disk[1].clear();
        started = machine_start(m, c);
    } else {
        PlacedCartridge kept[2] = {take_placed(m.mem, 0), take_placed(m.mem, 1)};
        // The open disk images are taken out of the drives so the start cannot close them.
        DiskDrive disks[2];
        for (int d = 0; d < 2; ++d) {
            disks[d] = m.drives.drive[d];
            m.drives.drive[d] = DiskDrive{};
        }
        const bool present[2] = {m.cartridge_present[0], m.cartridge_present[1]};
        started = machine_start(m, config);
        for (int c = 0; c < 2; ++c) {
            if (!kept[c].storage.empty()) m.cartridge_present[c] = present[c];
            put_back(m.mem, c, kept[c]);
        }
        for (int d = 0; d < 2; ++d) {
            insert_disk(m.drives, d, nullptr); // whatever the start inserted
            m.drives.drive[d] = disks[d];
        }
    }
    machine_reset(m, true);
    return started;
}

bool change_disk(Machine& m, int drive, const std::string& path) {
    if (drive < 0 || drive > 1 || !insert_disk(m.drives, drive, path.c_str())) return false;
    m.config.disk[drive] = path;
    return true;
}

bool set_msx_key(Machine& m, MsxKey code, bool pressed) {
    const MsxKeyInfo* key = msx_key_info(code);
    if (!key) return false;
    switch (key->kind) {
    case MsxKeyKind::Command: return false;
    case MsxKeyKind::Joystick: set_joystick(m, key->mask, pressed); return true;
    case MsxKeyKind::Matrix: break;
    }
    const MsxKeyInfo& shift = *msx_key_info(KEY_SHIFT);
    if (pressed) {
        if (key->shift) m.key_matrix[shift.row] &= uint8_t(~shift.mask);
        m.key_matrix[key->row] &= uint8_t(~key->mask);
    } else {
        m.key_matrix[key->row] |= key->mask;
        if (key->shift) m.key_matrix[shift.row] |= shift.mask;
    }
    return true;
}

void set_joystick(Machine& m, uint8_t bits, bool pressed) {
    if (pressed)
        m.joystick_state |= bits;
    else
        m.joystick_state &= uint8_t(~bits);
}

void release_all_keys(Machine& m) {
    std::memset(m.key_matrix, 0xFF, sizeof m.key_matrix);
    m.joystick_state = 0;
}

void set_sound_output(Machine& m, bool on) {
    if (m.audio) set_sound_rendering(*m.audio, on);
}

void catch_up_sound(Machine& m) {
    if (m.audio) render_sound(*m.audio);
}

size_t take_sound(Machine& m, int16_t* out, size_t max) {
    if (!m.audio) return 0;
    render_sound(*m.audio);
    return sound_ring_take(m.audio->ring, out, uint32_t(std::min<size_t>(max, 0xFFFFFFFFu)));
}
