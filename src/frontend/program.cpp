#include "frontend/program.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <string>

#include "frontend/audio_device.h"
#include "frontend/button_poll.h"
#include "frontend/draw.h"
#include "frontend/frontend.h"
#include "frontend/load_game.h"
#include "frontend/pc_keyboard.h"
#include "frontend/platform.h"
#include "frontend/play_controls.h"
#include "frontend/save_slots.h"
#include "frontend/screen_output.h"
#include "frontend/settings_file.h"
#include "frontend/start_file.h"
#include "frontend/virtual_keyboard.h"
#include "frontend/window.h"
#include "input/key_file.h"
#include "input/key_mapping.h"

bool video_init(Frontend& f) {
    Video& v = f.video;
    if (!open_video(v)) return false;
    f.machine.vdp.pixel_format = pixel_format_of(v.screen->format);
    f.machine.render.blend_mask = blend_mask_of(f.machine.vdp.pixel_format);
    for (int k = 0; k < SAVE_SLOT_COUNT; ++k)
        f.slots[k].thumbnail = v.thumbnails[k];
    show_splash(v, f.platform);
    // The program cannot go on without the keyboard's images (the caller sees it ending).
    if (!load_keyboard_skin(f.vkbd, f.HomeDir)) end_program(f, 1);
    set_keyboard_position(f.vkbd, 0, 0);
    return true;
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

void machine_init(Frontend& f) {
    Machine& m = f.machine;
    reset_settings(f);
    reset_joystick_settings(f);
    reset_key_mapping(f.keys);
    release_all_keys(m);
    build_screen_eight_colors(f);
    open_audio(f);

    set_game_name(f, "");
    read_settings_file(f, game_file_path(f, "set", "set").c_str());
    load_keys_joystick_cheats(f);
    set_cpu_clock(f.platform, f.settings.psp_cpu_clock);

    // The run goes on without a BIOS (the menu still opens); the reason goes to the log.
    if (!machine_start(m, machine_config(f)))
        std::fprintf(stderr, "machine start: %s\n", m.start_error.c_str());
}

namespace {

// The poll point: a rewind state when one is due, then the keys (the buttons, or the PC
// keyboard typing), then fast-forward and rewind as their buttons are held.
void serve_poll(Frontend& f) {
    take_rewind_state(f);
    if (f.pc_keys.typing && !f.first_poll) {
        pc_keyboard_poll(f);
    } else {
        f.pc_keys.in_poll = true;
        poll_keys(f);
        f.pc_keys.in_poll = false;
    }
    follow_play_buttons(f);
    if (f.GameName != f.play.title_game) {
        f.play.title_game = f.GameName;
        set_window_title(f.GameName);
    }
}

} // namespace

bool emulation_step(Frontend& f) {
    if (program_ending(f)) return false;
    if (f.play.rewinding) {
        rewind_pass(f);
        return !program_ending(f);
    }
    switch (run_until_stop(f.machine)) {
    case Stop::Poll: serve_poll(f); break;
    case Stop::FrameDrawn: present_frame(f); break;
    case Stop::FrameSkipped: pace_frame(f); break;
    }
    return !program_ending(f);
}

int run_emulation(Frontend& f) {
    while (emulation_step(f)) {
    }
    return f.platform.exit_code;
}

int emulator_main(Frontend& f, const std::string& start_file) {
    f.HomeDir.assign(1, '.'); // every per-game file lies under the program's folder
    // Closing the desktop window ends the program as the menu's Exit does.
    f.platform.on_quit = [&f] { end_program(f, 0); };
    f.platform.on_key = [&f](int sym, int mod, bool down) {
        return pc_key_event(f, sym, mod, down);
    };
    f.output.overlay = [](Frontend& fe) { draw_play_overlay(fe); };
    int code = 1;
    if (!video_init(f)) {
        std::fprintf(stderr, "cannot open the screen: %s\n", SDL_GetError());
    } else if (!program_ending(f)) {
        machine_init(f);
        if (!start_file.empty() && !insert_start_file(f, start_file))
            std::fprintf(stderr, "cannot start with \"%s\"\n", start_file.c_str());
        f.play.title_game = f.GameName;
        set_window_title(f.GameName);
        clear_screen(f.video);
        code = run_emulation(f);
    } else {
        code = f.platform.exit_code; // a keyboard skin that cannot be loaded
    }
    SDL_Quit();
    return code;
}
