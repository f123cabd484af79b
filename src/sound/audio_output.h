#pragma once
#include <cstdint>

// The four sound chips and the mixer. The entry points below are what the port map and the
// memory map call; a null AudioOutput (a machine without sound) ignores writes and reads 0xFF.
struct AudioOutput;

void write_psg(AudioOutput* a, uint8_t reg, uint8_t value);
uint8_t read_psg(AudioOutput* a, uint8_t reg);
void write_scc(AudioOutput* a, uint16_t address, uint8_t value);
void write_opll(AudioOutput* a, uint8_t reg, uint8_t value);
void write_y8950(AudioOutput* a, int port, uint8_t value);
uint8_t read_y8950(AudioOutput* a, int port);
void reset_sound_chips(AudioOutput* a);
