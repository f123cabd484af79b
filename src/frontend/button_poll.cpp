/*
 * Decides in each frame who gets the buttons: the main menu on the first poll, the on-screen
 * keyboard while it is shown, otherwise the key mapping. poll_keys makes that choice, and
 * key_input gives the mapping the callbacks through which a press comes back as a command, a menu
 * or the keyboard. The state that outlives a frame sits in Frontend, above all in vkbd, whose
 * shown and owns_buttons flags pass the buttons over and back.
 */
#include "frontend/button_poll.h"

#include "frontend/draw.h"
#include "frontend/frontend.h"
#include "frontend/main_menu.h"
#include "frontend/platform.h"
#include "frontend/save_slots.h"
#include "frontend/screen_output.h"
#include "frontend/virtual_keyboard.h"
#include "input/key_mapping.h"

// The callbacks hold f by reference, so the result must not outlive the Frontend.
KeyInput key_input(Frontend& f) {
    return {f.keys,
            f.machine,
            f.settings,
            [&f](MsxKey code) { run_command(f, code); },
            [&f] {
                main_menu(f);
                clear_layer_flags(f.keys);
            },
            [&f] {
                // Set before the poll, so that poll_keys goes straight to the keyboard from the
                // next frame on.
                f.vkbd.shown = true;
                keyboard_frame_poll(f);
            }};
}

void run_command(Frontend& f, int code) {
    EmulatorSettings& s = f.settings;
    switch (code) {
    case C_FPS: s.msx_view_fps = !s.msx_view_fps; break;
    case C_JOY: s.psp_reverse_analog = !s.psp_reverse_analog; break;
    case C_RENDER: {
        clear_screen(f.video);
        int mode = s.msx_render_mode + 1;
        if (mode > RENDER_FIT) mode = RENDER_FAST;
        set_render_mode(f, mode);
        break;
    }
    case C_LOAD:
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
    case C_AUTOFIRE: set_auto_fire(f.keys, f.machine, !f.keys.auto_fire); break;
    case C_INCFIRE: {
        // Clamped before the step, so a setting out of range is brought back first; at
        // AUTO_FIRE_PERIOD_MAX it stays put instead of wrapping.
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

void poll_keys(Frontend& f) {
    ButtonReading now;
    if (f.first_poll) {
        f.first_poll = false;
        read_buttons(f.platform, now);
        start_key_poll(f.keys, now);
        main_menu(f);
        clear_layer_flags(f.keys);
        return;
    }
    if (f.vkbd.shown) {
        keyboard_frame_poll(f);
        return;
    }
    read_buttons(f.platform, now);
    poll_key_mapping(key_input(f), now);
}

void keyboard_frame_poll(Frontend& f) {
    VirtualKeyboard& k = f.vkbd;
    if (!k.owns_buttons) {
        clear_layer_flags(f.keys);
        k.owns_buttons = true;
        keyboard_take_buttons(f.vkbd, f.platform.last_mask);
    }
    ButtonReading r;
    read_buttons(f.platform, r);
    // One key is typed at a time: it stays down until both the frame count and the time are
    // reached, and no new button is acted on meanwhile.
    if (k.typed_key != KEY_UNASSIGNED) {
        if (++k.typed_frames >= KEYBOARD_TYPE_FRAMES &&
            r.time - k.last_action >= KEYBOARD_TYPE_US) {
            set_msx_key(f.machine, k.typed_key, false);
            k.typed_key = KEY_UNASSIGNED;
            k.last_action = r.time;
        }
        return;
    }
    if (r.time - k.last_action < KEYBOARD_TYPE_US) return;
    k.last_action = r.time;
    read_buttons(f.platform, r);
    const int result = keyboard_input(f.vkbd, r.mask);
    // Results above KEYBOARD_CLOSED_START are characters, so neither closing code may exceed it.
    if (result > KEYBOARD_CLOSED_START) {
        const MsxKey key = key_for_character(result);
        if (key >= 0) {
            set_msx_key(f.machine, key, true);
            k.typed_key = key;
            k.typed_frames = 0;
        }
    } else if (result == KEYBOARD_CLOSED_START || result == KEYBOARD_CLOSED_SELECT) {
        k.owns_buttons = false;
        k.shown = false;
        if (result == KEYBOARD_CLOSED_SELECT) {
            main_menu(f);
            clear_layer_flags(f.keys);
        }
        // Otherwise the press that closed the keyboard could reach the key mapping in the next
        // frame.
        wait_for_release(f.platform);
    }
}
