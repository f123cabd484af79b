#pragma once
// What the menus share: the held-button repeat, cursor moves, leaving, the colours, the
// one-second messages, value steps, and the file tests behind what they show.
#include <cstdint>
#include <functional>
#include <string>

#include "input/buttons.h"

class Clock;
struct PlatformState;
struct Video;

// A held button acts again once more than 150 ms have passed since it last acted.
constexpr uint32_t MENU_REPEAT_US = 150001;
constexpr uint32_t MENU_MESSAGE_MS = 1000; // how long a message stays

// The button mask that acted last and its reading time (us). A cleared memory (mask 0) never
// matches a held button.
struct MenuRepeat {
    uint32_t mask = 0;
    uint32_t time = 0;
};
// Waits for a held button and returns its mask (BUTTON_READ_MASK bits) once it may act: at
// once when it differs from the last one, else after MENU_REPEAT_US. 0 when the program ends.
ButtonMask wait_for_action(PlatformState& p, MenuRepeat& repeat);
// Reads the buttons, pausing `pause_ms` between readings, until the mask (0 too) differs from
// the last one taken or MENU_REPEAT_US have passed since; returns it. 0 when the program ends.
ButtonMask next_button_change(PlatformState& p, MenuRepeat& repeat, uint32_t pause_ms);

// UP or DOWN in `mask` moves the cursor over `line_count` lines, around at both ends (UP
// first). True when it moved.
bool move_cursor(ButtonMask mask, int& cursor, int line_count);

// Leaving a menu: no button held, both display buffers black.
void leave_menu(PlatformState& p, Video& v);
// UP, DOWN, Y and SELECT in an option menu of `line_count` lines: UP and DOWN move the cursor
// around, Y leaves without applying, SELECT calls `apply` and leaves. True when the menu was
// left.
bool move_or_leave(PlatformState& p, Video& v, ButtonMask mask, int& cursor, int line_count,
                   const std::function<void()>& apply);

// The menus' colours in the screen's format.
struct MenuColours {
    uint16_t cyan;   // the cursor line
    uint16_t grey;   // the other lines
    uint16_t green;  // a line that stands out
    uint16_t yellow; // success
    uint16_t red;    // failure, warnings
    uint16_t pink;   // the chosen record
    uint16_t white;
    explicit MenuColours(const Video& v);
};

// `draw_menu` paints the menu and `text` goes over it at (x, y); the screen is flipped,
// `meanwhile` runs (the work the message announces), then the message stays MENU_MESSAGE_MS.
// Buttons pressed meanwhile are dropped (drop_pending_buttons).
void show_menu_message(Video& v, PlatformState& p, const std::function<void()>& draw_menu, int x,
                       int y, const char* text, uint16_t colour,
                       const std::function<void()>& meanwhile = {});

// One step of a value that stops at `min` and `max`; `up` increases, otherwise it decreases.
void step_clamped(int32_t& value, bool up, int min, int max);
// One step of a value that goes around from `max` to `min` and back.
void step_around(int32_t& value, bool up, int min, int max);

// Whether anything (a file or a folder) exists at `path`.
bool file_exists(const std::string& path);
