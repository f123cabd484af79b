#pragma once
// The tape loader ROM (tape_loader.asm): with no BASIC in the system ROMs it starts the binary
// file at the front of the tape, as BLOAD "CAS:",R would.
#include <cstdint>
#include <vector>

struct MemoryMap;
struct Tape;

// With a tape open and no cartridge in either slot, shows the tape loader (its image kept in
// `image`) in page 1 of cartridge slot A, where the BIOS's slot scan finds it first. Called by
// machine start after the cartridges and the tape; true when the loader was placed.
bool place_tape_loader(MemoryMap& mem, const Tape& tape, std::vector<uint8_t>& image);
