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
    machine.host = this;
}

void Frontend::present_frame() {
    ::present_frame(*this);
}

void Frontend::poll_keys() {
    ::poll_keys(*this);
}

void Frontend::machine_restarted() {
    set_game_name(*this, "");
}

std::string game_file_path(const Frontend& f, const char* folder, const char* extension) {
    return f.HomeDir + "/" + folder + "/" + f.GameName + "." + extension;
}

int open_audio(Frontend& f) {
    f.audio = std::make_unique<AudioOutput>();
    f.audio->settings = &f.settings;
    f.audio->output_volume = &f.platform.volume;
    f.machine.audio = f.audio.get();
    return open_audio(
        *f.audio, AUDIO_RATE, [&f] { apply_volume(f.platform); },
        [&f](uint32_t ms) { f.clock->delay_ms(ms); });
}

int machine_init(Frontend& f) {
    Machine& m = f.machine;
    reset_settings(f);
    reset_joystick_settings(f);
    reset_key_mapping(f);
    m.state.drive_file[0] = "drivea.dsk";
    m.state.drive_file[1] = "driveb.dsk";
    std::memset(m.key_matrix, 0xFF, sizeof m.key_matrix);
    m.joystick_state = 0;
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
    if (!machine_start(m)) std::fprintf(stderr, "machine start: %s\n", m.start_error.c_str());
    return 1;
}

int emulator_main(Frontend& f) {
    f.HomeDir = ".";
    // Closing the desktop window ends the program as the menu's Exit does.
    f.platform.on_quit = [] { fatal_exit(0); };
    if (!video_init(f)) {
        std::fprintf(stderr, "cannot open the screen: %s\n", SDL_GetError());
        return 1;
    }
    if (!machine_init(f)) return 1;
    clear_screen(f.video);
    machine_run(f.machine);
    return 0;
}
