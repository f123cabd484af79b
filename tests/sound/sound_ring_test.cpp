// The ring between the emulation and the audio device: frames through unchanged, whole blocks
// dropped with fades when the emulation runs ahead, fades and silence when it falls behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "sound/sound_ring.h"

namespace {

// The largest difference between neighbouring frames (of a stereo stream: the left channel).
int32_t largest_step(const std::vector<int16_t>& v, size_t stride = 1) {
    int32_t most = 0;
    for (size_t i = stride; i < v.size(); i += stride) most = std::max(most, std::abs(int32_t(v[i]) - v[i - stride]));
    return most;
}

std::vector<int16_t> play(SoundRing& ring, uint32_t frames) {
    std::vector<int16_t> out(2 * frames);
    sound_ring_play(ring, out.data(), frames);
    return out;
}

TEST(SoundRing, FramesPassUnchangedInTheirOrder) {
    SoundRing ring;
    sound_ring_init(ring, 0);
    EXPECT_EQ(ring.frames.size(), SOUND_RING_MIN_FRAMES);
    std::vector<int16_t> in(5000), out;
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t(i * 7 - 9000);
    // Pieces of odd sizes, taken out as they come, across the ring's end several times.
    size_t at = 0;
    for (int round = 0; round < 20; ++round) {
        for (size_t k = 0; k < 3 && at < in.size(); ++k) {
            const uint32_t n = uint32_t(std::min<size_t>(in.size() - at, 3 + 97 * k));
            sound_ring_push(ring, in.data() + at, n);
            at += n;
        }
        std::vector<int16_t> part(1000);
        part.resize(sound_ring_take(ring, part.data(), 1000));
        out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_EQ(out, in);
    EXPECT_EQ(ring.dropped_blocks, 0u);
    SoundRing big;
    sound_ring_init(big, 20000);
    EXPECT_EQ(big.frames.size(), 32768u);
}

TEST(SoundRing, RunningAheadDropsWholeBlocksBetweenFades) {
    SoundRing ring;
    sound_ring_init(ring, 0);
    const uint32_t size = uint32_t(ring.frames.size());
    const std::vector<int16_t> loud(SOUND_RING_BLOCK, 20000);
    // Ten blocks more than the ring holds, with nothing taken out.
    for (uint32_t b = 0; b < size / SOUND_RING_BLOCK + 10; ++b) sound_ring_push(ring, loud.data(), SOUND_RING_BLOCK);
    EXPECT_EQ(ring.dropped_blocks, 10u);
    EXPECT_EQ(sound_ring_fill(ring), size); // full, in whole blocks
    std::vector<int16_t> kept(size);
    sound_ring_take(ring, kept.data(), size);
    EXPECT_EQ(kept[size - SOUND_RING_BLOCK - 1], 20000);
    EXPECT_LT(kept[size - 1], 20000 / 32) << "the last block kept fades out";
    // Room again: the next block kept fades in, and the stream never jumps.
    sound_ring_push(ring, loud.data(), SOUND_RING_BLOCK);
    std::vector<int16_t> next(SOUND_RING_BLOCK);
    sound_ring_take(ring, next.data(), SOUND_RING_BLOCK);
    EXPECT_LT(next[0], 20000 / 32);
    EXPECT_EQ(next[SOUND_FADE_FRAMES], 20000);
    kept.insert(kept.end(), next.begin(), next.end());
    EXPECT_LE(largest_step(kept), 20000 / int32_t(SOUND_FADE_FRAMES) + 1);
}

TEST(SoundRing, FallingBehindFadesOutAndWaitsForAWholeRequest) {
    SoundRing ring;
    sound_ring_init(ring, 0);
    const std::vector<int16_t> loud(1000, 16000);
    sound_ring_push(ring, loud.data(), 700);
    std::vector<int16_t> out = play(ring, 512);
    EXPECT_EQ(out[0], 16000);
    EXPECT_EQ(out[1], 16000) << "left and right alike";
    // 188 frames left for a request of 512: they play, then the level fades to silence.
    std::vector<int16_t> under = play(ring, 512);
    EXPECT_EQ(under[2 * 187], 16000);
    EXPECT_EQ(under[2 * (188 + SOUND_FADE_FRAMES)], 0);
    EXPECT_EQ(under[2 * 511], 0);
    out.insert(out.end(), under.begin(), under.end());
    // Less than a whole request waiting: silence, nothing taken.
    sound_ring_push(ring, loud.data(), 300);
    const std::vector<int16_t> wait = play(ring, 512);
    EXPECT_EQ(*std::max_element(wait.begin(), wait.end()), 0);
    EXPECT_EQ(sound_ring_fill(ring), 300u);
    out.insert(out.end(), wait.begin(), wait.end());
    // Enough again: it fades back in.
    sound_ring_push(ring, loud.data(), 300);
    const std::vector<int16_t> back = play(ring, 512);
    EXPECT_LT(back[0], 16000 / 32);
    EXPECT_EQ(back[2 * SOUND_FADE_FRAMES], 16000);
    out.insert(out.end(), back.begin(), back.end());
    EXPECT_LE(largest_step(out, 2), 16000 / int32_t(SOUND_FADE_FRAMES) + 1);
}

TEST(SoundRing, TheGainSaturates) {
    SoundRing ring;
    sound_ring_init(ring, 0);
    const int16_t in[4] = {12240, -12240, 100, -3};
    sound_ring_push(ring, in, 4);
    ring.gain = 10 * SOUND_GAIN_UNIT; // the sound volume setting at 10
    const std::vector<int16_t> out = play(ring, 4);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], -32768);
    EXPECT_EQ(out[4], 1000);
    EXPECT_EQ(out[6], -30);
    sound_ring_push(ring, in, 4);
    ring.gain = 64; // half
    EXPECT_EQ(play(ring, 4)[0], 6120);
}

} // namespace
