// The SDL audio device: its callback plays the sound ring, and the emulation thread renders
// into the ring and writes chip registers while the device thread plays, with no lock.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "common/sound_fixture.h"
#include "common/test_machine.h"
#include "frontend/audio_device.h"
#include "frontend/frontend.h"
#include "frontend/program.h"
#include "frontend/screen_output.h"
#include "sound/audio_output.h"

namespace {

using AudioDeviceTest = testutil::SoundChipsTest;

TEST_F(AudioDeviceTest, AnEmptyRingPlaysSilence) {
    // Sound disabled, or the emulation not yet started: nothing is rendered into the ring.
    std::vector<uint8_t> stream(2048, 0xAA);
    audio_callback(&audio, stream.data(), int(stream.size()));
    for (uint8_t b : stream) EXPECT_EQ(b, 0);
}

TEST_F(AudioDeviceTest, CallbackPlaysTheRenderedFramesWithTheGain) {
    loud_psg();
    volume = 100;
    set_sound_rendering(audio, true);
    cycle = 4 * uint64_t(SOUND_CLOCK) / 10; // 400 ms: more than the request below
    render_sound(audio);
    // The stream is written exactly as far as asked, left and right alike.
    std::vector<uint8_t> stream(4 * 1000 + 16, 0);
    const uint8_t guard = 0x5C;
    for (size_t i = 4000; i < stream.size(); ++i) stream[i] = guard;
    const uint32_t waiting = sound_ring_fill(audio.ring);
    audio_callback(&audio, stream.data(), 4000);
    for (size_t i = 4000; i < stream.size(); ++i) EXPECT_EQ(stream[i], guard);
    EXPECT_EQ(sound_ring_fill(audio.ring), waiting - 1000);
    int16_t first[2];
    std::memcpy(first, stream.data(), 4);
    EXPECT_EQ(first[0], first[1]);
    EXPECT_GT(first[0], 12000); // the PSG's full level at full software gain, DC not yet taken off
}

// Chip register writes and rendering in emulated time on this thread while the device thread
// (SDL's dummy driver) plays the ring: nothing but the ring's atomics is shared, no lock is
// taken. A race is what this looks for, so it is built only under ThreadSanitizer (test.sh
// runs it there); elsewhere it would only take time.
#if defined(__SANITIZE_THREAD__)
#define MSX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MSX_THREAD_SANITIZER 1
#endif
#endif
#ifdef MSX_THREAD_SANITIZER
TEST(AudioStress, RenderingAndRegisterWritesBesideTheCallback) {
    EmulatorSettings settings;
    int volume = 50;
    uint64_t cycle = 0;
    int32_t left = 0;
    AudioOutput audio;
    audio.settings = &settings;
    audio.output_volume = &volume;
    audio.clock = SoundClockSource{&cycle, &left};
    ASSERT_EQ(create_sound_chips(audio, AUDIO_RATE), AUDIO_RATE);
    set_mixed_chips(audio, true, true);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const int rate = open_audio(audio, nullptr, nullptr);
    ASSERT_GT(rate, 0) << SDL_GetError();
    set_sound_rendering(audio, true);
    std::mt19937 rng(1234);
    const uint32_t played_before = audio.ring.read.load();
    const uint32_t ring_size = audio.ring.mask + 1;
    // 100,000 writes and renders, the emulated time running about as fast as the device plays
    // (a few blocks ahead at most), with the gain changed now and then. The device side never
    // reads past what was written and the writer never runs a ring ahead of the reader.
    constexpr int WRITES = 100000;
    uint32_t most_waiting = 0;
    for (int i = 0; i < WRITES; ++i) {
        for (uint32_t wait = 0;
             audio_backlog(audio) > 4 * uint32_t(audio.buffer_frames) && wait < 2000; ++wait)
            SDL_Delay(1);
        cycle += 20 + (rng() & 31);
        const uint32_t r = rng();
        const uint8_t reg = uint8_t(r), value = uint8_t(r >> 8);
        switch ((r >> 16) & 7) {
        case 0: write_psg(&audio, reg & 15, value); break;
        case 1: write_scc(&audio, uint16_t(((r >> 20) & 1 ? 0xB800 : 0x9800) | reg), value); break;
        case 2: write_opll(&audio, reg & 0x3F, value); break;
        case 3:
            write_y8950(&audio, 0, reg);
            write_y8950(&audio, 1, value);
            read_y8950(&audio, (r >> 24) & 1);
            break;
        case 4: settings.psp_sound_volume = 1 + (r >> 24) % 10; break;
        default: render_sound(audio); break;
        }
        const uint32_t waiting = audio.ring.written.load() - audio.ring.read.load();
        most_waiting = std::max(most_waiting, waiting);
        ASSERT_LE(waiting, ring_size) << "write " << i;
    }
    pause_audio(audio);
    SDL_CloseAudio();
    SDL_Quit();
    EXPECT_GT(audio.ring.read.load() - played_before, uint32_t(AUDIO_RATE) / 4) << "the device played";
    EXPECT_GT(most_waiting, 0u) << "nothing was rendered";
}
#endif

// The program's frame loop on the real clock with SDL's dummy devices (its audio plays in real
// time): at the default speed limit, with one frame in four left undrawn (which the frame
// deadline alone would let run ahead), no more than three device blocks of sound ever wait.
TEST(AudioLatency, TheSpeedLimitKeepsTheSoundWithinThreeBlocks) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testutil::TempDir dir;
    testutil::install_cbios(dir.path());
    auto f = std::make_unique<Frontend>();
    ASSERT_TRUE(video_init(*f)) << SDL_GetError();
    if (!open_audio(*f)) GTEST_SKIP() << "no audio device";
    Machine& m = f->machine;
    ASSERT_TRUE(machine_start(m, testutil::bare_config(dir.path())));
    ASSERT_EQ(f->settings.msx_speed_limiter, 50);
    ASSERT_EQ(m.state.draw_percent, 75);
    const uint32_t most = 3 * uint32_t(m.audio->buffer_frames);
    uint32_t highest = 0;
    for (int frames = 0; frames < 100;) {
        const Stop stop = run_until_stop(m);
        if (stop == Stop::Poll) continue;
        // Right after a frame's sound went in, before any wait: the most there is.
        highest = std::max(highest, audio_backlog(*m.audio));
        if (stop == Stop::FrameDrawn)
            present_frame(*f);
        else
            limit_audio_latency(*f);
        ++frames;
    }
    std::printf("most sound waiting: %u frames (3 blocks: %u)\n", highest, most);
    EXPECT_LE(highest, most);
    EXPECT_EQ(m.audio->ring.dropped_blocks, 0u);
    SDL_CloseAudio();
    video_release(f->video);
    SDL_Quit();
}

} // namespace
