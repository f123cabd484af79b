#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/settings.h"
#include "sound/opll.h"
#include "sound/psg.h"
#include "sound/scc.h"
#include "sound/y8950.h"

constexpr int AUDIO_RATE = 44100;         // requested output rate
constexpr int AUDIO_BLOCK_FRAMES = 512;   // requested frames per device block
constexpr uint32_t SOUND_CLOCK = 3579545; // master clock of every chip
constexpr int Y8950_TYPE_MSX_AUDIO = 14;  // ADPCM unit, keyboard port and I/O port present
constexpr int Y8950_MEMORY_KB = 256;      // ADPCM sample memory

// The four sound chips and the mix. The emulation thread reaches the chips through the entry
// points below while the audio thread renders; `lock` serialises the two, so a generator never
// sees a register update half done.
struct AudioOutput {
    int requested_rate = AUDIO_RATE;
    int buffer_frames = AUDIO_BLOCK_FRAMES; // after opening: the frames per block the device granted
    bool chips_created = false;
    PsgState psg;
    SccState scc;
    std::unique_ptr<OpllState> opll;
    std::unique_ptr<Y8950State> y8950;
    std::vector<int16_t> mix_buffer = std::vector<int16_t>(2 * AUDIO_BLOCK_FRAMES); // stereo frames
    // The chips heard besides the PSG and the SCC: the machine's FM-PAC and MSX-AUDIO.
    bool fm = false, msx_audio = false;
    const EmulatorSettings* settings = nullptr; // sound on and gain
    const int* output_volume = nullptr; // 0..100, the platform's output volume (none: 50)
    bool device_open = false;
    std::mutex lock;
};

// Creates and resets the chips for `rate` (steps 1-6 of opening the output); returns the rate
// used, or 0 for a rate of 0 or less (nothing is created then).
int create_sound_chips(AudioOutput& a, int rate);
// Mixes `frames` stereo frames into `out` (left, right, left, ...): every chip that is enabled
// advances one sample per frame; with sound disabled the frames are silent and nothing advances.
// The caller holds `a.lock`.
void mix_frames(AudioOutput& a, int16_t* out, int frames);
// Which of the OPLL and the Y8950 are mixed (takes the lock).
void set_mixed_chips(AudioOutput& a, bool fm, bool msx_audio);
// The software gain of the output volume: (volume x 128) / 100, 0..128.
int software_gain(const AudioOutput& a);

// Entry points of the machine core. A null or not yet created output ignores writes and reads
// 0xFF.
void write_psg(AudioOutput* a, uint8_t reg, uint8_t value);
uint8_t read_psg(AudioOutput* a, uint8_t reg);
void write_scc(AudioOutput* a, uint16_t address, uint8_t value);
void write_opll(AudioOutput* a, uint8_t reg, uint8_t value);
void write_y8950(AudioOutput* a, int port, uint8_t value);
uint8_t read_y8950(AudioOutput* a, int port);
void reset_sound_chips(AudioOutput* a);
