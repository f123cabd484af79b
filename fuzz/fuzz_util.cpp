/*
 * Gives the process one temporary folder and builds what a machine start needs inside it. The
 * folder belongs to a function-local static, so the first path request creates it and later ones
 * share it. The ROM folder is a second such static, made through the first, and configurations
 * then point at whichever folder they are given.
 */
#include "fuzz_util.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fuzz {

namespace {

// The folder and its removal at the normal end of the process.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string base = "/dev/shm";
        if (access(base.c_str(), W_OK) != 0) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp && *tmp ? tmp : "/tmp";
        }
        // mkdtemp replaces the X's in place, so this string must be writable and afterwards holds
        // the real name.
        std::string pattern = base + "/msx-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::string& scratch_dir() {
    static const ScratchDir dir;
    return dir.path;
}

std::string scratch_file(const std::string& name) {
    return scratch_dir() + "/" + name;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // Buffered bytes may fail only when flushed, so fclose is checked too. Size 0 skips fwrite and
    // leaves an empty file.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

const std::string& cbios_dir() {
    static const std::string dir = [] {
        const std::string d = scratch_file("cbios");
        std::filesystem::create_directory(d);
        const char* names[][2] = {{"cbios_main_msx1.rom", "msx.rom"},
                                  {"cbios_main_msx2.rom", "msx2.rom"},
                                  {"cbios_main_msx2+.rom", "msx2p.rom"},
                                  {"cbios_sub.rom", "msx2ext.rom"},
                                  {"cbios_sub.rom", "msx2pext.rom"}};
        for (auto& n : names)
            std::filesystem::copy_file(std::string(MSX_CBIOS_DIR) + "/" + n[0], d + "/" + n[1]);
        return d;
    }();
    return dir;
}

MachineConfig bare_config(const std::string& rom_dir, int model) {
    MachineConfig c;
    c.model = model;
    c.rom_dir = rom_dir;
    for (auto& cart : c.cartridge)
        cart = rom_dir + "/no-cartridge.rom";
    for (auto& d : c.disk)
        d.clear();
    c.tape.clear();
    c.state_file = rom_dir + "/no-state.sta";
    return c;
}

std::unique_ptr<Machine> started_machine(const MachineConfig& config) {
    auto m = std::make_unique<Machine>();
    if (!machine_start(*m, config)) std::abort();
    m->printer.printer_stream = nullptr;
    return m;
}

std::vector<uint8_t> repeat_to(const uint8_t* data, size_t n, size_t size) {
    std::vector<uint8_t> out(size, 0xFF);
    if (n == 0 || size == 0) return out;
    size_t filled = std::min(n, size);
    std::memcpy(out.data(), data, filled);
    while (filled < size) {
        // Copying the filled part doubles it each pass without overlap. With n = 3 and size = 10,
        // filled goes 3, 6, 10; it stays a multiple of n until the last copy, so the pattern keeps
        // its phase.
        const size_t k = std::min(filled, size - filled);
        std::memcpy(out.data() + filled, out.data(), k);
        filled += k;
    }
    return out;
}

} // namespace fuzz
