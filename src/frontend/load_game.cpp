#include "frontend/load_game.h"

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/archive.h"
#include "frontend/cheats.h"
#include "frontend/file_listing.h"
#include "frontend/frontend.h"
#include "frontend/menu_kit.h"
#include "frontend/save_slots.h"
#include "frontend/settings_file.h"
#include "input/key_file.h"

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

void load_keys_joystick_cheats(Frontend& f) {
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
