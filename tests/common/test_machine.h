#pragma once
// Helpers shared by the tests of the machine: C-BIOS ROM folders, configurations, machines and
// small fixtures.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "core/machine.h"

namespace testutil {

// Copies the C-BIOS ROMs into `dir` under the names machine start reads.
inline void install_cbios(const std::string& dir, bool with_fmpac = false) {
    const std::string src = MSX_CBIOS_DIR;
    const char* pairs[][2] = {{"cbios_main_msx1.rom", "msx.rom"},   {"cbios_main_msx2.rom", "msx2.rom"},
                              {"cbios_main_msx2+.rom", "msx2p.rom"}, {"cbios_sub.rom", "msx2ext.rom"},
                              {"cbios_sub.rom", "msx2pext.rom"}};
    for (auto& p : pairs) std::filesystem::copy_file(src + "/" + p[0], dir + "/" + p[1]);
    if (with_fmpac) std::filesystem::copy_file(src + "/cbios_music.rom", dir + "/fmpac.rom");
}

// A configuration whose ROMs come from `rom_dir`, with no cartridge, disk, tape or state files
// unless the test names them.
inline MachineConfig bare_config(const std::string& rom_dir, int model = MODEL_MSX2) {
    MachineConfig c;
    c.model = model;
    c.rom_dir = rom_dir;
    for (auto& f : c.cartridge) f = rom_dir + "/no-cartridge.rom";
    for (auto& f : c.disk) f.clear();
    c.tape.clear();
    c.state_file = rom_dir + "/no-state.sta";
    return c;
}

// Every register, flag and budget field of the two records is equal.
inline bool same_registers(const CpuState& x, const CpuState& y) {
    return x.af == y.af && x.bc == y.bc && x.de == y.de && x.hl == y.hl && x.ix == y.ix &&
           x.iy == y.iy && x.pc == y.pc && x.sp == y.sp && x.af_alt == y.af_alt &&
           x.bc_alt == y.bc_alt && x.de_alt == y.de_alt && x.hl_alt == y.hl_alt && x.iff == y.iff &&
           x.i == y.i && x.r == y.r && x.cycles_per_slice == y.cycles_per_slice &&
           x.cycles_left == y.cycles_left && x.cycles_saved == y.cycles_saved &&
           x.int_request == y.int_request && x.auto_clear_request == y.auto_clear_request &&
           x.report_bad_opcodes == y.report_bad_opcodes && x.report_tag == y.report_tag;
}

// A cartridge image of `blocks` 8 KB blocks with an "AB" header at `header_at` and each block
// filled with its own number, so tests can see which block a page shows.
inline std::vector<uint8_t> numbered_rom(size_t blocks, size_t header_at = 0) {
    std::vector<uint8_t> rom(blocks * 8192);
    for (size_t b = 0; b < blocks; ++b)
        for (size_t i = 0; i < 8192; ++i) rom[b * 8192 + i] = uint8_t(b);
    if (header_at + 2 <= rom.size()) {
        rom[header_at] = 'A';
        rom[header_at + 1] = 'B';
    }
    return rom;
}

// Text of `count` VRAM bytes from `address`, non-printables as '.'.
inline std::string vram_text(const Machine& m, uint32_t address, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = m.vdp.Vram[(address + i) & vram_mask(m.vdp)];
        s += (c >= 32 && c < 127) ? char(c) : '.';
    }
    return s;
}

} // namespace testutil
