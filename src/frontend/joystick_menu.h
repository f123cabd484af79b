#pragma once

struct Frontend;

// The "Joystick" menu's memory.
struct JoystickMenuState {
    int cursor = 0; // line under the cursor, kept between openings
};

// Swap off, auto-fire period 10, auto-fire off.
void reset_joystick_settings(Frontend& f);
// Reads the swap and the auto-fire period from a ".joy" file: 0 when it was read, 1 when it
// cannot be opened (nothing changes then).
int read_joystick_file(Frontend& f, const char* path);
// "%s/joy/%s.joy" with HomeDir and GameName; 0 on success, 1 when it cannot be written.
int write_joystick_file(Frontend& f);
// The "Joystick" menu.
void joystick_menu(Frontend& f);
