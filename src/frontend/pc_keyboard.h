#pragma once
// Typing on the desktop's keyboard. A toggle key that no button uses (F12) switches between
// "buttons" (the keys stand for the handheld's buttons) and "MSX keyboard", where each PC key
// presses the MSX key at its place on the keyboard: letters, digits and symbols by position,
// F1-F5, the cursor and editing keys, SHIFT, CTRL, GRAPH and CODE on the Alt keys, CAPS, the
// numeric pad. A PC key without an MSX key at its place does nothing; F10 opens the main menu.
// F11 (or Alt+Return) switches the window to full screen and back in either mode.
#include <cstdint>

struct Frontend;

constexpr int PC_KEY_TOGGLE = 282 + 11;     // SDLK_F12
constexpr int PC_KEY_MENU = 282 + 9;        // SDLK_F10
constexpr int PC_KEY_FULLSCREEN = 282 + 10; // SDLK_F11
constexpr int PC_KEY_MIN_HOLD_POLLS = 4; // a typed key stays down four frames at least
constexpr int PC_KEY_HELD_MAX = 16;

// An MSX keyboard-matrix position.
struct MatrixKey {
    uint8_t row = 0, mask = 0; // mask 0: none
};

struct PcKeyboard {
    bool typing = false;  // "MSX keyboard" is on
    bool in_poll = false; // the emulation's poll is reading the keys (not a menu)
    bool menu_requested = false;
    uint64_t polls = 0;
    // The MSX keys held by PC keys, with the poll they went down at; a release that comes
    // sooner waits (`releasing`), so the machine's keyboard scan sees every key.
    struct Held {
        int sym;
        MatrixKey key;
        uint64_t since;
        bool releasing;
    };
    Held held[PC_KEY_HELD_MAX];
    int held_count = 0;
};

// The MSX key at the place of an SDL 1.2 key symbol (mask 0: none).
MatrixKey msx_key_for_pc_key(int sym);
// The platform's key hook: every key event, before the buttons see it. True when the event
// was taken (typed, a toggle, full screen).
bool pc_key_event(Frontend& f, int sym, int mod, bool down);
// The poll point while "MSX keyboard" is on: one event read (and typed), the releases that
// are due, the main menu when F10 asked for it.
void pc_keyboard_poll(Frontend& f);
// Every MSX key a PC key holds goes up.
void release_pc_keys(Frontend& f);
