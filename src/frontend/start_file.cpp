/*
 * Tells from a path's extension what kind of medium it is and starts the machine with it. A
 * cartridge goes to load_rom_file; a disk or a tape is put into a copy of the current
 * configuration, with which the machine is then started.
 */
#include "frontend/start_file.h"

#include <strings.h>

#include "frontend/file_listing.h"
#include "frontend/frontend.h"
#include "frontend/load_game.h"
#include "frontend/save_slots.h"

StartKind start_kind(const std::string& path) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means that the dot belongs to a directory: "games.v2/readme" has
    // no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return StartKind::None;
    const char* e = path.c_str() + dot + 1;
    if (strcasecmp(e, "rom") == 0) return StartKind::Cartridge;
    if (strcasecmp(e, "zip") == 0) return StartKind::ZippedCartridge;
    if (strcasecmp(e, "dsk") == 0 || strcasecmp(e, "dsz") == 0) return StartKind::Disk;
    if (strcasecmp(e, "cas") == 0) return StartKind::Tape;
    return StartKind::None;
}

bool insert_start_file(Frontend& f, const std::string& path) {
    const StartKind kind = start_kind(path);
    if (kind == StartKind::Cartridge || kind == StartKind::ZippedCartridge)
        return load_rom_file(f, path.c_str(), kind == StartKind::ZippedCartridge);
    if (kind == StartKind::None) return false;
    // C-BIOS starts a cartridge before a disk or a tape: slot A stays empty.
    MachineConfig config = machine_config(f);
    config.cartridge[0].clear();
    config.disk[0].clear();
    config.disk[1].clear();
    config.tape.clear();
    if (kind == StartKind::Disk)
        config.disk[0] = path;
    else
        config.tape = path;
    set_game_name(f, without_extension(path.c_str()).c_str());
    const bool started = machine_start(f.machine, config);
    // Done whether or not the machine started; the caller learns only the result of the start.
    load_per_game_files(f);
    return started;
}
