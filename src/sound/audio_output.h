#pragma once
// The four sound chips, their mix, and the sound rendered in emulated time.
//
// Everything here runs on the emulation thread. The machine renders the chips as its emulated
// time goes on (at the start of every eighth scanline, and just before every register write, so
// a write lands within a sample of where the program made it) into `ring`; the audio device's
// callback, on its own thread, only takes the frames out of the ring (sound_ring.h). Nothing
// but the ring's atomics is shared with it.
#include <cstdint>
#include <memory>

#include "core/settings.h"
#include "sound/opll.h"
#include "sound/psg.h"
#include "sound/scc.h"
#include "sound/sound_ring.h"
#include "sound/y8950.h"

constexpr int AUDIO_RATE = 44100;         // requested output rate
constexpr int AUDIO_BLOCK_FRAMES = 512;   // requested frames per device block
constexpr uint32_t SOUND_CLOCK = 3579545; // master clock of every chip (and of the Z80)
constexpr int Y8950_TYPE_MSX_AUDIO = 14;  // ADPCM unit, keyboard port and I/O port present
constexpr int Y8950_MEMORY_KB = 256;      // ADPCM sample memory

// The emulated time, in SOUND_CLOCK cycles: the machine's count of cycles granted to the CPU
// minus the CPU's budget left in the current period. The machine points these at its own
// counters; with none the time stands at 0.
struct SoundClockSource {
    const uint64_t* granted = nullptr;
    const int32_t* left = nullptr;
};

// Output frames due by cycle c: c x rate / SOUND_CLOCK, kept as base_due + (c - base_cycles) x
// rate plus base_rest over SOUND_CLOCK, so a step is a 32-bit division (a 64-bit one is a
// library call on 32-bit processors).
struct SoundTime {
    uint64_t base_cycles = 0;
    uint64_t base_due = 0;
    uint32_t base_rest = 0;
    uint64_t frames_done = 0; // frames rendered (or passed over while sound is off)
};

// The peak of each chip at full volume (every channel at its loudest level, playing different
// notes; tests/sound/mix_levels_test.cpp measures them): PSG three tones at level 15 (it never
// goes below 0); SCC five square waves at volume 15; OPLL six melody channels and the five
// drums (nine melody channels reach 17,821); MSX-AUDIO nine sine carriers at total level 0
// (73,072) and the ADPCM unit at volume 255 (8,837), before the chip's own saturation.
constexpr int32_t MIX_PEAK_PSG = 12240, MIX_PEAK_SCC = 9600, MIX_PEAK_OPLL = 21000, MIX_PEAK_Y8950 = 82000;
// The mix of the chips present peaks at this at most, at full volume: room is left for the
// overshoot of the high-pass.
constexpr int32_t MIX_PEAK = 30720;

// Each chip's share of the mix, over 256 (set_mixed_chips).
struct MixWeights {
    int32_t psg = 256, scc = 256, opll = 256, y8950 = 64;
};

struct AudioOutput {
    int requested_rate = AUDIO_RATE;
    int rate = AUDIO_RATE;                  // of the chips, once created
    int buffer_frames = AUDIO_BLOCK_FRAMES; // after opening: the frames per block the device granted
    bool chips_created = false;
    PsgState psg;
    SccState scc;
    std::unique_ptr<OpllState> opll;
    std::unique_ptr<Y8950State> y8950;
    // The chips heard besides the PSG and the SCC: the machine's FM-PAC and MSX-AUDIO.
    bool fm = false, msx_audio = false;
    MixWeights weights;
    // Inputs of the mix, read on the emulation thread only: sound on and gain, and the
    // platform's output volume, 0..100 (none: 50).
    const EmulatorSettings* settings = nullptr;
    const int* output_volume = nullptr;
    bool device_open = false;

    // Rendering in emulated time.
    SoundClockSource clock;
    bool rendering = false; // the chips are rendered into the ring as time goes on
    bool muted = false;     // rendered (the chips advance) but not put into the ring
    SoundTime time;
    int32_t dc_level = 0; // the mix's slow average (1/4096 units), taken off as a high-pass
    int32_t gain_inputs[2] = {-1, -1}; // sound volume and output volume of `ring.gain`
    SoundRing ring;
};

// Creates and resets the chips for `rate` (steps 1-6 of opening the output); returns the rate
// used, or 0 for a rate of 0 or less (nothing is created then).
int create_sound_chips(AudioOutput& a, int rate);
// Mixes `frames` mono frames into `out`: every chip that is enabled advances one sample per
// frame; the weighted sum is taken in 32 bits, its slow average (below about 3.4 Hz) taken off,
// and the result saturated to 16 bits. With sound disabled the frames are silent and nothing
// advances.
void mix_frames(AudioOutput& a, int16_t* out, int frames);
// Which of the OPLL and the Y8950 are mixed, and the weights that keep their sum from clipping.
void set_mixed_chips(AudioOutput& a, bool fm, bool msx_audio);
// The weights for the chips present (exposed for the tests of the levels).
MixWeights mix_weights(bool fm, bool msx_audio);
// The software gain of the output volume: (volume x 128) / 100, 0..128.
int software_gain(const AudioOutput& a);

// The emulated time now (SoundClockSource).
uint64_t sound_now(const AudioOutput& a);
// Starts rendering from the time now (the chips and the ring go on from where they are), or
// stops it; while stopped the chips do not advance.
void set_sound_rendering(AudioOutput& a, bool on);
// Renders the frames due by `cycle` into the ring. Nothing happens while not rendering; while
// sound is disabled (msx_snd_enable 0) the frames are passed over and the chips stand still;
// while muted they are rendered (the chips advance) and left out of the ring.
void render_sound_until(AudioOutput& a, uint64_t cycle);
inline void render_sound(AudioOutput& a) {
    if (a.rendering) render_sound_until(a, sound_now(a));
}

// Entry points of the machine core. Each first renders the sound up to the time now, so what it
// changes is heard from there on. A null or not yet created output ignores writes and reads
// 0xFF.
void write_psg(AudioOutput* a, uint8_t reg, uint8_t value);
uint8_t read_psg(AudioOutput* a, uint8_t reg);
void write_scc(AudioOutput* a, uint16_t address, uint8_t value);
// What the CPU reads in the SCC's 0x9800-0x98FF window, into 256 bytes: the waveforms of
// channels 1-4 at 0x00-0x7F; the period, volume, enable and deformation registers cannot be
// read (0xFF). Without chips every byte is 0xFF.
void scc_window_view(const AudioOutput* a, uint8_t* window);
void write_opll(AudioOutput* a, uint8_t reg, uint8_t value);
void write_y8950(AudioOutput* a, int port, uint8_t value);
uint8_t read_y8950(AudioOutput* a, int port);
void reset_sound_chips(AudioOutput* a);
