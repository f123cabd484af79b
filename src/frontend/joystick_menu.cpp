/*
 * Runs the joystick menu on a working copy of three options, which reach the settings and the key
 * mapping only through apply_options. The loop draws the copy, waits for an action and then either
 * changes the copy, runs the line's command or moves the cursor. Commands that change the live
 * options reload the copy afterwards, and saving applies it first, so the two agree whenever a
 * file is read or written.
 */
#include "frontend/joystick_menu.h"

#include <cstdio>

#include "frontend/draw.h"
#include "frontend/file_listing.h"
#include "frontend/file_selector.h"
#include "frontend/frontend.h"
#include "frontend/menu_kit.h"
#include "frontend/platform.h"
#include "frontend/settings_file.h"
#include "frontend/settings_menu.h"
#include "input/key_mapping.h"

namespace {

constexpr int LABEL_X = 50;
constexpr int VALUE_X = 190;
constexpr int MESSAGE_X = 220, MESSAGE_Y = 80;

// These values index kLines, so both lists must keep the same order.
enum Line { SWAP, PERIOD, AUTO_FIRE, LOAD, SAVE, RESET, BACK, LINE_COUNT };

struct LineLayout {
    const char* label;
    int y;
    int value_width; // 0: no value
};
constexpr LineLayout kLines[LINE_COUNT] = {
    {"Swap Analog/Cursor :", 15, 4}, {"Auto fire period   :", 25, 7},
    {"Auto fire mode     :", 35, 4}, {"Load joystick", 55, 0},
    {"Save joystick", 65, 0},        {"Reset joystick", 75, 0},
    {"Back to Menu", 95, 0},
};

// What the menu edits: the swap, the period and the auto-fire switch.
struct JoystickEdit {
    // The two switches hold 0 or 1; the period counts from 0 and is shown one higher.
    int swap;
    int period;
    int auto_fire;
};

int auto_fire_enabled(const Frontend& f) {
    return f.keys.auto_fire ? 1 : 0;
}

JoystickEdit current_options(const Frontend& f) {
    return {f.settings.psp_reverse_analog, f.settings.msx_auto_fire_period, auto_fire_enabled(f)};
}

void apply_options(Frontend& f, const JoystickEdit& e) {
    f.settings.psp_reverse_analog = e.swap;
    f.settings.msx_auto_fire_period = e.period;
    // The switch belongs to the key mapping and not to the settings. It is set only when it
    // differs from the live state, so applying an untouched menu leaves a running auto-fire alone.
    if (e.auto_fire != auto_fire_enabled(f)) set_auto_fire(f.keys, f.machine, e.auto_fire != 0);
}

void draw_joystick_menu(Frontend& f, const JoystickEdit& e, int cursor) {
    Video& v = f.video;
    draw_menu_background(v);
    draw_game_title(f.video, f.GameName);
    const MenuColours c(v);
    for (int line = 0; line < LINE_COUNT; ++line) {
        const LineLayout& l = kLines[line];
        const uint16_t colour = line == cursor ? c.cyan : c.grey;
        draw_text(v, LABEL_X, l.y, l.label, colour);
        if (!l.value_width) continue;
        char value[16];
        // The shown number is the divisor auto_fire_interval uses: a stored 4 appears as 5 and
        // means a toggle about every 200000 us.
        if (line == PERIOD)
            std::snprintf(value, sizeof value, "%d", e.period + 1);
        else
            std::snprintf(value, sizeof value, "%s",
                          (line == SWAP ? e.swap : e.auto_fire) ? "yes" : "no");
        pad_text(value, l.value_width);
        draw_text(v, VALUE_X, l.y, value, colour);
    }
}

} // namespace

void joystick_menu(Frontend& f) {
    JoystickMenuState& ui = f.joystick_ui;
    wait_for_release(f.platform);
    JoystickEdit edit = current_options(f);
    MenuRepeat repeat;
    const MenuColours colours(f.video);
    // Both lambdas refer to `edit` itself, so a message drawn after the copy was reloaded already
    // shows the new values behind it.
    auto redraw = [&] { draw_joystick_menu(f, edit, ui.cursor); };
    auto message = [&](const char* text, uint16_t colour,
                       const std::function<void()>& meanwhile = {}) {
        show_menu_message(f.video, f.platform, redraw, MESSAGE_X, MESSAGE_Y, text, colour,
                          meanwhile);
    };
    for (;;) {
        redraw();
        flip_screen(f.video);
        const ButtonMask mask = wait_for_action(f.platform, repeat);
        // When the program is ending the copy is dropped without being applied.
        if (program_ending(f)) return;
        if (mask & button::RTRIGGER) {
            reset_settings_with_message(f, f.settings, f.settings_ui.cursor);
            apply_options(f, edit);
            leave_menu(f.platform, f.video);
            return;
        }
        // Compared for equality: a direction or face button held together with another one changes
        // nothing here and goes on to move_or_leave.
        const bool increase = mask == button::RIGHT;
        const bool decrease = mask == button::LEFT;
        const bool select = mask == button::A || mask == button::B;
        if (increase || decrease || select) {
            switch (ui.cursor) {
            case SWAP: edit.swap = edit.swap ? 0 : 1; break;
            case AUTO_FIRE: edit.auto_fire = edit.auto_fire ? 0 : 1; break;
            case PERIOD: step_clamped(edit.period, increase, 0, AUTO_FIRE_PERIOD_MAX); break;
            case LOAD: {
                const SelectorResult result = file_selector(f, FILE_KIND_JOYSTICK, 0);
                if (result == SelectorResult::Loaded) {
                    message("File loaded !", colours.yellow);
                    // Without this the old copy would overwrite the loaded options on leaving.
                    // After a cancel or a failure the copy stays, with its edits.
                    edit = current_options(f);
                } else if (result == SelectorResult::Failed) {
                    message("Can't load file !", colours.red);
                }
                break;
            }
            case SAVE:
                // write_joystick_file is given only the record, so the edits must be in it before
                // the call.
                apply_options(f, edit);
                if (write_joystick_file(f))
                    message("File saved !", colours.yellow);
                else
                    message("Can't save file !", colours.red);
                break;
            case RESET:
                // The reset is handed over as the message's `meanwhile` step. It reloads the copy
                // as well, or the next apply_options would bring the old values back.
                message("Reset joystick !", colours.red, [&] {
                    reset_joystick_settings(f);
                    edit = current_options(f);
                });
                break;
            case BACK:
                apply_options(f, edit);
                leave_menu(f.platform, f.video);
                return;
            default: break;
            }
        } else if (move_or_leave(f.platform, f.video, mask, ui.cursor, LINE_COUNT,
                                 [&] { apply_options(f, edit); })) {
            return;
        }
    }
}
