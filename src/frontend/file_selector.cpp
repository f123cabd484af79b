#include "frontend/file_selector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/load_file.h"
#include "frontend/cheats.h"
#include "frontend/draw.h"
#include "frontend/file_listing.h"
#include "frontend/frontend.h"
#include "frontend/load_game.h"
#include "frontend/menu_kit.h"
#include "frontend/platform.h"
#include "frontend/png_files.h"
#include "frontend/settings_file.h"
#include "frontend/virtual_keyboard.h"
#include "input/key_file.h"

namespace {

// Screen layout of the browser.
constexpr int LIST_X = 0, LIST_Y = 15;
constexpr int LIST_AREA_W = 170, LIST_AREA_H = 200; // (0, 15)..(170, 215)
constexpr int PREVIEW_X = 170, PREVIEW_Y = 115;
constexpr int COMMENT_X = 10, COMMENT_Y = 230;
constexpr int COMMENT_LINE_MAX = 59; // characters of a comment file's first line
constexpr int COMMENT_CUT = 50;      // a longer comment ends after this many and a blank
constexpr int DELETE_TITLE_X = 190, DELETE_TITLE_Y = 70;
constexpr int DELETE_PROMPT_X = 170, DELETE_PROMPT_Y = 80;
constexpr int KEYBOARD_DX = 0, KEYBOARD_DY = -90;
constexpr int PAGE_STEP = 10; // LEFT and RIGHT move the cursor this far
constexpr int MORE_X = 0, MORE_Y = 3; // above the list: the folder holds more than it shows

// A typed blank chooses like B.
constexpr int KEYBOARD_BLANK = ' ';

// The browser waits this long between readings of an unchanged mask.
constexpr uint32_t POLL_DELAY_MS = 10;

int count(const FileSelector& s) {
    return int(s.entries.size());
}

void clamp_cursor(FileSelector& s) {
    s.cursor = std::max(0, std::min(s.cursor, count(s) - 1));
}

void forget_jump(FileSelector& s) {
    s.jump_char = 0;
    s.jump_index = -1;
}

// First visible entry: within 0..count - 20, and the cursor among the 20 shown.
void keep_cursor_visible(FileSelector& s) {
    s.first_visible = std::max(0, std::min(s.first_visible, count(s) - SELECTOR_VISIBLE_ROWS));
    if (s.cursor - s.first_visible >= SELECTOR_VISIBLE_ROWS)
        s.first_visible = s.cursor - (SELECTOR_VISIBLE_ROWS - 1);
    if (s.cursor < s.first_visible) s.first_visible = s.cursor;
}

const GameFile* find_game(const std::vector<GameFile>& index, const std::string& game) {
    for (const GameFile& g : index)
        if (strcasecmp(g.game.c_str(), game.c_str()) == 0) return &g;
    return nullptr;
}

// Preview and comment of the entry under the cursor.
void load_entry_details(Frontend& f) {
    FileSelector& s = f.selector;
    s.preview_loaded = false;
    s.comment[0] = 0;
    if (s.cursor < 0 || s.cursor >= count(s) || s.entries[size_t(s.cursor)].is_dir) return;
    const std::string game = without_extension(s.entries[size_t(s.cursor)].name.c_str());
    // Found under the game's name as it stands in the names of the picture ("sav_%s_0.png")
    // and of the comment ("%s.txt").
    if (const GameFile* thumb =
            find_game(s.thumbnails, game_name_in_file(game, GAME_FILE_AROUND_SLOT))) {
        const std::string path = f.HomeDir + "/save/" + thumb->file;
        s.preview_loaded =
            file_exists(path) && f.video.preview && load_png_into(f.video.preview, path.c_str());
    }
    if (const GameFile* text =
            find_game(s.comments, game_name_in_file(game, GAME_FILE_AROUND_OWN))) {
        const std::string path = f.HomeDir + "/txt/" + text->file;
        char line[COMMENT_LINE_MAX + 1] = {};
        if (FILE* file = fopen_regular(path.c_str(), "r")) {
            if (!std::fgets(line, sizeof line, file)) line[0] = 0;
            std::fclose(file);
            line[std::strcspn(line, "\r\n")] = 0;
            std::snprintf(s.comment, sizeof s.comment, " %s ", line);
            if (std::strlen(s.comment) >= size_t(COMMENT_CUT)) {
                s.comment[COMMENT_CUT] = ' ';
                s.comment[COMMENT_CUT + 1] = 0;
            }
        }
    }
}

void draw_browser(Frontend& f) {
    FileSelector& s = f.selector;
    Video& v = f.video;
    draw_menu_background(v);
    load_entry_details(f);
    restore_background_rect(v, LIST_X, LIST_Y, LIST_AREA_W, LIST_AREA_H);
    if (s.preview_loaded) blit_at(v, PREVIEW_X, PREVIEW_Y, v.preview);
    // The preview's last rows reach into the comment line: the text goes over it.
    const MenuColours colours(v);
    if (s.comment[0]) draw_text(v, COMMENT_X, COMMENT_Y, s.comment, colours.yellow);
    if (s.more_entries) {
        char more[48];
        std::snprintf(more, sizeof more, "Only the first %zu listed !", s.max_entries);
        draw_text(v, MORE_X, MORE_Y, more, colours.red);
    }
    keep_cursor_visible(s);
    for (int row = 0; row < SELECTOR_VISIBLE_ROWS; ++row) {
        const int i = s.first_visible + row;
        if (i >= count(s)) break;
        char text[SELECTOR_NAME_COLUMNS + 1];
        std::snprintf(text, sizeof text, "%s", s.entries[size_t(i)].name.c_str());
        pad_text(text, SELECTOR_NAME_COLUMNS);
        draw_text(v, LIST_X, LIST_Y + TEXT_LINE_HEIGHT * row, text,
                  i == s.cursor ? colours.cyan : colours.grey);
    }
    if (s.keyboard_open) {
        set_keyboard_position(f.vkbd, KEYBOARD_DX, KEYBOARD_DY);
        draw_keyboard(f.vkbd, f.video);
    }
    flip_screen(v);
}

// X: one level up, the cursor on the directory just left. "./" stays.
void go_up(FileSelector& s, std::string& dir) {
    if (dir == "./") return;
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return;
    const std::string left = trimmed.substr(slash + 1) + "/";
    dir = trimmed.substr(0, slash + 1);
    list_directory(s, dir);
    s.cursor = 0;
    for (int i = 0; i < count(s); ++i)
        if (s.entries[size_t(i)].is_dir && s.entries[size_t(i)].name == left) s.cursor = i;
    forget_jump(s);
}

enum class Pick { None, Chosen };

// A or B (or a typed blank): choose a file, enter a directory, leave through "..".
Pick pick_entry(FileSelector& s, std::string& dir) {
    if (s.cursor < 0 || s.cursor >= count(s)) return Pick::None;
    const DirEntry& e = s.entries[size_t(s.cursor)];
    if (!e.is_dir) return Pick::Chosen;
    if (e.name == "..") {
        go_up(s, dir);
    } else {
        dir += e.name;
        list_directory(s, dir);
        s.cursor = 0;
        forget_jump(s);
    }
    return Pick::None;
}

// RTRIGGER on a file: asks for B, then removes the file and its entry. False when the entry
// is no file (nothing asked).
bool delete_entry(Frontend& f, std::string& dir, std::string& start_dir) {
    FileSelector& s = f.selector;
    if (s.cursor < 0 || s.cursor >= count(s) || s.entries[size_t(s.cursor)].is_dir) return false;
    start_dir = dir;
    const uint16_t red = MenuColours(f.video).red;
    draw_text(f.video, DELETE_TITLE_X, DELETE_TITLE_Y, "Delete a file", red);
    draw_text(f.video, DELETE_PROMPT_X, DELETE_PROMPT_Y, "press B to confirm !", red);
    flip_screen(f.video);
    wait_for_release(f.platform);
    ButtonReading reading;
    if (wait_for_button(f.platform, reading) && (reading.mask & BUTTON_READ_MASK) == button::B) {
        const std::string path = dir + s.entries[size_t(s.cursor)].name;
        if (std::remove(path.c_str()) == 0) {
            s.entries.erase(s.entries.begin() + s.cursor);
            clamp_cursor(s);
            forget_jump(s);
        }
    }
    // The confirming button must not act on the list as well.
    wait_for_release(f.platform);
    return true;
}

// A typed character while the keyboard is open: a letter jump.
void jump_to_letter(FileSelector& s, int typed) {
    const char c = upper_ascii(char(typed));
    auto starts_with = [&](int i) {
        const std::string& name = s.entries[size_t(i)].name;
        return !name.empty() && upper_ascii(name[0]) == c;
    };
    int target = -1;
    if (c == s.jump_char && s.jump_index >= 0 && s.jump_index + 1 < count(s) &&
        starts_with(s.jump_index + 1)) {
        target = s.jump_index + 1;
    } else {
        for (int i = 0; i < count(s) && target < 0; ++i)
            if (starts_with(i)) target = i;
    }
    s.jump_char = c;
    s.jump_index = target;
    if (target >= 0) s.cursor = target;
}

} // namespace

bool browse_directory(Frontend& f, std::string& path, std::string& directory) {
    FileSelector& s = f.selector;
    std::string dir = directory;
    list_directory(s, dir);
    build_file_indexes(s, f.HomeDir);
    if (s.cursor >= count(s) || s.cursor < 0) s.cursor = 0;
    s.first_visible = 0;
    s.keyboard_open = false;
    forget_jump(s);

    MenuRepeat repeat;
    bool redraw = true;
    for (;;) {
        if (redraw) draw_browser(f);
        redraw = true;
        const ButtonMask mask = next_button_change(f.platform, repeat, POLL_DELAY_MS);
        if (program_ending(f)) return false;

        if (s.keyboard_open) {
            const int typed = keyboard_input(f.vkbd, mask);
            if (typed == KEYBOARD_CLOSED_SELECT || typed == KEYBOARD_CLOSED_START) {
                s.keyboard_open = false;
                wait_for_release(f.platform);
                repeat.mask = 0;
            } else if (typed == KEYBOARD_BLANK) {
                if (pick_entry(s, dir) == Pick::Chosen) {
                    path = dir + s.entries[size_t(s.cursor)].name;
                    directory = dir;
                    return true;
                }
            } else if (typed > KEYBOARD_BLANK) {
                jump_to_letter(s, typed);
            }
            continue;
        }
        if (mask == 0) {
            redraw = false;
            continue;
        }

        if ((mask & (button::UP | button::DOWN)) || mask == button::LEFT || mask == button::RIGHT) {
            if (mask & button::UP) --s.cursor;
            if (mask & button::DOWN) ++s.cursor;
            if (mask == button::LEFT) s.cursor -= PAGE_STEP;
            if (mask == button::RIGHT) s.cursor += PAGE_STEP;
            clamp_cursor(s);
            forget_jump(s);
        } else if (mask & (button::A | button::B)) {
            if (pick_entry(s, dir) == Pick::Chosen) {
                path = dir + s.entries[size_t(s.cursor)].name;
                directory = dir;
                return true;
            }
        } else if (mask & button::X) {
            go_up(s, dir);
        } else if (mask & (button::SELECT | button::Y)) {
            return false;
        } else if (mask & button::START) {
            s.keyboard_open = true;
            wait_for_release(f.platform);
            // The keyboard's own edge memory starts from no button held.
            keyboard_input(f.vkbd, 0);
            repeat.mask = 0;
        } else if (mask & button::RTRIGGER) {
            if (delete_entry(f, dir, directory)) repeat.mask = 0;
        } else {
            redraw = false;
        }
    }
}

SelectorResult file_selector(Frontend& f, FileKind kind, int drive) {
    FileSelector& s = f.selector;
    wait_for_release(f.platform);
    if (!s.start_dirs_built) {
        s.start_dir[start_dir_index(FILE_KIND_ROM)] = "./roms/";
        s.start_dir[start_dir_index(FILE_KIND_KEYS)] = "./kbd/";
        s.start_dir[start_dir_index(FILE_KIND_JOYSTICK)] = "./joy/";
        s.start_dir[start_dir_index(FILE_KIND_CHEATS)] = "./cht/";
        s.start_dir[start_dir_index(FILE_KIND_DISK)] = "./disk/";
        s.start_dir[start_dir_index(FILE_KIND_SETTINGS)] = "./set/";
        s.start_dirs_built = true;
    }
    s.kind = kind;
    std::string path;
    if (!browse_directory(f, path, s.start_dir[start_dir_index(kind)])) {
        wait_for_release(f.platform);
        return SelectorResult::Cancelled;
    }
    bool loaded = false;
    if (file_exists(path)) {
        const char* p = path.c_str();
        switch (file_kind_of(p)) {
        // For a cartridge, `drive` is its slot.
        case FILE_KIND_ROM: loaded = load_rom_file(f, p, false, drive); break;
        case FILE_KIND_ZIP:
            loaded = kind == FILE_KIND_ROM && load_rom_file(f, p, true, drive);
            break;
        case FILE_KIND_TAPE: loaded = load_tape_file(f, p); break;
        case FILE_KIND_DISK: loaded = load_disk_file(f, p, drive); break;
        case FILE_KIND_KEYS: loaded = load_key_mapping(f.keys, p); break;
        case FILE_KIND_JOYSTICK: loaded = read_joystick_file(f, p); break;
        case FILE_KIND_CHEATS:
            // A cheat file the list showed counts as loaded, readable or not.
            read_cheat_file(f.cheats, p);
            loaded = true;
            break;
        case FILE_KIND_SETTINGS:
            // A file of another model restarts the machine with the game, as the menu's own
            // model line does.
            read_settings_file(f, p, SettingsRestart::KeepGame);
            loaded = true;
            break;
        default: loaded = true; break;
        }
    }
    wait_for_release(f.platform);
    return loaded ? SelectorResult::Loaded : SelectorResult::Failed;
}
