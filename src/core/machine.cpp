#include "core/machine.h"

#include <cstdio>
#include <cstring>

#include "core/savestate.h"
#include "storage/tape_loader.h"
#include "sound/audio_output.h"

namespace {

// Entry points of the BIOS tape routines (main ROM) and of the disk driver (disk ROM at 0x4000),
// replaced by the trap opcode ED FE followed by RET.
constexpr uint16_t kBiosTraps[] = {0x00E1, 0x00E4, 0x00E7, 0x00EA, 0x00ED, 0x00F0, 0x00F3};
constexpr uint16_t kDiskTraps[] = {0x4010, 0x4013, 0x4016, 0x401C, 0x401F};
constexpr uint8_t kTrapBytes[3] = {0xED, 0xFE, 0xC9};

constexpr int MAIN_ROM_SIZE = 32768;
constexpr int SUB_ROM_SIZE = 16384;
constexpr int OPTION_ROM_SIZE = 16384;

// System ROM files of each model: main BIOS and (MSX2 and later) the sub-ROM.
struct ModelRoms {
    const char* main;
    const char* sub;
};
constexpr ModelRoms kModelRoms[3] = {{"msx.rom", nullptr}, {"msx2.rom", "msx2ext.rom"}, {"msx2p.rom", "msx2pext.rom"}};

int round_up_pow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

std::string rom_path(const Machine& m, const char* name) {
    if (m.state.rom_dir.empty() || m.state.rom_dir == ".") return name;
    return m.state.rom_dir + "/" + name;
}

void place(MemoryMap& mem, int slot, int sub, int first_block, std::vector<uint8_t>& image) {
    for (size_t k = 0; k * BLOCK_SIZE < image.size(); ++k)
        mem.slot_blocks[slot][sub][first_block + k] = image.data() + k * BLOCK_SIZE;
}

bool slot_empty_at_4000(const MemoryMap& mem, int cart) {
    return mem.slot_blocks[cart + 1][0][2] == mem.empty_block.data();
}

void reset_ports_and_video(Machine& m) {
    vdp_load_default_palette(m);
    vdp_reset(m);
    m.state.irq_pending = 0;
    m.state.scanline = 0;
    std::memset(m.key_matrix, 0xFF, sizeof m.key_matrix);
    if (m.settings && m.settings->msx_version == 2) m.vdp.Status[1] |= vdpbit::S1_ID_V9958;
}

} // namespace

Machine::Machine(EmulatorSettings* s) : settings(s) {
    mem.empty_block.assign(PAGE_SIZE, 0xFF);
    memory_clear_slots(mem);
    memory_reset_slots(mem);
    vdp.Vram.assign(size_t(vdp.VramPages) * VRAM_PAGE_SIZE, 0);
    std::memset(key_matrix, 0xFF, sizeof key_matrix);
    rtc_default_cmos(rtc);
    vdp_load_default_palette(*this);
    vdp_reset(*this);
    cpu_reset(cpu);
    cpu.cycles_per_slice = ACTIVE_CYCLES_OTHER;
}

void set_int_request(Machine& m) { m.cpu.int_request = m.state.irq_pending ? REQ_IRQ : REQ_NONE; }

bool load_file(const std::string& path, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    if (size == 0) {
        uint8_t chunk[16384];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + got);
        std::fclose(f);
        return true;
    }
    out.resize(size);
    const size_t got = std::fread(out.data(), 1, size, f);
    std::fclose(f);
    if (got != size) {
        out.clear();
        return false;
    }
    return true;
}

void apply_video_standard(Machine& m) {
    m.state.cycles_per_frame = (m.settings && m.settings->msx_ntsc) ? CYCLES_PER_FRAME_NTSC : CYCLES_PER_FRAME_PAL;
}

void clear_machine_state(Machine& m) {
    MachineState& s = m.state;
    s.draw_percent = 75;
    s.cycles_per_frame = CYCLES_PER_FRAME_NTSC;
    s.cycles_per_line = CYCLES_PER_LINE;
    s.vram_pages = 8;
    s.irq_pending = 0;
    s.scanline = 0;
    s.drawing_active = false;
    m.mem.mapper_type[0] = m.mem.mapper_type[1] = MAPPER_UNKNOWN;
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

int machine_start(Machine& m) {
    MachineState& s = m.state;
    MemoryMap& mem = m.mem;
    EmulatorSettings& cfg = *m.settings;

    // 1. Defaults; the images of an earlier start are dropped.
    clear_machine_state(m);
    for (int c = 0; c < 2; ++c) {
        mem.rom_data[c] = nullptr;
        mem.rom_storage[c].clear();
    }
    m.kanji.image.clear();
    open_tape(m.tape, nullptr);
    m.printer.printer_stream = stdout;
    reset_command_engine(m.vdp, m.vdp_command);

    // 2. Clamps.
    if (s.draw_percent == 0) s.draw_percent = 1;
    if (s.draw_percent > 100) s.draw_percent = 100;
    if (s.cycles_per_line < CYCLES_PER_LINE) s.cycles_per_line = CYCLES_PER_LINE;
    if (s.cycles_per_frame < CYCLES_PER_FRAME_NTSC) s.cycles_per_frame = CYCLES_PER_FRAME_NTSC;
    if (cfg.msx_version < 0 || cfg.msx_version > 2) cfg.msx_version = 2;
    const bool msx1 = cfg.msx_version == 0;
    const int min_ram = msx1 ? 4 : 8;
    if (cfg.msx_ram_pages < min_ram || cfg.msx_ram_pages > 256) cfg.msx_ram_pages = min_ram;
    cfg.msx_ram_pages = round_up_pow2(cfg.msx_ram_pages);
    if (msx1) {
        if (s.vram_pages < 2 || s.vram_pages > 8) s.vram_pages = 2;
    } else if (s.vram_pages != 8) {
        s.vram_pages = 8;
    }
    s.vram_pages = round_up_pow2(s.vram_pages);
    mem.ram_mask = uint8_t(cfg.msx_ram_pages - 1);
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
    m.vdp.VramPages = s.vram_pages;
    m.vdp.Vram.assign(size_t(s.vram_pages) * VRAM_PAGE_SIZE, 0);
    mem.ram_block.assign(size_t(cfg.msx_ram_pages) * PAGE_SIZE, 0xFF);
    memory_reset_slots(mem);

    // 6. The model's system ROMs.
    const ModelRoms& roms = kModelRoms[cfg.msx_version];
    m.start_error.clear();
    if (!load_file(rom_path(m, roms.main), MAIN_ROM_SIZE, m.roms.main)) {
        m.start_error = std::string("missing or short system ROM \"") + roms.main + "\"";
        return 0;
    }
    place(mem, 0, 0, 0, m.roms.main);
    m.roms.sub.clear();
    if (roms.sub) {
        if (!load_file(rom_path(m, roms.sub), SUB_ROM_SIZE, m.roms.sub)) {
            m.start_error = std::string("missing or short system ROM \"") + roms.sub + "\"";
            return 0;
        }
        place(mem, 3, 1, 0, m.roms.sub);
    }

    // 7-9. Disk ROM and the trap opcodes.
    const bool disk = load_file(rom_path(m, "disk.rom"), OPTION_ROM_SIZE, m.roms.disk);
    if (disk) place(mem, 3, 1, 2, m.roms.disk);
    for (uint16_t a : kBiosTraps) std::memcpy(&m.roms.main[a], kTrapBytes, 3);
    if (disk)
        for (uint16_t a : kDiskTraps) std::memcpy(&m.roms.disk[a - 0x4000], kTrapBytes, 3);

    // 10. Optional ROMs.
    std::vector<uint8_t> cmos;
    if (load_file(rom_path(m, "cmos.rom"), CMOS_SIZE, cmos))
        std::memcpy(m.rtc.cmos, cmos.data(), CMOS_SIZE);
    else
        rtc_default_cmos(m.rtc);
    if (!load_file(rom_path(m, "kanji.rom"), KANJI_ROM_SIZE, m.kanji.image)) m.kanji.image.clear();
    if (load_file(rom_path(m, "rs232.rom"), OPTION_ROM_SIZE, m.roms.rs232)) place(mem, 3, 0, 2, m.roms.rs232);
    if (load_file(rom_path(m, "fmpac.rom"), OPTION_ROM_SIZE, m.roms.fmpac)) place(mem, 3, 3, 2, m.roms.fmpac);

    // 11. Cartridges and their mapper guess.
    for (int c = 0; c < 2; ++c) {
        load_cartridge(mem, s.cartridge_file[c].c_str(), c);
        if (mem.rom_data[c] && mem.mapper_type[c] == MAPPER_UNKNOWN && mem.rom_mask[c] > 3)
            mem.mapper_type[c] = uint8_t(guess_mapper(mem.rom_data[c], mem.rom_storage[c].size()));
        if (mem.mapper_type[c] == MAPPER_GENERIC16 && mem.rom_mask[c] > 3)
            map_cartridge_banks(mem, c, 0, 1, mem.rom_mask[c] - 1, mem.rom_mask[c]);
    }

    // 12. MSX-DOS 2 and the painter ROM go into a free cartridge slot.
    if (cfg.msx_version >= 1) {
        int target = slot_empty_at_4000(mem, 0) ? 0 : slot_empty_at_4000(mem, 1) ? 1 : -1;
        if (target >= 0) {
            if (disk) {
                mem.mapper_type[target] = MAPPER_GENERIC16;
                if (load_cartridge(mem, rom_path(m, "msxdos2.rom").c_str(), target)) {
                    const int mask = mem.rom_mask[target];
                    map_cartridge_banks(mem, target, 0, 1, mask - 1, mask);
                }
            }
            const int painter = slot_empty_at_4000(mem, 0) ? 0 : slot_empty_at_4000(mem, 1) ? 1 : -1;
            if (painter >= 0) load_cartridge(mem, rom_path(m, "painter.rom").c_str(), painter);
        }
    }

    // 13, 14. Disks, tape and printer.
    for (int d = 0; d < 2; ++d) insert_disk(m.drives, d, s.drive_file[d].empty() ? nullptr : s.drive_file[d].c_str());
    open_tape(m.tape, s.tape_file.empty() ? nullptr : s.tape_file.c_str());
    place_tape_loader(m);

    // 15, 16. Memory map, video, PPI and CPU.
    memory_reset_slots(mem);
    ppi_reset(m.ppi);
    m.ppi_port_c_copy = 0;
    reset_ports_and_video(m);
    cpu_reset(m.cpu);

    // 17, 18. The automatic save state, named once from the first cartridge name.
    if (!s.state_file_named) {
        const std::string& name = s.cartridge_file[0];
        const size_t dot = name.rfind('.');
        s.state_file = (dot == std::string::npos ? name : name.substr(0, dot)) + ".sta";
        s.state_file_named = true;
    }
    load_state(m, s.state_file.c_str());
    return 1;
}

void machine_reset(Machine& m, bool clear_ram) {
    reset_ports_and_video(m);
    m.state.irq_pending = 0;
    memory_reset_slots(m.mem);
    m.rtc.mode = 0;
    m.rtc.register_select = 0;
    m.kanji.address = 0;
    m.kanji.counter = 0;
    if (clear_ram) std::fill(m.mem.ram_block.begin(), m.mem.ram_block.end(), 0xFF);
    reset_sound_chips(m.audio);
    cpu_reset(m.cpu);
}

int restart_machine(Machine& m) {
    m.state.cartridge_file[0].clear();
    // The drives are emptied for good: machine start would otherwise insert the images again.
    for (int d = 0; d < 2; ++d) {
        m.state.drive_file[d].clear();
        insert_disk(m.drives, d, nullptr);
    }
    machine_start(m);
    if (m.host) m.host->machine_restarted();
    machine_reset(m, true);
    return 0;
}

void machine_run(Machine& m) { cpu_run(m.cpu, m); }
