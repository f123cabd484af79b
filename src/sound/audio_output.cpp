#include "sound/audio_output.h"

// Interim entry points until the chips land: no sound.
void write_psg(AudioOutput*, uint8_t, uint8_t) {}
uint8_t read_psg(AudioOutput*, uint8_t) { return 0xFF; }
void write_scc(AudioOutput*, uint16_t, uint8_t) {}
void write_opll(AudioOutput*, uint8_t, uint8_t) {}
void write_y8950(AudioOutput*, int, uint8_t) {}
uint8_t read_y8950(AudioOutput*, int) { return 0xFF; }
void reset_sound_chips(AudioOutput*) {}
