#pragma once
// Loading a game: a cartridge (plain, or out of a zip archive through a temporary file) or a
// disk image, the game name taken from its file, then the game's own files.

struct Frontend;

constexpr const char* UNZIP_TEMP_NAME = "/unzip.tmp"; // under HomeDir

// False when the file cannot be loaded. A ROM restarts the machine with it in cartridge slot A
// (both drives empty).
bool load_rom_file(Frontend& f, const char* path, bool zipped);
// The image goes into drive 0 or 1 of the running machine.
bool load_disk_file(Frontend& f, const char* path, int drive);
// The key-mapping and joystick files of the current game name (those that exist) and its
// cheat file (none: no cheats).
void load_keys_joystick_cheats(Frontend& f);
// Those, then the game's settings file.
void load_per_game_files(Frontend& f);
