#pragma once
// The on-screen keyboard: its layout of characters on a 3 x 3 grid of cells, the skins it is
// drawn with, and how the buttons pick and type a character.
#include <cstdint>
#include <string>
#include <vector>

#include "core/msx_keys.h"
#include "input/buttons.h"

struct SDL_Surface;
struct Video;

constexpr int KEYBOARD_SKIN_MAX = 128;
constexpr int KEYBOARD_SIZE = 150;     // the keyboard image is placed from the screen's corner
constexpr int KEYBOARD_CELL_STEP = 43; // cells are this far apart on the screen
constexpr int KEYBOARD_TILE_SIZE = 64; // a cell's tile in the highlight image
constexpr int KEYBOARD_GRID = 3;       // 3 x 3 cells
constexpr int KEYBOARD_CELL_CHARS = 4; // one character per face button: X, Y, B, A
constexpr uint32_t KEYBOARD_TYPE_US = 10001; // a typed key is held at least this long
// ... and for this many frames: the BIOS does not scan the keyboard at every interrupt (C-BIOS
// misses most keys held for one frame only, and takes every key held for three).
constexpr int KEYBOARD_TYPE_FRAMES = 3;
constexpr const char* KEYBOARD_DEFAULT_SKIN = "default/";

// Character sets and image kinds of a skin.
constexpr int KEYBOARD_LETTERS = 0, KEYBOARD_NUMBERS = 1;
constexpr int KEYBOARD_PLAIN = 0, KEYBOARD_DIMMED = 1, KEYBOARD_HIGHLIGHT = 2;
// File names of the twelve images, [set][shift][kind], in their load order.
extern const char* const kKeyboardImageNames[2][2][3];

// What keyboard_input reports besides a typed character (any value above 2).
constexpr int KEYBOARD_NOTHING = 0, KEYBOARD_CLOSED_SELECT = 1, KEYBOARD_CLOSED_START = 2;

// The on-screen keyboard: its skins, the current skin's images and the typing state.
struct VirtualKeyboard {
    std::vector<std::string> skins; // directory names under graphics/, each ending in "/"
    int last_skin = -1;             // highest valid index
    int skin = -1;                  // current skin; -1: none chosen yet
    bool rescan = true;             // the skins are listed on the first load
    bool loaded = false;
    SDL_Surface* images[2][2][3] = {};
    int x = 0, y = 0; // top-left corner on the screen
    int set = KEYBOARD_LETTERS, shift = 0;
    int column = 1, row = 1;      // the selected cell
    ButtonMask previous_rest = 0; // last mask without the directions and RTRIGGER
    bool shown = false;           // the keyboard owns the buttons and is drawn over the picture
    // Typing into the emulated machine.
    bool owns_buttons = false;
    MsxKey typed_key = KEY_UNASSIGNED; // pressed by the keyboard, not yet released
    int typed_frames = 0;              // frame polls since it was pressed
    uint32_t last_action = 0;          // us
};

// The layout: [set][shift][row * 3 + column][X, Y, B, A]. 0 types nothing.
extern const uint8_t kKeyboardLayout[2][2][KEYBOARD_GRID * KEYBOARD_GRID][KEYBOARD_CELL_CHARS];
// The key a typed character presses, or -1.
MsxKey key_for_character(int character);

// Lists the skins under `home`/graphics/ and picks one ("default/" first). False, saying so on
// the standard error, when there is none: the program cannot go on without one.
bool scan_keyboard_skins(VirtualKeyboard& k, const std::string& home);
// Loads the current skin's images (once). False, saying which, when there is no skin or one
// of its images is missing: the program cannot go on.
bool load_keyboard_skin(VirtualKeyboard& k, const std::string& home);
// Makes skin `index` the current one (the keyboard menu's skin line) once all its images have
// loaded. False, saying which image failed, when one does not: the skin is refused and the
// one in use stays as it was.
bool change_keyboard_skin(VirtualKeyboard& k, const std::string& home, int index);
void free_keyboard_skin(VirtualKeyboard& k);
// The keyboard's corner relative to the bottom-right 150 x 150 of the screen.
void set_keyboard_position(VirtualKeyboard& k, int dx, int dy);
void draw_keyboard(const VirtualKeyboard& k, Video& v);
// The buttons held while the keyboard opens do not act until they are released (the START
// press that opened it would otherwise close it at once).
void keyboard_take_buttons(VirtualKeyboard& k, ButtonMask held);
// One reading of the buttons: 0 nothing, 1 closed with SELECT, 2 closed with START, any value
// above 2 a typed character.
int keyboard_input(VirtualKeyboard& k, ButtonMask mask);
