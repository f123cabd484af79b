#pragma once
// The tape loader ROM (tape_loader.asm): with no BASIC in the system ROMs it starts the binary
// file at the front of the tape, as BLOAD "CAS:",R would.

struct Machine;

// With a tape open and no cartridge in either slot, shows the tape loader in page 1 of
// cartridge slot A, where the BIOS's slot scan finds it first. Called by machine start after
// the cartridges and the tape; true when the loader was placed.
bool place_tape_loader(Machine& m);
