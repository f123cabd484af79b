#pragma once
// The sound chips' whole state as bytes, for save states: everything the PSG, the SCC, the
// OPLL and the MSX-AUDIO (its sample memory included) need to go on exactly as they were, and
// the mixer's high-pass. Not in it: the clock and output rate (those of the loading machine
// stay), the tables, and the ring of rendered frames.
//
// Layout (little-endian): a version byte (1), a byte of chips (bit 0 OPLL, bit 1 MSX-AUDIO:
// their parts follow), the mixer, the PSG, the SCC, then the parts of the chips named, each
// field at its fixed size; the MSX-AUDIO part ends with the length of its sample memory up to
// the last byte that is not 0, and those bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

struct AudioOutput;

// Appends the state of the chips of `a` (created) to `out`. `now` is the emulated time (the
// MSX-AUDIO's timers are kept relative to it).
void save_sound_state(const AudioOutput& a, uint64_t now, std::vector<uint8_t>& out);
// The longest state save_sound_state can append for `a` (the MSX-AUDIO's sample memory full).
size_t max_sound_state_size(const AudioOutput& a);
// Restores a state save_sound_state wrote from `size` bytes at `data`, which must hold exactly
// one. False, changing nothing, when they do not. Values out of their ranges (a damaged file)
// are brought into them, so the generators stay inside their tables.
bool load_sound_state(AudioOutput& a, uint64_t now, const uint8_t* data, size_t size);
