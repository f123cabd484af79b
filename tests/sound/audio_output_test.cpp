// The mix and the sound rendered in emulated time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/sound_fixture.h"
#include "sound/audio_output.h"
#include "sound/full_volume.h"

namespace {

using AudioOutputTest = testutil::SoundChipsTest;

uint64_t frame_of(uint64_t cycle) {
    return cycle * AUDIO_RATE / SOUND_CLOCK;
}

TEST_F(AudioOutputTest, EveryRegisterWriteLandsAtItsOwnFrame) {
    // A channel switched between full level and silence at about 8 kHz, as programs play
    // samples: each write is heard from the frame its cycle falls in, none is lost.
    write_psg(&audio, 7, 0x3F);
    set_sound_rendering(audio, true);
    std::vector<uint64_t> writes;
    for (int k = 0; k < 400; ++k) {
        cycle += 447 + (k % 3); // writes do not fall on frame boundaries
        write_psg(&audio, 8, k % 2 ? 0 : 15);
        writes.push_back(frame_of(cycle));
    }
    cycle += 1000;
    render_sound(audio);
    const std::vector<int16_t> out = take_all();
    ASSERT_EQ(out.size(), frame_of(cycle));
    for (size_t k = 0; k < writes.size(); ++k) {
        const size_t at = writes[k];
        // The level 15 step is 4,080: the high-pass lets most of it through at once.
        const int32_t step = int32_t(out[at]) - out[at - 1];
        EXPECT_GT(std::abs(step), 3500) << "write " << k << " at frame " << at;
        EXPECT_LT(std::abs(int32_t(out[at - 1]) - out[at - 2]), 500) << "frame before write " << k;
    }
}

TEST_F(AudioOutputTest, SoundDisabledPassesTimeOverWithoutAdvancingTheChips) {
    write_psg(&audio, 0, 50);
    write_psg(&audio, 7, 0x3E);
    write_psg(&audio, 8, 15);
    set_sound_rendering(audio, true);
    const PsgState before = audio.psg;
    settings.msx_snd_enable = 0;
    for (int16_t s : mix(500)) EXPECT_EQ(s, 0);
    cycle += 100000;
    render_sound(audio);
    EXPECT_EQ(sound_ring_fill(audio.ring), 0u);
    EXPECT_TRUE(audio.psg == before);
    // Switched on again, the sound goes on from now, not from when it stopped.
    settings.msx_snd_enable = 1;
    cycle += 10000;
    render_sound(audio);
    EXPECT_EQ(sound_ring_fill(audio.ring), frame_of(cycle) - frame_of(cycle - 10000));
}

TEST_F(AudioOutputTest, MutedRenderingAdvancesTheChipsButFillsNothing) {
    write_psg(&audio, 0, 50);
    write_psg(&audio, 8, 15);
    set_sound_rendering(audio, true);
    audio.muted = true;
    const PsgState before = audio.psg;
    cycle += 100000;
    render_sound(audio);
    EXPECT_EQ(sound_ring_fill(audio.ring), 0u);
    EXPECT_FALSE(audio.psg == before);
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
    set_mixed_chips(audio, true, false);
    const auto out = mix(2000);
    bool sound = false;
    for (int16_t s : out) sound |= s != out[0];
    EXPECT_TRUE(sound) << "the OPLL plays from the registers written while it was off";
}

TEST_F(AudioOutputTest, TheSumSaturatesOnceInsteadOfWrapping) {
    loud_psg();
    audio.weights.psg = 256 * 4; // four times the full PSG: 48,960 before saturation
    const auto out = mix(64);
    EXPECT_EQ(out[0], 32767);
    EXPECT_GT(out[63], 32000);
}

TEST_F(AudioOutputTest, TheHighPassTakesTheSlowLevelOff) {
    // The PSG's constant level and an ADPCM sample that drifts away (every nibble steps up,
    // until the decoder stands at its limit) both settle at 0 within a fraction of a second.
    set_mixed_chips(audio, false, true);
    loud_psg();
    full_volume::y8950_reg(audio, kY8950RegAdpcmStartLow, 0);
    full_volume::y8950_reg(audio, kY8950RegAdpcmStartHigh, 0);
    full_volume::y8950_reg(audio, kY8950RegAdpcmEndLow, 0xFF);
    full_volume::y8950_reg(audio, kY8950RegAdpcmEndHigh, 0x0F);
    for (int i = 0; i < 16384; ++i) full_volume::y8950_reg(audio, kY8950RegAdpcmData, 0x77);
    full_volume::y8950_reg(audio, kY8950RegAdpcmDeltaNLow, 0x00);
    full_volume::y8950_reg(audio, kY8950RegAdpcmDeltaNHigh, 0x10);
    full_volume::y8950_reg(audio, kY8950RegAdpcmVolume, 255);
    full_volume::y8950_reg(audio, kY8950RegAdpcmStartLow, 0);
    full_volume::y8950_reg(audio, kY8950RegAdpcmControl, kY8950AdpcmStart | kY8950AdpcmRepeat);
    const auto out = mix(AUDIO_RATE);
    EXPECT_GT(std::abs(out[10]), 5000) << "the step itself passes";
    int64_t sum = 0;
    for (int i = AUDIO_RATE / 2; i < AUDIO_RATE; ++i) sum += out[i];
    EXPECT_LT(std::abs(sum / (AUDIO_RATE / 2)), 30);
}

TEST_F(AudioOutputTest, TheDevicesGainFollowsTheSettings) {
    set_sound_rendering(audio, true);
    const int cases[][3] = {{1, 50, 64}, {1, 0, 0}, {1, 100, 128}, {10, 99, 1260}, {3, 100, 384}};
    for (auto c : cases) {
        settings.psp_sound_volume = c[0];
        volume = c[1];
        cycle += 1000;
        render_sound(audio);
        EXPECT_EQ(audio.ring.gain.load(), c[2]) << c[0] << " " << c[1];
        EXPECT_EQ(software_gain(audio), c[1] * 128 / 100);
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

TEST_F(AudioOutputTest, Y8950TimersRunInEmulatedTime) {
    // The usual detection: flags reset, timer 1 preset to one step, started; its flag (and
    // IRQ) shows once 288 cycles have passed, not before; a masked timer 2 never shows.
    auto reg = [&](unsigned r, unsigned v) { full_volume::y8950_reg(audio, r, v); };
    reg(kY8950RegIrqControl, 0x60);
    reg(kY8950RegIrqControl, kY8950IrqReset);
    EXPECT_EQ(read_y8950(&audio, 0) & 0xE0, 0);
    reg(kY8950RegTimer1, 0xFF);
    reg(kY8950RegTimer2, 0xFF);
    reg(kY8950RegIrqControl, 0x20 | kY8950Timer1Start | kY8950Timer2Start);
    cycle += 287;
    EXPECT_EQ(read_y8950(&audio, 0) & 0xE0, 0);
    cycle += 2000;
    EXPECT_EQ(read_y8950(&audio, 0) & 0xE0, 0xC0);
    reg(kY8950RegIrqControl, kY8950IrqReset);
    EXPECT_EQ(read_y8950(&audio, 0) & 0xE0, 0);
    cycle += 288; // it counts on from its preset
    EXPECT_EQ(read_y8950(&audio, 0) & 0xE0, 0xC0);
}

} // namespace
