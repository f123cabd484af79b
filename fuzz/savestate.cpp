// Save-state files loaded into a machine started from C-BIOS, which then runs 10 frames with
// every frame rendered.
//
// Input: one byte of set-up, then the file.
//   bits 0..1: model (3 is MSX2+ too), bit 2: cartridge A holds a 128 KB mapped image,
//   bit 3: the file is taken as it is; otherwise the bytes are repeated to the size the
//   machine expects and the magic, the sizes and the ROM checksum are put in, so that the
//   blocks after the header are reached.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/machine.h"
#include "core/savestate.h"
#include "fuzz_util.h"

namespace {

constexpr uint8_t FLAG_CARTRIDGE = 0x04, FLAG_RAW = 0x08;
constexpr int RUN_FRAMES = 10;

// A 16-block image whose code switches ASCII 8 KB banks, so that the guess picks a mapper.
const std::string& cartridge_file() {
    static const std::string path = [] {
        std::vector<uint8_t> rom(16 * BLOCK_SIZE);
        for (size_t i = 0; i < rom.size(); ++i)
            rom[i] = uint8_t(i / BLOCK_SIZE);
        rom[0] = 'A';
        rom[1] = 'B';
        const uint8_t bank_writes[] = {0x32, 0x00, 0x68, 0x32, 0x00, 0x70, 0x32, 0x00, 0x78};
        std::memcpy(&rom[16], bank_writes, sizeof bank_writes);
        const std::string p = fuzz::scratch_file("mapped.rom");
        fuzz::write_file(p, rom);
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t setup = data[0];
    ++data;
    --size;

    MachineConfig config = fuzz::bare_config(fuzz::cbios_dir(), (setup & 3) == 3 ? 2 : setup & 3);
    config.ram_pages = config.model == MODEL_MSX ? 4 : 8;
    if (setup & FLAG_CARTRIDGE) config.cartridge[0] = cartridge_file();
    auto machine = fuzz::started_machine(config);
    Machine& m = *machine;
    std::vector<uint16_t> frame(FRAME_WIDTH * FRAME_HEIGHT);
    m.render.frame = FrameTarget{frame.data(), FRAME_WIDTH, FRAME_HEIGHT};
    build_screen_eight_colors(m.render.screen_eight_colors, m.vdp.pixel_format);
    m.state.draw_percent = 100;

    std::vector<uint8_t> file;
    if (setup & FLAG_RAW) {
        file.assign(data, data + size);
    } else {
        const size_t ram = m.mem.ram_block.size(), vram = m.vdp.Vram.size();
        file = fuzz::repeat_to(data, size, statefile::RAM + ram + vram);
        std::memcpy(file.data(), statefile::MAGIC, sizeof statefile::MAGIC);
        file[5] = uint8_t(ram / PAGE_SIZE);
        file[6] = uint8_t(m.vdp.VramPages);
        const uint16_t sum = rom_checksum(m);
        file[7] = uint8_t(sum);
        file[8] = uint8_t(sum >> 8);
    }
    if (!load_state(m, file.data(), file.size())) return 0;
    run_frames(m, RUN_FRAMES);
    return 0;
}
