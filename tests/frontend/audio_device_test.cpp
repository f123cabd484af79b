// The SDL audio device: its callback over the sound chips, and register writes racing it.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "frontend/audio_device.h"
#include "common/sound_fixture.h"
#include "sound/audio_output.h"

namespace {

using AudioDeviceTest = testutil::SoundChipsTest;

TEST_F(AudioDeviceTest, SoundDisabledWritesSilence) {
    loud_psg();
    settings.msx_snd_enable = 0;
    std::vector<uint8_t> stream(2048, 0xAA);
    audio_callback(&audio, stream.data(), int(stream.size()));
    for (uint8_t b : stream) EXPECT_EQ(b, 0);
}

TEST_F(AudioDeviceTest, CallbackFitsAnyBlockSize) {
    // A device asking for more frames than the mix buffer holds is served piece by piece.
    audio.mix_buffer.assign(2 * 64, 0);
    loud_psg();
    volume = 100;
    std::vector<uint8_t> stream(4 * 1000 + 16, 0);
    const uint8_t guard = 0x5C;
    for (size_t i = 4000; i < stream.size(); ++i) stream[i] = guard;
    audio_callback(&audio, stream.data(), 4000);
    for (size_t i = 4000; i < stream.size(); ++i) EXPECT_EQ(stream[i], guard);
    EXPECT_EQ(audio.mix_buffer.size(), 128u);
    int16_t last;
    std::memcpy(&last, &stream[3996], 2);
    EXPECT_EQ(last, 12240); // full software gain
}

// Register writes of all four chips from one thread while the device thread (SDL's dummy driver)
// and a second mixing thread render. Built under ThreadSanitizer by the test script as well.
TEST(AudioStress, RegisterWritesRaceTheCallback) {
    EmulatorSettings settings;
    int volume = 50;
    AudioOutput audio;
    audio.settings = &settings;
    audio.output_volume = &volume;
    ASSERT_EQ(create_sound_chips(audio, AUDIO_RATE), AUDIO_RATE);
    set_mixed_chips(audio, true, true);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const int rate = open_audio(audio, nullptr, nullptr);
    ASSERT_GT(rate, 0) << SDL_GetError();
    std::atomic<bool> stop{false};
    // A second renderer besides the device thread, mixing into its own buffer as fast as it can.
    std::thread mixer([&] {
        std::vector<int16_t> frames(2 * 512);
        while (!stop) {
            std::lock_guard<std::mutex> guard(audio.lock);
            mix_frames(audio, frames.data(), 512);
        }
    });
    std::mt19937 rng(1234);
    // At least 600 ms (dozens of device callbacks) and 200,000 writes, but no more than 5 s on a
    // slow build (ThreadSanitizer).
    const uint32_t start = SDL_GetTicks();
    for (int i = 0;; ++i) {
        const uint32_t elapsed = SDL_GetTicks() - start;
        if (elapsed >= 5000 || (i >= 200000 && elapsed >= 600)) break;
        const uint32_t r = rng();
        const uint8_t reg = uint8_t(r), value = uint8_t(r >> 8);
        switch ((r >> 16) & 3) {
        case 0: write_psg(&audio, reg & 15, value); break;
        case 1: write_scc(&audio, uint16_t(((r >> 20) & 1 ? 0xB800 : 0x9800) | reg), value); break;
        case 2: write_opll(&audio, reg & 0x3F, value); break;
        case 3:
            write_y8950(&audio, 0, reg);
            write_y8950(&audio, 1, value);
            read_y8950(&audio, (r >> 24) & 1);
            break;
        }
    }
    stop = true;
    mixer.join();
    pause_audio(audio);
    SDL_CloseAudio();
    SDL_Quit();
}

} // namespace
