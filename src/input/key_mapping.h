#pragma once
// Buttons to MSX keys: three layers of mapping slots, the button edges of each frame (a
// release reaches the machine one frame after it is seen), auto-fire, and the hotkeys, whose
// command codes go to the caller. It drives the machine through its key API (set_msx_key) and
// needs no SDL: every program that turns buttons into MSX keys uses it.
#include <cstdint>
#include <functional>

#include "core/msx_keys.h"
#include "input/buttons.h"

struct EmulatorSettings;
struct Machine;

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

// The command codes (hotkeys): a slot holding one hands it to the caller when pressed.
constexpr MsxKey C_FPS = 129;      // the frames-per-second line on or off
constexpr MsxKey C_JOY = 130;      // the direction swap on or off
constexpr MsxKey C_RENDER = 131;   // the next render mode
constexpr MsxKey C_LOAD = 132;     // load the current save slot
constexpr MsxKey C_SAVE = 133;     // save into the current save slot
constexpr MsxKey C_RESET = 134;    // reset the machine
constexpr MsxKey C_AUTOFIRE = 135; // auto-fire on or off
constexpr MsxKey C_INCFIRE = 136;  // a longer auto-fire period
constexpr MsxKey C_DECFIRE = 137;  // a shorter auto-fire period
constexpr MsxKey C_SCREEN = 138;   // a screenshot
// Held commands: they act while their button is held, and the mapping keeps their state.
constexpr MsxKey C_FASTFWD = 139; // fast-forward
constexpr MsxKey C_REWIND = 140;  // rewind

constexpr int AUTO_FIRE_PERIOD_MAX = 19;
constexpr MsxKey KEY_JOY_FIRE1 = 127;
constexpr uint32_t MICROSECONDS_PER_SECOND = 1000000;

// The mapping and what the frame polls remember: the layer held, the key each slot pressed,
// the last reading, the edges and auto-fire.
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
    // Auto-fire: JOY_FIRE1 toggles while enabled; the phase is the next toggle's state (1:
    // press), and `auto_fire_holds` tells that the last toggle pressed it.
    int auto_fire = 0, auto_fire_phase = 0, auto_fire_holds = 0;
    uint32_t last_fire_toggle = 0xFFFFFFFFu; // us
    // The held commands' buttons are down.
    bool fast_forward = false, rewind = false;

    KeyMapping() {
        for (MsxKey& k : pressed_key)
            k = KEY_UNASSIGNED;
    }
};

// What the mapping works on in one call: its record, the machine whose keys it presses, the
// settings it follows (psp_reverse_analog, msx_auto_fire_period, read at each use), and what
// the caller does with the presses that are no MSX key. Each of those runs at the moment of
// its press, before the buttons after it are dispatched; an empty one does nothing.
struct KeyInput {
    KeyMapping& keys;
    Machine& machine;
    const EmulatorSettings& settings;
    std::function<void(MsxKey)> command; // a hotkey's code (C_FPS ...), on its press
    std::function<void()> select;        // the SELECT slot (the program: the main menu)
    std::function<void()> start;         // the START slot (the program: the on-screen keyboard)
};

// Forgets every edge and takes `now` as the buttons already held (a run's first poll).
void start_key_poll(KeyMapping& k, const ButtonReading& now);
// The once-per-frame poll of the buttons read as `now`: the releases seen at the last poll,
// auto-fire, then the new presses (at once) and releases (at the next poll).
void poll_key_mapping(const KeyInput& in, const ButtonReading& now);
// One button edge of a slot (0..16).
void dispatch_button(const KeyInput& in, int slot, bool pressed);
// Presses or releases a key or joystick bit, sets or clears a held command (C_FASTFWD,
// C_REWIND), or hands another command's press to the caller. False for a code outside 0..140.
bool msx_key_event(const KeyInput& in, int code, bool pressed);
// Auto-fire on or off; off lets go of the fire button it may hold.
void set_auto_fire(KeyMapping& k, Machine& m, bool on);
// Lets go of a held layer and of the held commands.
void clear_layer_flags(KeyMapping& k);
// The auto-fire half period in us for a period setting (clamped to 0..19 first).
uint32_t auto_fire_interval(int period);
int clamp_auto_fire_period(int period);

void reset_key_mapping(KeyMapping& k);
// Every slot whose default is a command gets that default back.
void restore_hotkeys(KeyMapping& k);
// What a slot value shows in the keyboard menu: a key name, "UNASSIGNED", "L MAPPING",
// "R MAPPING" or "KEY %d".
void key_value_text(int value, char* out, int size);
