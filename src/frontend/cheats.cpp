/*
 * Keeps a fixed set of cheats, each a byte to write at a RAM address, and offers the ways to find,
 * load, save and apply them. A search compares a snapshot of the RAM with its present content:
 * addresses that held old_value then and hold new_value now are matches, and add_cheats turns them
 * into records that write poke_value. Records also come from ".cht" files and from lines of
 * "cheat.txt". apply_cheats copies the enabled ones into the RAM, while the menu code edits the
 * same CheatState in place, so a change counts from the next apply_cheats call.
 */
#include "frontend/cheats.h"

#include "core/load_file.h"
#include "core/replacing_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/frontend.h"
#include "frontend/text_editor.h"

namespace {

constexpr size_t CHEAT_LINE_BUFFER = 512;
constexpr uint32_t MENU_REPEAT_US = 150001; // a held button acts again after 150 ms
constexpr uint32_t MESSAGE_MS = 1000;
constexpr int MESSAGE_X = 190, MESSAGE_Y = 180;
constexpr int LABEL_X = 50, VALUE_X = 130;
constexpr int CHEAT_LIST_Y = 65;
constexpr int MATCHES_PER_LINE = 5;
constexpr int MATCH_TEXT_WIDTH = 38;
constexpr int CHEAT_TEXT_WIDTH = 36;
constexpr int IMPORT_X = 40, IMPORT_Y = 5;
constexpr int IMPORT_ROWS = 22;
constexpr int IMPORT_TEXT_WIDTH = 52;
constexpr const char* NO_CHEAT_FILE = "no cheat file found !";

// Menu lines.
enum : int {
    // These values are stored in s.cursor and index kMenuLines, so the order here is also the
    // order on the screen and of the cursor's movement.
    LINE_SCAN_OLD,
    LINE_SCAN_NEW,
    LINE_POKE,
    LINE_ADD,
    LINE_SAVE_RAM,
    LINE_ENABLE,
    LINE_ALL,
    LINE_VALUE,
    LINE_IMPORT,
    LINE_EDIT,
    LINE_DELETE,
    LINE_LOAD,
    LINE_SAVE,
    LINE_RESET,
    LINE_BACK,
};

struct MenuLine {
    const char* label;
    int y;
};
// One entry for each LINE_ value, in the same order; `y` is free of that order and only places the
// text.
constexpr MenuLine kMenuLines[CHEAT_MENU_LINES] = {
    {"Scan Old   :", 15}, {"Scan New   :", 25}, {"Poke Value :", 35},  {"Add Cheat  :", 45},
    {"Save RAM", 55},     {"Enable : ", 75},    {"All    : ", 85},     {"Value  : ", 95},
    {"Import : ", 105},   {"Edit   : ", 115},   {"Delete : ", 135},    {"Load cheat", 185},
    {"Save cheat", 195},  {"Reset cheat", 205}, {"Back to Menu", 225},
};

// What a button does to the cursor line.
enum class Action { None, Increase, Decrease, SelectPlus, SelectMinus };

// The values come from map_rgb for the given Video, which is why they are built where they are
// needed and are not constants.
struct Colours {
    uint16_t cyan, yellow, grey, pink, red;
    explicit Colours(const Video& v)
        : cyan(map_rgb(v, 0, 255, 255)), yellow(map_rgb(v, 255, 255, 0)),
          grey(map_rgb(v, 128, 128, 128)), pink(map_rgb(v, 255, 0, 128)),
          red(map_rgb(v, 255, 0, 0)) {}
};

// The three buttons held together end the program. The loops test this combination before a single
// trigger, or LTRIGGER would open the keyboard menu first.
constexpr ButtonMask EXIT_BUTTONS = button::START | button::LTRIGGER | button::RTRIGGER;

const std::vector<uint8_t>& ram_of(const Frontend& f) {
    return f.machine.mem.ram_block;
}

// The menu repeat rule: draw, wait for a held button; the mask of the last action counts again
// only once more than 150 ms have passed.
struct Repeat {
    // Starts at 0, which differs from a mask with a button in it, so the first press acts without
    // delay.
    uint32_t mask = 0;
    uint32_t time = 0;
};

// Returns the buttons of the next action, or 0 when the program ends; callers must then check
// program_ending, since 0 matches none of their buttons. The screen is drawn again on each pass,
// also while a held button is being ignored.
template <class Draw> uint32_t wait_menu_button(Frontend& f, Repeat& repeat, Draw draw) {
    for (;;) {
        draw();
        flip_screen(f.video);
        ButtonReading reading;
        if (!wait_for_button(f.platform, reading)) return 0; // the program ends
        // Bits outside BUTTON_READ_MASK are dropped first, because this comparison and the
        // callers' == tests would fail on a stray one.
        const uint32_t mask = reading.mask & BUTTON_READ_MASK;
        // With the same buttons held, 150000 microseconds after the last action is still too early
        // and 150001 is enough. Another combination acts at once.
        if (mask == repeat.mask && reading.time - repeat.time < MENU_REPEAT_US) continue;
        repeat.mask = mask;
        repeat.time = reading.time;
        return mask;
    }
}

// Only the space counts as blank, so a line with a tab is text; an empty string is blank.
bool is_blank_line(const char* text) {
    for (; *text; ++text)
        if (*text != ' ') return false;
    return true;
}

// Reads the number at the start of the text and ignores what follows: "63 x" gives 63 hexadecimal.
// False when no digit is found, as in an empty field.
bool parse_hex(const char* text, unsigned& out) {
    return std::sscanf(text, "%x", &out) == 1;
}

// One ".cht" line: "status,address,value,comment".
bool parse_cheat_line(char* line, Cheat& c) {
    // The first three commas separate the fields, and later ones belong to the comment: after the
    // status, "c010,63,Lives, max" gives address C010, value 63 and comment "Lives, max". The line
    // is cut up in place, so the caller cannot use it as a whole afterwards.
    char* comma1 = std::strchr(line, ',');
    char* comma2 = comma1 ? std::strchr(comma1 + 1, ',') : nullptr;
    char* comma3 = comma2 ? std::strchr(comma2 + 1, ',') : nullptr;
    if (!comma3) return false;
    *comma1 = *comma2 = *comma3 = 0;
    int status = 0;
    unsigned address = 0, value = 0;
    // The status is decimal, address and value are hexadecimal, just as write_cheat_file prints
    // them.
    if (std::sscanf(line, "%d", &status) != 1) return false;
    if (!parse_hex(comma1 + 1, address) || !parse_hex(comma2 + 1, value)) return false;
    // Only the two states a record can have; anything else is not a cheat of this program.
    if (status != CHEAT_ENABLED && status != CHEAT_DISABLED) return false;
    // Assigned after the last check, so a rejected line leaves the caller's record untouched.
    c = Cheat{};
    c.status = uint8_t(status);
    c.address = address;
    // Keeps the low byte, so 1FF becomes FF. The address is stored unreduced; apply_cheats fits it
    // to the RAM.
    c.value = uint8_t(value);
    set_cheat_comment(c, comma3 + 1);
    return true;
}

// Returns -1 when the list is full; callers then fall back to the selected record, so the result
// must be tested before it is used as an index.
int first_empty(const CheatState& s) {
    for (int k = 0; k < CHEAT_COUNT; ++k)
        if (s.cheats[k].status == CHEAT_EMPTY) return k;
    return -1;
}

void make_snapshot(Frontend& f) {
    CheatState& s = f.cheats;
    const std::vector<uint8_t>& ram = ram_of(f);
    // At least CHEAT_SNAPSHOT_MIN bytes, with zeros behind the RAM's own content. The size must
    // not fall below the RAM's, since the copy below writes that many bytes.
    s.snapshot.assign(std::max(CHEAT_SNAPSHOT_MIN, ram.size()), 0);
    std::copy(ram.begin(), ram.end(), s.snapshot.begin());
}

// The matches as the menu lists them: two lines of five at most.
void match_text(const CheatState& s, char lines[2][64]) {
    lines[0][0] = lines[1][0] = 0;
    if (s.match_count == 0) {
        std::snprintf(lines[0], 64, "No match");
    } else {
        const int stored = std::min(s.match_count, CHEAT_MATCHES_SHOWN);
        for (int k = 0; k < stored; ++k) {
            char* line = lines[k / MATCHES_PER_LINE];
            const size_t used = std::strlen(line);
            std::snprintf(line + used, 64 - used, k % MATCHES_PER_LINE ? ",%04X" : "%04X",
                          unsigned(s.matches[k]));
        }
        // The total in brackets also counts the addresses that are not listed.
        if (s.match_count > CHEAT_MATCHES_SHOWN) {
            char* line = lines[1];
            const size_t used = std::strlen(line);
            std::snprintf(line + used, 64 - used, " ... (%d)", s.match_count);
        }
    }
    pad_text(lines[0], MATCH_TEXT_WIDTH);
    if (lines[1][0]) pad_text(lines[1], MATCH_TEXT_WIDTH);
}

// Paints the whole screen from CheatState and changes none of it. Nothing is visible until the
// caller flips the screen, which lets show_cheat_message add its text to the same picture.
void draw_cheat_menu(Frontend& f) {
    Video& v = f.video;
    const CheatState& s = f.cheats;
    const Colours c(v);
    draw_menu_background(v);
    draw_game_title(f);
    for (int line = 0; line < CHEAT_MENU_LINES; ++line) {
        const uint16_t colour = line == s.cursor ? c.cyan : line == LINE_DELETE ? c.yellow : c.grey;
        draw_text(v, LABEL_X, kMenuLines[line].y, kMenuLines[line].label, colour);
        char value[64] = "";
        if (line == LINE_SCAN_OLD) std::snprintf(value, sizeof value, "%02X", s.old_value);
        if (line == LINE_SCAN_NEW) std::snprintf(value, sizeof value, "%02X", s.new_value);
        if (line == LINE_POKE) std::snprintf(value, sizeof value, "%02X", s.poke_value);
        if (value[0]) draw_text(v, VALUE_X, kMenuLines[line].y, value, colour);
        // This line has two rows of text, so it is drawn apart from the single values above.
        if (line == LINE_ADD) {
            char text[2][64];
            match_text(s, text);
            draw_text(v, VALUE_X, kMenuLines[line].y, text[0], colour);
            if (text[1][0])
                draw_text(v, VALUE_X, kMenuLines[line].y + TEXT_LINE_HEIGHT, text[1], colour);
        }
    }
    for (int k = 0; k < CHEAT_COUNT; ++k) {
        const Cheat& cheat = s.cheats[k];
        char text[64];
        if (cheat.status == CHEAT_EMPTY)
            std::snprintf(text, sizeof text, "[ ]     -   Empty");
        else
            std::snprintf(text, sizeof text, "[%c] %04X-%02X %s",
                          cheat.status == CHEAT_ENABLED ? 'X' : ' ', unsigned(cheat.address),
                          cheat.value, cheat.comment);
        // The padding gives the rows a common width whatever the length of their comments.
        pad_text(text, CHEAT_TEXT_WIDTH);
        draw_text(v, VALUE_X, CHEAT_LIST_Y + TEXT_LINE_HEIGHT * k, text,
                  k == s.selected ? c.pink : c.grey);
    }
}

// Blocks for MESSAGE_MS without reading the buttons. The message vanishes when the menu loop draws
// its next picture.
void show_cheat_message(Frontend& f, const char* text, uint16_t colour) {
    draw_cheat_menu(f);
    draw_text(f.video, MESSAGE_X, MESSAGE_Y, text, colour);
    flip_screen(f.video);
    f.clock->delay_ms(MESSAGE_MS);
}

// The records are cleared after the message, so the picture behind it still shows the old list.
void reset_cheats(Frontend& f) {
    show_cheat_message(f, "Reset cheat !", Colours(f.video).yellow);
    clear_cheats(f.cheats);
}

// Turns matches into enabled records, lowest address first, until the free records are used up.
void add_cheats(Frontend& f) {
    CheatState& s = f.cheats;
    if (s.match_count == 0) {
        show_cheat_message(f, "No address to add !", Colours(f.video).yellow);
        return;
    }
    int empty = 0;
    for (const Cheat& c : s.cheats)
        empty += c.status == CHEAT_EMPTY;
    // Three free records take the first three matches. With none free, one match is still taken
    // and replaces the selected record.
    int wanted = std::max(empty, 1);
    const std::vector<uint8_t>& ram = ram_of(f);
    const size_t size = std::min(ram.size(), s.snapshot.size());
    for (size_t i = 0; i < size && wanted > 0; ++i) {
        // The search is repeated here because s.matches holds just the first CHEAT_MATCHES_SHOWN
        // addresses, and there may be more free records than that.
        if (s.snapshot[i] != s.old_value || ram[i] != s.new_value) continue;
        // Looked up anew for each match, since the record filled in the previous pass is no longer
        // empty.
        const int free_record = first_empty(s);
        Cheat& c = s.cheats[free_record >= 0 ? free_record : s.selected];
        c = Cheat{};
        c.status = CHEAT_ENABLED;
        c.address = uint32_t(i);
        c.value = s.poke_value;
        // "Cheat " and at most eight digits: always within the comment.
        std::snprintf(c.comment, sizeof c.comment, "Cheat %04X", unsigned(i));
        --wanted;
    }
}

// Gives the used records one common state, the opposite of the first used one. If the first is
// disabled, they become enabled, even those that already were; empty records stay empty.
void toggle_all(Frontend& f) {
    CheatState& s = f.cheats;
    int status = -1;
    for (Cheat& c : s.cheats) {
        if (c.status == CHEAT_EMPTY) continue;
        if (status < 0) status = c.status == CHEAT_ENABLED ? CHEAT_DISABLED : CHEAT_ENABLED;
        c.status = uint8_t(status);
    }
    if (status < 0) show_cheat_message(f, "Cheats are empty !", Colours(f.video).yellow);
}

// Moves the selection round in a circle: RIGHT on the last record leads to the first, LEFT on the
// first to the last. Other actions leave it alone.
void step_selected(CheatState& s, Action a) {
    if (a == Action::Increase) s.selected = (s.selected + 1) % CHEAT_COUNT;
    if (a == Action::Decrease) s.selected = (s.selected + CHEAT_COUNT - 1) % CHEAT_COUNT;
}

bool is_select(Action a) {
    return a == Action::SelectPlus || a == Action::SelectMinus;
}

// Runs a line action; true when the menu is left.
bool line_action(Frontend& f, Action a) {
    CheatState& s = f.cheats;
    // Refers to the record selected on entry. After step_selected moves the selection the code
    // leaves the switch, so the old record is not changed by mistake.
    Cheat& selected = s.cheats[s.selected];
    const Colours colours(f.video);
    const int delta = a == Action::Increase ? 1 : a == Action::Decrease ? -1 : 0;
    switch (s.cursor) {
    case LINE_SCAN_OLD:
    case LINE_SCAN_NEW:
    case LINE_POKE: {
        // A and B give a delta of 0 and do nothing on the three value lines.
        if (delta == 0) break;
        uint8_t& value = s.cursor == LINE_SCAN_OLD   ? s.old_value
                         : s.cursor == LINE_SCAN_NEW ? s.new_value
                                                     : s.poke_value;
        // The sum is made as an int and cut back to a byte, so stepping up from FF gives 00.
        value = uint8_t(value + delta);
        ram_search(f);
        break;
    }
    case LINE_ADD: add_cheats(f); break;
    case LINE_SAVE_RAM:
        make_snapshot(f);
        // Snapshot and RAM are equal at this point, so there are matches only if old_value equals
        // new_value. The usual course is to save, let the game change the value and search again.
        ram_search(f);
        show_cheat_message(f, "Ram saved !", colours.yellow);
        break;
    case LINE_ENABLE:
    case LINE_VALUE:
    case LINE_DELETE:
        step_selected(s, a);
        // LEFT and RIGHT have done their work by moving the selection; what follows changes a
        // record.
        if (!is_select(a)) break;
        if (selected.status == CHEAT_EMPTY) {
            show_cheat_message(f, "Cheat is empty !", colours.yellow);
        } else if (s.cursor == LINE_ENABLE) {
            selected.status = selected.status == CHEAT_ENABLED ? CHEAT_DISABLED : CHEAT_ENABLED;
        } else if (s.cursor == LINE_VALUE) {
            selected.value = uint8_t(selected.value + (a == Action::SelectPlus ? 1 : -1));
        } else {
            selected = Cheat{};
        }
        break;
    case LINE_ALL: toggle_all(f); break;
    case LINE_IMPORT: {
        step_selected(s, a);
        if (!is_select(a)) break;
        // The import fills gaps first, so the selected record is at risk only in a full list.
        const int target = first_empty(s);
        import_cheat(f, target >= 0 ? target : s.selected);
        break;
    }
    case LINE_EDIT: {
        char path[4096];
        std::snprintf(path, sizeof path, "%s/cheat.txt", f.HomeDir.c_str());
        text_editor(f, path);
        break;
    }
    case LINE_LOAD: {
        const int result = file_selector(f, 5, 0);
        // Results other than 1 and -1 show nothing.
        if (result == 1) show_cheat_message(f, "File loaded !", colours.yellow);
        if (result == -1) show_cheat_message(f, "Can't load file !", colours.red);
        break;
    }
    case LINE_SAVE:
        if (write_cheat_file(f))
            show_cheat_message(f, "File saved !", colours.yellow);
        else
            show_cheat_message(f, "Can't save file !", colours.red);
        break;
    case LINE_RESET: reset_cheats(f); break;
    case LINE_BACK: return true;
    default: break;
    }
    return false;
}

// Reads "cheat.txt" into s.import_lines once; later calls keep those lines for as long as
// import_loaded stays set.
void load_import_list(Frontend& f) {
    CheatState& s = f.cheats;
    if (s.import_loaded) return;
    // Set before the file is opened, so a missing file is remembered too and not tried again on
    // each visit.
    s.import_loaded = true;
    s.import_lines.clear();
    char path[4096];
    std::snprintf(path, sizeof path, "%s/cheat.txt", f.HomeDir.c_str());
    std::FILE* file = fopen_regular(path, "rb");
    if (!file) {
        s.import_lines.emplace_back(NO_CHEAT_FILE);
        return;
    }
    char line[CHEAT_LINE_BUFFER];
    bool complete = true;
    // The limit counts stored lines: blank ones are read past without using it up.
    while (int(s.import_lines.size()) < CHEAT_IMPORT_MAX_LINES &&
           read_text_line(file, line, sizeof line, complete) >= 0) {
        // The rest of an overlong line would otherwise show up as further entries.
        if (!complete) skip_text_line(file);
        if (line[0] && !is_blank_line(line)) s.import_lines.emplace_back(line);
    }
    std::fclose(file);
}

} // namespace

// A null text gives an empty comment, and a long one is cut to the field with its terminator kept.
// The text must not point into c.comment itself, because snprintf does not allow overlapping
// buffers.
void set_cheat_comment(Cheat& c, const char* text) {
    std::snprintf(c.comment, sizeof c.comment, "%s", text ? text : "");
}

void clear_cheats(CheatState& s) {
    for (Cheat& c : s.cheats)
        c = Cheat{};
}

// Writes each enabled value once per call, so a value that the running game overwrites holds only
// if this is called again. When two records share an address, the later one wins.
void apply_cheats(Frontend& f) {
    std::vector<uint8_t>& ram = f.machine.mem.ram_block;
    // An empty RAM would make the remainder below a division by zero.
    if (ram.empty()) return;
    // The remainder keeps the write inside the RAM: with 4000 hexadecimal bytes, address C010
    // lands on 0010.
    for (const Cheat& c : f.cheats.cheats)
        if (c.status == CHEAT_ENABLED) ram[c.address % ram.size()] = c.value;
}

// The old records are gone even when the file cannot be opened. True means that the file was
// opened, not that it held a usable line.
bool read_cheat_file(Frontend& f, const char* path) {
    CheatState& s = f.cheats;
    clear_cheats(s);
    std::FILE* file = fopen_regular(path, "rb");
    if (!file) return false;
    char line[CHEAT_LINE_BUFFER];
    bool complete = true;
    int count = 0;
    // Only accepted lines raise the count, so comments and malformed lines take no record, and
    // reading stops once the records are full.
    while (count < CHEAT_COUNT && read_text_line(file, line, sizeof line, complete) >= 0) {
        // The rest of an overlong line is not a line of its own.
        if (!complete) skip_text_line(file);
        if (line[0] == '#') continue;
        Cheat c;
        if (parse_cheat_line(line, c)) s.cheats[count++] = c;
    }
    std::fclose(file);
    return true;
}

// Writes one line for each used record, in the form parse_cheat_line reads. Empty records are left
// out, so after loading the file the cheats stand together at the front. True only if the final
// commit succeeds.
bool write_cheat_file(Frontend& f) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/cht/%s.cht", f.HomeDir.c_str(), f.GameName.c_str());
    ReplacingFile out(path);
    std::FILE* file = out.stream();
    if (!file) return false;
    for (const Cheat& c : f.cheats.cheats)
        if (c.status != CHEAT_EMPTY)
            std::fprintf(file, "%d,%x,%x,%s\n", c.status, unsigned(c.address), c.value, c.comment);
    return out.commit();
}

// Lists the addresses whose byte went from old_value to new_value. For a counter that fell from 3
// to 2 since the snapshot, set old to 03 and new to 02; taking new snapshots as the counter
// changes narrows the list.
void ram_search(Frontend& f) {
    CheatState& s = f.cheats;
    s.match_count = 0;
    const std::vector<uint8_t>& ram = ram_of(f);
    // The snapshot may be longer than the RAM because of its minimum size, so only the part both
    // have is compared.
    const size_t size = std::min(ram.size(), s.snapshot.size());
    for (size_t i = 0; i < size; ++i) {
        if (s.snapshot[i] != s.old_value || ram[i] != s.new_value) continue;
        if (s.match_count < CHEAT_MATCHES_SHOWN) s.matches[s.match_count] = uint32_t(i);
        // Counts on when the array is full, so the menu can tell how many matches there are in
        // all.
        ++s.match_count;
    }
}

// Reads "address-value comment" with both numbers hexadecimal: "C010-63 Lives" gives an enabled
// cheat that writes 63 to C010, with the comment "Lives". A line without both numbers returns
// false and leaves `c` alone.
bool parse_import_line(const char* line, uint32_t ram_size, Cheat& c) {
    unsigned address = 0, value = 0;
    if (std::sscanf(line, "%x-%x", &address, &value) != 2) return false;
    c = Cheat{};
    c.status = CHEAT_ENABLED;
    // Reduced to the RAM's size at once, so the menu shows the address that is really written; a
    // size of 0 keeps it as read.
    c.address = ram_size ? address % ram_size : address;
    c.value = uint8_t(value);
    const char* comment = "";
    // The comment starts after the first space behind the dash, with further spaces skipped.
    // Without such a space it stays empty.
    if (const char* dash = std::strchr(line, '-')) {
        if (const char* blank = std::strchr(dash, ' ')) {
            comment = blank;
            while (*comment == ' ')
                ++comment;
        }
    }
    set_cheat_comment(c, comment);
    return true;
}

// Works on the list that load_import_list keeps, and writes to record `index` only when the chosen
// line parses. An index out of range returns false before anything is drawn.
bool import_cheat(Frontend& f, int index) {
    CheatState& s = f.cheats;
    wait_for_release(f.platform);
    load_import_list(f);
    if (index < 0 || index >= CHEAT_COUNT) return false;
    const int count = int(s.import_lines.size());
    int cursor = 0, first = 0;
    const Colours colours(f.video);
    Repeat repeat;
    auto draw = [&] {
        draw_menu_background(f.video);
        // Both limits are needed: the rows that fit on the screen and the lines left from `first`
        // on.
        for (int row = 0; row < IMPORT_ROWS && first + row < count; ++row) {
            char text[IMPORT_TEXT_WIDTH + 1];
            std::snprintf(text, sizeof text, "%s", s.import_lines[first + row].c_str());
            pad_text(text, IMPORT_TEXT_WIDTH);
            draw_text(f.video, IMPORT_X, IMPORT_Y + TEXT_LINE_HEIGHT * row, text,
                      first + row == cursor ? colours.pink : colours.grey);
        }
    };
    for (;;) {
        const uint32_t mask = wait_menu_button(f, repeat, draw);
        if ((mask & EXIT_BUTTONS) == EXIT_BUTTONS) end_program(f, 0);
        if (program_ending(f)) return false;
        if (mask & button::SELECT) break;
        if (mask & button::UP) {
            if (cursor > 0) --cursor;
        } else if (mask & button::DOWN) {
            if (cursor + 1 < count) ++cursor;
        } else if (mask == button::LEFT) {
            cursor = std::max(cursor - IMPORT_ROWS, 0);
        } else if (mask == button::RIGHT) {
            // A file without a single line leaves the list empty: the cursor stays on line 0.
            cursor = std::max(std::min(cursor + IMPORT_ROWS, count - 1), 0);
        } else if (mask & (button::A | button::B)) {
            Cheat c;
            // The line telling that there is no file is not importable ("n" is no digit).
            if (cursor < count &&
                parse_import_line(s.import_lines[cursor].c_str(), uint32_t(ram_of(f).size()), c)) {
                s.cheats[index] = c;
                // Keeps the A or B press from acting again in the cheat menu, where it would
                // trigger the line under the cursor.
                wait_for_release(f.platform);
                return true;
            }
        }
        if (cursor < first) first = cursor;
        if (cursor >= first + IMPORT_ROWS) first = cursor - IMPORT_ROWS + 1;
    }
    wait_for_release(f.platform);
    return false;
}

// Prepares the snapshot and the match list, then loops until Back, SELECT, Y, LTRIGGER or the end
// of the program. When the program ends it returns at once, without the wait and the clearing at
// the bottom.
void cheat_menu(Frontend& f) {
    CheatState& s = f.cheats;
    wait_for_release(f.platform);
    if (s.snapshot.empty()) make_snapshot(f);
    // A RAM made larger since (another model or size) is still searched whole.
    if (s.snapshot.size() < ram_of(f).size()) s.snapshot.resize(ram_of(f).size(), 0);
    // Comes after the snapshot has its final size, because the search covers no more than the
    // snapshot does.
    ram_search(f);
    Repeat repeat;
    for (;;) {
        const uint32_t mask = wait_menu_button(f, repeat, [&] { draw_cheat_menu(f); });
        if ((mask & EXIT_BUTTONS) == EXIT_BUTTONS) end_program(f, 0);
        if (program_ending(f)) return;
        if (mask & button::LTRIGGER) {
            keyboard_menu(f);
            break;
        }
        if (mask & button::RTRIGGER) {
            reset_cheats(f);
            // Skips the rest of the pass, so a button held along with RTRIGGER does not also move
            // the cursor or leave the menu.
            continue;
        }
        Action action = Action::None;
        if (mask == button::RIGHT) action = Action::Increase;
        if (mask == button::LEFT) action = Action::Decrease;
        if (mask == button::A) action = Action::SelectPlus;
        if (mask == button::B) action = Action::SelectMinus;
        if (action != Action::None) {
            if (line_action(f, action)) break;
        } else if (mask & button::UP) {
            // Unlike in the import list, the cursor wraps here: UP on the first line leads to
            // "Back to Menu".
            s.cursor = s.cursor > 0 ? s.cursor - 1 : CHEAT_MENU_LINES - 1;
        } else if (mask & button::DOWN) {
            s.cursor = s.cursor + 1 < CHEAT_MENU_LINES ? s.cursor + 1 : 0;
        } else if (mask & (button::SELECT | button::Y)) {
            break;
        }
    }
    // Whoever reads the buttons next must not see the press that closed the menu.
    wait_for_release(f.platform);
    clear_screen(f.video);
}
