#include "frontend/pc_keyboard.h"

#include <SDL/SDL.h>
#include <cstdio>

#include "frontend/frontend.h"
#include "frontend/main_menu.h"
#include "frontend/platform.h"
#include "frontend/play_controls.h"
#include "frontend/window.h"
#include "input/key_mapping.h"

static_assert(PC_KEY_TOGGLE == SDLK_F12 && PC_KEY_MENU == SDLK_F10 &&
              PC_KEY_FULLSCREEN == SDLK_F11);

namespace {

struct PcKey {
    int sym;
    uint8_t row, mask;
};

// The international MSX keyboard, key by key where a PC (US layout) has the same key.
// Rows 0-1: digits and the symbols after them; row 2: the symbols left of the letters and
// the dead key (on the PC's extra key beside left Shift); rows 2-5: the letters; row 6:
// SHIFT, CTRL, GRAPH, CAPS, CODE, F1-F3; row 7: F4, F5, ESC, TAB, STOP, BS, SELECT, RETURN;
// row 8: SPACE, HOME, INS, DEL and the cursor keys; rows 9-10: the numeric pad.
constexpr PcKey kPcKeys[] = {
    {SDLK_0, 0, 0x01},           {SDLK_1, 0, 0x02},           {SDLK_2, 0, 0x04},
    {SDLK_3, 0, 0x08},           {SDLK_4, 0, 0x10},           {SDLK_5, 0, 0x20},
    {SDLK_6, 0, 0x40},           {SDLK_7, 0, 0x80},           {SDLK_8, 1, 0x01},
    {SDLK_9, 1, 0x02},           {SDLK_MINUS, 1, 0x04},       {SDLK_EQUALS, 1, 0x08},
    {SDLK_BACKSLASH, 1, 0x10},   {SDLK_LEFTBRACKET, 1, 0x20}, {SDLK_RIGHTBRACKET, 1, 0x40},
    {SDLK_SEMICOLON, 1, 0x80},   {SDLK_QUOTE, 2, 0x01},       {SDLK_BACKQUOTE, 2, 0x02},
    {SDLK_COMMA, 2, 0x04},       {SDLK_PERIOD, 2, 0x08},      {SDLK_SLASH, 2, 0x10},
    {SDLK_LESS, 2, 0x20},        {SDLK_LSHIFT, 6, 0x01},      {SDLK_RSHIFT, 6, 0x01},
    {SDLK_LCTRL, 6, 0x02},       {SDLK_RCTRL, 6, 0x02},       {SDLK_LALT, 6, 0x04},
    {SDLK_CAPSLOCK, 6, 0x08},    {SDLK_RALT, 6, 0x10},        {SDLK_MODE, 6, 0x10},
    {SDLK_F1, 6, 0x20},          {SDLK_F2, 6, 0x40},          {SDLK_F3, 6, 0x80},
    {SDLK_F4, 7, 0x01},          {SDLK_F5, 7, 0x02},          {SDLK_ESCAPE, 7, 0x04},
    {SDLK_TAB, 7, 0x08},         {SDLK_PAUSE, 7, 0x10},       {SDLK_BREAK, 7, 0x10},
    {SDLK_BACKSPACE, 7, 0x20},   {SDLK_END, 7, 0x40},         {SDLK_RETURN, 7, 0x80},
    {SDLK_KP_ENTER, 7, 0x80},    {SDLK_SPACE, 8, 0x01},       {SDLK_HOME, 8, 0x02},
    {SDLK_INSERT, 8, 0x04},      {SDLK_DELETE, 8, 0x08},      {SDLK_LEFT, 8, 0x10},
    {SDLK_UP, 8, 0x20},          {SDLK_DOWN, 8, 0x40},        {SDLK_RIGHT, 8, 0x80},
    {SDLK_KP_MULTIPLY, 9, 0x01}, {SDLK_KP_PLUS, 9, 0x02},     {SDLK_KP_DIVIDE, 9, 0x04},
    {SDLK_KP0, 9, 0x08},         {SDLK_KP1, 9, 0x10},         {SDLK_KP2, 9, 0x20},
    {SDLK_KP3, 9, 0x40},         {SDLK_KP4, 9, 0x80},         {SDLK_KP5, 10, 0x01},
    {SDLK_KP6, 10, 0x02},        {SDLK_KP7, 10, 0x04},        {SDLK_KP8, 10, 0x08},
    {SDLK_KP9, 10, 0x10},        {SDLK_KP_MINUS, 10, 0x20},   {SDLK_KP_PERIOD, 10, 0x80},
};

void set_matrix(Machine& m, MatrixKey k, bool pressed) {
    if (pressed)
        m.key_matrix[k.row] &= uint8_t(~k.mask);
    else
        m.key_matrix[k.row] |= k.mask;
}

// Another PC key may hold the same MSX key (both Shifts): it stays down while one does.
bool still_held(const PcKeyboard& p, MatrixKey k, int but) {
    for (int i = 0; i < p.held_count; ++i)
        if (i != but && p.held[i].key.row == k.row && p.held[i].key.mask == k.mask) return true;
    return false;
}

// SHIFT, CTRL, GRAPH and CODE (row 6) stay down while a key pressed after one of them is still
// down: the BIOS scans the keyboard only every few interrupts, and a quick Shift+A would
// otherwise reach it as a plain "a" once Shift had gone up first.
constexpr uint8_t MODIFIER_ROW = 6, MODIFIER_MASKS = 0x01 | 0x02 | 0x04 | 0x10;
bool modifier_in_use(const PcKeyboard& p, int i) {
    const PcKeyboard::Held& m = p.held[i];
    if (m.key.row != MODIFIER_ROW || !(m.key.mask & MODIFIER_MASKS)) return false;
    for (int j = 0; j < p.held_count; ++j)
        if (j != i && p.held[j].key.row != MODIFIER_ROW && p.held[j].since >= m.since) return true;
    return false;
}

// A key let go is dropped once it was down long enough for the scan and no key needs it.
bool may_drop(const PcKeyboard& p, int i) {
    return p.polls - p.held[i].since >= PC_KEY_MIN_HOLD_POLLS && !modifier_in_use(p, i);
}

void drop_held(Frontend& f, int i) {
    PcKeyboard& p = f.pc_keys;
    const MatrixKey k = p.held[i].key;
    if (!still_held(p, k, i)) set_matrix(f.machine, k, false);
    p.held[i] = p.held[--p.held_count];
}

void type_key(Frontend& f, int sym, bool down) {
    PcKeyboard& p = f.pc_keys;
    int i = 0;
    while (i < p.held_count && p.held[i].sym != sym)
        ++i;
    if (down) {
        const MatrixKey k = msx_key_for_pc_key(sym);
        if (!k.mask || i < p.held_count || p.held_count == PC_KEY_HELD_MAX) return;
        p.held[p.held_count++] = {sym, k, p.polls, false};
        set_matrix(f.machine, k, true);
    } else if (i < p.held_count) {
        if (may_drop(p, i))
            drop_held(f, i);
        else
            p.held[i].releasing = true;
    }
}

void set_typing(Frontend& f, bool on) {
    PcKeyboard& p = f.pc_keys;
    p.typing = on;
    // Whatever the buttons or the typed keys held goes up; the button edges start afresh.
    release_pc_keys(f);
    release_all_keys(f.machine);
    clear_layer_flags(f.keys);
    ButtonReading now;
    now.mask = f.platform.last_mask;
    start_key_poll(f.keys, now);
    show_message(f, on ? "Keys: MSX keyboard (F12: buttons, F10: menu)" : "Keys: buttons");
}

} // namespace

MatrixKey msx_key_for_pc_key(int sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) {
        // Letter n lies at matrix position n + 6 (from row 2, bit 6).
        const int p = sym - SDLK_a + 6;
        return {uint8_t(2 + p / 8), uint8_t(1u << (p % 8))};
    }
    for (const PcKey& k : kPcKeys)
        if (k.sym == sym) return {k.row, k.mask};
    return {};
}

bool pc_key_event(Frontend& f, int sym, int mod, bool down) {
    PcKeyboard& p = f.pc_keys;
    const bool full_screen = sym == SDLK_F11 || (sym == SDLK_RETURN && (mod & KMOD_ALT));
    if (full_screen) {
        // Said on the standard error: a display without a window manager shows no change.
        if (down) {
            const bool ok = toggle_full_screen(f.video);
            std::fprintf(stderr, "%s\n", ok ? "full screen switched" : "full screen: not possible here");
        }
        return true;
    }
    if (!p.in_poll) return false; // a menu reads the keys as buttons
    if (sym == SDLK_F12) {
        if (down) set_typing(f, !p.typing);
        return true;
    }
    if (!p.typing) return false;
    if (sym == SDLK_F10) {
        if (down) p.menu_requested = true;
        return true;
    }
    type_key(f, sym, down);
    return true;
}

void pc_keyboard_poll(Frontend& f) {
    PcKeyboard& p = f.pc_keys;
    ++p.polls;
    // Keys first, then the modifiers they held down (a dropped key moves the last one into
    // its place, so the walk goes down and then once more).
    for (int pass = 0; pass < 2; ++pass)
        for (int i = p.held_count - 1; i >= 0; --i)
            if (p.held[i].releasing && may_drop(p, i)) drop_held(f, i);
    ButtonReading reading;
    p.in_poll = true;
    read_buttons(f.platform, reading);
    p.in_poll = false;
    if (p.menu_requested) {
        p.menu_requested = false;
        release_pc_keys(f);
        main_menu(f);
        clear_layer_flags(f.keys);
    }
}

void release_pc_keys(Frontend& f) {
    PcKeyboard& p = f.pc_keys;
    while (p.held_count)
        drop_held(f, p.held_count - 1);
}
