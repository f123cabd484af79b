#pragma once
#include <cstdint>

// Every user-adjustable option, with the keys of the settings file. The reader, writer and the
// settings menu live in the front-end; the machine, the mixer and screen output read the fields.
struct EmulatorSettings {
    int32_t psp_cpu_clock = 336;       // handheld processor clock in MHz
    int32_t psp_reverse_analog = 0;    // direction buttons drive the cursor keys instead
    int32_t psp_skip_max_frame = 0;    // rendered frames dropped between two shown ones
    int32_t psp_sound_volume = 1;      // integer gain on the mixed chips, 1..10
    int32_t msx_snd_enable = 1;        // 0: silence, no chip advances
    int32_t msx_use_2413 = 0;          // OPLL (FM-PAC) present
    int32_t msx_use_8950 = 0;          // MSX-AUDIO present
    int32_t msx_render_mode = 2;       // 0 fast, 1 normal, 2 fit
    int32_t msx_vsync = 0;             // stored only
    int32_t msx_speed_limiter = 50;    // frames per second, 0 = no limit
    int32_t msx_auto_fire_period = 10; // auto-fire period, 0..19
    int32_t msx_view_fps = 0;          // frames-per-second line
    int32_t msx_ntsc = 0;              // 1 NTSC, 0 PAL
    int32_t msx_version = 1;           // 0 MSX1, 1 MSX2, 2 MSX2+
    int32_t msx_ram_pages = 16;        // RAM in 16 KB pages
    int32_t msx_mapper = 7;            // cartridge A's mapper type (memory.h), 7: guessed

    bool operator==(const EmulatorSettings&) const = default;
};
