#pragma once
// Entry points of front-end parts that are not built yet, with interim bodies in pending.cpp.
// Whoever builds a part deletes its entries here and in pending.cpp and defines the same
// functions in its own files.

struct Frontend;

// Cheats: writes the active cheats into RAM at every frame end.
void apply_cheats(Frontend& f);
int read_cheat_file(Frontend& f, const char* path);

// Virtual keyboard.
int load_keyboard_skin(Frontend& f);
void set_keyboard_position(Frontend& f, int dx, int dy);
void draw_keyboard(Frontend& f);
// Whether the on-screen keyboard owns the buttons and is drawn over the picture.
bool virtual_keyboard_shown(Frontend& f);

// Key mapping and the once-per-frame poll.
int poll_keys(Frontend& f);
void reset_key_mapping(Frontend& f);
int load_key_mapping(Frontend& f, const char* path);

// Menus and screens the main menu opens. Each returns as its part says.
int keyboard_menu(Frontend& f);                      // key mapping editor
int file_selector(Frontend& f, int kind, int drive); // 1 loaded, -1 failed, 0 cancelled
int cheat_menu(Frontend& f);
void text_editor(Frontend& f, const char* path); // comment editor
