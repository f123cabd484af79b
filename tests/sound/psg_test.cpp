/*
 * Drives the PSG emulator through its registers and compares single samples, rendered runs and the
 * chip's state fields with values worked out from the clock. Most tests take a chip from make_psg,
 * write registers with psg_write, then let time pass with psg_calc, one sample at a time or
 * through render. One sample lasts about 5.07 ticks of clock / 16, and the sample counts and
 * waiting times below rest on that ratio. Each test builds its own chip, so no state passes from
 * one to the next.
 */
#include "sound/psg.h"

#include "sound/psg_scc_measure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using sound_measure::kClock;
using sound_measure::kRate;

// Levels of the sixteen fixed volumes, shared by both tables.
constexpr std::uint32_t kFixedLevels[16] = {0,  1,  2,  3,  5,  7,   11,  15,
                                            22, 31, 45, 63, 90, 127, 180, 255};
// Odd entries of the 32-step table (the steps only the envelope reaches).
constexpr std::uint32_t kYmOddLevels[16] = {1,  2,  3,  4,  6,   9,   13,  18,
                                            26, 37, 53, 76, 106, 151, 214, 255};

constexpr std::uint8_t kAllOff = 0x3F; // R#7: every tone and noise source disabled

// The step set by psg_set_clock survives psg_reset, so the chip comes back ready to render at
// kRate. The volumes are zero after the reset, so a test hears only the channels whose volume it
// writes.
PsgState make_psg() {
    PsgState chip = psg_create();
    psg_set_clock(chip, 3579545, kRate);
    psg_reset(chip);
    return chip;
}

// Moves the chip on by count samples and leaves it there, so a later call continues the same
// signal. Some tests drop the result because they only need the time to pass.
std::vector<int> render(PsgState& chip, std::size_t count) {
    return sound_measure::render(chip, psg_calc, count);
}

// A table value of 255 becomes a sample of 4080, the loudest a single channel gets.
int out_level(std::uint32_t table_value) {
    return static_cast<int>(table_value) * 16;
}

TEST(PsgTiming, StepForSystemClockAndRate) {
    PsgState chip = psg_create();
    psg_set_clock(chip, 3579545, 44100);
    EXPECT_EQ(chip.clock, 3579545u);
    EXPECT_EQ(chip.rate, 44100u);
    // The step is the number of clock / 16 ticks per sample with 24 fraction bits: 3579545 / 16 /
    // 44100 is about 5.073, and times 2^24 this gives 85111677 once the fraction is dropped.
    EXPECT_EQ(chip.step, 85111677u);
    psg_set_clock(chip, 1000000, 0); // a zero rate keeps the step
    EXPECT_EQ(chip.clock, 1000000u);
    EXPECT_EQ(chip.step, 85111677u);
}

TEST(PsgLevels, TableSelection) {
    PsgState chip = psg_create();
    EXPECT_EQ(chip.volume_table, &kPsgLevelsYm2149);
    for (int type : {0, 2, 3, -1}) {
        // Going back to the YM2149 table first makes each pass prove a switch; without it, later
        // passes would find the AY-3-8910 table already selected.
        psg_set_volume_table(chip, kPsgTableYm2149);
        psg_set_volume_table(chip, type);
        EXPECT_EQ(chip.volume_table, &kPsgLevelsAy8910) << "type " << type;
    }
    psg_set_volume_table(chip, kPsgTableYm2149);
    EXPECT_EQ(chip.volume_table, &kPsgLevelsYm2149);
    for (unsigned i = 0; i < 16; ++i) {
        // Both entries of an AY pair hold the same level, so 32 indices give 16 levels, while the
        // YM2149 table has values of its own at the odd indices. Volume 8 sits at index 16 with
        // level 22 in both; index 17 is 22 in one and 26 in the other.
        EXPECT_EQ(kPsgLevelsAy8910[2 * i], kFixedLevels[i]);
        EXPECT_EQ(kPsgLevelsAy8910[2 * i + 1], kFixedLevels[i]);
        EXPECT_EQ(kPsgLevelsYm2149[2 * i], kFixedLevels[i]);
        EXPECT_EQ(kPsgLevelsYm2149[2 * i + 1], kYmOddLevels[i]);
    }
}

// With tone and noise disabled a channel sounds constantly, so the volume register plays samples.
TEST(PsgLevels, FixedLevelsPlayThroughTheVolumeRegister) {
    for (int type : {kPsgTableYm2149, kPsgTableAy8910}) {
        PsgState chip = make_psg();
        psg_set_volume_table(chip, type);
        psg_write(chip, kPsgMixer, kAllOff);
        for (unsigned reg = kPsgVolumeA; reg <= kPsgVolumeC; ++reg) {
            for (unsigned level = 0; level < 16; ++level) {
                psg_write(chip, reg, static_cast<std::uint8_t>(level));
                EXPECT_EQ(psg_calc(chip), out_level(kFixedLevels[level]))
                    << "type " << type << " reg " << reg << " level " << level;
            }
            // Silences this channel before the next one is tried, because psg_calc returns the sum
            // of the three channels and the expected value covers one.
            psg_write(chip, reg, 0);
        }
        psg_write(chip, kPsgVolumeA, 15);
        psg_write(chip, kPsgVolumeB, 15);
        psg_write(chip, kPsgVolumeC, 15);
        // Three channels at full level add up without clipping: 3 x 255 x 16 = 12240.
        EXPECT_EQ(psg_calc(chip), 12240);
    }
}

struct ToneCase {
    unsigned channel;
    unsigned period;
};

class PsgTone : public ::testing::TestWithParam<ToneCase> {};

// The output changes level every T ticks of 16 clocks, so a full cycle takes 32 x T clocks. For T
// = 100 that is 3579545 / 3200, about 1118.6 Hz.
TEST_P(PsgTone, SquareWaveAtClockOver32T) {
    const auto [channel, period] = GetParam();
    PsgState chip = make_psg();
    // A set mixer bit disables its source, so clearing one bit lets a single square wave through.
    // The other two channels then sound constantly, but at volume zero they add nothing.
    psg_write(chip, kPsgMixer, kAllOff & ~(kPsgMixerToneOffA << channel));
    psg_write(chip, 2 * channel, period & 0xFF);
    psg_write(chip, 2 * channel + 1, static_cast<std::uint8_t>(period >> 8));
    psg_write(chip, kPsgVolumeA + channel, 15);
    const std::vector<int> out = render(chip, kRate);
    // The ASSERT form leaves the test at the first wrong sample, which avoids printing up to 44100
    // failures.
    for (int s : out)
        ASSERT_TRUE(s == 0 || s == out_level(255));
    const double expected = kClock / (32.0 * period);
    // The threshold of 2048 lies between the two levels 0 and 4080, so each cycle gives one rising
    // crossing. The tolerance is relative to suit the whole range: about 7 Hz at 13983 Hz, about
    // 0.014 Hz at 27.3 Hz.
    EXPECT_NEAR(sound_measure::frequency(out, out_level(128), kRate), expected, expected * 5e-4);
}

// The periods run from 8, near 14 kHz and still below half the sample rate, to the 12-bit maximum
// near 27 Hz, and use each of the three channels.
INSTANTIATE_TEST_SUITE_P(Periods, PsgTone,
                         ::testing::Values(ToneCase{0, 8}, ToneCase{0, 16}, ToneCase{1, 100},
                                           ToneCase{2, 254}, ToneCase{0, 1000},
                                           ToneCase{1, 0xFFF}));

// The coarse register is still zero from the reset, so the byte in the fine register is the whole
// period. The tone source stays enabled, which shows that the steady level comes from the period
// and not from the mixer.
TEST(PsgTone, PeriodBelowTwoHoldsTheOutputHigh) {
    for (unsigned period : {0u, 1u}) {
        PsgState chip = make_psg();
        psg_write(chip, kPsgMixer, kAllOff & ~kPsgMixerToneOffB);
        psg_write(chip, kPsgToneFineB, 100); // a running tone first
        psg_write(chip, kPsgVolumeB, 12);
        render(chip, 1234);
        psg_write(chip, kPsgToneFineB, static_cast<std::uint8_t>(period));
        // Within one counter carry (4096 ticks) the output goes high and stays there.
        render(chip, 4096 / 5 + 1);
        // The 820 samples skipped before this cover about 4160 ticks, more than one carry of 4096,
        // so the measured run starts after the output has settled.
        const std::vector<int> out = render(chip, kRate);
        EXPECT_TRUE(sound_measure::constant(out)) << "period " << period;
        EXPECT_EQ(out.front(), out_level(kFixedLevels[12])) << "period " << period;
    }
}

TEST(PsgTone, UpperBitsOfTheCoarseRegisterAreIgnored) {
    PsgState chip = make_psg();
    psg_write(chip, kPsgToneFineC, 0x34);
    psg_write(chip, kPsgToneCoarseC, 0xF2);
    // Four bits of the coarse register reach the period, so 0xF2 and 0x34 combine to 0x234, while
    // a read still returns the byte as written.
    EXPECT_EQ(chip.tone_period[2], 0x234u);
    EXPECT_EQ(psg_read(chip, kPsgToneCoarseC), 0xF2);
}

// True means that the source is enabled, the opposite sense of the mixer bits.
struct MixCase {
    bool tone;
    bool noise;
};

class PsgMixer : public ::testing::TestWithParam<MixCase> {};

// A channel sounds when (tone off OR tone bit) AND (noise off OR noise bit).
TEST_P(PsgMixer, ChannelSoundsWhenEveryEnabledSourceIsHigh) {
    const auto [tone, noise] = GetParam();
    PsgState chip = make_psg();
    std::uint8_t mixer = kAllOff;
    if (tone) mixer &= ~kPsgMixerToneOffA;
    if (noise) mixer &= ~kPsgMixerNoiseOffA;
    psg_write(chip, kPsgMixer, mixer);
    psg_write(chip, kPsgToneFineA, 50);
    psg_write(chip, kPsgNoisePeriod, 5);
    psg_write(chip, kPsgVolumeA, 15);
    unsigned high = 0;
    for (unsigned i = 0; i < kRate / 4; ++i) {
        const int s = psg_calc(chip);
        // Both bits are read after psg_calc, so they are the state that produced the sample just
        // returned. Reading them before the call would pair the sample with the state of the
        // previous one.
        const bool on = (!tone || chip.tone_bit[0]) && (!noise || (chip.noise_shift_register & 1));
        ASSERT_EQ(s, on ? out_level(255) : 0) << "sample " << i;
        high += on;
    }
    // About half the time per enabled source.
    const double expected = (tone ? 0.5 : 1.0) * (noise ? 0.5 : 1.0);
    // The expected share is 1, 0.5 or 0.25 of 11025 samples. The margin is needed because a short
    // stretch of noise is only roughly balanced.
    EXPECT_NEAR(high / (kRate / 4.0), expected, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Sources, PsgMixer,
                         ::testing::Values(MixCase{false, false}, MixCase{true, false},
                                           MixCase{false, true}, MixCase{true, true}));

TEST(PsgNoise, PeriodRegister) {
    PsgState chip = make_psg();
    // The period is twice the low five bits, so 0x1F and 0xFF both give 62. Zero depends on the
    // whole byte: 0x00 gives 1, but 0x20, whose low five bits are zero too, gives 0.
    const std::pair<std::uint8_t, std::uint32_t> cases[] = {{0x00, 1}, {0x01, 2}, {0x1F, 62},
                                                            {0x20, 0}, {0x21, 2}, {0xFF, 62}};
    for (const auto& [value, period] : cases) {
        psg_write(chip, kPsgNoisePeriod, value);
        EXPECT_EQ(chip.noise_period, period) << "R#6 = " << int(value);
    }
}

// The register shifts every 2 x R#6 ticks (one tick = clock / 16).
TEST(PsgNoise, ShiftRate) {
    // The smallest value, 3, gives a shift every 6 ticks, and a sample never spans more than 6.
    // With a lower value two shifts could fall in one sample, and the before and after comparison
    // would count them as one.
    for (unsigned r : {3u, 10u, 31u}) {
        PsgState chip = make_psg();
        psg_write(chip, kPsgNoisePeriod, static_cast<std::uint8_t>(r));
        unsigned shifts = 0;
        for (unsigned i = 0; i < kRate; ++i) {
            const std::uint32_t before = chip.noise_shift_register;
            psg_calc(chip);
            shifts += chip.noise_shift_register != before;
        }
        // For R#6 = 10 the expected count is 223721.6 / 20, about 11186 shifts in one second of
        // samples.
        EXPECT_NEAR(shifts, kClock / 16.0 / (2.0 * r), 2.0) << "R#6 = " << r;
    }
}

TEST(PsgNoise, SequenceIsTheMaximal17BitOne) {
    PsgState chip = make_psg();
    psg_write(chip, kPsgNoisePeriod, 3);
    unsigned shifts = 0;
    unsigned ones = 0;
    // With R#6 = 3 about 0.85 shifts fall in a sample, so 200000 samples allow for some 169000
    // shifts, more than the 131071 of a full sequence. The loop normally ends earlier, when the
    // reset value 0xFFFF comes back.
    for (unsigned i = 0; i < 200000; ++i) {
        const std::uint32_t before = chip.noise_shift_register;
        psg_calc(chip);
        // A state can last for more than one sample, so samples without a shift are skipped to
        // count each state once.
        if (chip.noise_shift_register == before) continue;
        ASSERT_LT(chip.noise_shift_register, 1u << 17);
        // Zero is the one 17-bit state outside a maximal sequence: a shift register with XOR
        // feedback cannot leave it, and the noise would stop.
        ASSERT_NE(chip.noise_shift_register, 0u);
        ++shifts;
        ones += chip.noise_shift_register & 1;
        if (chip.noise_shift_register == 0xFFFF) break;
    }
    // A maximal sequence visits each of the 2^17 - 1 = 131071 nonzero states once before it
    // repeats.
    EXPECT_EQ(shifts, 131071u);
    EXPECT_EQ(ones, 65536u); // a maximal sequence holds one more 1 than 0s
}

TEST(PsgNoise, NoiseOnlyChannelPlaysTheNoiseBit) {
    PsgState chip = make_psg();
    psg_write(chip, kPsgMixer, kAllOff & ~kPsgMixerNoiseOffC);
    psg_write(chip, kPsgNoisePeriod, 8);
    psg_write(chip, kPsgVolumeC, 15);
    const std::vector<int> out = render(chip, kRate);
    double sum = 0;
    for (int s : out) {
        ASSERT_TRUE(s == 0 || s == out_level(255));
        sum += s;
    }
    // R#6 = 8 gives about 13983 shifts in this second, roughly a tenth of the full sequence, so
    // the mean comes close to one half but need not reach it.
    EXPECT_NEAR(sum / kRate / out_level(255), 0.5, 0.05);
}

// What the envelope does during one cycle of 32 steps: run down, run up, or hold the lowest or the
// highest level.
enum Segment { Fall, Rise, Low, High };

struct ShapeCase {
    unsigned shape;
    Segment cycles[4]; // the first four envelope cycles
};

class PsgEnvelope : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PsgEnvelope, ShapeFollowsItsTable) {
    const ShapeCase& c = GetParam();
    constexpr std::uint32_t kPeriod = 1000; // ticks per envelope step (about 197 samples)
    PsgState chip = make_psg();
    psg_set_volume_table(chip, kPsgTableYm2149); // every step distinct from its neighbours
    psg_write(chip, kPsgMixer, kAllOff);
    psg_write(chip, kPsgEnvelopeFine, kPeriod & 0xFF);
    psg_write(chip, kPsgEnvelopeCoarse, kPeriod >> 8);
    psg_write(chip, kPsgEnvelopeShape, static_cast<std::uint8_t>(c.shape));
    // This write comes last because it starts the envelope, with the period and the shape already
    // in place.
    psg_write(chip, kPsgVolumeA, kPsgVolumeEnvelopeMode);
    // Sample the middle of every step: step k starts once k x period ticks have passed.
    std::uint64_t done = 0;
    for (unsigned k = 0; k < 128; ++k) {
        // A sample adds step / 2^24 ticks, so dividing by that turns ticks into samples: step 0 is
        // read after 500 / 5.073, or 98 samples, and step 1 after 295. Working from k each time
        // keeps the rounding from adding up over 128 steps.
        const auto target =
            static_cast<std::uint64_t>((k + 0.5) * kPeriod * (1u << 24) / chip.step);
        int s = 0;
        while (done < target) {
            s = psg_calc(chip);
            ++done;
        }
        // p is the place within the current cycle. Step 40 is place 8 of the second cycle, so a
        // fall reads index 23 and a rise reads index 8.
        const unsigned p = k % 32;
        unsigned index = 0;
        switch (c.cycles[k / 32]) {
        case Fall: index = 31 - p; break;
        case Rise: index = p; break;
        case Low: index = 0; break;
        case High: index = 31; break;
        }
        ASSERT_EQ(s, out_level(kPsgLevelsYm2149[index])) << "shape " << c.shape << " step " << k;
    }
}

// Shapes 0 to 7 run once and then stay silent, whichever way they started. The last case, 0xF8,
// must act like shape 8, which shows that the upper four bits are ignored.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PsgEnvelope,
    ::testing::Values(ShapeCase{0, {Fall, Low, Low, Low}}, ShapeCase{1, {Fall, Low, Low, Low}},
                      ShapeCase{2, {Fall, Low, Low, Low}}, ShapeCase{3, {Fall, Low, Low, Low}},
                      ShapeCase{4, {Rise, Low, Low, Low}}, ShapeCase{5, {Rise, Low, Low, Low}},
                      ShapeCase{6, {Rise, Low, Low, Low}}, ShapeCase{7, {Rise, Low, Low, Low}},
                      ShapeCase{8, {Fall, Fall, Fall, Fall}}, ShapeCase{9, {Fall, Low, Low, Low}},
                      ShapeCase{10, {Fall, Rise, Fall, Rise}},
                      ShapeCase{11, {Fall, High, High, High}},
                      ShapeCase{12, {Rise, Rise, Rise, Rise}},
                      ShapeCase{13, {Rise, High, High, High}},
                      ShapeCase{14, {Rise, Fall, Rise, Fall}}, ShapeCase{15, {Rise, Low, Low, Low}},
                      ShapeCase{0xF8, {Fall, Fall, Fall, Fall}}));

TEST(PsgEnvelope, PeriodZeroStepsEverySample) {
    PsgState chip = make_psg();
    psg_write(chip, kPsgMixer, kAllOff);
    psg_write(chip, kPsgEnvelopeShape, 12); // rising saw
    psg_write(chip, kPsgVolumeB, kPsgVolumeEnvelopeMode);
    // The envelope period is still zero from the reset. The position moves before the sample is
    // taken, so sample 1 reads index 1, sample 31 reads index 31 and sample 32 wraps to index 0;
    // 96 samples cover three cycles.
    for (unsigned s = 1; s <= 96; ++s)
        ASSERT_EQ(psg_calc(chip), out_level(kPsgLevelsYm2149[s & 31])) << "sample " << s;
}

// A finished one-shot envelope holds until a volume write with bit 4 starts it again; a
// shape write alone only rewinds it.
TEST(PsgEnvelope, OneShotRestartsOnlyThroughTheVolumeRegister) {
    PsgState chip = make_psg();
    psg_write(chip, kPsgMixer, kAllOff);
    psg_write(chip, kPsgEnvelopeFine, 10);
    psg_write(chip, kPsgEnvelopeShape, 0); // fall once
    psg_write(chip, kPsgVolumeA, kPsgVolumeEnvelopeMode);
    // The fall takes 32 steps of 10 ticks, 320 in all. This many samples last about 1623 ticks, so
    // the envelope is well past its end.
    render(chip, 32 * 10);
    EXPECT_EQ(chip.envelope_running, 0u);
    EXPECT_EQ(psg_calc(chip), 0);

    psg_write(chip, kPsgEnvelopeShape, 0);
    EXPECT_TRUE(sound_measure::constant(render(chip, 2000)));
    EXPECT_EQ(psg_calc(chip), out_level(255)); // 31 - position 0: the loudest step

    psg_write(chip, kPsgEnvelopeShape, 4); // rise once: holds silence
    EXPECT_TRUE(sound_measure::constant(render(chip, 2000)));
    EXPECT_EQ(psg_calc(chip), 0);

    // The channels share one envelope, so this write to channel B starts it again for channel A as
    // well.
    psg_write(chip, kPsgVolumeB, kPsgVolumeEnvelopeMode | 3);
    EXPECT_EQ(chip.envelope_running, 1u);
    const std::vector<int> out = render(chip, 32); // about 16 of the 32 steps
    EXPECT_GT(out.back(), out.front());

    // A volume write without bit 4 leaves the envelope running.
    psg_write(chip, kPsgVolumeC, 7);
    EXPECT_EQ(chip.envelope_running, 1u);
}

TEST(PsgRegisters, ReadBackKeepsEveryWrittenBit) {
    PsgState chip = make_psg();
    // The high nibble is set in each byte, so bits that the sound logic ignores must still come
    // back in the read.
    for (unsigned r = 0; r < kPsgRegisterCount; ++r)
        psg_write(chip, r, static_cast<std::uint8_t>(0xF0 | r));
    for (unsigned r = 0; r < kPsgRegisterCount; ++r) {
        EXPECT_EQ(psg_read(chip, r), 0xF0 | r) << "R#" << r;
        // Register numbers wrap at 32 on a read: r + 32 reads as r, while 16 to 31 read as zero.
        EXPECT_EQ(psg_read(chip, r + 32), 0xF0 | r) << "R#" << r + 32;
    }
    for (unsigned r = 16; r < 32; ++r)
        EXPECT_EQ(psg_read(chip, r), 0) << "R#" << r;
}

TEST(PsgRegisters, NumbersFrom16UpChangeNothing) {
    PsgState chip = make_psg();
    psg_write(chip, kPsgMixer, 0x38);
    const PsgState before = chip;
    // Writes do not wrap as reads do. Number 32 reads as register 0, yet writing to it must leave
    // the whole state as it was.
    for (unsigned r = 16; r < 256; ++r)
        psg_write(chip, r, 0xFF);
    EXPECT_TRUE(chip == before);
}

TEST(PsgRegisters, ResetKeepsMixerAndShapeFlags) {
    PsgState chip = make_psg();
    // 0x2A is binary 101010: the low three bits disable the tone of channel B, the next three
    // disable the noise of channels A and C. The flags checked after the reset follow from this.
    psg_write(chip, kPsgMixer, 0x2A);
    psg_write(chip, kPsgEnvelopeShape, 14); // continue, flip
    // The mixer and the shape are left out to keep their flags. In the volume registers 0x1F has
    // bit 4 set, so the envelope is started and the reset has a running one to stop.
    for (unsigned r = 0; r < 14; ++r)
        if (r != kPsgMixer && r != kPsgEnvelopeShape) psg_write(chip, r, 0x1F);
    render(chip, 500);
    psg_reset(chip);

    // The register bytes are cleared although the flags decoded from the mixer and the shape stay.
    // After a reset the read-back therefore does not show which sources are disabled.
    for (unsigned r = 0; r < kPsgRegisterCount; ++r)
        EXPECT_EQ(psg_read(chip, r), 0) << r;
    for (unsigned c = 0; c < 3; ++c) {
        EXPECT_EQ(chip.tone_counter[c], 0x1000u);
        EXPECT_EQ(chip.tone_period[c], 0u);
        EXPECT_EQ(chip.tone_bit[c], 0u);
        EXPECT_EQ(chip.level[c], 0u);
    }
    EXPECT_EQ(chip.tone_off[0], 0u);
    EXPECT_EQ(chip.tone_off[1], 1u);
    EXPECT_EQ(chip.tone_off[2], 0u);
    EXPECT_EQ(chip.noise_off[0], 1u);
    EXPECT_EQ(chip.noise_off[1], 0u);
    EXPECT_EQ(chip.noise_off[2], 1u);
    EXPECT_EQ(chip.envelope_continue, 1u);
    EXPECT_EQ(chip.envelope_flip, 1u);
    EXPECT_EQ(chip.tick_fraction, 0u);
    EXPECT_EQ(chip.noise_shift_register, 0xFFFFu);
    EXPECT_EQ(chip.noise_counter, 0x40u);
    EXPECT_EQ(chip.noise_period, 0u);
    EXPECT_EQ(chip.envelope_position, 0u);
    EXPECT_EQ(chip.envelope_face, 0u);
    EXPECT_EQ(chip.envelope_period, 0u);
    EXPECT_EQ(chip.envelope_counter, 0u);
    EXPECT_EQ(chip.envelope_running, 0u);
    EXPECT_EQ(chip.step, 85111677u);
    EXPECT_EQ(psg_calc(chip), 0);
}

// Random register traffic between samples keeps the output in range and the state sane.
TEST(PsgRobustness, RandomWritesStayInRange) {
    PsgState chip = make_psg();
    psg_set_volume_table(chip, kPsgTableAy8910);
    std::mt19937 rng(2024);
    for (unsigned i = 0; i < 200000; ++i) {
        // Numbers from 0 to 255 are used, so writes to numbers without a register are mixed in
        // with the real ones.
        psg_write(chip, rng() & 0xFF, static_cast<std::uint8_t>(rng()));
        const int s = psg_calc(chip);
        ASSERT_GE(s, 0);
        ASSERT_LE(s, 12240);
        ASSERT_LT(chip.envelope_position, 32u);
        ASSERT_LT(chip.noise_shift_register, 1u << 17);
    }
}

} // namespace
