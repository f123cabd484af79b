#include "frontend/file_selector.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/load_file.h"
#include "frontend/archive.h"
#include "frontend/cheats.h"
#include "frontend/frontend.h"
#include "frontend/joystick_menu.h"
#include "frontend/key_mapping.h"
#include "frontend/save_slots.h"
#include "frontend/settings_menu.h"
#include "frontend/virtual_keyboard.h"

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

// Input: a held mask acts again after this long.
constexpr uint32_t REPEAT_US = 150001;
constexpr uint32_t POLL_DELAY_MS = 10;

// A typed blank chooses like B.
constexpr int KEYBOARD_BLANK = ' ';

// Shift-JIS lead bytes: the byte after one is the second half of a two-byte character.
constexpr bool is_sjis_lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}
constexpr char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The path without the extension of its last component.
std::string without_extension(const char* path) {
    const char* name = base_name(path);
    const char* dot = std::strrchr(name, '.');
    return dot ? std::string(path, size_t(dot - path)) : std::string(path);
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The sort key of a name: a..z as A..Z, both bytes of a Shift-JIS character kept.
std::string sort_key(const std::string& name) {
    std::string key(name);
    for (size_t i = 0; i < key.size(); ++i) {
        if (is_sjis_lead(static_cast<unsigned char>(key[i]))) {
            ++i;
            continue;
        }
        key[i] = upper_ascii(key[i]);
    }
    return key;
}

// Byte by byte as signed chars, the terminating zero included.
bool key_less(const std::string& a, const std::string& b) {
    const char* p = a.c_str();
    const char* q = b.c_str();
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return static_cast<signed char>(*p) < static_cast<signed char>(*q);
}

uint16_t rgb(Frontend& f, int r, int g, int b) {
    return map_rgb(f.video, r, g, b);
}

// The browser's repeat rule: a mask is taken when it differs from the last one taken or when
// more than 150 ms have passed since then.
struct InputRepeat {
    uint32_t mask = 0;
    uint32_t time = 0;
};

uint32_t next_mask(Frontend& f, InputRepeat& repeat, uint32_t& time) {
    ButtonReading reading;
    for (;;) {
        read_buttons(f.platform, reading);
        if (program_ending(f)) return 0;
        const uint32_t mask = reading.mask & BUTTON_READ_MASK;
        if (mask != repeat.mask || reading.time - repeat.time >= REPEAT_US) {
            repeat.mask = mask;
            repeat.time = reading.time;
            time = reading.time;
            return mask;
        }
        f.clock->delay_ms(POLL_DELAY_MS);
    }
}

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
    if (const GameFile* thumb = find_game(s.thumbnails, game)) {
        const std::string path = f.HomeDir + "/save/" + thumb->file;
        s.preview_loaded =
            file_exists(path) && f.video.preview && load_png_into(f.video.preview, path.c_str());
    }
    if (const GameFile* text = find_game(s.comments, game)) {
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
    if (s.comment[0]) draw_text(v, COMMENT_X, COMMENT_Y, s.comment, rgb(f, 255, 255, 0));
    keep_cursor_visible(s);
    const uint16_t cursor_colour = rgb(f, 0, 255, 255), other_colour = rgb(f, 128, 128, 128);
    for (int row = 0; row < SELECTOR_VISIBLE_ROWS; ++row) {
        const int i = s.first_visible + row;
        if (i >= count(s)) break;
        char text[SELECTOR_NAME_COLUMNS + 1];
        std::snprintf(text, sizeof text, "%s", s.entries[size_t(i)].name.c_str());
        pad_text(text, SELECTOR_NAME_COLUMNS);
        draw_text(v, LIST_X, LIST_Y + TEXT_LINE_HEIGHT * row, text,
                  i == s.cursor ? cursor_colour : other_colour);
    }
    if (s.keyboard_open) {
        set_keyboard_position(f, KEYBOARD_DX, KEYBOARD_DY);
        draw_keyboard(f);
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
    const uint16_t red = rgb(f, 255, 0, 0);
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

FileKind file_kind_of(const char* name) {
    struct Extension {
        const char* text;
        FileKind kind;
    };
    static constexpr Extension kExtensions[] = {
        {".rom", FILE_KIND_ROM},    {".mx1", FILE_KIND_ROM},     {".mx2", FILE_KIND_ROM},
        {".sta", FILE_KIND_STATE},  {".kbd", FILE_KIND_KEYS},    {".joy", FILE_KIND_JOYSTICK},
        {".cht", FILE_KIND_CHEATS}, {".dsk", FILE_KIND_DISK},    {".dsz", FILE_KIND_DISK},
        {".zip", FILE_KIND_ZIP},    {".set", FILE_KIND_SETTINGS}};
    const char* dot = std::strrchr(base_name(name), '.');
    if (!dot) return FILE_KIND_NONE;
    for (const Extension& e : kExtensions)
        if (strcasecmp(dot, e.text) == 0) return e.kind;
    return FILE_KIND_NONE;
}

bool is_directory_entry(const std::string& dir, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    struct stat st;
    return stat((dir + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool name_sorts_before(const std::string& a, const std::string& b) {
    return key_less(sort_key(a), sort_key(b));
}

int start_dir_index(FileKind kind) {
    switch (kind) {
    case FILE_KIND_KEYS: return 1;
    case FILE_KIND_JOYSTICK: return 2;
    case FILE_KIND_CHEATS: return 3;
    case FILE_KIND_DISK: return 4;
    case FILE_KIND_SETTINGS: return 5;
    default: return 0;
    }
}

void list_directory(FileSelector& s, const std::string& directory) {
    s.entries.clear();
    size_t sorted_from = 0;
    if (directory != "./") {
        s.entries.push_back({"..", true});
        sorted_from = 1;
    }
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* d = readdir(dir)) {
            if (count(s) >= SELECTOR_MAX_ENTRIES) break;
            if (d->d_name[0] == '.') continue;
            if (is_directory_entry(directory, d)) {
                s.entries.push_back({std::string(d->d_name) + "/", true});
                continue;
            }
            const FileKind kind = file_kind_of(d->d_name);
            // Zip archives hold cartridges only: they are listed for ROMs alone.
            if (kind == s.kind || (kind == FILE_KIND_ZIP && s.kind == FILE_KIND_ROM))
                s.entries.push_back({d->d_name, false});
        }
        closedir(dir);
    }
    const size_t n = s.entries.size() - sorted_from;
    if (n < 2) return;
    auto first = s.entries.begin() + std::ptrdiff_t(sorted_from);
    for (size_t i = 0; i < n; ++i)
        std::swap(first[std::ptrdiff_t(i)], first[std::ptrdiff_t(s.shuffle() % n)]);
    // Sort keys computed once; a stable sort keeps equal names in their shuffled order.
    std::vector<std::pair<std::string, DirEntry>> keyed;
    keyed.reserve(n);
    for (auto it = first; it != s.entries.end(); ++it)
        keyed.emplace_back(sort_key(it->name), std::move(*it));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.is_dir != b.second.is_dir) return a.second.is_dir;
        return key_less(a.first, b.first);
    });
    for (size_t i = 0; i < n; ++i)
        first[std::ptrdiff_t(i)] = std::move(keyed[i].second);
}

void build_file_indexes(Frontend& f) {
    FileSelector& s = f.selector;
    s.thumbnails.clear();
    s.comments.clear();
    auto scan = [&](const char* folder, auto&& add) {
        const std::string dir_path = f.HomeDir + "/" + folder + "/";
        DIR* dir = opendir(dir_path.c_str());
        if (!dir) return;
        while (const dirent* d = readdir(dir)) {
            if (d->d_name[0] == '.' || is_directory_entry(dir_path, d)) continue;
            add(std::string(d->d_name));
        }
        closedir(dir);
    };
    auto ends_with = [](const std::string& name, const char* tail) {
        const size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    // Thumbnails are written as "sav_<game>_<slot>.png"; the game name may hold "_" itself.
    scan("save", [&](const std::string& name) {
        if (!ends_with(name, ".png") || name.compare(0, 4, "sav_") != 0) return;
        const size_t last = name.rfind('_');
        if (last < 4) return;
        const std::string game = name.substr(4, last - 4);
        if (std::none_of(s.thumbnails.begin(), s.thumbnails.end(),
                         [&](const GameFile& g) { return g.game == game; }))
            s.thumbnails.push_back({game, name});
    });
    scan("txt", [&](const std::string& name) {
        if (!ends_with(name, ".txt")) return;
        const std::string game = name.substr(0, name.size() - 4);
        if (std::none_of(s.comments.begin(), s.comments.end(),
                         [&](const GameFile& g) { return g.game == game; }))
            s.comments.push_back({game, name});
    });
}

bool browse_directory(Frontend& f, std::string& path, std::string& directory) {
    FileSelector& s = f.selector;
    std::string dir = directory;
    list_directory(s, dir);
    build_file_indexes(f);
    if (s.cursor >= count(s) || s.cursor < 0) s.cursor = 0;
    s.first_visible = 0;
    s.keyboard_open = false;
    forget_jump(s);

    InputRepeat repeat;
    bool redraw = true;
    for (;;) {
        if (redraw) draw_browser(f);
        redraw = true;
        uint32_t time = 0;
        const uint32_t mask = next_mask(f, repeat, time);
        if (program_ending(f)) return false;

        if (s.keyboard_open) {
            const int typed = keyboard_input(f, mask, time);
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
            keyboard_input(f, 0, time);
            repeat.mask = 0;
        } else if (mask & button::RTRIGGER) {
            if (delete_entry(f, dir, directory)) repeat.mask = 0;
        } else {
            redraw = false;
        }
    }
}

int file_selector(Frontend& f, int kind, int drive) {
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
        return 0;
    }
    int result = -1;
    if (file_exists(path)) {
        const char* p = path.c_str();
        switch (file_kind_of(p)) {
        case FILE_KIND_ROM: result = load_rom_file(f, p, false) ? 1 : -1; break;
        case FILE_KIND_ZIP:
            result = kind == FILE_KIND_ROM && load_rom_file(f, p, true) ? 1 : -1;
            break;
        case FILE_KIND_DISK: result = load_disk_file(f, p, drive) ? 1 : -1; break;
        case FILE_KIND_KEYS: result = load_key_mapping(f, p) ? 1 : -1; break;
        case FILE_KIND_JOYSTICK: result = read_joystick_file(f, p) ? 1 : -1; break;
        case FILE_KIND_CHEATS:
            // A cheat file the list showed counts as loaded, readable or not.
            read_cheat_file(f, p);
            result = 1;
            break;
        case FILE_KIND_SETTINGS:
            read_settings_file(f, p);
            result = 1;
            break;
        default: result = 1; break;
        }
    }
    wait_for_release(f.platform);
    return result;
}

namespace {

// Cartridge A from `cartridge`, both drives empty, the machine built again.
bool start_with_cartridge(Frontend& f, const std::string& cartridge) {
    MachineConfig config = machine_config(f);
    config.cartridge[0] = cartridge;
    config.disk[0].clear();
    config.disk[1].clear();
    return machine_start(f.machine, config);
}

bool write_file(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

bool load_rom_file(Frontend& f, const char* path, bool zipped) {
    if (!zipped) {
        set_game_name(f, without_extension(path).c_str());
        if (!start_with_cartridge(f, path)) return false;
        load_per_game_files(f);
        return true;
    }
    ZipEntry entry;
    if (!find_rom_in_zip(path, entry)) return false;
    set_game_name(f, without_extension(path).c_str());
    std::vector<uint8_t> data;
    if (!extract_zip_entry(path, entry, data)) return false;
    const std::string temp = f.HomeDir + UNZIP_TEMP_NAME;
    if (!write_file(temp, data)) {
        std::remove(temp.c_str());
        return false;
    }
    data.clear();
    data.shrink_to_fit();
    const bool started = start_with_cartridge(f, temp);
    // The game's settings may start the machine again on another model, which reads the
    // cartridge file once more: it goes only after them.
    if (started) load_per_game_files(f);
    std::remove(temp.c_str());
    return started;
}

bool load_disk_file(Frontend& f, const char* path, int drive) {
    set_game_name(f, without_extension(path).c_str());
    if (!change_disk(f.machine, drive, path)) return false;
    load_per_game_files(f);
    return true;
}

void load_per_game_files(Frontend& f) {
    const std::string keys = game_file_path(f, "kbd", "kbd");
    if (file_exists(keys)) load_key_mapping(f, keys.c_str());
    const std::string joystick = game_file_path(f, "joy", "joy");
    if (file_exists(joystick)) read_joystick_file(f, joystick.c_str());
    read_cheat_file(f, game_file_path(f, "cht", "cht").c_str());
    read_game_settings_file(f, game_file_path(f, "set", "set").c_str());
}
