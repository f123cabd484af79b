#pragma once

struct Frontend;

// The "Joystick" menu's memory.
struct JoystickMenuState {
    int cursor = 0; // line under the cursor, kept between openings
};

// Swap off, auto-fire period 10, auto-fire off.
void reset_joystick_settings(Frontend& f);
// Reads the swap and the auto-fire period from a ".joy" file; false when it cannot be opened
// (nothing changes then).
bool read_joystick_file(Frontend& f, const char* path);
// "%s/joy/%s.joy" with HomeDir and GameName; false when it cannot be written.
bool write_joystick_file(Frontend& f);
// The "Joystick" menu.
void joystick_menu(Frontend& f);
