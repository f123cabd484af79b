#pragma once
#include <cstdint>

#include "core/msx_keys.h"
#include "frontend/platform.h"

struct Frontend;

// Mapping slots of one layer: the twelve buttons, the fire slot without a button, and the four
// slots the direction buttons use while the direction swap is off. Slots 0..12 are the button
// bits.
constexpr int SLOT_UP = 0, SLOT_RIGHT = 1, SLOT_DOWN = 2, SLOT_LEFT = 3;
constexpr int SLOT_X = 4, SLOT_A = 5, SLOT_B = 6, SLOT_Y = 7;
constexpr int SLOT_SELECT = 8, SLOT_START = 9, SLOT_LTRIGGER = 10, SLOT_RTRIGGER = 11;
constexpr int SLOT_JOY_FIRE = 12;
constexpr int SLOT_JOY_UP = 13, SLOT_JOY_RIGHT = 14, SLOT_JOY_DOWN = 15, SLOT_JOY_LEFT = 16;
constexpr int KEY_SLOT_COUNT = 17;
constexpr int DIRECTION_SLOT_SHIFT = SLOT_JOY_UP - SLOT_UP; // UP..LEFT <-> JOY_UP..JOY_LEFT

// The three layers: standard, and the two a layer button selects while it is held.
constexpr int LAYER_STANDARD = 0, LAYER_LEFT = 1, LAYER_RIGHT = 2;
constexpr int KEY_LAYER_COUNT = 3;

// Slot names, also the keys of the ".kbd" file ("L_" and "R_" before them for the other
// layers).
extern const char* const kKeySlotNames[KEY_SLOT_COUNT];

struct KeyLayers {
    int slot[KEY_LAYER_COUNT][KEY_SLOT_COUNT];
};
extern const KeyLayers kDefaultKeyLayers;

constexpr int AUTO_FIRE_PERIOD_MAX = 19;
constexpr MsxKey KEY_JOY_FIRE1 = 127;
constexpr uint32_t MICROSECONDS_PER_SECOND = 1000000;

// Button-to-key mapping, edge detection, auto-fire and the keyboard menu's memory.
struct KeyMapping {
    KeyLayers current = kDefaultKeyLayers;
    int left_layer = 0, right_layer = 0; // a layer button is held; at most one is set
    // What the last press of each slot pressed, so its release reaches the same key even when
    // the layer changed in between.
    MsxKey pressed_key[KEY_SLOT_COUNT];
    ButtonReading previous;
    uint8_t pressed_edge[BUTTON_COUNT] = {};
    uint8_t released_edge[BUTTON_COUNT] = {};
    uint8_t pending_release = 0; // releases seen, delivered at the next frame
    bool first_poll = true;
    // Auto-fire: JOY_FIRE1 toggles while enabled; the phase is the next toggle's state (1:
    // press), and `auto_fire_holds` tells that the last toggle pressed it.
    int auto_fire = 0, auto_fire_phase = 0, auto_fire_holds = 0;
    uint32_t last_fire_toggle = 0xFFFFFFFFu; // us
    // The on-screen keyboard owns the buttons.
    bool virtual_keyboard = false;
    int menu_cursor = 0; // the keyboard menu's line

    KeyMapping() {
        for (MsxKey& k : pressed_key)
            k = KEY_UNASSIGNED;
    }
};

// The once-per-frame poll (the machine's poll point, scanline 192): the main menu at the first
// frame, then the button edges, releases one frame late, auto-fire.
void poll_keys(Frontend& f);
// One button edge of a slot (0..16).
void dispatch_button(Frontend& f, int slot, int pressed);
// Presses or releases a key, joystick bit or command. False for a code outside 0..138.
bool msx_key_event(Frontend& f, int code, int pressed);
void run_command(Frontend& f, int code);
void set_auto_fire(Frontend& f, int on);
void clear_layer_flags(Frontend& f);
// The auto-fire half period in us for a period setting (clamped to 0..19 first).
uint32_t auto_fire_interval(int period);
int clamp_auto_fire_period(int period);

void reset_key_mapping(Frontend& f);
// Every slot whose default is a command gets that default back.
void restore_hotkeys(Frontend& f);
// The ".kbd" file: false when it cannot be opened / created.
bool load_key_mapping(Frontend& f, const char* path);
bool save_key_mapping(Frontend& f, const char* path);
// What a slot value shows in the keyboard menu: a key name, "UNASSIGNED", "L MAPPING",
// "R MAPPING" or "KEY %d".
void key_value_text(int value, char* out, int size);

// The mapping editor.
void keyboard_menu(Frontend& f);
