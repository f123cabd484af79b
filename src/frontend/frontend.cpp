/*
 * Prepares the front-end record for use and turns what it holds into file names and machine
 * settings. The settings reach the machine by two ways: as a configuration for its next start, or
 * as changes to the one that is running. Ending the program only leaves a flag and a code in the
 * platform state.
 */
#include "frontend/frontend.h"

#include <cstdio>
#include <cstring>

#include "frontend/clock.h"

// `sdl_clock_` is declared last, so it is not built yet when its address is taken; the
// initialisers may store the pointer but not call through it.
Frontend::Frontend(Clock* c) : clock(c ? c : &sdl_clock_) {
    platform.clock = clock;
}

std::string game_name_in_file(const std::string& game, size_t around) {
    // A 250-byte name passes with 4 bytes around it (254) but not with 10 (260); it then becomes
    // 236 bytes plus the nine-byte tail, 245 in all.
    if (game.size() + around <= FILE_NAME_MAX) return game;
    // FNV-1a, 32 bits: enough to keep the few long names of one collection apart.
    uint32_t hash = 2166136261u;
    for (unsigned char c : game)
        hash = (hash ^ c) * 16777619u;
    char tail[16];
    std::snprintf(tail, sizeof tail, "~%08x", unsigned(hash));
    // Cut before a UTF-8 sequence rather than inside one.
    size_t keep = GAME_FILE_NAME_MAX - std::strlen(tail);
    while (keep > 0 && (static_cast<unsigned char>(game[keep]) & 0xC0) == 0x80)
        --keep;
    return game.substr(0, keep) + tail;
}

std::string game_file_path(const Frontend& f, const char* folder, const char* extension) {
    const std::string name = game_name_in_file(f.GameName, 1 + std::strlen(extension));
    return f.HomeDir + "/" + folder + "/" + name + "." + extension;
}

MachineConfig machine_config(const Frontend& f) {
    const EmulatorSettings& s = f.settings;
    MachineConfig c = f.machine.config;
    c.model = s.msx_version;
    c.ram_pages = s.msx_ram_pages;
    c.ntsc = s.msx_ntsc != 0;
    c.fm = s.msx_use_2413 != 0;
    c.msx_audio = s.msx_use_8950 != 0;
    return c;
}

void apply_machine_settings(Frontend& f) {
    const EmulatorSettings& s = f.settings;
    set_video_standard(f.machine, s.msx_ntsc != 0);
    set_sound_chips(f.machine, s.msx_use_2413 != 0, s.msx_use_8950 != 0);
}

void end_program(Frontend& f, int code) {
    f.platform.ending = true;
    f.platform.exit_code = code;
}
