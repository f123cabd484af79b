/*
 * Turns successive button readings into MSX key presses and releases. A poll compares the new
 * reading with the previous one and passes the edges to dispatch_button, which picks the slot by
 * the direction swap and the code by the held layer; msx_key_event then routes that code to the
 * machine, to a held flag or to the caller. All state between polls lives in KeyMapping, so
 * start_key_poll has to set the first reading before polling begins.
 */
#include "input/key_mapping.h"

#include <algorithm>
#include <cstdio>

#include "core/machine.h"
#include "core/settings.h"

const char* const kKeySlotNames[KEY_SLOT_COUNT] = {
    "UP",       "RIGHT",  "DOWN",      "LEFT",     "X",        "A",
    "B",        "Y",      "SELECT",    "START",    "LTRIGGER", "RTRIGGER",
    "JOY_FIRE", "JOY_UP", "JOY_RIGHT", "JOY_DOWN", "JOY_LEFT"};

// Standard: cursor keys, RETURN, fire, SPACE and DELETE. Left (LTRIGGER held): the emulator's
// load, render, save and fps commands on the face buttons, fast-forward on RIGHT and rewind on
// LEFT (with the direction swap on or off), digits on the other joystick slots.
// Right (RTRIGGER held): joystick directions, the auto-fire commands, the second fire button.
const KeyLayers kDefaultKeyLayers = {{
    {87, 88, 89, 86, 79, 127, 85, 13, -1, -1, -2, -3, 127, 123, 126, 124, 125},
    {87, 139, 89, 140, 132, 131, 133, 129, -1, -1, -2, -3, 127, 10, 139, 1, 140},
    {123, 136, 124, 137, 79, 128, 135, 84, -1, -1, -2, -3, 127, 87, 88, 89, 86},
}};

namespace {

bool is_command(int value) {
    return value >= KEY_FIRST_COMMAND && value < MSX_KEY_COUNT;
}

} // namespace

int clamp_auto_fire_period(int period) {
    return std::clamp(period, 0, AUTO_FIRE_PERIOD_MAX);
}

// Setting 0 gives 1,000,000 us between toggles and 19 gives 50,000; the clamp also keeps the
// divisor from reaching zero.
uint32_t auto_fire_interval(int period) {
    return MICROSECONDS_PER_SECOND / uint32_t(clamp_auto_fire_period(period) + 1);
}

// The keys recorded in pressed_key stay, so a key that is down is still let go by its own button.
void clear_layer_flags(KeyMapping& k) {
    k.left_layer = 0;
    k.right_layer = 0;
    k.fast_forward = false;
    k.rewind = false;
}

bool msx_key_event(const KeyInput& in, int code, bool pressed) {
    const MsxKeyInfo* key = msx_key_info(code);
    if (!key) return false;
    // The held commands are tested before the general command case, which drops releases: they
    // need both edges.
    if (code == C_FASTFWD) {
        in.keys.fast_forward = pressed;
    } else if (code == C_REWIND) {
        in.keys.rewind = pressed;
    } else if (key->kind == MsxKeyKind::Command) {
        if (pressed && in.command) in.command(code);
    } else {
        set_msx_key(in.machine, code, pressed);
    }
    // True means the code is known, even when a command's release did nothing.
    return true;
}

void set_auto_fire(KeyMapping& k, Machine& m, bool on) {
    k.auto_fire = on ? 1 : 0;
    // A toggle that presses leaves the phase at 0, so the phase alone would leave the button
    // down when auto-fire goes off right after a press: the held flag covers that case.
    if (k.auto_fire_phase == 1 || k.auto_fire_holds) {
        set_msx_key(m, KEY_JOY_FIRE1, false);
        k.auto_fire_holds = 0;
    }
    // From phase 0 the first toggle after enabling is a release; the press comes with the second.
    k.auto_fire_phase = 0;
}

void dispatch_button(const KeyInput& in, int slot, bool pressed) {
    KeyMapping& k = in.keys;
    if (slot < 0 || slot >= KEY_SLOT_COUNT) return;
    // Without the swap the direction buttons drive the joystick slots, and the other way round.
    if (!in.settings.psp_reverse_analog) {
        // With the swap off, UP (0) becomes JOY_UP (13) and 13 becomes 0.
        if (slot <= SLOT_LEFT)
            slot += DIRECTION_SLOT_SHIFT;
        else if (slot >= SLOT_JOY_UP)
            slot -= DIRECTION_SLOT_SHIFT;
    }
    // START and SELECT return before any layer is read, so the values mapped to their slots have
    // no effect.
    if (slot == SLOT_START) {
        if (pressed && in.start) in.start();
        return;
    }
    if (slot == SLOT_SELECT) {
        if (pressed && in.select) in.select();
        return;
    }
    // Layer buttons are looked up in the standard layer only, so a held layer cannot hide them.
    // Releasing either one clears both flags.
    const int v = k.current.slot[LAYER_STANDARD][slot];
    if (v == KEY_L_MAPPING) {
        k.left_layer = pressed ? 1 : 0;
        k.right_layer = 0;
        return;
    }
    if (v == KEY_R_MAPPING) {
        k.right_layer = pressed ? 1 : 0;
        k.left_layer = 0;
        return;
    }
    // A slot unassigned in the standard layer stays dead in the other two as well.
    if (v < 0) return;
    if (pressed) {
        const MsxKey key = k.left_layer    ? k.current.slot[LAYER_LEFT][slot]
                           : k.right_layer ? k.current.slot[LAYER_RIGHT][slot]
                                           : v;
        k.pressed_key[slot] = key;
        msx_key_event(in, key, true);
    } else {
        msx_key_event(in, k.pressed_key[slot], false);
    }
}

void start_key_poll(KeyMapping& k, const ButtonReading& now) {
    std::fill(std::begin(k.pressed_edge), std::end(k.pressed_edge), 0);
    std::fill(std::begin(k.released_edge), std::end(k.released_edge), 0);
    k.pending_release = 0;
    k.previous = now;
}

void poll_key_mapping(const KeyInput& in, const ButtonReading& now) {
    KeyMapping& k = in.keys;
    // Releases go out before new presses, one poll late: a button down at poll 1 and up at poll 2
    // lets go of its key at poll 3, giving a short tap a second frame.
    if (k.pending_release) {
        k.pending_release = 0;
        for (int b = 0; b < BUTTON_COUNT; ++b) {
            if (!k.released_edge[b]) continue;
            k.released_edge[b] = 0;
            dispatch_button(in, b, false);
        }
    }

    if (k.auto_fire) {
        // The 32-bit difference survives the clock's wrap; a negative one counts as due, so a
        // stamp ahead of the clock cannot stall auto-fire.
        const int32_t since = int32_t(now.time - k.last_fire_toggle);
        if (since < 0 || uint32_t(since) > auto_fire_interval(in.settings.msx_auto_fire_period)) {
            msx_key_event(in, KEY_JOY_FIRE1, k.auto_fire_phase != 0);
            k.auto_fire_holds = k.auto_fire_phase;
            k.last_fire_toggle = now.time;
            k.auto_fire_phase ^= 1;
        }
    }

    for (int b = 0; b < BUTTON_COUNT; ++b) {
        const bool held = now.mask & (1u << b), was = k.previous.mask & (1u << b);
        if (held && !was) k.pressed_edge[b] = 1;
        if (!held && was) {
            k.released_edge[b] = 1;
            k.pressed_edge[b] = 0;
        }
    }
    k.previous = now;

    // Presses go out in bit order: a layer button on LTRIGGER (bit 10) pressed in the same poll as
    // X (bit 4) comes too late to change X's layer.
    for (int b = 0; b < BUTTON_COUNT; ++b) {
        if (!k.pressed_edge[b]) continue;
        k.pressed_edge[b] = 0;
        k.pending_release = 0;
        dispatch_button(in, b, true);
    }
    // Rebuilt from the edges themselves, so clearing the flag in the press loop loses no release.
    for (int b = 0; b < BUTTON_COUNT; ++b)
        if (k.released_edge[b]) k.pending_release = 1;
}

void reset_key_mapping(KeyMapping& k) {
    k.current = kDefaultKeyLayers;
}

// Only the defaults are tested, so a command the user put in another slot stays there.
void restore_hotkeys(KeyMapping& k) {
    for (int l = 0; l < KEY_LAYER_COUNT; ++l)
        for (int s = 0; s < KEY_SLOT_COUNT; ++s)
            if (is_command(kDefaultKeyLayers.slot[l][s]))
                k.current.slot[l][s] = kDefaultKeyLayers.slot[l][s];
}

void key_value_text(int value, char* out, int size) {
    if (const MsxKeyInfo* key = msx_key_info(value))
        std::snprintf(out, size_t(size), "%s", key->name);
    else if (value == KEY_UNASSIGNED)
        std::snprintf(out, size_t(size), "UNASSIGNED");
    else if (value == KEY_L_MAPPING)
        std::snprintf(out, size_t(size), "L MAPPING");
    else if (value == KEY_R_MAPPING)
        std::snprintf(out, size_t(size), "R MAPPING");
    else
        std::snprintf(out, size_t(size), "KEY %d", value);
}
