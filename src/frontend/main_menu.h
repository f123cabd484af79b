#pragma once
// The main menu: the save slots, screenshot and volume, the games to load, the other menus,
// reset and exit.
#include <cstdint>

struct Frontend;

// The main menu's lines, top to bottom.
enum MainMenuLine : int {
    MENU_SCREENSHOT,
    MENU_VOLUME,
    MENU_LOAD_SLOT,
    MENU_SAVE_SLOT,
    MENU_DELETE_SLOT,
    MENU_HELP,
    MENU_LOAD_ROM,
    MENU_LOAD_DISK_0,
    MENU_LOAD_DISK_1,
    MENU_EJECT_ROM,
    MENU_MEDIA,
    MENU_COMMENT,
    MENU_CHEATS,
    MENU_KEYBOARD,
    MENU_JOYSTICK,
    MENU_SETTINGS,
    MENU_RESET,
    MENU_BACK,
    MENU_EXIT,
    MAIN_MENU_LINE_COUNT
};

// Where the menu draws.
constexpr int MENU_LABEL_X = 50;
constexpr int MENU_VALUE_X = 160;
constexpr int MENU_SLOT_X = 140;
constexpr int MENU_SLOT_Y = 35; // slot k at MENU_SLOT_Y + 10 k
constexpr int MENU_SLOT_TEXT_WIDTH = 32;
constexpr int MENU_THUMBNAIL_X = 230, MENU_THUMBNAIL_Y = 115;
// Messages stand in the free row between "Eject ROM" and the comment line, inside the panel.
constexpr int MENU_MESSAGE_X = 50, MENU_MESSAGE_Y = 135;
// The game's name in the main menu ends left of the panel's border.
constexpr int MENU_TITLE_RIGHT = 332, MENU_TITLE_MAX = 23;
constexpr int MENU_NO_PICTURE_X = 280, MENU_NO_PICTURE_Y = 170; // "no picture", centred

// Runs until the user goes back to the emulation or the program ends.
void main_menu(Frontend& f);
// Background, title, every line, the slots and the current slot's thumbnail; no flip.
void draw_main_menu(Frontend& f);
// The menu with `text` at (160, 100), flipped and shown for a second.
void show_message(Frontend& f, const char* text, uint16_t colour);
// The menu with "press B to confirm !" until a button is pressed: true for B (still held),
// false for any other (let go again) or when the program ends.
bool ask_confirmation(Frontend& f);
// Asks for B: B ends the program with exit code 0 (end_program), any other button comes back.
void confirm_exit(Frontend& f);
// "Eject ROM": the machine starts again without cartridge A and disks, and the game name goes
// back to the default.
void eject_rom(Frontend& f);
