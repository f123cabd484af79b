#pragma once
#include <memory>
#include <string>

#include "core/machine.h"
#include "core/settings.h"
#include "frontend/audio_device.h"
#include "frontend/cheats.h"
#include "frontend/clock.h"
#include "frontend/draw.h"
#include "frontend/file_selector.h"
#include "frontend/help_viewer.h"
#include "frontend/joystick_menu.h"
#include "frontend/key_mapping.h"
#include "frontend/main_menu.h"
#include "frontend/platform.h"
#include "frontend/screen_output.h"
#include "frontend/settings_menu.h"
#include "frontend/text_editor.h"
#include "frontend/virtual_keyboard.h"
#include "sound/audio_output.h"

constexpr int SAVE_SLOT_COUNT = 5;
constexpr const char* DEFAULT_GAME_NAME = "carta";

// One save-state slot of the current game.
struct SaveSlot {
    SDL_Surface* thumbnail = nullptr; // one of the video's thumbnail surfaces
    uint8_t used = 0;                 // its state file exists
    uint8_t has_thumbnail = 0;        // the thumbnail surface holds its picture
};

// The program's front-end: everything around the emulated machine, in one record. The
// program builds one; tests build their own. Menus add their own sub-records as members.
struct Frontend {
    // `clock` drives every wait and time stamp; none: the SDL timer.
    explicit Frontend(Clock* clock = nullptr);
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    Clock* clock;
    PlatformState platform;
    Video video;
    ScreenOutput output;
    EmulatorSettings settings;
    std::string HomeDir = "."; // base folder of every per-game file
    std::string GameName = DEFAULT_GAME_NAME;
    SaveSlot slots[SAVE_SLOT_COUNT];
    KeyMapping keys;      // button mapping, edges, auto-fire
    VirtualKeyboard vkbd; // on-screen keyboard: skins, typing state
    MainMenuState menu; // cursor, current slot, comment flag
    CheatState cheats;  // the game's cheats, the cheat menu and its RAM search
    TextEditor editor;  // the text editor's document and clipboard
    FileSelector selector; // start folders, shared cursor, listing
    SettingsMenuState settings_ui; // settings menu cursor, the clock asked for last
    JoystickMenuState joystick_ui;
    HelpViewerState help_ui; // the help text and its scroll position
    Machine machine;         // its sound chips exist once open_audio made them

  private:
    SdlClock sdl_clock_;
};

// "%s/<folder>/%s.<extension>" with HomeDir and GameName: the per-game files.
std::string game_file_path(const Frontend& f, const char* folder, const char* extension);

// The configuration the machine starts from next: its media as they are, the model, memory,
// video standard and sound chips of the settings.
MachineConfig machine_config(const Frontend& f);
// The video standard and sound chips of the settings, applied to the running machine.
void apply_machine_settings(Frontend& f);

// The main sequence: video, machine initialisation, then the emulation loop until the program
// ends. Returns the exit code: 1 when the screen or the machine cannot be set up, otherwise the
// code the program ended with (0 for the menu's Exit and a closed window).
int emulator_main(Frontend& f);
// Settings, key and joystick maps, keyboard matrix, colours, audio, the per-game files of the
// default game, the processor clock and machine start. False when the program cannot go on.
bool machine_init(Frontend& f);
// The emulation: runs the machine from stop to stop, polls the buttons (hotkeys, menus) at
// each frame's poll point and presents each drawn frame, until the program ends. Returns the
// exit code.
int run_emulation(Frontend& f);
// One step of it: the machine runs to its next stop, which is then served. False once the
// program is ending.
bool emulation_step(Frontend& f);
// Creates the sound chips and opens the audio device; the platform's output volume is the
// software gain and goes to the hardware mixer once the device is open. Returns the rate
// obtained, 0 without a device (the chips still run).
int open_audio(Frontend& f);

// Ends the program with exit code `code`: every menu and wait returns at once, and the
// emulation loop returns the code.
void end_program(Frontend& f, int code);
inline bool program_ending(const Frontend& f) {
    return f.platform.ending;
}
