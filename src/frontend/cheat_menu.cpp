/*
 * Runs two screens, the cheat menu and the list of importable lines, each as a loop that draws,
 * waits for a button and acts on it. cheat_menu turns the button into an Action and line_action
 * applies it to the line under the cursor, which may open the import list, the text editor or the
 * file selector. Cursor, selected record, search values and snapshot live in f.cheats, so they
 * survive leaving the menu. The match list depends on the snapshot, the RAM and the search values,
 * and is therefore searched again after a change to one of them.
 */
#include "frontend/cheat_menu.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/cheats.h"
#include "frontend/draw.h"
#include "frontend/file_listing.h"
#include "frontend/file_selector.h"
#include "frontend/frontend.h"
#include "frontend/keyboard_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/platform.h"
#include "frontend/text_editor.h"

namespace {

constexpr int MESSAGE_X = 190, MESSAGE_Y = 180;
constexpr int LABEL_X = 50, VALUE_X = 130;
constexpr int CHEAT_LIST_Y = 65;
constexpr int MATCHES_PER_LINE = 5;
constexpr int MATCH_TEXT_WIDTH = 38;
constexpr int CHEAT_TEXT_WIDTH = 36;
constexpr int IMPORT_X = 40, IMPORT_Y = 5;
constexpr int IMPORT_ROWS = 22;
constexpr int IMPORT_TEXT_WIDTH = 52;

// Menu lines.
enum : int {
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
// Indexed by the LINE_ values, as s.cursor is: a new line needs its enum value and its entry at
// the same position.
constexpr MenuLine kMenuLines[CHEAT_MENU_LINES] = {
    {"Scan Old   :", 15}, {"Scan New   :", 25}, {"Poke Value :", 35},  {"Add Cheat  :", 45},
    {"Save RAM", 55},     {"Enable : ", 75},    {"All    : ", 85},     {"Value  : ", 95},
    {"Import : ", 105},   {"Edit   : ", 115},   {"Delete : ", 135},    {"Load cheat", 185},
    {"Save cheat", 195},  {"Reset cheat", 205}, {"Back to Menu", 225},
};

// What a button does to the cursor line.
enum class Action { None, Increase, Decrease, SelectPlus, SelectMinus };

// Compared as a whole and before the single triggers, because each trigger alone has a meaning of
// its own in cheat_menu.
constexpr ButtonMask EXIT_BUTTONS = button::START | button::LTRIGGER | button::RTRIGGER;

const std::vector<uint8_t>& ram_of(const Frontend& f) {
    return f.machine.mem.ram_block;
}

// Draws the screen and waits for a button that may act.
template <class Draw> ButtonMask wait_menu_button(Frontend& f, MenuRepeat& repeat, Draw draw) {
    draw();
    flip_screen(f.video);
    // The caller keeps `repeat` for the whole life of its loop, so a button held across two calls
    // is recognised as held.
    return wait_for_action(f.platform, repeat);
}

// The import list and the editor both take the path from here, so they work on the same file.
std::string cheat_list_path(const Frontend& f) {
    return f.HomeDir + "/cheat.txt";
}

// The matches as the menu lists them: two lines of five at most.
void match_text(const CheatState& s, char lines[2][64]) {
    // Both lines must start empty: the text is appended at strlen, and an empty second line tells
    // the caller not to draw it.
    lines[0][0] = lines[1][0] = 0;
    if (s.match_count == 0) {
        std::snprintf(lines[0], 64, "No match");
    } else {
        // match_count counts matches beyond those stored, so it must not be used as the bound for
        // reading `matches`.
        const int stored = std::min(s.match_count, CHEAT_MATCHES_SHOWN);
        for (int k = 0; k < stored; ++k) {
            char* line = lines[k / MATCHES_PER_LINE];
            const size_t used = std::strlen(line);
            std::snprintf(line + used, 64 - used, k % MATCHES_PER_LINE ? ",%04X" : "%04X",
                          unsigned(s.matches[k]));
        }
        if (s.match_count > CHEAT_MATCHES_SHOWN) {
            char* line = lines[1];
            const size_t used = std::strlen(line);
            // Five addresses of at most eight digits with four commas take 44 characters and this
            // suffix at most 17, so the 64 bytes hold the longest line.
            std::snprintf(line + used, 64 - used, " ... (%d)", s.match_count);
        }
    }
    pad_text(lines[0], MATCH_TEXT_WIDTH);
    if (lines[1][0]) pad_text(lines[1], MATCH_TEXT_WIDTH);
}

void draw_cheat_menu(Frontend& f) {
    Video& v = f.video;
    const CheatState& s = f.cheats;
    const MenuColours c(v);
    draw_menu_background(v);
    draw_game_title(f.video, f.GameName);
    for (int line = 0; line < CHEAT_MENU_LINES; ++line) {
        // The cursor colour is tested first, so Delete loses its yellow while the cursor is on it.
        const uint16_t colour = line == s.cursor ? c.cyan : line == LINE_DELETE ? c.yellow : c.grey;
        draw_text(v, LABEL_X, kMenuLines[line].y, kMenuLines[line].label, colour);
        char value[64] = "";
        if (line == LINE_SCAN_OLD) std::snprintf(value, sizeof value, "%02X", s.old_value);
        if (line == LINE_SCAN_NEW) std::snprintf(value, sizeof value, "%02X", s.new_value);
        if (line == LINE_POKE) std::snprintf(value, sizeof value, "%02X", s.poke_value);
        if (value[0]) draw_text(v, VALUE_X, kMenuLines[line].y, value, colour);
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
        // An enabled cheat that writes 63 to C010 reads "[X] C010-63" and then its comment; a
        // disabled one has a blank between the brackets.
        if (cheat.status == CHEAT_EMPTY)
            std::snprintf(text, sizeof text, "[ ]     -   Empty");
        else
            std::snprintf(text, sizeof text, "[%c] %04X-%02X %s",
                          cheat.status == CHEAT_ENABLED ? 'X' : ' ', unsigned(cheat.address),
                          cheat.value, cheat.comment);
        pad_text(text, CHEAT_TEXT_WIDTH);
        draw_text(v, VALUE_X, CHEAT_LIST_Y + TEXT_LINE_HEIGHT * k, text,
                  k == s.selected ? c.pink : c.grey);
    }
}

void show_cheat_message(Frontend& f, const char* text, uint16_t colour) {
    show_menu_message(
        f.video, f.platform, [&f] { draw_cheat_menu(f); }, MESSAGE_X, MESSAGE_Y, text, colour);
}

// The message asks nothing: the records are cleared after it in any case.
void reset_cheats(Frontend& f) {
    show_cheat_message(f, "Reset cheat !", MenuColours(f.video).yellow);
    clear_cheats(f.cheats);
}

// Trusts match_count from the last ram_search, which the menu runs on entry and after each change
// of a value or of the snapshot.
void add_matches(Frontend& f) {
    if (f.cheats.match_count == 0)
        show_cheat_message(f, "No address to add !", MenuColours(f.video).yellow);
    else
        add_cheats(f.cheats, ram_of(f));
}

// The first used record decides for the others, so a mixed list becomes uniform: enabled,
// disabled, empty turns into disabled, disabled, empty. A status still at -1 after the loop means
// that no record was in use.
void toggle_all(Frontend& f) {
    CheatState& s = f.cheats;
    int status = -1;
    for (Cheat& c : s.cheats) {
        if (c.status == CHEAT_EMPTY) continue;
        if (status < 0) status = c.status == CHEAT_ENABLED ? CHEAT_DISABLED : CHEAT_ENABLED;
        c.status = uint8_t(status);
    }
    if (status < 0) show_cheat_message(f, "Cheats are empty !", MenuColours(f.video).yellow);
}

void step_selected(CheatState& s, Action a) {
    if (a == Action::Increase) s.selected = (s.selected + 1) % CHEAT_COUNT;
    // Adding CHEAT_COUNT keeps the operand from going negative: one step down from record 0 gives
    // CHEAT_COUNT - 1, the last one.
    if (a == Action::Decrease) s.selected = (s.selected + CHEAT_COUNT - 1) % CHEAT_COUNT;
}

bool is_select(Action a) {
    return a == Action::SelectPlus || a == Action::SelectMinus;
}

// Runs a line action; true when the menu is left.
bool line_action(Frontend& f, Action a) {
    CheatState& s = f.cheats;
    // Bound before step_selected may move the selection. That is harmless because a step and a
    // select never come from the same action, so the reference is not used after a move.
    Cheat& selected = s.cheats[s.selected];
    const MenuColours colours(f.video);
    const int delta = a == Action::Increase ? 1 : a == Action::Decrease ? -1 : 0;
    switch (s.cursor) {
    case LINE_SCAN_OLD:
    case LINE_SCAN_NEW:
    case LINE_POKE: {
        if (delta == 0) break;
        uint8_t& value = s.cursor == LINE_SCAN_OLD   ? s.old_value
                         : s.cursor == LINE_SCAN_NEW ? s.new_value
                                                     : s.poke_value;
        // The byte wraps at both ends: FF plus 1 gives 00, and 00 minus 1 gives FF.
        value = uint8_t(value + delta);
        ram_search(s, ram_of(f));
        break;
    }
    // Lines that don't look at the action, such as this one, run for LEFT and RIGHT as well as for
    // A and B.
    case LINE_ADD: add_matches(f); break;
    case LINE_SAVE_RAM:
        make_snapshot(s, ram_of(f));
        // The listed matches belong to the old snapshot until the search is repeated.
        ram_search(s, ram_of(f));
        show_cheat_message(f, "Ram saved !", colours.yellow);
        break;
    case LINE_ENABLE:
    case LINE_VALUE:
    case LINE_DELETE:
        // On these lines LEFT and RIGHT choose the record, and A or B then acts on it.
        step_selected(s, a);
        if (!is_select(a)) break;
        if (selected.status == CHEAT_EMPTY) {
            show_cheat_message(f, "Cheat is empty !", colours.yellow);
        } else if (s.cursor == LINE_ENABLE) {
            selected.status = selected.status == CHEAT_ENABLED ? CHEAT_DISABLED : CHEAT_ENABLED;
        } else if (s.cursor == LINE_VALUE) {
            // Here A and B differ: A adds one and B takes one off, wrapping within the byte.
            selected.value = uint8_t(selected.value + (a == Action::SelectPlus ? 1 : -1));
        } else {
            // The records behind it do not move up, so the others keep their index.
            selected = Cheat{};
        }
        break;
    case LINE_ALL: toggle_all(f); break;
    case LINE_IMPORT: {
        step_selected(s, a);
        if (!is_select(a)) break;
        // A free record is preferred; with the list full, the selected record is overwritten.
        const int target = first_empty_cheat(s);
        import_cheat(f, target >= 0 ? target : s.selected);
        break;
    }
    case LINE_EDIT: text_editor(f, cheat_list_path(f).c_str()); break;
    case LINE_LOAD: {
        // A result other than Loaded or Failed returns to the menu without a message.
        const SelectorResult result = file_selector(f, FILE_KIND_CHEATS, 0);
        if (result == SelectorResult::Loaded)
            show_cheat_message(f, "File loaded !", colours.yellow);
        if (result == SelectorResult::Failed)
            show_cheat_message(f, "Can't load file !", colours.red);
        break;
    }
    case LINE_SAVE:
        if (write_cheat_file(s, game_file_path(f, "cht", "cht").c_str()))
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

} // namespace

// Loops until a line is taken, SELECT is pressed or the program ends. `cursor` is the chosen line
// and `first` the topmost visible one; the record at `index` changes only when a line parses.
bool import_cheat(Frontend& f, int index) {
    CheatState& s = f.cheats;
    // Without this the A or B press that opened the list could also take its first line.
    wait_for_release(f.platform);
    load_import_list(s, cheat_list_path(f).c_str());
    if (index < 0 || index >= CHEAT_COUNT) return false;
    const int count = int(s.import_lines.size());
    int cursor = 0, first = 0;
    const MenuColours colours(f.video);
    MenuRepeat repeat;
    auto draw = [&] {
        draw_menu_background(f.video);
        for (int row = 0; row < IMPORT_ROWS && first + row < count; ++row) {
            // Room for 52 characters and the terminator; snprintf cuts a longer line for display,
            // while the parser gets the whole line.
            char text[IMPORT_TEXT_WIDTH + 1];
            std::snprintf(text, sizeof text, "%s", s.import_lines[first + row].c_str());
            pad_text(text, IMPORT_TEXT_WIDTH);
            draw_text(f.video, IMPORT_X, IMPORT_Y + TEXT_LINE_HEIGHT * row, text,
                      first + row == cursor ? colours.pink : colours.grey);
        }
    };
    for (;;) {
        const ButtonMask mask = wait_menu_button(f, repeat, draw);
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
            // Parsed into a local record, so a line that fails leaves the list open and the target
            // record as it was.
            Cheat c;
            // The line telling that there is no file is not importable ("n" is no digit).
            if (cursor < count &&
                parse_import_line(s.import_lines[cursor].c_str(), uint32_t(ram_of(f).size()), c)) {
                s.cheats[index] = c;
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

void cheat_menu(Frontend& f) {
    CheatState& s = f.cheats;
    wait_for_release(f.platform);
    // Taken on the first visit only; later visits compare the current RAM with that older copy
    // until "Save RAM" replaces it.
    if (s.snapshot.empty()) make_snapshot(s, ram_of(f));
    // A RAM made larger since (another model or size) is still searched whole.
    if (s.snapshot.size() < ram_of(f).size()) s.snapshot.resize(ram_of(f).size(), 0);
    // The RAM may have changed since the last visit, so matches found then can be out of date.
    ram_search(s, ram_of(f));
    MenuRepeat repeat;
    for (;;) {
        const ButtonMask mask = wait_menu_button(f, repeat, [&] { draw_cheat_menu(f); });
        if ((mask & EXIT_BUTTONS) == EXIT_BUTTONS) end_program(f, 0);
        if (program_ending(f)) return;
        // The keyboard menu replaces this one: coming back from it leaves the cheat menu too.
        if (mask & button::LTRIGGER) {
            keyboard_menu(f);
            break;
        }
        if (mask & button::RTRIGGER) {
            reset_cheats(f);
            continue;
        }
        Action action = Action::None;
        // Compared with ==, so an action needs its button alone; a combination falls through to
        // the cursor movement.
        if (mask == button::RIGHT) action = Action::Increase;
        if (mask == button::LEFT) action = Action::Decrease;
        if (mask == button::A) action = Action::SelectPlus;
        if (mask == button::B) action = Action::SelectMinus;
        if (action != Action::None) {
            if (line_action(f, action)) break;
        } else if (!move_cursor(mask, s.cursor, CHEAT_MENU_LINES) &&
                   (mask & (button::SELECT | button::Y))) {
            break;
        }
    }
    leave_menu(f.platform, f.video);
}
