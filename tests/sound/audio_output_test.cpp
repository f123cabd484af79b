#include <gtest/gtest.h>

#include <vector>

#include "common/sound_fixture.h"
#include "sound/audio_output.h"

namespace {

using AudioOutputTest = testutil::SoundChipsTest;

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

} // namespace
