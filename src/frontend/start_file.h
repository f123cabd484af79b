#pragma once
// The file named when the program starts: inserted by its kind, the machine started with it.
#include <string>

struct Frontend;

enum class StartKind { None, Cartridge, ZippedCartridge, Disk, Tape };

// By the name's extension, in any case: .rom, .zip, .dsk or .dsz, .cas.
StartKind start_kind(const std::string& path);
// Starts the machine with the file in its place (cartridge slot A, drive A or the tape, the
// other two left empty so that it is what starts), the game's name taken from it. False when
// it cannot be loaded.
bool insert_start_file(Frontend& f, const std::string& path);
