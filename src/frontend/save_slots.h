#pragma once
#include <cstddef>

struct Frontend;

// GameName fits a 256-byte C string: at most 255 bytes of text.
constexpr size_t GAME_NAME_SIZE = 256;
constexpr size_t GAME_NAME_MAX = GAME_NAME_SIZE - 1;
// Room for every per-game path; a path that would not fit is not used at all.
constexpr size_t GAME_PATH_SIZE = 4096;

// GameName from a file's path without extension: the base name, or the game of a state file
// "sav_<game>_<digit>"; "carta" when empty. Then scans the five slots and the comment file.
void set_game_name(Frontend& f, const char* name);
// No game: nothing is inserted that could name one. The slots are not used and cannot be
// saved to (they would be another game's); the other per-game files are the default game's.
void clear_game_name(Frontend& f);
// Marks each slot used when its state file exists and loads its thumbnail when it has one;
// sets the comment flag when the game's comment file exists.
void scan_save_slots(Frontend& f);
// The comment flag: whether "%s/txt/%s.txt" exists for the current game.
void update_comment_flag(Frontend& f);

// "%s/save/sav_%s_%d.<extension>" with HomeDir, GameName and the slot into `out`; false when
// the slot is not 0..4, there is no game or the path does not fit.
bool slot_file_path(const Frontend& f, int slot, const char* extension, char* out, size_t size);

// Each returns false when it failed; a slot outside 0..4 fails.
bool save_to_slot(Frontend& f, int slot);   // the state and its thumbnail
bool load_from_slot(Frontend& f, int slot); // the state
bool delete_slot(Frontend& f, int slot);    // the state, and the thumbnail of slots 1..4
