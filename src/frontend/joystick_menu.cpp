#include "frontend/joystick_menu.h"

#include "core/replacing_file.h"

#include <cstdio>
#include <string>
#include <strings.h>

#include "frontend/draw.h"
#include "frontend/file_selector.h"
#include "frontend/frontend.h"
#include "frontend/key_mapping.h"
#include "frontend/settings_menu.h"

namespace {

constexpr int AUTO_FIRE_PERIOD_DEFAULT = 10;
constexpr int LABEL_X = 50;
constexpr int VALUE_X = 190;
constexpr int MESSAGE_X = 220, MESSAGE_Y = 80;
constexpr int MESSAGE_MS = 1000;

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
    if (e.auto_fire != auto_fire_enabled(f)) set_auto_fire(f, e.auto_fire);
}

void draw_joystick_menu(Frontend& f, const JoystickEdit& e, int cursor) {
    Video& v = f.video;
    draw_menu_background(v);
    draw_game_title(f);
    const uint16_t selected = map_rgb(v, 0, 255, 255), normal = map_rgb(v, 128, 128, 128);
    for (int line = 0; line < LINE_COUNT; ++line) {
        const LineLayout& l = kLines[line];
        const uint16_t colour = line == cursor ? selected : normal;
        draw_text(v, LABEL_X, l.y, l.label, colour);
        if (!l.value_width) continue;
        char value[16];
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

void reset_joystick_settings(Frontend& f) {
    f.settings.msx_auto_fire_period = AUTO_FIRE_PERIOD_DEFAULT;
    f.settings.psp_reverse_analog = 0;
    // Switching auto-fire off also lets go of the fire button it may hold.
    set_auto_fire(f, 0);
}

bool read_joystick_file(Frontend& f, const char* path) {
    EmulatorSettings& s = f.settings;
    const bool read = option_menus::read_key_value_file(path, [&](const char* key, int value) {
        if (strcasecmp(key, "psp_reverse_analog") == 0)
            s.psp_reverse_analog = value;
        else if (strcasecmp(key, "msx_auto_fire_period") == 0)
            s.msx_auto_fire_period = clamp_auto_fire_period(value);
    });
    return read;
}

bool write_joystick_file(Frontend& f) {
    const std::string path = game_file_path(f, "joy", "joy");
    ReplacingFile out(path);
    FILE* file = out.stream();
    if (!file) return false;
    std::fprintf(file, "psp_reverse_analog=%d\n", int(f.settings.psp_reverse_analog));
    std::fprintf(file, "msx_auto_fire_period=%d\n", int(f.settings.msx_auto_fire_period));
    return out.commit();
}

void joystick_menu(Frontend& f) {
    JoystickMenuState& ui = f.joystick_ui;
    wait_for_release(f.platform);
    JoystickEdit edit = current_options(f);
    option_menus::MenuRepeat repeat;
    auto redraw = [&] { draw_joystick_menu(f, edit, ui.cursor); };
    auto message = [&](const char* text, uint16_t colour) {
        option_menus::show_menu_message(f, redraw, MESSAGE_X, MESSAGE_Y, text, colour);
    };
    for (;;) {
        redraw();
        flip_screen(f.video);
        const uint32_t mask = option_menus::wait_for_action(f, repeat);
        if (program_ending(f)) return;
        if (mask & button::RTRIGGER) {
            reset_settings_with_message(f, f.settings, f.settings_ui.cursor);
            apply_options(f, edit);
            option_menus::leave_menu(f);
            return;
        }
        const bool increase = mask == button::RIGHT;
        const bool decrease = mask == button::LEFT;
        const bool select = mask == button::A || mask == button::B;
        if (increase || decrease || select) {
            switch (ui.cursor) {
            case SWAP: edit.swap = edit.swap ? 0 : 1; break;
            case AUTO_FIRE: edit.auto_fire = edit.auto_fire ? 0 : 1; break;
            case PERIOD:
                option_menus::step_clamped(edit.period, increase, 0, AUTO_FIRE_PERIOD_MAX);
                break;
            case LOAD: {
                const int result = file_selector(f, FILE_KIND_JOYSTICK, 0);
                if (result == 1) {
                    message("File loaded !", map_rgb(f.video, 255, 255, 0));
                    edit = current_options(f);
                } else if (result == -1) {
                    message("Can't load file !", map_rgb(f.video, 255, 0, 0));
                }
                break;
            }
            case SAVE:
                apply_options(f, edit);
                if (write_joystick_file(f))
                    message("File saved !", map_rgb(f.video, 255, 255, 0));
                else
                    message("Can't save file !", map_rgb(f.video, 255, 0, 0));
                break;
            case RESET:
                redraw();
                draw_text(f.video, MESSAGE_X, MESSAGE_Y, "Reset joystick !",
                          map_rgb(f.video, 255, 0, 0));
                flip_screen(f.video);
                reset_joystick_settings(f);
                edit = current_options(f);
                f.clock->delay_ms(MESSAGE_MS);
                break;
            case BACK:
                apply_options(f, edit);
                option_menus::leave_menu(f);
                return;
            default: break;
            }
        } else if (option_menus::move_or_leave(f, mask, ui.cursor, LINE_COUNT,
                                               [&] { apply_options(f, edit); })) {
            return;
        }
    }
}
