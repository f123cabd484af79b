#pragma once
// Listing a folder for the file selector: what a file is by its extension, the names of one
// kind sorted as the handheld sorts them, and the save-state pictures and comments that go
// with the games listed. The browser's memory is kept with the listing.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct dirent;

// What a file is, from the text after the last "." of its name (compared ignoring case).
using FileKind = int;
constexpr FileKind FILE_KIND_NONE = 0;
constexpr FileKind FILE_KIND_ROM = 1;      // ".rom", ".mx1", ".mx2"
constexpr FileKind FILE_KIND_STATE = 2;    // ".sta"
constexpr FileKind FILE_KIND_KEYS = 3;     // ".kbd"
constexpr FileKind FILE_KIND_JOYSTICK = 4; // ".joy"
constexpr FileKind FILE_KIND_CHEATS = 5;   // ".cht"
constexpr FileKind FILE_KIND_DISK = 6;     // ".dsk", ".dsz"
constexpr FileKind FILE_KIND_ZIP = 7;      // ".zip"
constexpr FileKind FILE_KIND_SETTINGS = 8; // ".set"

// Names listed of one folder (besides ".."): the first ones in the listing's order. A folder
// that holds more says so.
constexpr int SELECTOR_MAX_ENTRIES = 16384;
constexpr int SELECTOR_VISIBLE_ROWS = 20;
constexpr int SELECTOR_NAME_COLUMNS = 28;
// Start directories: one each for key mapping, joystick, cheats, disks and settings, and one
// shared by every other kind (the ROM folder).
constexpr int SELECTOR_START_DIRS = 6;

// One listed name; a directory's name ends in "/".
struct DirEntry {
    std::string name;
    bool is_dir = false;
};

// A game name and the file of the save or comment folder that belongs to it.
struct GameFile {
    std::string game;
    std::string file;
};

// The browser's state, kept for the whole run.
struct FileSelector {
    std::string start_dir[SELECTOR_START_DIRS];
    bool start_dirs_built = false;
    int cursor = 0; // shared by every kind
    int first_visible = 0;
    FileKind kind = FILE_KIND_ROM;    // what the current browse lists
    std::vector<DirEntry> entries;    // ".." first when present, then sorted
    size_t max_entries = SELECTOR_MAX_ENTRIES;
    bool more_entries = false;        // the folder holds names beyond the first max_entries
    std::vector<GameFile> thumbnails; // "sav_<game>_<n>.png" in the save folder
    std::vector<GameFile> comments;   // "<game>.txt" in the comment folder
    // Equal names keep the order of a shuffle; the generator is the selector's own.
    std::minstd_rand shuffle;
    // Letter jumps with the on-screen keyboard.
    bool keyboard_open = false;
    int jump_char = 0;   // the previous jump's character; 0: none
    int jump_index = -1; // the entry it found; -1: none
    // The entry under the cursor as last drawn: its preview was loaded and its comment.
    bool preview_loaded = false;
    char comment[64] = {};
};

// a..z as A..Z, every other byte as it is (the sort and the letter jumps).
constexpr char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
// The last component of a path.
const char* base_name(const char* path);
// The path without the extension of its last component.
std::string without_extension(const char* path);

FileKind file_kind_of(const char* name);
// The start directory buffer used by a kind.
int start_dir_index(FileKind kind);
// Whether `entry`, read from the folder `dir` (ending in "/"), is a folder; a link or an
// entry of unknown type is looked up.
bool is_directory_entry(const std::string& dir, const dirent* entry);
// The order of the listed names: a..z as A..Z except inside two-byte Shift-JIS characters,
// then byte by byte as signed chars.
bool name_sorts_before(const std::string& a, const std::string& b);
// Fills the entry list with the directory's names of the selector's kind: all of them are
// sorted, and the first `max_entries` are kept.
void list_directory(FileSelector& s, const std::string& directory);
// The index of save thumbnails and comment files, from the "save" and "txt" folders of `home`.
void build_file_indexes(FileSelector& s, const std::string& home);
