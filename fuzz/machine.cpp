// The Z80 with the VDP and the four sound chips: a machine whose system ROMs and RAM hold the
// input's bytes runs them as code for a few frames, every frame rendered and the sound mixed
// in emulated time, with port and memory writes from the input between the frames.
//
// Input: byte 0 set-up, byte 1 the number of writes, that many 3-byte writes, the code.
//   set-up: bits 0..1 model (3 is MSX2+ too), bit 2 NTSC timing, bits 3..4 frames - 1
//   write (k, x, y): k even: y to port x; k odd: y to address (k - 1) x 256 + x, so that
//   k = 0x99 reaches the SCC window at 0x9800
// The writes are spread over the frames: each frame starts with its share.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/machine.h"
#include "fuzz_util.h"
#include "sound/audio_output.h"

namespace {

constexpr int HEADER_SIZE = 2, WRITE_SIZE = 3;
constexpr size_t MAIN_ROM_SIZE = 32768, SUB_ROM_SIZE = 16384;

void apply_writes(Machine& m, const uint8_t* w, size_t count) {
    for (size_t i = 0; i < count; ++i, w += WRITE_SIZE) {
        if (w[0] & 1)
            m.write(uint16_t((w[0] - 1) << 8 | w[1]), w[2]);
        else
            m.out(w[1], w[2]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_SIZE) return 0;
    const uint8_t setup = data[0];
    const size_t writes = data[1];
    if (size < HEADER_SIZE + writes * WRITE_SIZE) return 0;
    const uint8_t* write_data = data + HEADER_SIZE;
    const uint8_t* code = write_data + writes * WRITE_SIZE;
    const size_t code_size = size - HEADER_SIZE - writes * WRITE_SIZE;
    const int model = (setup & 3) == 3 ? 2 : setup & 3;
    const int frames = 1 + ((setup >> 3) & 3);

    // The code is the main ROM and the sub-ROM of the model.
    const char* main_names[3] = {"msx.rom", "msx2.rom", "msx2p.rom"};
    const char* sub_names[3] = {nullptr, "msx2ext.rom", "msx2pext.rom"};
    const std::string rom_dir = fuzz::scratch_dir();
    fuzz::write_file(rom_dir + "/" + main_names[model],
                     fuzz::repeat_to(code, code_size, MAIN_ROM_SIZE));
    if (sub_names[model])
        fuzz::write_file(rom_dir + "/" + sub_names[model],
                         fuzz::repeat_to(code, code_size, SUB_ROM_SIZE));

    MachineConfig config = fuzz::bare_config(rom_dir, model);
    config.ntsc = setup & 4;
    config.fm = config.msx_audio = true;
    EmulatorSettings mix_settings; // sound on, unit gain
    auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    enable_sound(m, AUDIO_RATE);
    m.audio->settings = &mix_settings;
    std::vector<uint16_t> frame(FRAME_WIDTH * FRAME_HEIGHT);
    m.render.frame = FrameTarget{frame.data(), FRAME_WIDTH, FRAME_HEIGHT};
    build_screen_eight_colors(m.render.screen_eight_colors, m.vdp.pixel_format);

    if (!machine_start(m, config)) __builtin_trap();
    m.printer.printer_stream = nullptr;
    m.state.draw_percent = 100;
    // The sound in emulated time, rendered at the start of every line as the runner's WAV is.
    set_sound_output(m, true);
    const std::vector<uint8_t> ram = fuzz::repeat_to(code, code_size, m.mem.ram_block.size());
    std::copy(ram.begin(), ram.end(), m.mem.ram_block.begin());

    size_t done = 0;
    for (int f = 0; f < frames; ++f) {
        const size_t share = (writes * size_t(f + 1)) / size_t(frames) - done;
        apply_writes(m, write_data + done * WRITE_SIZE, share);
        done += share;
        run_frame(m);
        int16_t sound[2048];
        while (take_sound(m, sound, std::size(sound)) > 0) {
        }
    }
    return 0;
}
