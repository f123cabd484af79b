#include "frontend/frontend.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <SDL/SDL.h>

namespace {

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

Frontend::Frontend(Clock* c) : clock(c ? c : &sdl_clock_) {
    platform.clock = clock;
}

std::string game_file_path(const Frontend& f, const char* folder, const char* extension) {
    return f.HomeDir + "/" + folder + "/" + f.GameName + "." + extension;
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

int open_audio(Frontend& f) {
    enable_sound(f.machine, AUDIO_RATE);
    AudioOutput& audio = *f.machine.audio;
    audio.settings = &f.settings;
    audio.output_volume = &f.platform.volume;
    const int rate = open_audio(
        audio, [&f] { apply_volume(f.platform); }, [&f](uint32_t ms) { f.clock->delay_ms(ms); });
    // The machine renders its sound for the device from now on (without one, nothing plays it).
    set_sound_output(f.machine, rate > 0);
    return rate;
}

bool machine_init(Frontend& f) {
    Machine& m = f.machine;
    reset_settings(f);
    reset_joystick_settings(f);
    reset_key_mapping(f);
    release_all_keys(m);
    build_screen_eight_colors(f);
    open_audio(f);

    set_game_name(f, "");
    read_settings_file(f, game_file_path(f, "set", "set").c_str());
    const std::string keys = game_file_path(f, "kbd", "kbd");
    if (file_exists(keys)) load_key_mapping(f, keys.c_str());
    const std::string joystick = game_file_path(f, "joy", "joy");
    if (file_exists(joystick)) read_joystick_file(f, joystick.c_str());
    read_cheat_file(f, game_file_path(f, "cht", "cht").c_str());
    set_cpu_clock(f.platform, f.settings.psp_cpu_clock);

    // The run goes on without a BIOS (the menu still opens); the reason goes to the log.
    if (!machine_start(m, machine_config(f)))
        std::fprintf(stderr, "machine start: %s\n", m.start_error.c_str());
    return !program_ending(f);
}

bool emulation_step(Frontend& f) {
    if (program_ending(f)) return false;
    switch (run_until_stop(f.machine)) {
    case Stop::Poll: poll_keys(f); break;
    case Stop::FrameDrawn: present_frame(f); break;
    case Stop::FrameSkipped: limit_audio_latency(f); break;
    }
    return !program_ending(f);
}

int run_emulation(Frontend& f) {
    while (emulation_step(f)) {
    }
    return f.platform.exit_code;
}

int emulator_main(Frontend& f) {
    f.HomeDir.assign(1, '.'); // every per-game file lies under the program's folder
    // Closing the desktop window ends the program as the menu's Exit does.
    f.platform.on_quit = [&f] { end_program(f, 0); };
    int code = 1;
    if (!video_init(f)) {
        std::fprintf(stderr, "cannot open the screen: %s\n", SDL_GetError());
    } else if (!program_ending(f) && machine_init(f)) {
        clear_screen(f.video);
        code = run_emulation(f);
    } else {
        code = f.platform.exit_code; // a keyboard skin that cannot be loaded
    }
    SDL_Quit();
    return code;
}
