/*
 * Runs a modal editor on a private copy of the three key layers. Each pass of the loop draws the
 * menu, waits for a button reading and hands it to the on-screen keyboard while that is open,
 * otherwise to the layer switch, the cursor or the action of the cursor's line. Edits reach the
 * live mapping in f.keys only through apply_edits, which Save Keyboard, Back to Menu and SELECT
 * call; leaving with Y drops them. Loading, hotkeys and reset work the other way: the live mapping
 * changes first and is then copied over the working copy. The cursor is kept in f.keyboard_ui, so
 * it outlasts one visit.
 */
#include "frontend/keyboard_menu.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/draw.h"
#include "frontend/file_listing.h"
#include "frontend/file_selector.h"
#include "frontend/frontend.h"
#include "frontend/menu_kit.h"
#include "frontend/platform.h"
#include "frontend/virtual_keyboard.h"
#include "input/key_file.h"
#include "input/key_mapping.h"

namespace {

// The menu's lines, top to bottom.
enum KeyboardMenuLine : int {
    // The order counts: these values index kMenuLabels and kLineSlot, and line_y puts its gap
    // after KM_JOY_RIGHT. A line added here needs an entry at the same place in both tables.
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
// Negative on purpose of the code below: they are not indexes into KeyLayers, and
// KeyboardMenu::layer() must translate them before a slot is looked up.
constexpr int SHOWN_STANDARD = -1, SHOWN_LEFT = -2, SHOWN_RIGHT = -3; // shown layer

// Ten pixels a line, with ten more before the file and reset lines: KM_JOY_RIGHT is 16 and lies at
// 165, KM_LOAD is 17 and lies at 185.
int line_y(int line) {
    return line <= KM_JOY_RIGHT ? 5 + 10 * line : 15 + 10 * line;
}

// The menu's working copy of the mapping.
struct KeyboardMenu {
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
    // The standard layer is the source: a layer button found there overwrites whatever the same
    // slot held in the left and right layers. Other values are not touched, so ordinary keys stay
    // separate in each layer.
    for (int s = 0; s < KEY_SLOT_COUNT; ++s) {
        const int v = menu.edit.slot[LAYER_STANDARD][s];
        if (v == KEY_L_MAPPING || v == KEY_R_MAPPING)
            menu.edit.slot[LAYER_LEFT][s] = menu.edit.slot[LAYER_RIGHT][s] = v;
    }
}

// Makes the working copy the live mapping. The layer buttons are spread first, so that a button
// chosen in the standard layer since the last layer change is present in all three.
void apply_edits(Frontend& f, KeyboardMenu& menu) {
    layer_shift_copy(menu);
    f.keys.current = menu.edit;
}

// Replaces the whole working copy, so edits that were not applied before this call are lost.
void copy_current(Frontend& f, KeyboardMenu& menu) {
    menu.edit = f.keys.current;
}

void draw_keyboard_menu(Frontend& f, const KeyboardMenu& menu) {
    Video& v = f.video;
    draw_menu_background(v);
    draw_game_title(v, f.GameName);
    const MenuColours c(v);
    char value[64];
    for (int line = 0; line < KM_LINE_COUNT; ++line) {
        const uint16_t colour = line == f.keyboard_ui.cursor ? c.cyan
                                : line == KM_MAPPING         ? c.green
                                                             : c.grey;
        const int y = line_y(line);
        draw_text(v, KM_LABEL_X, y, kMenuLabels[line], colour);
        // Stays empty when the skin index lies outside the list; the Skin line then shows its
        // label alone.
        value[0] = 0;
        if (line == KM_SKIN) {
            const VirtualKeyboard& k = f.vkbd;
            if (k.skin >= 0 && k.skin < int(k.skins.size())) {
                const std::string& name = k.skins[size_t(k.skin)];
                // Shows the name up to its first slash, at most 29 characters. Without a slash
                // find() gives npos, which the first min turns into 29, and the second min holds
                // the precision to the name's length: "abc/d" gives 3, "abcde" gives 5.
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
            key_value_text(menu.edit.slot[menu.layer()][kLineSlot[line]], value, sizeof value);
            pad_text(value, KM_KEY_CHARS);
        } else {
            // The lines from Load Keyboard down are actions and have no value to draw.
            continue;
        }
        draw_text(v, KM_VALUE_X, y, value, colour);
    }
    // Drawn last, so that the keyboard lies over the menu's lines.
    if (menu.keyboard_open) {
        set_keyboard_position(f.vkbd, KM_KEYBOARD_DX, KM_KEYBOARD_DY);
        draw_keyboard(f.vkbd, f.video);
    }
}

void show_message(Frontend& f, const KeyboardMenu& menu, const char* text, uint16_t colour,
                  const std::function<void()>& meanwhile = {}) {
    show_menu_message(
        f.video, *f.clock, [&] { draw_keyboard_menu(f, menu); }, KM_MESSAGE_X, KM_MESSAGE_Y, text,
        colour, meanwhile);
}

// The next skin in the direction of `step` that loads; a skin that does not (an image missing
// or damaged) is refused with a message and passed over, and when none loads the skin in use
// stays.
void step_skin(Frontend& f, const KeyboardMenu& menu, int step) {
    VirtualKeyboard& k = f.vkbd;
    const int count = int(k.skins.size());
    if (count == 0) return;
    // An index outside the list is brought to its nearest end first, so that the walk below starts
    // from a real entry and can come back to it.
    const int from = std::clamp(k.skin, 0, count - 1);
    bool refused = false;
    // Adding count before the remainder keeps the index from going negative: with 4 skins, step -1
    // from 0 gives 3. Reaching `from` again ends the walk, and a single skin never enters it.
    for (int next = (from + step + count) % count; next != from;
         next = (next + step + count) % count) {
        if (change_keyboard_skin(k, f.HomeDir, next)) break;
        refused = true;
    }
    // One message for the whole walk, however many skins were refused, and also when a later one
    // loaded.
    if (refused) show_message(f, menu, "Can't load skin !", MenuColours(f.video).red);
}

// Mapping line: +1 goes standard -> left -> right, -1 the other way round.
void step_shown_layer(KeyboardMenu& menu, int step) {
    static constexpr int order[3] = {SHOWN_STANDARD, SHOWN_LEFT, SHOWN_RIGHT};
    int i = menu.shown == SHOWN_LEFT ? 1 : menu.shown == SHOWN_RIGHT ? 2 : 0;
    // Adding 2 modulo 3 is a step back without a negative remainder: from standard (0) it gives 2,
    // the right layer.
    i = (i + (step > 0 ? 1 : 2)) % 3;
    menu.shown = order[i];
}

// Moves the value by one inside KEY_R_MAPPING..MSX_KEY_COUNT - 1 and wraps at both ends: one below
// KEY_R_MAPPING becomes the last key, one above the last key becomes KEY_R_MAPPING. The change is
// made in the shown layer of the working copy only.
void step_slot_value(KeyboardMenu& menu, int slot, int step) {
    int& value = menu.edit.slot[menu.layer()][slot];
    value += step;
    if (value < KEY_R_MAPPING) value = MSX_KEY_COUNT - 1;
    if (value > MSX_KEY_COUNT - 1) value = KEY_R_MAPPING;
}

// Increase (+1), decrease (-1) or select (0) on the cursor line. True when the menu ends.
bool line_action(Frontend& f, KeyboardMenu& menu, int action) {
    const int line = f.keyboard_ui.cursor;
    const MenuColours c(f.video);
    const uint16_t yellow = c.yellow, red = c.red;
    // Select counts as a step back on the Skin and Mapping lines and does nothing on the slot
    // lines. The other lines do not look at the action, so LEFT and RIGHT run them just as A and B
    // do.
    switch (line) {
    case KM_SKIN: step_skin(f, menu, action > 0 ? 1 : -1); return false;
    case KM_MAPPING:
        step_shown_layer(menu, action > 0 ? 1 : -1);
        layer_shift_copy(menu);
        return false;
    case KM_LOAD: {
        const SelectorResult result = file_selector(f, FILE_KIND_KEYS, 0);
        if (result == SelectorResult::Loaded) show_message(f, menu, "File loaded !", yellow);
        if (result == SelectorResult::Failed) show_message(f, menu, "Can't load file !", red);
        // Done whatever the selector returned: after a failed or abandoned choice too, the working
        // copy goes back to the live mapping.
        copy_current(f, menu);
        menu.shown = SHOWN_STANDARD;
        return false;
    }
    case KM_SAVE: {
        // The file is written from f.keys, so the edits must be live before the save. They stay
        // live when the writing fails.
        apply_edits(f, menu);
        const std::string path = game_file_path(f, "kbd", "kbd");
        if (save_key_mapping(f.keys, path.c_str()))
            show_message(f, menu, "File saved !", yellow);
        else
            show_message(f, menu, "Can't save file !", red);
        return false;
    }
    case KM_HOTKEYS:
        show_message(f, menu, "Set Hotkeys !", red, [&f] { restore_hotkeys(f.keys); });
        // Must follow the change made during the message: a working copy left as it was would put
        // the old keys back at the next apply_edits.
        copy_current(f, menu);
        return false;
    case KM_RESET:
        show_message(f, menu, "Reset Keyboard !", red, [&f] { reset_key_mapping(f.keys); });
        copy_current(f, menu);
        return false;
    case KM_BACK:
        apply_edits(f, menu);
        wait_for_release(f.platform);
        return true;
    default:
        if (kLineSlot[line] >= 0 && action != 0) step_slot_value(menu, kLineSlot[line], action);
        return false;
    }
}

// A character chosen on the on-screen keyboard becomes the cursor line's key.
void keyboard_choice(Frontend& f, KeyboardMenu& menu, ButtonMask mask) {
    const int result = keyboard_input(f.vkbd, mask);
    if (result == KEYBOARD_CLOSED_SELECT || result == KEYBOARD_CLOSED_START) {
        menu.keyboard_open = false;
        wait_for_release(f.platform);
        return;
    }
    // Results up to KEYBOARD_CLOSED_START are not characters and leave the slot alone.
    if (result <= KEYBOARD_CLOSED_START) return;
    const MsxKey key = key_for_character(result);
    const int slot = kLineSlot[f.keyboard_ui.cursor];
    // A character that has no key gives a negative code and changes nothing. The keyboard stays
    // open either way, so another character can replace the choice.
    if (key >= 0 && slot >= 0) menu.edit.slot[menu.layer()][slot] = key;
}

} // namespace

void keyboard_menu(Frontend& f) {
    KeyboardMenuState& k = f.keyboard_ui;
    KeyboardMenu menu;
    wait_for_release(f.platform);
    copy_current(f, menu);
    menu.shown = SHOWN_STANDARD;

    // Opened with no button held, the menu draws itself again after the repeat time.
    MenuRepeat repeat{0, f.clock->ticks_ms() * 1000u};
    for (;;) {
        draw_keyboard_menu(f, menu);
        flip_screen(f.video);
        const ButtonMask mask = next_button_change(f.platform, repeat, 0);
        // The program's end leaves without applying the edits.
        if (program_ending(f)) return;

        // While the keyboard is open it gets every reading, so the triggers, the cursor and the
        // leaving buttons below do not act.
        if (menu.keyboard_open) {
            keyboard_choice(f, menu, mask);
            continue;
        }
        // The triggers go round the layers in opposite directions: this one standard, right, left;
        // RTRIGGER standard, left, right. Waiting for the release makes one press one step.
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
        } else if (move_cursor(mask, k.cursor, KM_LINE_COUNT)) {
            continue;
        } else if (mask & button::Y) {
            wait_for_release(f.platform);
            return;
        } else if (mask & button::SELECT) {
            apply_edits(f, menu);
            wait_for_release(f.platform);
            return;
        } else if (mask & button::START) {
            // A chosen character needs a slot to go to, so from a line without one the cursor
            // moves to the Up line before the keyboard opens.
            if (kLineSlot[k.cursor] < 0) k.cursor = KM_UP;
            menu.keyboard_open = true;
            keyboard_take_buttons(f.vkbd, mask);
        }
    }
}
