/*
 * Puts cartridges, disk images and tapes into the machine, restarts it where the medium calls for
 * that, and ties the game's name to the medium. A cartridge is checked before the machine is
 * touched, so a refused file leaves the running game alone. The name is set before the per-game
 * files are read, because their paths are made from it. Settings read this way can then take part
 * in the restart that follows.
 */
#include "frontend/load_game.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/load_file.h"
#include "core/memory.h"
#include "frontend/archive.h"
#include "frontend/cheats.h"
#include "frontend/file_listing.h"
#include "frontend/frontend.h"
#include "frontend/menu_kit.h"
#include "frontend/save_slots.h"
#include "frontend/settings_file.h"
#include "input/key_file.h"

namespace {

using Image = std::shared_ptr<const std::vector<uint8_t>>;

void log_refusal(const char* path, const char* reason) {
    std::fprintf(stderr, "cartridge %s: %s\n", path, reason);
}

// The image of the first entry of the archive that can be a cartridge; none when no entry can.
Image read_rom_from_zip(const char* path) {
    std::vector<ZipEntry> entries;
    if (!find_rom_entries(path, entries)) {
        log_refusal(path, "no archive, or no .rom, .ri, .mx1 or .mx2 entry in it");
        return nullptr;
    }
    auto data = std::make_shared<std::vector<uint8_t>>();
    // A faulty entry is logged and the next one is tried: with a first .rom that is refused and a
    // second that passes, the second is returned. The same buffer serves each attempt.
    for (const ZipEntry& entry : entries) {
        const std::string where = std::string(path) + ": " + entry.name;
        if (!extract_zip_entry(path, entry, *data)) {
            log_refusal(where.c_str(), "the entry cannot be read whole");
            continue;
        }
        if (const char* fault = cartridge_image_fault(data->data(), data->size())) {
            log_refusal(where.c_str(), fault);
            continue;
        }
        return data;
    }
    return nullptr;
}

void log_start_failure(const Machine& m) {
    std::fprintf(stderr, "machine start: %s\n", m.start_error.c_str());
}

// The game named after a file (its path without the extension), with its own files.
void name_game(Frontend& f, const std::string& path) {
    // The name comes first, since load_per_game_files looks for files under the current name.
    set_game_name(f, without_extension(path.c_str()).c_str());
    load_per_game_files(f);
}

// The machine started again with its media as they are now, then reset: it boots.
bool restart_keeping_media(Frontend& f) {
    if (restart_machine(f.machine, machine_config(f), Media::Keep)) return true;
    log_start_failure(f.machine);
    return false;
}

bool no_cartridge(const Frontend& f) {
    return !cartridge_inserted(f, 0) && !cartridge_inserted(f, 1);
}

} // namespace

bool load_rom_file(Frontend& f, const char* path, bool zipped, int slot) {
    if (slot < 0 || slot > 1) return false;
    // Stays null for a plain file; the configuration then carries the path alone.
    Image image;
    if (zipped) {
        image = read_rom_from_zip(path);
        if (!image) return false;
    } else if (const char* fault = cartridge_file_fault(path)) {
        log_refusal(path, fault);
        return false;
    }
    Machine& m = f.machine;
    // Slot B is added to the machine as it runs: the configuration is changed for this slot only
    // and the restart keeps the other media.
    if (slot == 1) {
        MachineConfig config = machine_config(f);
        config.cartridge[1] = path;
        config.cartridge_image[1] = image;
        config.mapper[1] = MAPPER_UNKNOWN;
        // Slot B's old image is let go, so that the restart places the new one.
        load_cartridge_image(m.mem, nullptr, 0, 1);
        // cartridge_inserted reads this flag, so slot B counts as empty until it is set again.
        m.cartridge_present[1] = false;
        const bool started = restart_machine(m, config, Media::Keep);
        if (!started) log_start_failure(m);
        if (started && !cartridge_inserted(f, 0)) name_game(f, path);
        return started;
    }
    set_game_name(f, without_extension(path).c_str());
    // The mapper is read ahead of the other settings because the start below needs it; it has to
    // be in f.settings before machine_config is called.
    f.settings.msx_mapper = read_mapper_setting(game_file_path(f, "set", "set").c_str());
    MachineConfig config = machine_config(f);
    config.cartridge[0] = path;
    config.cartridge_image[0] = image;
    config.disk[0].clear();
    config.disk[1].clear();
    if (!machine_start(m, config)) {
        log_start_failure(m);
        return false;
    }
    // The game's settings may start the machine again on another model: the image goes with it.
    load_per_game_files(f);
    return true;
}

bool load_disk_file(Frontend& f, const char* path, int drive) {
    // Tested first, because DISK_SWAP_DRIVE (16) is a request and not a drive number.
    if (drive == DISK_SWAP_DRIVE) return change_disk(f.machine, 0, path);
    if (!change_disk(f.machine, drive, path)) return false;
    // Naming comes before the restart, so that machine_config there sees the settings of the newly
    // named game.
    if (no_cartridge(f)) name_game(f, path);
    // Drive 1 is done at this point and reports success; for drive 0 the result is that of the
    // restart.
    return drive != 0 || restart_keeping_media(f);
}

bool load_tape_file(Frontend& f, const char* path) {
    Machine& m = f.machine;
    if (!open_tape(m.tape, path)) return false;
    // Kept beside the open stream because name_game_after_remaining_media takes the name from this
    // path.
    m.config.tape = path;
    if (no_cartridge(f)) name_game(f, path);
    return restart_keeping_media(f);
}

void eject_disk(Frontend& f, int drive) {
    change_disk(f.machine, drive, "");
}

void eject_tape(Frontend& f) {
    // The stream and the path go together, as a tape names the game only while both are there.
    open_tape(f.machine.tape, nullptr);
    f.machine.config.tape.clear();
}

bool disk_rom_available(const Frontend& f) {
    const Machine& m = f.machine;
    if (!m.roms.disk.empty()) return true;
    const std::string& dir = m.config.rom_dir;
    // An empty ROM folder means the current directory: the path becomes "./disk.rom".
    const std::string path = (dir.empty() ? std::string(".") : dir) + "/disk.rom";
    // Opened only to learn whether it can be, and closed at once; the contents are not looked at.
    const int fd = open_regular_file(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool cartridge_inserted(const Frontend& f, int slot) {
    // The range test stands first so that a slot such as 2 gives false without indexing the
    // arrays. The path is asked for as well: a slot marked present without one does not hold the
    // user's cartridge.
    return slot >= 0 && slot <= 1 && f.machine.cartridge_present[slot] &&
           !f.machine.config.cartridge[slot].empty();
}

void name_game_after_remaining_media(Frontend& f) {
    // Slot A is not asked, as its cartridge has just gone out. A disk gives no name here: with
    // only a disk left the name is cleared.
    const Machine& m = f.machine;
    if (cartridge_inserted(f, 1))
        set_game_name(f, without_extension(m.config.cartridge[1].c_str()).c_str());
    else if (m.tape.tape_stream && !m.config.tape.empty())
        set_game_name(f, without_extension(m.config.tape.c_str()).c_str());
    else
        clear_game_name(f);
}

void load_keys_joystick_cheats(Frontend& f) {
    // The key and joystick files are read only when they exist, so without them the mapping and
    // joystick settings in use stay. The cheat file is read without that test.
    const std::string keys = game_file_path(f, "kbd", "kbd");
    if (file_exists(keys)) load_key_mapping(f.keys, keys.c_str());
    const std::string joystick = game_file_path(f, "joy", "joy");
    if (file_exists(joystick)) read_joystick_file(f, joystick.c_str());
    read_cheat_file(f.cheats, game_file_path(f, "cht", "cht").c_str());
}

void load_per_game_files(Frontend& f) {
    load_keys_joystick_cheats(f);
    read_game_settings_file(f, game_file_path(f, "set", "set").c_str());
}
