#pragma once
// The mixed sound on its way from the emulation, which renders it in emulated time, to the audio
// device, which plays it in real time: a ring of mono frames with one producer (the emulation
// thread) and one consumer (the device's callback thread, or the headless runner), shared
// through two atomic counters and nothing else.
//
// The producer writes in blocks of SOUND_RING_BLOCK frames. When the emulation runs ahead (no
// speed limit, fast-forward) and a block finds no room, the whole block is dropped; the block
// before it fades out and the first one kept after it fades in, so a drop is heard as a short
// dip, never as a click. When the emulation falls behind, the device's consumer plays what
// there is, fades the last sample out and plays silence until a whole request is waiting again,
// then fades back in.
#include <atomic>
#include <cstdint>
#include <vector>

constexpr uint32_t SOUND_RING_BLOCK = 512;      // frames of the producer's keep-or-drop blocks
constexpr uint32_t SOUND_RING_MIN_FRAMES = 8192; // smallest ring (186 ms at 44,100 Hz)
constexpr uint32_t SOUND_FADE_FRAMES = 64;       // length of every fade (1.5 ms)
constexpr int32_t SOUND_GAIN_UNIT = 128;         // consumer gain of 1

struct SoundRing {
    // Sized by sound_ring_init before either side runs; a power of two.
    std::vector<int16_t> frames;
    uint32_t mask = 0;
    // Frames written and read so far, modulo 2^32: written - read frames are waiting.
    std::atomic<uint32_t> written{0};
    std::atomic<uint32_t> read{0};
    // The consumer's gain over SOUND_GAIN_UNIT, set by the emulation thread.
    std::atomic<int32_t> gain{SOUND_GAIN_UNIT};
    // Whole blocks dropped so far (read by the emulation thread only).
    uint64_t dropped_blocks = 0;

    // Producer side (emulation thread only).
    uint32_t block_pos = 0;     // frames of the current block done; 0: the next frame begins one
    bool block_kept = false;    // the current block goes into the ring
    bool fade_in = false;       // the current block begins with a fade-in
    bool fade_out = false;      // the current block ends with a fade-out
    bool faded = false;         // the stream stands faded out: the next block kept fades in

    // Consumer side (device thread only).
    int16_t last = 0;     // the last frame played, after gain
    bool starved = false; // the last request found too little: silence until enough waits
};

// Empties the ring and gives it room for at least `min_frames` (rounded up to a power of two,
// SOUND_RING_MIN_FRAMES at least). Not while either side runs.
void sound_ring_init(SoundRing& ring, uint32_t min_frames);
// Frames waiting. Either side may ask; the answer is exact for the asking side's own end.
uint32_t sound_ring_fill(const SoundRing& ring);

// Producer: `count` frames in order, kept or dropped by whole blocks as described above.
void sound_ring_push(SoundRing& ring, const int16_t* frames, uint32_t count);

// Consumer, raw: up to `max` waiting frames as they were rendered, into `out`; returns how many.
uint32_t sound_ring_take(SoundRing& ring, int16_t* out, uint32_t max);
// Consumer, the device: exactly `count` stereo frames (left and right equal) into `out`, with
// the gain, saturated to 16 bits, and with the fades and silence of an underrun.
void sound_ring_play(SoundRing& ring, int16_t* out, uint32_t count);
