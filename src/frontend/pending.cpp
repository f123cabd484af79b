// INTERIM bodies of the entry points declared in pending.h. Each keeps the program usable
// until the real part replaces it; none of them is the finished behaviour.
#include "frontend/pending.h"

#include <cstring>

#include "frontend/frontend.h"

// Interim: no cheats.
void apply_cheats(Frontend&) {}
int read_cheat_file(Frontend&, const char*) {
    return 0;
}

// Interim: no keyboard skin; the keyboard is never shown.
int load_keyboard_skin(Frontend&) {
    return 1;
}
void set_keyboard_position(Frontend&, int, int) {}
void draw_keyboard(Frontend&) {}
bool virtual_keyboard_shown(Frontend&) {
    return false;
}

// Interim: no key mapping. START or SELECT opens the (interim) main menu.
int poll_keys(Frontend& f) {
    ButtonReading reading;
    read_buttons(f.platform, reading);
    if (reading.mask & (button::START | button::SELECT)) main_menu(f);
    return 0;
}
void reset_key_mapping(Frontend&) {}
int load_key_mapping(Frontend&, const char*) {
    return 1;
}

// Interim: the built-in defaults, no settings file.
void reset_settings(Frontend& f) {
    const int skip = f.settings.psp_skip_max_frame;
    f.settings = EmulatorSettings{};
    f.settings.psp_skip_max_frame = skip;
    f.settings.msx_auto_fire_period = 6;
    f.machine.state.cycles_per_frame = CYCLES_PER_FRAME_PAL;
    f.video.screenshot_number = 0;
    set_render_mode(f, RENDER_FIT);
    set_cpu_clock(f.platform, CPU_CLOCK_DEFAULT_MHZ);
}
int read_settings_file(Frontend&, const char*) {
    return 0;
}

// Interim: the joystick defaults, no joystick file.
void reset_joystick_settings(Frontend& f) {
    f.settings.msx_auto_fire_period = 10;
    f.settings.psp_reverse_analog = 0;
}
int read_joystick_file(Frontend&, const char*) {
    return 1;
}

// Interim: the screens of the other menus show nothing and return at once.
int keyboard_menu(Frontend&) {
    return 1;
}
int file_selector(Frontend&, int, int) {
    return 0;
}
int settings_menu(Frontend&) {
    return 1;
}
int joystick_menu(Frontend&) {
    return 1;
}
int help_viewer(Frontend&) {
    return 1;
}
int cheat_menu(Frontend&) {
    return 1;
}
void text_editor(Frontend&, const char*) {}
