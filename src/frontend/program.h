#pragma once
// The program: its start (the screen, the machine's first start) and its loop, which runs the
// machine from stop to stop and serves each stop: the buttons at the poll point, the picture
// at the frame's end.

#include <string>

struct Frontend;

// The main sequence: video, machine initialisation, then the emulation loop until the program
// ends. Returns the exit code: 1 when the screen cannot be set up or the keyboard skin cannot
// be loaded, otherwise the code the program ended with (0 for the menu's Exit and a closed
// window).
// `start_file` (a cartridge, disk or tape, absolute or relative to the run folder) is
// inserted once the machine is set up; empty: the default media.
int emulator_main(Frontend& f, const std::string& start_file = std::string());
// The screen and its work surfaces, the splash screen and the keyboard skin. False when the
// screen cannot be set up; a keyboard skin that cannot be loaded ends the program (code 1).
bool video_init(Frontend& f);
// Settings, key and joystick maps, keyboard matrix, colours, audio, the per-game files of the
// default game, the processor clock and machine start. A missing system ROM is reported and
// the run goes on (the menu still opens).
void machine_init(Frontend& f);
// Creates the sound chips and opens the audio device; the platform's output volume is the
// software gain and goes to the hardware mixer once the device is open. Returns the rate
// obtained, 0 without a device (the chips still run).
int open_audio(Frontend& f);
// The emulation: runs the machine from stop to stop, polls the buttons (hotkeys, menus) at
// each frame's poll point and presents each drawn frame, until the program ends. Returns the
// exit code.
int run_emulation(Frontend& f);
// One step of it: the machine runs to its next stop, which is then served. False once the
// program is ending.
bool emulation_step(Frontend& f);
