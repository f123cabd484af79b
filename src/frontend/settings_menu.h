#pragma once
#include <cstdint>
#include <functional>

#include "core/settings.h"
#include "frontend/platform.h"

struct Frontend;

// The "Settings" menu's memory and the clock the settings last asked for.
struct SettingsMenuState {
    int cursor = 0; // line under the cursor, kept between openings
    // The clock last handed to set_cpu_clock. A value outside 224..432 is recorded here but
    // never programmed, so a later valid value is still compared against what was asked for.
    int applied_clock = CPU_CLOCK_DEFAULT_MHZ;
};

// How a settings file that asks for another model or RAM size restarts the machine.
enum class SettingsRestart {
    // Program start, "Load settings": cartridge A and both disks are removed and the game name
    // goes back to the default.
    WithoutGame,
    // A game just loaded by the file selector: the machine starts again on the new model with
    // the same cartridges and disks, and the game name stays.
    KeepGame,
};

// The defaults of every setting except the frame skip; cycles per frame for PAL, screenshot
// number 0, auto-fire off, fit rendering and the default clock.
void reset_settings(Frontend& f);
// Reads a ".set" file on top of the current settings. A model or RAM size other than the
// running one restarts the machine as `restart` says; before the first machine start the
// values are only stored (the start uses them). False for a missing file, which changes
// nothing.
bool read_settings_file(Frontend& f, const char* path,
                        SettingsRestart restart = SettingsRestart::WithoutGame);
// The same for the per-game file read right after a game was loaded: keeps the game.
bool read_game_settings_file(Frontend& f, const char* path);
// "%s/set/%s.set" with HomeDir and GameName; false when it cannot be written.
bool write_settings_file(Frontend& f);
// Takes the menu's edit copy into the settings; a changed model or RAM size restarts the
// machine without its game.
void apply_settings(Frontend& f, const EmulatorSettings& edit);
// Starts the machine again on the model and RAM size of the settings with the cartridges and
// disks it holds now, and resets it. The game name stays.
void restart_machine_keeping_game(Frontend& f);
// The "Settings" menu.
void settings_menu(Frontend& f);

// The settings screen showing `shown` with the cursor on `cursor` (not flipped).
void draw_settings_screen(Frontend& f, const EmulatorSettings& shown, int cursor);
// "Reset Settings !" over the settings screen, then the defaults, shown for one second.
void reset_settings_with_message(Frontend& f, const EmulatorSettings& shown, int cursor);

// Helpers the option menus (settings, joystick, help) share.
namespace option_menus {

// Text files of "key=value" lines: 512-byte lines, "\n" and "\r" cut, "#" comment lines and
// lines without "=" skipped. `line` gets the key and the value read as atoi reads it
// (saturated to the int range). False when the file cannot be opened.
bool read_key_value_file(const char* path,
                         const std::function<void(const char* key, int value)>& line);

// Repeat memory of a menu: a held button acts again only after more than 150 ms.
struct MenuRepeat {
    uint32_t last_mask = 0;
    uint32_t last_time = 0;
};
// Waits for a held button and returns its mask (0x7FFF bits) once it may act; 0 when the
// program is ending.
uint32_t wait_for_action(Frontend& f, MenuRepeat& repeat);
// Draws `text` at (x, y) over the screen `redraw` paints, flips and waits one second.
void show_menu_message(Frontend& f, const std::function<void()>& redraw, int x, int y,
                       const char* text, uint16_t colour);
// Leaving an option menu: no button held, both display buffers black.
void leave_menu(Frontend& f);
// UP, DOWN, Y and SELECT in an option menu of `line_count` lines: UP and DOWN move the cursor
// around, Y leaves without applying, SELECT calls `apply` and leaves. True when the menu was
// left.
bool move_or_leave(Frontend& f, uint32_t mask, int& cursor, int line_count,
                   const std::function<void()>& apply);
// One step of a value that stops at `min` and `max`; `up` increases, otherwise it decreases.
void step_clamped(int32_t& value, bool up, int min, int max);

} // namespace option_menus
