#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory.h"

// Reading a cartridge out of a zip archive, into memory.

// The largest image the memory map can hold: a zip entry above this is refused before it is
// read, so an archive cannot make the loader allocate more.
constexpr size_t MAX_ZIP_ENTRY_SIZE = size_t(MAX_ROM_BLOCKS) * BLOCK_SIZE;

// One entry of an archive: its name as stored and where it sits in the central directory
// (names of 256 bytes or more cannot be located by name).
struct ZipEntry {
    std::string name;
    unsigned long directory_offset = 0;
    unsigned long file_number = 0;
};

// The entries that may hold a cartridge, in the archive's order: names ending, ignoring case,
// in ".rom", ".ri", ".mx1" or ".mx2". An archive that does not open is tried again with ".zip"
// appended; only regular files are opened. False: no archive or no such entry.
bool find_rom_entries(const char* archive, std::vector<ZipEntry>& entries);

// Reads the whole entry into `data` (the archive opened as find_rom_entries opens it). False for
// a directory entry, an entry larger than `max_size`, a read or checksum error.
bool extract_zip_entry(const char* archive, const ZipEntry& entry, std::vector<uint8_t>& data,
                       size_t max_size = MAX_ZIP_ENTRY_SIZE);
