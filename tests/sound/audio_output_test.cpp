#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "sound/audio_output.h"

namespace {

class AudioOutputTest : public ::testing::Test {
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

TEST_F(AudioOutputTest, GainWrapsAroundWithoutSaturation) {
    loud_psg();
    settings.psp_sound_volume = 10;
    const auto out = mix(64);
    EXPECT_EQ(out[126], -8672); // 122,400 in 16 bits
    settings.psp_sound_volume = 1;
    EXPECT_EQ(mix(1)[0], 12240);
}

TEST_F(AudioOutputTest, LeftEqualsRight) {
    write_psg(&audio, 0, 100);
    write_psg(&audio, 7, 0x3E);
    write_psg(&audio, 8, 12);
    write_scc(&audio, 0x9800, 0x7F);
    write_scc(&audio, 0x9880, 200);
    write_scc(&audio, 0x988A, 15);
    write_scc(&audio, 0x988F, 1);
    const auto out = mix(2000);
    bool varies = false;
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], out[i + 1]);
        varies |= out[i] != out[0];
    }
    EXPECT_TRUE(varies);
}

TEST_F(AudioOutputTest, SoundDisabledGivesSilenceAndAdvancesNothing) {
    write_psg(&audio, 0, 50);
    write_psg(&audio, 7, 0x3E);
    write_psg(&audio, 8, 15);
    const PsgState before = audio.psg;
    settings.msx_snd_enable = 0;
    for (int16_t s : mix(500)) EXPECT_EQ(s, 0);
    EXPECT_TRUE(audio.psg == before);
    // The device callback writes zero bytes too.
    std::vector<uint8_t> stream(2048, 0xAA);
    audio_callback(&audio, stream.data(), int(stream.size()));
    for (uint8_t b : stream) EXPECT_EQ(b, 0);
}

TEST_F(AudioOutputTest, DisabledChipsDoNotAdvanceButKeepTheirRegisters) {
    write_opll(&audio, 0x30, 0x10); // instrument 1, full volume
    write_opll(&audio, 0x10, 0x80);
    write_opll(&audio, 0x20, 0x14); // key on
    OpllState before = *audio.opll;
    mix(500);
    // Had it advanced, the two would now be 500 samples apart.
    OpllState after = *audio.opll;
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(opll_calc(after), opll_calc(before)) << "sample " << i;
    settings.msx_use_2413 = 1;
    const auto out = mix(2000);
    bool sound = false;
    for (int16_t s : out) sound |= s != out[0];
    EXPECT_TRUE(sound) << "the OPLL plays from the registers written while it was off";
}

TEST_F(AudioOutputTest, CallbackFitsAnyBlockSize) {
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

TEST_F(AudioOutputTest, SoftwareGainFromOutputVolume) {
    const int cases[][2] = {{50, 64}, {0, 0}, {100, 128}, {99, 126}};
    for (auto c : cases) {
        volume = c[0];
        EXPECT_EQ(software_gain(audio), c[1]);
    }
}

TEST_F(AudioOutputTest, ChipsAreResetInOrderAndUncreatedOutputIgnoresAll) {
    write_psg(&audio, 8, 15);
    reset_sound_chips(&audio);
    EXPECT_EQ(read_psg(&audio, 8), 0);
    AudioOutput empty;
    write_psg(&empty, 8, 15);
    EXPECT_EQ(read_psg(&empty, 8), 0xFF);
    EXPECT_EQ(read_y8950(nullptr, 0), 0xFF);
    EXPECT_EQ(create_sound_chips(empty, 0), 0);
    EXPECT_FALSE(empty.chips_created);
    EXPECT_EQ(create_sound_chips(empty, 4000), AUDIO_RATE); // too low a rate becomes 44,100
}

// Register writes of all four chips from one thread while the device thread (SDL's dummy driver)
// and a second mixing thread render. Built under ThreadSanitizer by the test script as well.
TEST(AudioStress, RegisterWritesRaceTheCallback) {
    EmulatorSettings settings;
    settings.msx_use_2413 = 1;
    settings.msx_use_8950 = 1;
    int volume = 50;
    AudioOutput audio;
    audio.settings = &settings;
    audio.output_volume = &volume;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const int rate = open_audio(audio, AUDIO_RATE, nullptr, nullptr);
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
