#pragma once
// The sound chips on their own: an output created at 44,100 Hz with its settings and volume.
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
        ASSERT_EQ(create_sound_chips(audio, AUDIO_RATE), AUDIO_RATE);
    }
    std::vector<int16_t> mix(int frames) {
        std::vector<int16_t> out(2 * size_t(frames));
        std::lock_guard<std::mutex> guard(audio.lock);
        mix_frames(audio, out.data(), frames);
        return out;
    }
    // Three PSG channels at full fixed level, tones off: the PSG gives its maximum, 12,240.
    void loud_psg() {
        write_psg(&audio, 7, 0x3F);
        for (uint8_t r : {8, 9, 10}) write_psg(&audio, r, 15);
    }
    EmulatorSettings settings;
    int volume = 50;
    AudioOutput audio;
};

} // namespace testutil
