/*
 * Turns button readings into MSX key presses and emulator commands, and runs the menu that edits
 * the mapping. poll_keys compares each reading with the previous one and passes the changes to
 * dispatch_button, which picks a key from one of three layers; msx_key_event then sets that key in
 * the machine or runs it as a command. A press goes out in the poll that sees it, a release in a
 * later one. The menu edits a copy of the layers, and apply_edits makes it the live mapping. The
 * layers, edges and auto-fire state are all in `f.keys`.
 */
#include "frontend/key_mapping.h"

#include "core/load_file.h"
#include "core/replacing_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "frontend/file_selector.h"
#include "frontend/frontend.h"
#include "frontend/virtual_keyboard.h"

// Indexed by slot, and also the names used in mapping files, so renaming one makes its lines in
// existing files go unread. The four directions and the four joystick directions stand in the same
// order, which lets dispatch_button swap them by adding or subtracting one constant.
const char* const kKeySlotNames[KEY_SLOT_COUNT] = {
    "UP",       "RIGHT",  "DOWN",      "LEFT",     "X",        "A",
    "B",        "Y",      "SELECT",    "START",    "LTRIGGER", "RTRIGGER",
    "JOY_FIRE", "JOY_UP", "JOY_RIGHT", "JOY_DOWN", "JOY_LEFT"};

// Standard: cursor keys, RETURN, fire, SPACE and DELETE. Left (LTRIGGER held): the emulator's
// load, render, save and fps commands on the face buttons, digits on the joystick slots.
// Right (RTRIGGER held): joystick directions, the auto-fire commands, the second fire button.
const KeyLayers kDefaultKeyLayers = {{
    {87, 88, 89, 86, 79, 127, 85, 13, -1, -1, -2, -3, 127, 123, 126, 124, 125},
    {87, 88, 89, 86, 132, 131, 133, 129, -1, -1, -2, -3, 127, 10, 2, 1, 3},
    {123, 136, 124, 137, 79, 128, 135, 84, -1, -1, -2, -3, 127, 87, 88, 89, 86},
}};

namespace {

// Command codes.
constexpr MsxKey C_FPS = 129, C_JOY = 130, C_RENDER = 131, C_LOAD = 132, C_SAVE = 133,
                 C_RESET = 134, C_AUTOFIRE = 135, C_INCFIRE = 136, C_DECFIRE = 137, C_SCREEN = 138;

constexpr int KBD_LINE_SIZE = 512;
// Indexed by layer: the standard layer's lines have no prefix, so the A slot is "A", "L_A" and
// "R_A" in the three layers.
constexpr const char* LAYER_PREFIX[KEY_LAYER_COUNT] = {"", "L_", "R_"};

// The keyboard menu.
enum KeyboardMenuLine : int {
    // kMenuLabels and kLineSlot are indexed by these values and line_y splits them at
    // KM_JOY_RIGHT, so a new line has to be added in all the places together.
    KM_SKIN,
    KM_MAPPING,
    KM_UP,
    KM_DOWN,
    KM_LEFT,
    KM_RIGHT,
    KM_B,
    KM_Y,
    KM_X,
    KM_A,
    KM_LTRIGGER,
    KM_RTRIGGER,
    KM_JOY_FIRE,
    KM_JOY_UP,
    KM_JOY_DOWN,
    KM_JOY_LEFT,
    KM_JOY_RIGHT,
    KM_LOAD,
    KM_SAVE,
    KM_HOTKEYS,
    KM_RESET,
    KM_BACK,
    KM_LINE_COUNT
};
constexpr const char* kMenuLabels[KM_LINE_COUNT] = {
    "Skin     :",    "Mapping  :",  "Up       :",     "Down     :",  "Left     :", "Right    :",
    "B        :",    "Y        :",  "X        :",     "A        :",  "LTrigger :", "RTrigger :",
    "JoyFire  :",    "JoyUp    :",  "JoyDown  :",     "JoyLeft  :",  "JoyRight :", "Load Keyboard",
    "Save Keyboard", "Set Hotkeys", "Reset Keyboard", "Back to Menu"};
// The slot each button line edits.
// clang-format off
constexpr int kLineSlot[KM_LINE_COUNT] = {
    -1, -1,
    SLOT_UP, SLOT_DOWN, SLOT_LEFT, SLOT_RIGHT, SLOT_B, SLOT_Y, SLOT_X, SLOT_A,
    SLOT_LTRIGGER, SLOT_RTRIGGER, SLOT_JOY_FIRE,
    SLOT_JOY_UP, SLOT_JOY_DOWN, SLOT_JOY_LEFT, SLOT_JOY_RIGHT,
    -1, -1, -1, -1, -1};
// clang-format on
constexpr int KM_LABEL_X = 50, KM_VALUE_X = 120;
constexpr int KM_MESSAGE_X = 220, KM_MESSAGE_Y = 80;
constexpr int KM_SKIN_CHARS = 29, KM_MAPPING_CHARS = 20, KM_KEY_CHARS = 12;
constexpr int KM_KEYBOARD_DX = -10, KM_KEYBOARD_DY = -50;
constexpr uint32_t KM_MESSAGE_MS = 1000;
// Microseconds an unchanged reading must last before the menu acts on it again: the repeat rate of
// a held button.
constexpr uint32_t KM_REPEAT_US = 150001;
constexpr int SHOWN_STANDARD = -1, SHOWN_LEFT = -2, SHOWN_RIGHT = -3; // shown layer

int line_y(int line) {
    // Rows are 10 pixels apart, with one row left free between the button lines and the commands:
    // KM_JOY_RIGHT (16) is at 165, KM_LOAD (17) at 185.
    return line <= KM_JOY_RIGHT ? 5 + 10 * line : 15 + 10 * line;
}

bool is_command(int value) {
    return value >= KEY_FIRST_COMMAND && value < MSX_KEY_COUNT;
}

// The menu's working copy of the mapping.
struct KeyboardMenu {
    // Holds every layer, so changing the shown layer keeps the edits made in the others.
    KeyLayers edit;
    int shown = SHOWN_STANDARD;
    bool keyboard_open = false;

    int layer() const {
        return shown == SHOWN_LEFT    ? LAYER_LEFT
               : shown == SHOWN_RIGHT ? LAYER_RIGHT
                                      : LAYER_STANDARD;
    }
};

// A layer button works the same in every layer: its value is copied into the other two.
void layer_shift_copy(KeyboardMenu& menu) {
    for (int s = 0; s < KEY_SLOT_COUNT; ++s) {
        const int v = menu.edit.slot[LAYER_STANDARD][s];
        if (v == KEY_L_MAPPING || v == KEY_R_MAPPING)
            menu.edit.slot[LAYER_LEFT][s] = menu.edit.slot[LAYER_RIGHT][s] = v;
    }
}

void apply_edits(Frontend& f, KeyboardMenu& menu) {
    // The copy comes first because a layer button may have been assigned since the shown layer
    // last changed.
    layer_shift_copy(menu);
    f.keys.current = menu.edit;
}

void copy_current(Frontend& f, KeyboardMenu& menu) {
    menu.edit = f.keys.current;
}

void draw_keyboard_menu(Frontend& f, const KeyboardMenu& menu) {
    Video& v = f.video;
    draw_menu_background(v);
    draw_game_title(f);
    const uint16_t cyan = map_rgb(v, 0, 255, 255), green = map_rgb(v, 0, 255, 0),
                   grey = map_rgb(v, 128, 128, 128);
    char value[64];
    for (int line = 0; line < KM_LINE_COUNT; ++line) {
        const uint16_t colour = line == f.keys.menu_cursor ? cyan
                                : line == KM_MAPPING       ? green
                                                           : grey;
        const int y = line_y(line);
        draw_text(v, KM_LABEL_X, y, kMenuLabels[line], colour);
        value[0] = 0;
        if (line == KM_SKIN) {
            const VirtualKeyboard& k = f.vkbd;
            if (k.skin >= 0 && k.skin < int(k.skins.size())) {
                const std::string& name = k.skins[size_t(k.skin)];
                // The name ends at its first '/' or after 29 characters. Without a '/' find
                // returns the largest size_t, so the minimum picks the other limits.
                const size_t cut = std::min(name.find('/'), size_t(KM_SKIN_CHARS));
                std::snprintf(value, sizeof value, "%.*s", int(std::min(cut, name.size())),
                              name.c_str());
            }
        } else if (line == KM_MAPPING) {
            std::snprintf(value, sizeof value, "%s",
                          menu.shown == SHOWN_LEFT    ? "left"
                          : menu.shown == SHOWN_RIGHT ? "right"
                                                      : "standard");
            pad_text(value, KM_MAPPING_CHARS);
        } else if (kLineSlot[line] >= 0) {
            // The value comes from the layer on show, so one button line stands for three values.
            key_value_text(menu.edit.slot[menu.layer()][kLineSlot[line]], value, sizeof value);
            pad_text(value, KM_KEY_CHARS);
        } else {
            continue;
        }
        draw_text(v, KM_VALUE_X, y, value, colour);
    }
    if (menu.keyboard_open) {
        set_keyboard_position(f, KM_KEYBOARD_DX, KM_KEYBOARD_DY);
        draw_keyboard(f);
    }
}

void show_menu_message(Frontend& f, const KeyboardMenu& menu, const char* text, uint16_t colour) {
    draw_keyboard_menu(f, menu);
    draw_text(f.video, KM_MESSAGE_X, KM_MESSAGE_Y, text, colour);
    flip_screen(f.video);
    f.clock->delay_ms(KM_MESSAGE_MS);
}

void step_skin(Frontend& f, int step) {
    VirtualKeyboard& k = f.vkbd;
    const int count = int(k.skins.size());
    if (count == 0) return;
    // Stepping past either end wraps: with 3 skins, 2 goes up to 0 and 0 goes down to 2.
    int next = k.skin + step;
    if (next >= count) next = 0;
    if (next < 0) next = count - 1;
    change_keyboard_skin(f, next);
}

// Mapping line: +1 goes standard -> left -> right, -1 the other way round.
void step_shown_layer(KeyboardMenu& menu, int step) {
    static constexpr int order[3] = {SHOWN_STANDARD, SHOWN_LEFT, SHOWN_RIGHT};
    int i = menu.shown == SHOWN_LEFT ? 1 : menu.shown == SHOWN_RIGHT ? 2 : 0;
    // Adding 2 modulo 3 is one step back without a negative index: standard (0) goes to right (2).
    i = (i + (step > 0 ? 1 : 2)) % 3;
    menu.shown = order[i];
}

void step_slot_value(KeyboardMenu& menu, int slot, int step) {
    int& value = menu.edit.slot[menu.layer()][slot];
    value += step;
    // The values form a ring from KEY_R_MAPPING, the lowest, up to the last key code, so the layer
    // buttons and "unassigned" are reached by stepping below key 0.
    if (value < KEY_R_MAPPING) value = MSX_KEY_COUNT - 1;
    if (value > MSX_KEY_COUNT - 1) value = KEY_R_MAPPING;
}

// Increase (+1), decrease (-1) or select (0) on the cursor line. True when the menu ends.
bool line_action(Frontend& f, KeyboardMenu& menu, int action) {
    const int line = f.keys.menu_cursor;
    Video& v = f.video;
    const uint16_t yellow = map_rgb(v, 255, 255, 0), red = map_rgb(v, 255, 0, 0);
    switch (line) {
    // Select (0) counts as a step back on this line and on the mapping line.
    case KM_SKIN: step_skin(f, action > 0 ? 1 : -1); return false;
    case KM_MAPPING:
        step_shown_layer(menu, action > 0 ? 1 : -1);
        layer_shift_copy(menu);
        return false;
    case KM_LOAD: {
        const int result = file_selector(f, FILE_KIND_KEYS, 0);
        if (result == 1) show_menu_message(f, menu, "File loaded !", yellow);
        if (result == -1) show_menu_message(f, menu, "Can't load file !", red);
        copy_current(f, menu);
        // The copy is reloaded and the view returns to the standard layer whatever the selector
        // reported, so edits not applied before are gone after a visit to it.
        menu.shown = SHOWN_STANDARD;
        return false;
    }
    case KM_SAVE: {
        // save_key_mapping writes the live mapping, so the edits have to be applied first; they
        // stay in force even if the file can't be written.
        apply_edits(f, menu);
        const std::string path = game_file_path(f, "kbd", "kbd");
        if (save_key_mapping(f, path.c_str()))
            show_menu_message(f, menu, "File saved !", yellow);
        else
            show_menu_message(f, menu, "Can't save file !", red);
        return false;
    }
    case KM_HOTKEYS:
        draw_keyboard_menu(f, menu);
        draw_text(v, KM_MESSAGE_X, KM_MESSAGE_Y, "Set Hotkeys !", red);
        flip_screen(v);
        // Works on the live mapping, which is then copied back into the menu. Edits not applied by
        // then are replaced, and leaving with Y does not undo the hotkeys.
        restore_hotkeys(f);
        f.clock->delay_ms(KM_MESSAGE_MS);
        copy_current(f, menu);
        return false;
    case KM_RESET:
        draw_keyboard_menu(f, menu);
        draw_text(v, KM_MESSAGE_X, KM_MESSAGE_Y, "Reset Keyboard !", red);
        flip_screen(v);
        reset_key_mapping(f);
        f.clock->delay_ms(KM_MESSAGE_MS);
        copy_current(f, menu);
        return false;
    case KM_BACK:
        apply_edits(f, menu);
        wait_for_release(f.platform);
        return true;
    default:
        // Only LEFT and RIGHT change a button line; select does nothing on it.
        if (kLineSlot[line] >= 0 && action != 0) step_slot_value(menu, kLineSlot[line], action);
        return false;
    }
}

// A character chosen on the on-screen keyboard becomes the cursor line's key.
void keyboard_choice(Frontend& f, KeyboardMenu& menu, ButtonMask mask, uint32_t time) {
    const int result = keyboard_input(f, mask, time);
    if (result == KEYBOARD_CLOSED_SELECT || result == KEYBOARD_CLOSED_START) {
        menu.keyboard_open = false;
        wait_for_release(f.platform);
        return;
    }
    // Results up to this value carry no character. After a character the keyboard stays open, so
    // another can be chosen for the same line at once.
    if (result <= KEYBOARD_CLOSED_START) return;
    const MsxKey key = key_for_character(result);
    const int slot = kLineSlot[f.keys.menu_cursor];
    if (key >= 0 && slot >= 0) menu.edit.slot[menu.layer()][slot] = key;
}

} // namespace

int clamp_auto_fire_period(int period) {
    return std::clamp(period, 0, AUTO_FIRE_PERIOD_MAX);
}

uint32_t auto_fire_interval(int period) {
    // The clamp keeps the divisor at 1 or more even for a stored period out of range. Period 0
    // gives one toggle a second; period 4 gives one every 200000 us, so a press and its release
    // take 400000 us together.
    return MICROSECONDS_PER_SECOND / uint32_t(clamp_auto_fire_period(period) + 1);
}

void clear_layer_flags(Frontend& f) {
    f.keys.left_layer = 0;
    f.keys.right_layer = 0;
}

bool msx_key_event(Frontend& f, int code, int pressed) {
    const MsxKeyInfo* key = msx_key_info(code);
    if (!key) return false;
    if (key->kind == MsxKeyKind::Command) {
        // A command runs once, on the press; its release is accepted and does nothing.
        if (pressed) run_command(f, code);
    } else {
        set_msx_key(f.machine, code, pressed != 0);
    }
    return true;
}

void set_auto_fire(Frontend& f, int on) {
    KeyMapping& k = f.keys;
    k.auto_fire = on;
    // A toggle that presses leaves the phase at 0, so the phase alone would leave the button
    // down when auto-fire goes off right after a press: the held flag covers that case.
    if (k.auto_fire_phase == 1 || k.auto_fire_holds) {
        msx_key_event(f, KEY_JOY_FIRE1, 0);
        k.auto_fire_holds = 0;
    }
    k.auto_fire_phase = 0;
}

void run_command(Frontend& f, int code) {
    EmulatorSettings& s = f.settings;
    switch (code) {
    case C_FPS: s.msx_view_fps = !s.msx_view_fps; break;
    case C_JOY: s.psp_reverse_analog = !s.psp_reverse_analog; break;
    case C_RENDER: {
        clear_screen(f.video);
        int mode = s.msx_render_mode + 1;
        // Steps through the modes in order and returns to RENDER_FAST after RENDER_FIT.
        if (mode > RENDER_FIT) mode = RENDER_FAST;
        set_render_mode(f, mode);
        break;
    }
    case C_LOAD:
        // An empty slot is left alone, so the hotkey can't start a load with no state behind it.
        if (f.slots[f.menu.current_slot].used) load_from_slot(f, f.menu.current_slot);
        break;
    case C_SAVE:
        copy_frame_to_emulator_surface(f);
        save_to_slot(f, f.menu.current_slot);
        break;
    case C_RESET:
        clear_screen(f.video);
        machine_reset(f.machine, true);
        set_game_name(f, "");
        break;
    case C_AUTOFIRE: set_auto_fire(f, !f.keys.auto_fire); break;
    case C_INCFIRE: {
        // Clamped before the step, so a stored value out of range is brought back first. The
        // period stops at either end instead of wrapping.
        const int period = clamp_auto_fire_period(s.msx_auto_fire_period);
        s.msx_auto_fire_period = period < AUTO_FIRE_PERIOD_MAX ? period + 1 : period;
        break;
    }
    case C_DECFIRE: {
        const int period = clamp_auto_fire_period(s.msx_auto_fire_period);
        s.msx_auto_fire_period = period > 0 ? period - 1 : period;
        break;
    }
    case C_SCREEN: f.output.screenshot_countdown = SCREENSHOT_DELAY_FRAMES; break;
    default: break;
    }
}

void dispatch_button(Frontend& f, int slot, int pressed) {
    KeyMapping& k = f.keys;
    if (slot < 0 || slot >= KEY_SLOT_COUNT) return;
    // Without the swap the direction buttons drive the joystick slots, and the other way round.
    if (!f.settings.psp_reverse_analog) {
        // With the swap off, UP drives the JOY_UP slot and JOY_UP drives UP. From here on `slot`
        // is the swapped one, also as the index into pressed_key.
        if (slot <= SLOT_LEFT)
            slot += DIRECTION_SLOT_SHIFT;
        else if (slot >= SLOT_JOY_UP)
            slot -= DIRECTION_SLOT_SHIFT;
    }
    if (slot == SLOT_START) {
        if (pressed) {
            k.virtual_keyboard = true;
            keyboard_frame_poll(f);
        }
        return;
    }
    // The menu runs inside this call, so polling resumes only when it closes. The layer flags are
    // cleared then, and play goes on in the standard layer.
    if (slot == SLOT_SELECT) {
        if (pressed) {
            main_menu(f);
            clear_layer_flags(f);
        }
        return;
    }
    // The standard layer decides what kind of button this is, whichever layer is active. A slot
    // that is unassigned there sends nothing in the other layers either.
    const int v = k.current.slot[LAYER_STANDARD][slot];
    if (v == KEY_L_MAPPING) {
        // Either layer button clears the other's flag on press and on release, so at most one
        // layer is active and the latest press wins.
        k.left_layer = pressed ? 1 : 0;
        k.right_layer = 0;
        return;
    }
    if (v == KEY_R_MAPPING) {
        k.right_layer = pressed ? 1 : 0;
        k.left_layer = 0;
        return;
    }
    if (v < 0) return;
    if (pressed) {
        const MsxKey key = k.left_layer    ? k.current.slot[LAYER_LEFT][slot]
                           : k.right_layer ? k.current.slot[LAYER_RIGHT][slot]
                                           : v;
        // Remembered for the release, which must lift the key that went down even if the layer has
        // changed since. If A is pressed as 127 and LTRIGGER follows, letting go of A still
        // releases 127 and not the left layer's 131; a fresh lookup would leave 127 stuck.
        k.pressed_key[slot] = key;
        msx_key_event(f, key, 1);
    } else {
        msx_key_event(f, k.pressed_key[slot], 0);
    }
}

void poll_keys(Frontend& f) {
    KeyMapping& k = f.keys;
    if (k.first_poll) {
        std::fill(std::begin(k.pressed_edge), std::end(k.pressed_edge), 0);
        std::fill(std::begin(k.released_edge), std::end(k.released_edge), 0);
        k.pending_release = 0;
        k.first_poll = false;
        // Taken before the menu opens, so a button already held at the start is not seen as a new
        // press by the next poll.
        read_buttons(f.platform, k.previous);
        main_menu(f);
        clear_layer_flags(f);
        return;
    }
    // While the on-screen keyboard is up it takes the whole poll: no edges are gathered, auto-fire
    // does not toggle, and releases still pending wait until it closes.
    if (k.virtual_keyboard) {
        keyboard_frame_poll(f);
        return;
    }
    // Releases seen by an earlier poll go out before this poll's presses. A button let go and
    // pressed again between two polls' readings therefore sends its release first and then its new
    // press.
    if (k.pending_release) {
        k.pending_release = 0;
        for (int b = 0; b < BUTTON_COUNT; ++b) {
            if (!k.released_edge[b]) continue;
            k.released_edge[b] = 0;
            dispatch_button(f, b, 0);
        }
    }

    ButtonReading now;
    read_buttons(f.platform, now);

    if (k.auto_fire) {
        // The signed difference stays right when the 32-bit time wraps. A negative one, from a
        // clock that went back or a very long gap, toggles at once instead of waiting.
        const int32_t since = int32_t(now.time - k.last_fire_toggle);
        if (since < 0 || uint32_t(since) > auto_fire_interval(f.settings.msx_auto_fire_period)) {
            // The phase is the state to send now: 1 presses fire, 0 releases it. It flips after
            // each toggle, while auto_fire_holds keeps what was last sent.
            msx_key_event(f, KEY_JOY_FIRE1, k.auto_fire_phase);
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
    // Stored before the dispatch below, which may open a menu and stay there for long. The button
    // that opened it already counts as held, so it does not open it again.
    k.previous = now;

    for (int b = 0; b < BUTTON_COUNT; ++b) {
        if (!k.pressed_edge[b]) continue;
        k.pressed_edge[b] = 0;
        k.pending_release = 0;
        dispatch_button(f, b, 1);
    }
    for (int b = 0; b < BUTTON_COUNT; ++b)
        if (k.released_edge[b]) k.pending_release = 1;
}

void reset_key_mapping(Frontend& f) {
    f.keys.current = kDefaultKeyLayers;
}

void restore_hotkeys(Frontend& f) {
    for (int l = 0; l < KEY_LAYER_COUNT; ++l)
        for (int s = 0; s < KEY_SLOT_COUNT; ++s)
            if (is_command(kDefaultKeyLayers.slot[l][s]))
                f.keys.current.slot[l][s] = kDefaultKeyLayers.slot[l][s];
}

bool load_key_mapping(Frontend& f, const char* path) {
    clear_layer_flags(f);
    std::FILE* file = fopen_regular(path, "r");
    if (!file) return false;
    KeyLayers layers = kDefaultKeyLayers;
    char line[KBD_LINE_SIZE];
    char name[KBD_LINE_SIZE];
    while (std::fgets(line, sizeof line, file)) {
        if (char* end = std::strchr(line, '\n')) *end = 0;
        if (char* end = std::strchr(line, '\r')) *end = 0;
        if (line[0] == '#') continue;
        const char* equals = std::strchr(line, '=');
        if (!equals) continue;
        const size_t length = size_t(equals - line);
        std::memcpy(name, line, length);
        name[length] = 0;
        const int value = std::atoi(equals + 1);
        for (int l = 0; l < KEY_LAYER_COUNT; ++l) {
            const size_t prefix = std::strlen(LAYER_PREFIX[l]);
            if (strncasecmp(name, LAYER_PREFIX[l], prefix) != 0) continue;
            for (int s = 0; s < KEY_SLOT_COUNT; ++s)
                if (strcasecmp(name + prefix, kKeySlotNames[s]) == 0) layers.slot[l][s] = value;
        }
    }
    std::fclose(file);
    f.keys.current = layers;
    return true;
}

bool save_key_mapping(Frontend& f, const char* path) {
    ReplacingFile out(path ? path : "");
    std::FILE* file = out.stream();
    if (!file) return false;
    for (int l = 0; l < KEY_LAYER_COUNT; ++l)
        for (int s = 0; s < KEY_SLOT_COUNT; ++s)
            std::fprintf(file, "%s%s=%d\n", LAYER_PREFIX[l], kKeySlotNames[s],
                         f.keys.current.slot[l][s]);
    return out.commit();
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

void keyboard_menu(Frontend& f) {
    KeyMapping& k = f.keys;
    KeyboardMenu menu;
    wait_for_release(f.platform);
    copy_current(f, menu);
    menu.shown = SHOWN_STANDARD;

    ButtonReading r;
    uint32_t last_mask = 0, last_time = f.clock->ticks_ms() * 1000u;
    for (;;) {
        draw_keyboard_menu(f, menu);
        flip_screen(f.video);
        uint32_t mask;
        do {
            read_buttons(f.platform, r);
            mask = r.mask & BUTTON_READ_MASK;
        } while (mask == last_mask && r.time - last_time < KM_REPEAT_US && !program_ending(f));
        if (program_ending(f)) return;
        last_mask = mask;
        last_time = r.time;

        if (menu.keyboard_open) {
            keyboard_choice(f, menu, mask, r.time);
            continue;
        }
        if (mask & button::LTRIGGER) {
            menu.shown = menu.shown == SHOWN_STANDARD ? SHOWN_RIGHT
                         : menu.shown == SHOWN_RIGHT  ? SHOWN_LEFT
                                                      : SHOWN_STANDARD;
            layer_shift_copy(menu);
            wait_for_release(f.platform);
        } else if (mask & button::RTRIGGER) {
            menu.shown = menu.shown == SHOWN_STANDARD ? SHOWN_LEFT
                         : menu.shown == SHOWN_LEFT   ? SHOWN_RIGHT
                                                      : SHOWN_STANDARD;
            layer_shift_copy(menu);
            wait_for_release(f.platform);
        } else if (mask == button::RIGHT) {
            if (line_action(f, menu, 1)) return;
        } else if (mask == button::LEFT) {
            if (line_action(f, menu, -1)) return;
        } else if (mask == button::A || mask == button::B) {
            if (line_action(f, menu, 0)) return;
        } else if (mask & button::UP) {
            k.menu_cursor = k.menu_cursor > 0 ? k.menu_cursor - 1 : KM_LINE_COUNT - 1;
        } else if (mask & button::DOWN) {
            k.menu_cursor = k.menu_cursor < KM_LINE_COUNT - 1 ? k.menu_cursor + 1 : 0;
        } else if (mask & button::Y) {
            wait_for_release(f.platform);
            return;
        } else if (mask & button::SELECT) {
            apply_edits(f, menu);
            wait_for_release(f.platform);
            return;
        } else if (mask & button::START) {
            if (kLineSlot[k.menu_cursor] < 0) k.menu_cursor = KM_UP;
            menu.keyboard_open = true;
            keyboard_take_buttons(f, mask);
        }
    }
}
