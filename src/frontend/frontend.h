#pragma once
// The program's front-end as one record: everything around the emulated machine, with what
// each of its screens keeps between uses, and the few services all of them use. The parts'
// functions take the record; the parts' own records come from headers that know nothing of
// it.
#include <cstdint>
#include <functional>
#include <string>

#include "core/machine.h"
#include "core/settings.h"
#include "frontend/cheats.h"
#include "frontend/clock.h"
#include "frontend/draw.h"
#include "frontend/file_listing.h"
#include "frontend/help_viewer.h"
#include "frontend/pc_keyboard.h"
#include "frontend/platform.h"
#include "frontend/play_controls.h"
#include "frontend/text_document.h"
#include "frontend/virtual_keyboard.h"
#include "input/key_mapping.h"

struct Frontend;
enum class SelectorResult; // file_selector.h

constexpr int SAVE_SLOT_COUNT = 5;
constexpr const char* DEFAULT_GAME_NAME = "carta";

// One save-state slot of the current game.
struct SaveSlot {
    SDL_Surface* thumbnail = nullptr; // one of the video's thumbnail surfaces
    uint8_t used = 0;                 // its state file exists
    uint8_t has_thumbnail = 0;        // the thumbnail surface holds its picture
};

// Frame output and pacing state (screen_output).
struct ScreenOutput {
    uint16_t* frame_origin = nullptr; // row 0, pixel 0 of the frame the renderers draw
    bool direct_rendering = false;    // the frame lies inside the screen surface
    int shown_frame_skip = 0;         // rendered frames still to drop before one is shown
    uint64_t next_frame_time = 1;     // us: the next frame may end then
    int frame_time_fraction = 0;      // the period's remainder carried: 1e6 / fps in whole us
    uint32_t sleep_overshoot_us = 0;  // how late a sleep woke lately: the busy wait covers it
    int frames_this_second = 0;
    uint64_t next_fps_time = 0; // us: the counter is next updated then
    uint64_t fps_since = 0;     // us: its last update (0: none yet)
    int measured_fps = 0;
    int screenshot_countdown = 0; // shown frames until the requested screenshot; 0: none
    bool unpaced = false;         // fast-forward: no speed limit, no wait for the sound
    // Drawn over each shown frame just before it is presented (the fast-forward and rewind
    // marks, short messages); empty: nothing.
    std::function<void(Frontend&)> overlay;
};

// What the main menu calls outside itself: the screens it opens. Empty: the program's own;
// tests put stand-ins in place.
struct MainMenuCalls {
    std::function<void(Frontend&)> help, cheats, keyboard, joystick, settings;
    std::function<SelectorResult(Frontend&, FileKind kind, int drive)> file_selector;
    std::function<void(Frontend&, const char* path)> text_editor;
};

// What the main menu keeps for the whole run.
struct MainMenuState {
    int cursor = 0;       // the line under the cursor, survives between openings
    int current_slot = 0; // the slot the slot lines and the load / save hotkeys act on
    int comment_flag = 0; // the game's comment file exists
    MainMenuCalls calls;
};

// The "Settings" menu's memory and the clock the settings last asked for.
struct SettingsMenuState {
    int cursor = 0; // line under the cursor, kept between openings
    // The clock last handed to set_cpu_clock. A value outside 224..432 is recorded here but
    // never programmed, so a later valid value is still compared against what was asked for.
    int applied_clock = CPU_CLOCK_DEFAULT_MHZ;
};

// The "Joystick" menu's memory.
struct JoystickMenuState {
    int cursor = 0; // line under the cursor, kept between openings
};

// The "Keyboard" menu's memory.
struct KeyboardMenuState {
    int cursor = 0; // the line under the cursor, kept between openings
};

// The program's front-end: everything around the emulated machine, in one record. The
// program builds one; tests build their own.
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
    std::string GameName = DEFAULT_GAME_NAME; // empty: no game (nothing inserted names one)
    SaveSlot slots[SAVE_SLOT_COUNT];
    KeyMapping keys;               // button mapping, edges, auto-fire
    bool first_poll = true;        // the first frame poll opens the main menu
    VirtualKeyboard vkbd;          // on-screen keyboard: skins, typing state
    MainMenuState menu;            // cursor, current slot, comment flag
    CheatState cheats;             // the game's cheats, the cheat menu and its RAM search
    TextEditor editor;             // the text editor's document and clipboard
    FileSelector selector;         // start folders, shared cursor, listing
    SettingsMenuState settings_ui; // settings menu cursor, the clock asked for last
    JoystickMenuState joystick_ui;
    KeyboardMenuState keyboard_ui;
    HelpViewerState help_ui; // the help text and its scroll position
    PlayControls play;       // fast-forward, rewind and their states in memory, messages
    PcKeyboard pc_keys;      // typing on the desktop's keyboard
    Machine machine;         // its sound chips exist once open_audio made them

  private:
    SdlClock sdl_clock_;
};

// A file name has at most this many bytes (the usual file systems' limit).
constexpr size_t FILE_NAME_MAX = 255;
// Fixed text around the game's name in its file names: "sav_%s_%d.png" and "%s.txt".
constexpr size_t GAME_FILE_AROUND_SLOT = 10, GAME_FILE_AROUND_OWN = 4;
// The longest name a shortened game name has: it fits the longest per-game file name.
constexpr size_t GAME_FILE_NAME_MAX = FILE_NAME_MAX - GAME_FILE_AROUND_SLOT;
// The game's name as it stands in the name of one of its files, `around` bytes of which are
// fixed text (".kbd" is 4, "sav_" and "_0.sta" 10). A name that fits is used as it is; a
// longer one is cut and ends in "~" and eight hex digits of a hash of the whole name, so that
// long names that begin alike still name files of their own.
std::string game_name_in_file(const std::string& game, size_t around);
// "%s/<folder>/%s.<extension>" with HomeDir and GameName (as it stands in file names): the
// per-game files. With no game (an empty GameName) those of the default game, whose settings
// are the defaults.
std::string game_file_path(const Frontend& f, const char* folder, const char* extension);

// The configuration the machine starts from next: its media as they are, the model, memory,
// video standard, sound chips and cartridge A's mapper of the settings.
MachineConfig machine_config(const Frontend& f);
// The video standard and sound chips of the settings, applied to the running machine.
void apply_machine_settings(Frontend& f);

// Ends the program with exit code `code`: every menu and wait returns at once, and the
// emulation loop returns the code.
void end_program(Frontend& f, int code);
inline bool program_ending(const Frontend& f) {
    return f.platform.ending;
}
