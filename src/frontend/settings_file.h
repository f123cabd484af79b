#pragma once
// The settings and their files: the defaults, the ".set" file (every setting) and the ".joy"
// file (the joystick's two), and taking new settings into the running machine, which a model
// or RAM size change restarts.

#include <cstdint>

struct EmulatorSettings;
struct Frontend;

// Ranges of the settings that a file cannot take beyond (the menu steps within them too).
constexpr int SETTINGS_VOLUME_MIN = 1, SETTINGS_VOLUME_MAX = 10;
constexpr int SETTINGS_SPEED_MAX = 60; // frames per second; 0 is no limit
constexpr int SETTINGS_SKIP_MAX = 25;

// How a settings file that asks for another model or RAM size restarts the machine.
enum class SettingsRestart {
    // Cartridge A and both disks are removed and the game name goes back to the default.
    WithoutGame,
    // A game just loaded by the file selector, "Load settings": the machine starts again on the
    // new model with the same cartridges and disks, and the game name stays.
    KeepGame,
};

// The defaults of every setting except the frame skip; cycles per frame for PAL, screenshot
// number 0, auto-fire off, fit rendering and the default clock.
void reset_settings(Frontend& f);
// Reads a ".set" file on top of the current settings, each value brought into its setting's
// range as it is read (flags to 0 or 1, numbers to their limits; another model number means
// MSX2+, a RAM size the model cannot have its smallest one). A model or RAM size other than the
// running one restarts the machine as `restart` says; before the first machine start the
// values are only stored (the start uses them). False for a missing file, which changes
// nothing.
bool read_settings_file(Frontend& f, const char* path,
                        SettingsRestart restart = SettingsRestart::WithoutGame);
// The same for the per-game file read right after a game was loaded: keeps the game.
bool read_game_settings_file(Frontend& f, const char* path);
// The mapper a settings value asks for: a type of memory.h, anything else the guess
// (MAPPER_UNKNOWN).
int32_t valid_mapper_setting(int value);
// The mapper a ".set" file asks for (a file without "msx_mapper", or none: the guess); the
// game's mapper must be known before its machine start, which comes before its settings.
int32_t read_mapper_setting(const char* path);
// "%s/set/%s.set" with HomeDir and GameName; false when it cannot be written.
bool write_settings_file(Frontend& f);
// Takes the menu's edit copy into the settings; a changed model or RAM size restarts the
// machine with the same cartridges and disks, and the game name stays.
void apply_settings(Frontend& f, const EmulatorSettings& edit);
// Starts the machine again on the model and RAM size of the settings with the cartridges and
// disks it holds now, and resets it. The game name stays.
void restart_machine_keeping_game(Frontend& f);

// Swap off, auto-fire period 10, auto-fire off.
void reset_joystick_settings(Frontend& f);
// Reads the swap (0 or 1) and the auto-fire period (0..19) from a ".joy" file; false when it
// cannot be opened (nothing changes then).
bool read_joystick_file(Frontend& f, const char* path);
// "%s/joy/%s.joy" with HomeDir and GameName; false when it cannot be written.
bool write_joystick_file(Frontend& f);
