// ".set" settings files: the reader on a front-end whose machine runs C-BIOS, then what the
// values drive: a restart for another model or RAM size, two frames shown through the screen
// output and its pacing, a block of sound mixed with the volume, the settings screen, and the
// file written and read back.
//
// Input: byte 0 bit 0 reads the file as a game's own settings (the game is kept on a restart),
// then the file.
#include <cstddef>
#include <cstdint>

#include "frontend/settings_file.h"
#include "frontend/settings_menu.h"
#include "frontend_bench.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::FrontendBench bench(true);
    Frontend& f = *bench.f;
    enable_sound(f.machine, AUDIO_RATE);
    AudioOutput& audio = *f.machine.audio;
    audio.settings = &f.settings;
    audio.output_volume = &f.platform.volume;

    const std::string path = bench.file("set/carta.set");
    fuzz::write_file(path, data + 1, size - 1);
    if (data[0] & 1)
        read_game_settings_file(f, path.c_str());
    else
        read_settings_file(f, path.c_str());
    bench.run_frames(2);
    {
        int16_t block[256];
        mix_frames(audio, block, 256);
    }
    draw_settings_screen(f, f.settings, 0);

    const EmulatorSettings read = f.settings;
    if (write_settings_file(f)) {
        read_settings_file(f, game_file_path(f, "set", "set").c_str());
        // What was written reads back as it was (the auto-fire period is clamped on both ways).
        EmulatorSettings again = f.settings;
        again.msx_auto_fire_period = read.msx_auto_fire_period;
        if (!(again == read)) __builtin_trap();
    }
    return 0;
}
