#pragma once
// The program's frame poll: the buttons read at each frame's poll point go through the key
// mapping to the machine; the hotkeys' commands, the main menu (SELECT) and the on-screen
// keyboard (START) are the program's answer to the presses the mapping hands back.
#include "input/key_mapping.h"

struct Frontend;

// The key mapping of the program: its machine and settings, run_command for the hotkeys,
// SELECT opening the main menu and START the on-screen keyboard.
KeyInput key_input(Frontend& f);
// The once-per-frame poll (the machine's poll point, scanline 192): the main menu at the first
// frame, typing while the on-screen keyboard owns the buttons, otherwise the key mapping.
void poll_keys(Frontend& f);
// A hotkey's command (C_FPS ...); other codes do nothing.
void run_command(Frontend& f, int code);
// Typing into the emulated machine, once per frame while the on-screen keyboard owns the
// buttons; SELECT or START closes the keyboard (SELECT opening the main menu).
void keyboard_frame_poll(Frontend& f);
