#pragma once
// The game's cheats: ten fixed bytes poked into RAM at every frame end, their ".cht" file,
// the RAM search that finds them and the shared list they are imported from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int CHEAT_COUNT = 10;
constexpr int CHEAT_COMMENT_MAX = 24;         // characters kept of any comment
constexpr int CHEAT_MATCHES_SHOWN = 10;       // matching offsets the menu stores and lists
constexpr size_t CHEAT_SNAPSHOT_MIN = 524288; // the snapshot covers at least 512 KB
constexpr int CHEAT_IMPORT_MAX_LINES = 8192;
constexpr int CHEAT_MENU_LINES = 15;

// Status of a cheat record.
constexpr uint8_t CHEAT_EMPTY = 0;
constexpr uint8_t CHEAT_ENABLED = 1;
constexpr uint8_t CHEAT_DISABLED = 2;

// One fixed byte written into the emulated RAM at every frame end. The address is an offset
// into the mapper RAM, not a Z80 address. It is kept in 32 bits: the RAM search reaches past
// 64 KB on machines with more memory, and a match there must stay the byte that was found.
struct Cheat {
    uint8_t status = CHEAT_EMPTY;
    uint32_t address = 0;
    uint8_t value = 0;
    char comment[CHEAT_COMMENT_MAX + 1] = {};
};

// The game's ten cheats and the state of the cheat menu, its RAM search and the import list.
struct CheatState {
    Cheat cheats[CHEAT_COUNT];

    // RAM search: a byte that held old_value in the snapshot and holds new_value now.
    uint8_t old_value = 0, new_value = 0, poke_value = 0;
    std::vector<uint8_t> snapshot; // made at the first opening of the menu, kept for the run
    int match_count = 0;
    uint32_t matches[CHEAT_MATCHES_SHOWN] = {};
    int cursor = 0;   // menu line 0..14, kept between openings
    int selected = 0; // cheat record 0..9, kept between openings

    // Lines of the shared cheat list, read once per run.
    std::vector<std::string> import_lines;
    bool import_loaded = false;
};

// Copies a comment, cut to CHEAT_COMMENT_MAX characters.
void set_cheat_comment(Cheat& c, const char* text);
void clear_cheats(CheatState& s);
// The first empty record, or -1.
int first_empty_cheat(const CheatState& s);

// Writes every enabled cheat into RAM (offset modulo the RAM size). Runs at every frame end.
void apply_cheats(const CheatState& s, std::vector<uint8_t>& ram);
// Replaces the ten records by the lines of a ".cht" file; a missing file leaves none (false).
bool read_cheat_file(CheatState& s, const char* path);
// Writes the non-empty records; false when the file cannot be written.
bool write_cheat_file(const CheatState& s, const char* path);

// The RAM as it is now becomes the snapshot (at least CHEAT_SNAPSHOT_MIN bytes, zeros past
// the RAM).
void make_snapshot(CheatState& s, const std::vector<uint8_t>& ram);
// Counts the offsets whose snapshot byte is old_value and whose RAM byte is new_value and
// keeps the first ten.
void ram_search(CheatState& s, const std::vector<uint8_t>& ram);
// Each match becomes an enabled cheat poking poke_value, named "Cheat <offset>": as many as
// there are empty records, at least one (over the selected record when none is empty).
void add_cheats(CheatState& s, const std::vector<uint8_t>& ram);

// The shared cheat list: the non-blank lines of the file at `path`, read once per run (at
// most CHEAT_IMPORT_MAX_LINES); one line telling there is no file when it cannot be opened.
void load_import_list(CheatState& s, const char* path);
// Parses an importable line ("%x-%x", then a blank and a comment) into `c`, the address taken
// modulo `ram_size` (when non-zero). False when the line does not start with two numbers.
bool parse_import_line(const char* line, uint32_t ram_size, Cheat& c);
