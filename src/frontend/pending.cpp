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

// Interim: the screens of the other menus show nothing and return at once.
int keyboard_menu(Frontend&) {
    return 1;
}
int file_selector(Frontend&, int, int) {
    return 0;
}
int cheat_menu(Frontend&) {
    return 1;
}
void text_editor(Frontend&, const char*) {}
