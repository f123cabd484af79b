#pragma once
// Entry points of front-end parts that are not built yet, with interim bodies in pending.cpp.
// Whoever builds a part deletes its entries here and in pending.cpp and defines the same
// functions in its own files.

struct Frontend;

// Cheats: writes the active cheats into RAM at every frame end.
void apply_cheats(Frontend& f);
int read_cheat_file(Frontend& f, const char* path);

// Menus and screens the main menu opens. Each returns as its part says.
int cheat_menu(Frontend& f);
void text_editor(Frontend& f, const char* path); // comment editor
