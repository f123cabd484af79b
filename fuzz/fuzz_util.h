#pragma once
// Helpers of the fuzz targets: a scratch folder of the process (on a memory file system when
// there is one), files written into it, a folder with the C-BIOS ROMs under the names machine
// start reads, and a machine started from them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/machine.h"

namespace fuzz {

// Created at the first call, removed with everything in it when the process ends normally.
const std::string& scratch_dir();
// scratch_dir() + "/" + name
std::string scratch_file(const std::string& name);
// Writes the bytes as the whole file; aborts when that fails (the harness is broken then).
void write_file(const std::string& path, const uint8_t* data, size_t size);
inline void write_file(const std::string& path, const std::vector<uint8_t>& data) {
    write_file(path, data.data(), data.size());
}

// A folder holding the C-BIOS ROMs as msx.rom, msx2.rom, msx2p.rom, msx2ext.rom and
// msx2pext.rom (no disk, FM or other optional ROMs).
const std::string& cbios_dir();

// A configuration of `model` whose ROMs come from `rom_dir`, with no cartridge, disk, tape or
// automatic save state unless the caller names them.
MachineConfig bare_config(const std::string& rom_dir, int model);
// A machine started from `config` with the printer writing nowhere; aborts when it does not
// start.
std::unique_ptr<Machine> started_machine(const MachineConfig& config);

// `size` bytes repeating `data` (all 0xFF when `data` is empty).
std::vector<uint8_t> repeat_to(const uint8_t* data, size_t n, size_t size);

} // namespace fuzz
