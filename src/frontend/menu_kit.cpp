/*
 * Turns button readings into menu actions and holds the small steps menus are built from. Both
 * waiting functions keep the last mask and its time in the caller's MenuRepeat, so one record has
 * to live through a menu's whole loop; the mask they return is what the cursor and leaving
 * functions take.
 */
#include "frontend/menu_kit.h"

#include <sys/stat.h>

#include "frontend/clock.h"
#include "frontend/draw.h"
#include "frontend/platform.h"

ButtonMask wait_for_action(PlatformState& p, MenuRepeat& repeat) {
    ButtonReading reading;
    for (;;) {
        if (!wait_for_button(p, reading)) return 0; // the program ends
        const ButtonMask mask = reading.mask & BUTTON_READ_MASK;
        // A button that acted at 1,000,000 is skipped at 1,150,000 and acts again at 1,150,001. A
        // release isn't recorded here, so pressing the same button again sooner is skipped too.
        if (mask == repeat.mask && reading.time - repeat.time < MENU_REPEAT_US) continue;
        repeat = {mask, reading.time};
        return mask;
    }
}

ButtonMask next_button_change(PlatformState& p, MenuRepeat& repeat, uint32_t pause_ms) {
    ButtonReading reading;
    for (;;) {
        read_buttons(p, reading);
        // A release also returns 0, so only `p.ending` tells the two apart.
        if (p.ending) return 0;
        const ButtonMask mask = reading.mask & BUTTON_READ_MASK;
        if (mask != repeat.mask || reading.time - repeat.time >= MENU_REPEAT_US) {
            repeat = {mask, reading.time};
            return mask;
        }
        if (pause_ms && p.clock) p.clock->delay_ms(pause_ms);
    }
}

bool move_cursor(ButtonMask mask, int& cursor, int line_count) {
    if (mask & button::UP) {
        // With 7 lines, UP from 0 gives 6; `line_count` must be at least 1.
        cursor = cursor <= 0 ? line_count - 1 : cursor - 1;
        return true;
    }
    if (mask & button::DOWN) {
        cursor = cursor >= line_count - 1 ? 0 : cursor + 1;
        return true;
    }
    return false;
}

void leave_menu(PlatformState& p, Video& v) {
    wait_for_release(p);
    clear_screen(v);
}

bool move_or_leave(PlatformState& p, Video& v, ButtonMask mask, int& cursor, int line_count,
                   const std::function<void()>& apply) {
    if (move_cursor(mask, cursor, line_count)) return false;
    if (!(mask & (button::Y | button::SELECT))) return false;
    // Y wins when both are held: nothing is applied.
    if (!(mask & button::Y)) apply();
    leave_menu(p, v);
    return true;
}

MenuColours::MenuColours(const Video& v)
    : cyan(map_rgb(v, 0, 255, 255)), grey(map_rgb(v, 128, 128, 128)), green(map_rgb(v, 0, 255, 0)),
      yellow(map_rgb(v, 255, 255, 0)), red(map_rgb(v, 255, 0, 0)), pink(map_rgb(v, 255, 0, 128)),
      white(map_rgb(v, 255, 255, 255)) {}

void show_menu_message(Video& v, PlatformState& p, const std::function<void()>& draw_menu, int x,
                       int y, const char* text, uint16_t colour,
                       const std::function<void()>& meanwhile) {
    draw_menu();
    draw_text(v, x, y, text, colour);
    // Flipped before `meanwhile`, so the text is visible during the work; the full second starts
    // after it.
    flip_screen(v);
    if (meanwhile) meanwhile();
    if (p.clock) p.clock->delay_ms(MENU_MESSAGE_MS);
    drop_pending_buttons(p);
}

void step_clamped(int32_t& value, bool up, int min, int max) {
    if (up && value < max) ++value;
    if (!up && value > min) --value;
}

void step_around(int32_t& value, bool up, int min, int max) {
    if (up)
        value = value >= max ? min : value + 1;
    else
        value = value <= min ? max : value - 1;
}

bool file_exists(const std::string& path) {
    struct stat st;
    // Any stat failure counts as missing, including a link without a target.
    return stat(path.c_str(), &st) == 0;
}
