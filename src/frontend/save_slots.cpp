/*
 * Ties the current game's name and a slot number to files in the save folder and keeps the slot
 * table in step with them. Setting a name rescans every slot, while saving or deleting updates
 * only the slot concerned. All slot paths are built by one function, and when it refuses, the slot
 * reads as unused or the operation fails.
 */
#include "frontend/save_slots.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/savestate.h"
#include "frontend/frontend.h"
#include "frontend/menu_kit.h"
#include "frontend/png_files.h"

namespace {

constexpr std::string_view STATE_PREFIX = "sav_"; // state files: sav_<game>_<slot>.sta
constexpr const char* STATE_EXTENSION = "sta";
constexpr const char* THUMBNAIL_EXTENSION = "png";

bool valid_slot(int slot) {
    return slot >= 0 && slot < SAVE_SLOT_COUNT;
}

// The game of a state file's base name "sav_<game>_<digit>", or the base name itself.
std::string_view game_of(std::string_view base) {
    if (!base.starts_with(STATE_PREFIX)) return base;
    // Searching from the end keeps underscores inside the game's name: "sav_my_game_3" has its
    // last one at 11, so 7 characters from 4 on give "my_game".
    const size_t last = base.rfind('_');
    // In "sav_3" the last underscore belongs to the prefix itself, so the whole base name is kept.
    if (last == std::string_view::npos || last < STATE_PREFIX.size() || last + 1 >= base.size())
        return base;
    const char digit = base[last + 1];
    if (digit < '0' || digit > '5') return base;
    return base.substr(STATE_PREFIX.size(), last - STATE_PREFIX.size());
}

// At most GAME_NAME_MAX bytes, cut before a UTF-8 sequence rather than inside one.
std::string_view bounded_name(std::string_view name) {
    if (name.size() <= GAME_NAME_MAX) return name;
    size_t n = GAME_NAME_MAX;
    // name[n] is the first byte cut off. While it is a continuation byte (10xxxxxx) the cut would
    // split a character, so it moves back to that character's lead byte.
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    return name.substr(0, n);
}

} // namespace

bool slot_file_path(const Frontend& f, int slot, const char* extension, char* out, size_t size) {
    if (!valid_slot(slot) || !out || size == 0) return false;
    // "sav_", "_", the slot's digit, "." and the extension around the game's name.
    const std::string game =
        game_name_in_file(f.GameName, STATE_PREFIX.size() + 3 + std::strlen(extension));
    const int n = std::snprintf(out, size, "%s/save/sav_%s_%d.%s", f.HomeDir.c_str(), game.c_str(),
                                slot, extension);
    // snprintf returns the length the full path needs, so a result of `size` or more means it was
    // cut short.
    return n >= 0 && size_t(n) < size;
}

void set_game_name(Frontend& f, const char* name) {
    std::string_view base = name ? name : "";
    const size_t slash = base.rfind('/');
    if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
    // The folder has to be gone by now, since the prefix is only recognised at the start. A name
    // like "sav__3" yields an empty game and takes the default below.
    f.GameName = bounded_name(game_of(base));
    if (f.GameName.empty()) f.GameName = DEFAULT_GAME_NAME;
    scan_save_slots(f);
}

void scan_save_slots(Frontend& f) {
    char path[GAME_PATH_SIZE];
    for (int k = 0; k < SAVE_SLOT_COUNT; ++k) {
        SaveSlot& s = f.slots[k];
        // Cleared first, so a slot skipped below doesn't keep the previous game's flags.
        s.used = 0;
        s.has_thumbnail = 0;
        if (!slot_file_path(f, k, STATE_EXTENSION, path, sizeof path) || !file_exists(path))
            continue;
        s.used = 1;
        if (slot_file_path(f, k, THUMBNAIL_EXTENSION, path, sizeof path) && file_exists(path) &&
            load_png_into(s.thumbnail, path))
            s.has_thumbnail = 1;
    }
    update_comment_flag(f);
}

void update_comment_flag(Frontend& f) {
    f.menu.comment_flag = file_exists(game_file_path(f, "txt", "txt")) ? 1 : 0;
}

bool save_to_slot(Frontend& f, int slot) {
    char path[GAME_PATH_SIZE];
    if (!slot_file_path(f, slot, STATE_EXTENSION, path, sizeof path)) return false;
    if (!save_state(f.machine, path)) return false;
    if (file_exists(path)) {
        SaveSlot& s = f.slots[slot];
        s.used = 1;
        // Stays 0 if the picture can't be written; the save still counts as successful.
        s.has_thumbnail = 0;
        if (slot_file_path(f, slot, THUMBNAIL_EXTENSION, path, sizeof path) &&
            write_thumbnail(f.video, s.thumbnail, path))
            s.has_thumbnail = 1;
    }
    return true;
}

bool load_from_slot(Frontend& f, int slot) {
    char path[GAME_PATH_SIZE];
    if (!slot_file_path(f, slot, STATE_EXTENSION, path, sizeof path)) return false;
    return load_state(f.machine, path);
}

bool delete_slot(Frontend& f, int slot) {
    char path[GAME_PATH_SIZE];
    if (!slot_file_path(f, slot, STATE_EXTENSION, path, sizeof path)) return false;
    // On failure the slot's flags and its picture stay as they were.
    if (std::remove(path) != 0) return false;
    SaveSlot& s = f.slots[slot];
    s.used = 0;
    s.has_thumbnail = 0;
    // Slot 0's picture stays: the file selector shows it as the game's preview.
    if (slot != 0 && slot_file_path(f, slot, THUMBNAIL_EXTENSION, path, sizeof path) &&
        file_exists(path))
        std::remove(path);
    return true;
}
