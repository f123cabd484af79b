#pragma once
// Helpers shared by the tests: temporary folders, C-BIOS ROM folders, machines and small files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/machine.h"

namespace testutil {

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/msx-test-XXXXXX";
        const char* p = mkdtemp(tmpl);
        path_ = p ? p : "/tmp";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void write_file(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
