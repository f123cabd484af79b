#pragma once
// The sound chips on their own: an output created at 44,100 Hz with its settings and volume,
// and an emulated time of its own (`cycle`) for rendering.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound/audio_output.h"

namespace testutil {

class SoundChipsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        audio.settings = &settings;
        audio.output_volume = &volume;
        audio.clock = SoundClockSource{&cycle, &left};
        ASSERT_EQ(create_sound_chips(audio, AUDIO_RATE), AUDIO_RATE);
    }
    // `frames` mono frames of the mix, advancing the chips.
    std::vector<int16_t> mix(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames));
        mix_frames(audio, out.data(), frames);
        return out;
    }
    // Three PSG channels at full fixed level, tones off: the PSG gives its maximum, 12,240.
    void loud_psg() {
        write_psg(&audio, 7, 0x3F);
        for (uint8_t r : {8, 9, 10}) write_psg(&audio, r, 15);
    }
    // Everything waiting in the ring.
    std::vector<int16_t> take_all() {
        std::vector<int16_t> out(sound_ring_fill(audio.ring));
        out.resize(sound_ring_take(audio.ring, out.data(), uint32_t(out.size())));
        return out;
    }
    EmulatorSettings settings;
    int volume = 50;
    uint64_t cycle = 0;
    int32_t left = 0;
    AudioOutput audio;
};

} // namespace testutil
