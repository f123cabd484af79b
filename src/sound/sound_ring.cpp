/*
 * Carries mono frames from one producer thread to one consumer thread without locks. Each side
 * stores only its own counter, with release after touching the frames, and loads the other's with
 * acquire, so a slot is never read before it is filled or refilled before it is read.
 * sound_ring_push decides block by block what enters the ring; sound_ring_play or sound_ring_take
 * empties it. sound_ring_init must run before either side starts.
 */
#include "sound/sound_ring.h"

#include <algorithm>

namespace {

// A fade longer than a block would wrap the unsigned start of the fade-out. With 64 of 512 frames,
// a block that fades both ways does so in frames 0-63 and 448-511, without overlap.
static_assert((SOUND_FADE_FRAMES & (SOUND_FADE_FRAMES - 1)) == 0 && SOUND_FADE_FRAMES < SOUND_RING_BLOCK);

int16_t saturate16(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, -32768, 32767));
}

// v x k / SOUND_FADE_FRAMES, toward zero.
int32_t faded(int32_t v, uint32_t k) {
    // The casts keep the arithmetic signed; an unsigned k would turn negative samples into huge
    // values. -1000 at k = 32 gives -500.
    return v * int32_t(k) / int32_t(SOUND_FADE_FRAMES);
}

} // namespace

void sound_ring_init(SoundRing& r, uint32_t min_frames) {
    // A request for 10,000 frames gives 16,384. The power of two lets the mask replace a modulo
    // and keeps positions continuous when the counters wrap.
    uint32_t size = SOUND_RING_MIN_FRAMES;
    while (size < min_frames && size < (1u << 30)) size <<= 1;
    r.frames.assign(size, 0);
    r.mask = size - 1;
    r.written.store(0, std::memory_order_relaxed);
    r.read.store(0, std::memory_order_relaxed);
    r.dropped_blocks = 0;
    r.block_pos = 0;
    r.block_kept = false;
    r.fade_in = r.fade_out = r.faded = false;
    r.last = 0;
    r.starved = false;
}

uint32_t sound_ring_fill(const SoundRing& r) {
    // The read counter is loaded first: taken the other way round, the consumer could pass the
    // older written value in between and the difference would wrap to a huge count.
    const uint32_t read = r.read.load(std::memory_order_acquire);
    return r.written.load(std::memory_order_acquire) - read;
}

void sound_ring_push(SoundRing& r, const int16_t* in, uint32_t count) {
    if (r.frames.empty()) return;
    uint32_t w = r.written.load(std::memory_order_relaxed);
    const uint32_t size = r.mask + 1;
    while (count > 0) {
        if (r.block_pos == 0) {
            // Room only grows while a block is written (the consumer frees more), so what is
            // free at its start holds for the whole block.
            const uint32_t room = size - (w - r.read.load(std::memory_order_acquire));
            // In a ring of 8,192 with 7,600 waiting, 592 are free: the block is kept but fades
            // out. If nothing is read meanwhile, the next one finds 80 free and is dropped.
            r.block_kept = room >= SOUND_RING_BLOCK;
            if (r.block_kept) {
                // Has to be taken before faded is overwritten below. A block after a fade-out
                // fades in even if nothing was dropped between them.
                r.fade_in = r.faded;
                // After this block less than a block is free: the next one will likely be
                // dropped, so this one ends faded out.
                r.fade_out = room < 2 * SOUND_RING_BLOCK;
                r.faded = r.fade_out;
            } else {
                ++r.dropped_blocks;
                r.faded = true;
            }
        }
        const uint32_t n = std::min(count, SOUND_RING_BLOCK - r.block_pos);
        if (r.block_kept) {
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t pos = r.block_pos + i;
                int32_t v = in[i];
                // The gain runs from 1/64 at frame 0 to full at frame 63; the fade-out mirrors it,
                // full at frame 448 and 1/64 at frame 511.
                if (r.fade_in && pos < SOUND_FADE_FRAMES) v = faded(v, pos + 1);
                if (r.fade_out && pos >= SOUND_RING_BLOCK - SOUND_FADE_FRAMES) v = faded(v, SOUND_RING_BLOCK - pos);
                r.frames[(w + i) & r.mask] = int16_t(v);
            }
            w += n;
            // Published only after the frames are stored. A dropped block leaves w alone, so the
            // kept blocks lie back to back.
            r.written.store(w, std::memory_order_release);
        }
        r.block_pos = (r.block_pos + n) % SOUND_RING_BLOCK;
        in += n;
        count -= n;
    }
}

uint32_t sound_ring_take(SoundRing& r, int16_t* out, uint32_t max) {
    const uint32_t rd = r.read.load(std::memory_order_relaxed);
    const uint32_t n = std::min(max, r.written.load(std::memory_order_acquire) - rd);
    for (uint32_t i = 0; i < n; ++i) out[i] = r.frames[(rd + i) & r.mask];
    // Hands the slots back to the producer, so it must follow the copy.
    r.read.store(rd + n, std::memory_order_release);
    return n;
}

void sound_ring_play(SoundRing& r, int16_t* out, uint32_t count) {
    const uint32_t rd = r.read.load(std::memory_order_relaxed);
    const uint32_t fill = r.frames.empty() ? 0 : r.written.load(std::memory_order_acquire) - rd;
    const int32_t gain = r.gain.load(std::memory_order_relaxed);
    // After an underrun nothing plays until a whole request waits: no stutter of short pieces.
    uint32_t take = std::min(fill, count);
    // With 700 frames waiting for a request of 1,024, none is consumed and the whole request is
    // silent.
    if (r.starved && fill < count) take = 0;
    const bool fade_in = r.starved && take > 0;
    int16_t last = r.last;
    for (uint32_t i = 0; i < take; ++i) {
        // The product is formed in 32 bits and clamped afterwards: 20,000 at gain 256 gives
        // 40,000, stored as 32,767.
        int32_t v = int32_t(r.frames[(rd + i) & r.mask]) * gain / SOUND_GAIN_UNIT;
        if (fade_in && i < SOUND_FADE_FRAMES) v = faded(v, i + 1);
        last = saturate16(v);
        out[2 * i] = out[2 * i + 1] = last;
    }
    if (take) r.read.store(rd + take, std::memory_order_release);
    if (take == count) {
        r.starved = false;
        r.last = last;
        return;
    }
    // Underrun: from the last frame played down to silence.
    for (uint32_t i = take; i < count; ++i) {
        const uint32_t k = i - take;
        // Starts at 63/64 of the last frame and reaches 0 at k = 63. While already starved, last
        // is 0, so this yields plain silence.
        const int16_t v = k < SOUND_FADE_FRAMES ? int16_t(faded(last, SOUND_FADE_FRAMES - 1 - k)) : 0;
        out[2 * i] = out[2 * i + 1] = v;
    }
    r.last = 0;
    r.starved = true;
}
