#pragma once
// Loading what the user has: a cartridge for slot A or B (plain, or read out of a zip archive
// into memory), a disk image, a tape; the game name taken from its file, then the game's own
// files. Taking a disk or the tape out again.
#include <string>

struct Frontend;

// False when the file cannot be loaded; why goes to the log, and the machine is left as it
// was when the file cannot be a cartridge. Slot 0 (A) restarts the machine with it and both
// drives empty, named after the file; slot 1 (B) restarts it keeping cartridge A and the disks,
// and names the game only when A is empty.
bool load_rom_file(Frontend& f, const char* path, bool zipped, int slot = 0);
// The image goes into drive 0 or 1. A disk in drive 0 starts the machine again so that it
// boots, the cartridges and the other drive kept. The disk names the game only when no
// cartridge is inserted. DISK_SWAP_DRIVE puts it into drive 0 of the running game instead,
// as a game of several disks asks for its next one: no restart, the name stays.
constexpr int DISK_SWAP_DRIVE = 0x10;
bool load_disk_file(Frontend& f, const char* path, int drive);
// The tape is inserted and the machine starts again (the cartridges and disks kept): with no
// cartridge, the tape loader runs the tape's binary file. It names the game only when no
// cartridge is inserted.
bool load_tape_file(Frontend& f, const char* path);
// The drive or the tape is emptied in the running machine.
void eject_disk(Frontend& f, int drive);
void eject_tape(Frontend& f);
// Whether a disk ROM serves the drives: the machine's, or "disk.rom" in its ROM folder,
// which the next start loads.
bool disk_rom_available(const Frontend& f);
// Whether the user's cartridge is in slot 0 (A) or 1 (B).
bool cartridge_inserted(const Frontend& f, int slot);
// The game's name after cartridge A went out: cartridge B's, else the tape's, else none.
void name_game_after_remaining_media(Frontend& f);
// The key-mapping and joystick files of the current game name (those that exist) and its
// cheat file (none: no cheats).
void load_keys_joystick_cheats(Frontend& f);
// Those, then the game's settings file.
void load_per_game_files(Frontend& f);
