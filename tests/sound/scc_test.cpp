/*
 * Drives the SCC emulator through its two address windows and checks samples, frequencies and
 * state fields for five channels that loop 32-sample waveforms. A test usually builds a voice with
 * set_wave, solo and set_period, then renders it and measures the result. Others run two chips
 * side by side, a reference and one that is disturbed, and compare their output sample by sample;
 * there the number of samples each chip has rendered is part of the test, because it fixes the
 * phase.
 */
#include "sound/scc.h"

#include "sound/psg_scc_measure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

using sound_measure::kClock;
using sound_measure::kRate;

// After the reset the channels are enabled but their volumes are zero, so nothing is heard until a
// test writes a volume.
SccState make_scc() {
    SccState chip = scc_create();
    scc_set_clock(chip, 3579545, kRate);
    scc_reset(chip);
    return chip;
}

// Advances the chip, so two calls in a row give two consecutive stretches of the signal. A
// comparison of two renders moves both chips on.
std::vector<int> render(SccState& chip, std::size_t count) {
    return sound_measure::render(chip, scc_calc, count);
}

// Writes a whole waveform through the enhanced window (every channel has its own there).
void set_wave(SccState& chip, unsigned channel, const std::function<int(unsigned)>& sample) {
    // A write to the waveform of channel 3 also lands in channel 4, so when both are filled,
    // channel 4 has to come last. The loops over the channels below run upwards for that reason
    // too.
    for (unsigned i = 0; i < kSccWaveLength; ++i)
        scc_write(chip, kSccEnhancedWave + 32 * channel + i, static_cast<std::uint8_t>(sample(i)));
}

// At full volume the halves scale to 127 x 15 >> 4 = 119 and -128 x 15 >> 4 = -120. The wave thus
// rises through zero once per cycle, which is what the frequency measurement counts.
int square(unsigned i) {
    return i < 16 ? 127 : -128;
}
// Gives 32 different values from -128 to 120, so a shift by a single position changes the output.
// A square wave would show such a shift only at its edges.
int ramp(unsigned i) {
    return static_cast<int>(i) * 8 - 128;
}

// Writes the low byte, then the high one. Each write takes effect at once, so between the two the
// channel holds a mix of old and new period; no sample is rendered in between.
void set_period(SccState& chip, unsigned channel, unsigned period,
                unsigned base = kSccEnhancedPeriod) {
    scc_write(chip, base + 2 * channel, static_cast<std::uint8_t>(period & 0xFF));
    scc_write(chip, base + 2 * channel + 1, static_cast<std::uint8_t>(period >> 8));
}

// One channel alone at full volume.
void solo(SccState& chip, unsigned channel) {
    // Replaces the whole enable mask, so the other channels are switched off whatever their
    // volumes are.
    scc_write(chip, kSccEnhancedEnable, static_cast<std::uint8_t>(1u << channel));
    scc_write(chip, kSccEnhancedVolume + channel, 15);
}

// One waveform position lasts F + 1 clocks and a cycle has 32 of them. F = 100 gives 3579545 /
// 3232, about 1107.5 Hz.
double nominal(unsigned f) {
    return kClock / (32.0 * (f + 1));
}

TEST(SccTiming, BaseStepForSystemClockAndRate) {
    SccState chip = scc_create();
    scc_set_clock(chip, 3579545, 44100);
    EXPECT_EQ(chip.clock, 3579545u);
    EXPECT_EQ(chip.rate, 44100u);
    // The base step is clock / rate with 22 fraction bits: 81.1688 x 2^22 gives 340446710.
    EXPECT_EQ(chip.base_step, 340446710u);
    scc_set_clock(chip, 1000000, 0); // a zero rate keeps the base step
    EXPECT_EQ(chip.base_step, 340446710u);
    scc_reset(chip);
    set_period(chip, 0, 100);
    // A channel's step is the base step divided by F + 1, the number of waveform positions per
    // sample. Here it is 3370759, or about 0.80 of a position.
    EXPECT_EQ(chip.step[0], 340446710u / 101);
}

struct ToneCase {
    unsigned channel;
    unsigned period;
    unsigned period_base; // which window's period registers
};

class SccTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(SccTone, WaveformPlaysAtClockOver32TimesFPlusOne) {
    const auto [channel, period, base] = GetParam();
    SccState chip = make_scc();
    set_wave(chip, channel, square);
    solo(chip, channel);
    set_period(chip, channel, period, base);
    EXPECT_EQ(chip.period[channel], period);
    const std::vector<int> out = render(chip, kRate);
    // Only the two scaled levels may appear, so the output jumps from one waveform sample to the
    // next without values in between.
    for (int s : out)
        ASSERT_TRUE(s == 119 * 16 || s == -120 * 16) << s;
    EXPECT_NEAR(sound_measure::frequency(out, 0, kRate), nominal(period), nominal(period) * 5e-4);
}

// The period registers of both windows act on the same channels, so the cases mix them. F = 9 is
// the lowest period that moves the phase and 0xFFF is the highest that 12 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Periods, SccTone,
    ::testing::Values(ToneCase{0, 9, kSccEnhancedPeriod}, ToneCase{1, 31, kSccCompatPeriod},
                      ToneCase{2, 100, kSccEnhancedPeriod}, ToneCase{3, 253, kSccCompatPeriod},
                      ToneCase{4, 1000, kSccCompatPeriod}, ToneCase{4, 0xFFF, kSccEnhancedPeriod}));

TEST(SccTone, HighPeriodRegisterKeepsFourBits) {
    SccState chip = make_scc();
    scc_write(chip, kSccCompatPeriod + 2, 0x34);
    scc_write(chip, kSccCompatPeriod + 3, 0xF2);
    EXPECT_EQ(chip.period[1], 0x234u);
    // A write to the low register keeps the stored high nibble, so 0x234 becomes 0x256.
    scc_write(chip, kSccCompatPeriod + 2, 0x56);
    EXPECT_EQ(chip.period[1], 0x256u);
}

// Periods up to 8 stop the phase: the channel keeps sounding its current sample.
TEST(SccTone, PeriodUpTo8FreezesOnTheCurrentSample) {
    for (unsigned f : {0u, 1u, 8u}) {
        SccState chip = make_scc();
        set_wave(chip, 2, ramp);
        solo(chip, 2);
        set_period(chip, 2, 300);
        // At F = 300 these samples move the phase by about 299.6 positions, nine cycles and 11
        // more. Position 11 of the ramp is not zero, so the checks below can tell a frozen channel
        // from a silent one.
        const int last = render(chip, 1111).back();
        set_period(chip, 2, f);
        const std::vector<int> out = render(chip, 2000);
        EXPECT_TRUE(sound_measure::constant(out)) << "F " << f;
        EXPECT_EQ(out.front(), last) << "F " << f;
        EXPECT_NE(last, 0) << "F " << f;
    }
    // The other side of the limit: F = 9 moves about 8 positions per sample, so the ramp must be
    // heard changing.
    SccState chip = make_scc();
    set_wave(chip, 0, ramp);
    solo(chip, 0);
    set_period(chip, 0, 9);
    EXPECT_FALSE(sound_measure::constant(render(chip, 100)));
}

struct DeformCase {
    std::uint8_t deform;
    unsigned period;
    unsigned effective; // 0: frozen
};

class SccDeformPeriod : public ::testing::TestWithParam<DeformCase> {};

TEST_P(SccDeformPeriod, MasksThePeriodAtItsWrite) {
    const auto [deform, period, effective] = GetParam();
    SccState chip = make_scc();
    set_wave(chip, 1, square);
    solo(chip, 1);
    // The deformation byte goes in before the period because the mask is applied when the period
    // registers are written.
    scc_write(chip, kSccCompatDeform, deform);
    set_period(chip, 1, period, kSccCompatPeriod);
    const std::vector<int> out = render(chip, kRate);
    if (effective == 0) {
        EXPECT_TRUE(sound_measure::constant(out));
        // A step of zero is how the chip stops a channel: the phase adds nothing and the same
        // sample repeats.
        EXPECT_EQ(chip.step[1], 0u);
    } else {
        EXPECT_NEAR(sound_measure::frequency(out, 0, kRate), nominal(effective),
                    nominal(effective) * 5e-4);
    }
}

// Bit 0 leaves the high nibble as the period: 0x123 becomes 1 and freezes, 0xA00 becomes 10 and
// runs. Bit 1 leaves the low byte: 0x123 becomes 0x23, while 0x905 becomes 5 and freezes. With
// both bits 0x123 freezes, so the low byte does not decide then.
INSTANTIATE_TEST_SUITE_P(Bits, SccDeformPeriod,
                         ::testing::Values(DeformCase{0x00, 0x123, 0x123},
                                           DeformCase{0x01, 0x123, 0},
                                           DeformCase{0x02, 0x123, 0x23},
                                           DeformCase{0x03, 0x123, 0}, DeformCase{0x01, 0xA00, 0xA},
                                           DeformCase{0x02, 0x905, 0}));

TEST(SccDeformation, FlagsApplyOnlyAtTheNextPeriodWrite) {
    SccState chip = make_scc();
    set_wave(chip, 0, square);
    solo(chip, 0);
    set_period(chip, 0, 0x123);
    scc_write(chip, kSccEnhancedDeform, kSccDeformHighNibbleOnly);
    EXPECT_NEAR(sound_measure::frequency(render(chip, kRate), 0, kRate), nominal(0x123),
                nominal(0x123) * 5e-4);
    // The byte equals the one already stored, so it is the write itself that brings the flag into
    // force. The high nibble of 0x123 is 1, which is too low to move the phase.
    scc_write(chip, kSccEnhancedPeriod + 1, 0x01);
    EXPECT_TRUE(sound_measure::constant(render(chip, 4000)));
}

TEST(SccDeformation, RestartBitResetsThePhaseOnPeriodWrites) {
    SccState reference = make_scc();
    set_wave(reference, 0, ramp);
    solo(reference, 0);
    set_period(reference, 0, 77);

    SccState chip = make_scc();
    set_wave(chip, 0, ramp);
    solo(chip, 0);
    set_period(chip, 0, 77);
    render(chip, 555);
    scc_write(chip, kSccEnhancedPeriod, 77); // no restart: the phase runs on
    // The chip is 555 samples ahead of the reference, so the same ramp comes out at another phase.
    EXPECT_NE(render(chip, 200), render(reference, 200));

    // The comparison above moved the reference on by 200 samples. A new one starts at phase 0,
    // where the restart bit puts the other chip.
    reference = make_scc();
    set_wave(reference, 0, ramp);
    solo(reference, 0);
    set_period(reference, 0, 77);
    scc_write(chip, kSccEnhancedDeform, kSccDeformRestart);
    scc_write(chip, kSccEnhancedPeriod, 77);
    EXPECT_EQ(chip.phase[0], 0u);
    EXPECT_EQ(render(chip, 2000), render(reference, 2000));
}

TEST(SccDeformation, RotationProtectsTheWaveforms) {
    // The locked set names the channels that rotate under this deformation byte and must therefore
    // refuse waveform writes.
    struct Case {
        std::uint8_t deform;
        std::set<unsigned> locked;
    };
    const Case cases[] = {{0x00, {}},
                          {kSccDeformRotateAll, {0, 1, 2, 3, 4}},
                          {kSccDeformRotateLast, {3, 4}},
                          {kSccDeformRotateAll | kSccDeformRotateLast, {0, 1, 2, 3, 4}},
                          {0x3F, {}}};
    for (const Case& c : cases) {
        SccState chip = make_scc();
        scc_write(chip, kSccCompatDeform, c.deform);
        for (unsigned ch = 0; ch < kSccChannels; ++ch) {
            // A rotate value of 31 is one position back modulo 32; zero means that the waveform
            // stands still.
            EXPECT_EQ(chip.rotate[ch], c.locked.count(ch) ? 31u : 0u);
            scc_write(chip, kSccEnhancedWave + 32 * ch + 5, 0x55);
            EXPECT_EQ(chip.waveform[ch][5], c.locked.count(ch) ? 0 : 0x55)
                << "deform " << int(c.deform) << " channel " << ch;
        }
        // The lock has to hold for the compatible window too. Index 6 has not been written before,
        // so a refused write leaves it at zero.
        scc_write(chip, kSccCompatWave + 0x60 + 6, 0x66);
        EXPECT_EQ(chip.waveform[3][6], c.locked.count(3) ? 0 : 0x66);
        // Clearing bits 6 and 7 unlocks every channel again.
        scc_write(chip, kSccCompatDeform, 0x00);
        scc_write(chip, kSccEnhancedWave + 32 * 4 + 7, 0x77);
        EXPECT_EQ(chip.waveform[4][7], 0x77);
    }
}

// A rotating waveform moves back one position per cycle: it goes round 31 times per 32 cycles.
TEST(SccDeformation, RotationSlowsTheWaveformBy31Over32) {
    constexpr unsigned kPeriod = 200;
    SccState chip = make_scc();
    for (unsigned ch = 0; ch < kSccChannels; ++ch)
        set_wave(chip, ch, square);
    for (unsigned ch = 0; ch < kSccChannels; ++ch)
        set_period(chip, ch, kPeriod);
    // Rotation is switched on after the waveforms are in place, because a rotating channel refuses
    // waveform writes.
    scc_write(chip, kSccEnhancedDeform, kSccDeformRotateLast);
    for (unsigned ch = 0; ch < kSccChannels; ++ch) {
        // Each pass works on a copy, so each channel is measured from the same starting state with
        // its own enable mask and volume.
        SccState one = chip;
        solo(one, ch);
        // F = 200 gives about 556.5 Hz. Channels 3 and 4 rotate here and drop to 31/32 of that,
        // about 539.1 Hz.
        const double expected = nominal(kPeriod) * (ch >= 3 ? 31.0 / 32.0 : 1.0);
        EXPECT_NEAR(sound_measure::frequency(render(one, kRate), 0, kRate), expected,
                    expected * 5e-4)
            << "channel " << ch;
    }
}

TEST(SccDeformation, StoppingRotationRealignsAtTheNextCycle) {
    SccState reference = make_scc();
    set_wave(reference, 4, ramp);
    solo(reference, 4);
    set_period(reference, 4, 150);
    // The copy has the same waveform, period and phase, so rotation is the one thing that can make
    // the two outputs differ.
    SccState chip = reference;
    scc_write(chip, kSccEnhancedDeform, kSccDeformRotateAll);
    // Both chips move on by 3000 samples here, which keeps their phases equal while the offset of
    // the rotating one drifts. If one of them skipped a render, the last comparison could not
    // match.
    EXPECT_NE(render(chip, 3000), render(reference, 3000));
    scc_write(chip, kSccEnhancedDeform, 0);
    // One waveform cycle at F = 150 lasts about 60 samples: wait two cycles.
    render(chip, 130);
    render(reference, 130);
    // Switching rotation off leaves the offset in place until the current cycle ends, which is why
    // the test waits before it looks for zero.
    EXPECT_EQ(chip.offset[4], 0u);
    EXPECT_EQ(render(chip, 3000), render(reference, 3000));
}

TEST(SccWaveform, ChannelFourAndFiveShareInTheCompatibleWindow) {
    struct Case {
        unsigned address;
        std::set<unsigned> channels;
    };
    // In both windows the block at 0x60 fills channels 3 and 4 together. The block at 0x80 of the
    // enhanced window fills channel 4 alone, so the two can differ only when it is written after
    // the shared one.
    const Case cases[] = {{kSccCompatWave + 0x00, {0}},    {kSccCompatWave + 0x40, {2}},
                          {kSccCompatWave + 0x60, {3, 4}}, {kSccCompatWave + 0x7F, {3, 4}},
                          {kSccEnhancedWave + 0x80, {4}},  {kSccEnhancedWave + 0x9F, {4}},
                          {kSccEnhancedWave + 0x20, {1}},  {kSccEnhancedWave + 0x60, {3, 4}}};
    for (const Case& c : cases) {
        SccState chip = make_scc();
        scc_write(chip, c.address, 0x9C);
        const unsigned index = c.address & 31;
        for (unsigned ch = 0; ch < kSccChannels; ++ch)
            EXPECT_EQ(chip.waveform[ch][index], c.channels.count(ch) ? -100 : 0)
                << std::hex << c.address << " channel " << ch;
    }

    // Heard on channel 5 alone: a frozen channel sounds its first sample.
    SccState chip = make_scc();
    // No period is written, so the channel stays at position 0 and the next two samples come from
    // the first waveform byte: 64 x 15 >> 4 = 60, then 32 x 15 >> 4 = 30.
    solo(chip, 4);
    scc_write(chip, kSccCompatWave + 0x60, 64);
    EXPECT_EQ(scc_calc(chip), 60 * 16);
    scc_write(chip, kSccEnhancedWave + 0x80, 32);
    EXPECT_EQ(scc_calc(chip), 30 * 16);
    // The write to the block of channel 4 must leave the value that channel 3 got from the shared
    // one.
    EXPECT_EQ(chip.waveform[3][0], 64);
}

TEST(SccVolume, SampleTimesVolumeOver16) {
    struct Case {
        int sample;
        std::uint8_t volume;
        int out;
    };
    // The division by 16 rounds down and not towards zero: -1 x 1 gives -1 but 1 x 1 gives 0, and
    // -100 x 7 = -700 gives -44. The volume keeps four bits, so 0xF7 acts as 7 and 64 x 7 >> 4 =
    // 28.
    const Case cases[] = {{127, 15, 119 * 16}, {-128, 15, -120 * 16}, {-1, 1, -16},
                          {1, 1, 0},           {100, 8, 50 * 16},     {-100, 7, -44 * 16},
                          {127, 0, 0},         {64, 0xF7, 28 * 16}};
    for (const Case& c : cases) {
        SccState chip = make_scc();
        scc_write(chip, kSccCompatWave + 0x20, static_cast<std::uint8_t>(c.sample));
        scc_write(chip, kSccCompatEnable, 0x02);
        scc_write(chip, kSccCompatVolume + 1, c.volume);
        EXPECT_EQ(chip.volume[1], c.volume & 15u);
        EXPECT_EQ(scc_calc(chip), c.out) << c.sample << " x " << int(c.volume);
    }
}

TEST(SccVolume, FiveChannelsSpanTheFullRange) {
    for (int sample : {127, -128}) {
        SccState chip = make_scc();
        for (unsigned ch = 0; ch < kSccChannels; ++ch) {
            scc_write(chip, kSccEnhancedWave + 32 * ch, static_cast<std::uint8_t>(sample));
            scc_write(chip, kSccEnhancedVolume + ch, 15);
        }
        // Five channels add up without clipping: 5 x 119 x 16 = 9520 and 5 x -120 x 16 = -9600.
        // The random test at the end uses the same two limits.
        EXPECT_EQ(scc_calc(chip), sample > 0 ? 9520 : -9600);
    }
}

TEST(SccEnable, MaskSelectsChannelsThatSoundAndAdvance) {
    SccState chip = make_scc();
    for (unsigned ch = 0; ch < kSccChannels; ++ch) {
        scc_write(chip, kSccEnhancedWave + 32 * ch, 16);
        scc_write(chip, kSccEnhancedVolume + ch, 15);
    }
    // The reset sets all eight bits, while a register write keeps five. Both values enable the
    // same five channels.
    EXPECT_EQ(chip.enable, 0xFFu);
    // Each enabled channel adds 16 x 15 >> 4 = 15. Mask 0x15 has three channels and gives 45,
    // while 0xE0 sets only bits without a channel and gives silence.
    const std::pair<std::uint8_t, int> cases[] = {{0x00, 0},  {0x01, 15}, {0x15, 45},
                                                  {0x1F, 75}, {0xE0, 0},  {0xFF, 75}};
    for (const auto& [mask, out] : cases) {
        scc_write(chip, kSccCompatEnable, mask);
        EXPECT_EQ(chip.enable, mask & 0x1Fu);
        EXPECT_EQ(scc_calc(chip), out * 16) << "mask " << int(mask);
    }

    // A disabled channel holds its phase: the tune resumes where it stopped.
    SccState reference = make_scc();
    set_wave(reference, 2, ramp);
    solo(reference, 2);
    set_period(reference, 2, 55);
    SccState paused = reference;
    EXPECT_EQ(render(paused, 300), render(reference, 300));
    // 0x1B enables each channel except 2. The others have volume zero, so the chip is silent.
    scc_write(paused, kSccEnhancedEnable, 0x1B);
    EXPECT_TRUE(sound_measure::constant(render(paused, 700)));
    EXPECT_EQ(scc_calc(paused), 0);
    scc_write(paused, kSccEnhancedEnable, 0x04);
    // The reference did not move during the 701 paused samples. Equal output here shows that the
    // phase of the disabled channel stood still as well.
    EXPECT_EQ(render(paused, 1000), render(reference, 1000));
}

TEST(SccRegisters, UnusedAddressesAreIgnored) {
    SccState chip = make_scc();
    const SccState before = chip;
    // These lie just outside the windows or in gaps between their registers. The last two, 0x19800
    // and 0x1B8C0, would reach a register if the address were cut to 16 bits.
    std::vector<unsigned> addresses = {0x98FF, 0xB8DF, 0x97FF, 0x9900,  0xB7FF,
                                       0xB900, 0x0000, 0xFFFF, 0x19800, 0x1B8C0};
    for (unsigned a = 0x9890; a <= 0x98BF; ++a)
        addresses.push_back(a);
    for (unsigned a = 0xB8B0; a <= 0xB8BF; ++a)
        addresses.push_back(a);
    for (unsigned a = 0xB8DF; a <= 0xB8FF; ++a)
        addresses.push_back(a);
    for (unsigned a : addresses)
        scc_write(chip, a, 0xFF);
    // Comparing the whole state also catches a change that would not be heard.
    EXPECT_TRUE(chip == before);

    // The first and last deformation addresses of each window. The next ones up, 0x98FF and
    // 0xB8DF, are in the ignored list above.
    for (unsigned a : {0x98C0u, 0x98FEu, 0xB8C0u, 0xB8DEu}) {
        SccState deform = make_scc();
        scc_write(deform, a, kSccDeformRotateAll | kSccDeformLowByteOnly | kSccDeformRestart);
        EXPECT_EQ(deform.rotate[0], 31u) << std::hex << a;
        EXPECT_TRUE(deform.low_byte_only);
        EXPECT_TRUE(deform.restart_on_period_write);
        EXPECT_FALSE(deform.high_nibble_only);
    }
}

TEST(SccReset, ClearsTheChannelsButKeepsTheirSteps) {
    SccState chip = make_scc();
    set_wave(chip, 3, ramp);
    set_period(chip, 3, 120);
    scc_write(chip, kSccEnhancedVolume + 3, 9);
    scc_write(chip, kSccEnhancedEnable, 0x08);
    // Sets both rotation bits and both period masks, so the reset has flags to clear. It follows
    // the period write, so the step still comes from the unmasked 120.
    scc_write(chip, kSccEnhancedDeform, 0xE3);
    render(chip, 999);
    scc_reset(chip);

    EXPECT_TRUE(chip.compatible_mode);
    EXPECT_FALSE(chip.high_nibble_only || chip.low_byte_only || chip.restart_on_period_write);
    EXPECT_EQ(chip.enable, 0xFFu);
    for (unsigned ch = 0; ch < kSccChannels; ++ch) {
        for (std::int8_t s : chip.waveform[ch])
            EXPECT_EQ(s, 0);
        EXPECT_EQ(chip.phase[ch], 0u);
        EXPECT_EQ(chip.period[ch], 0u);
        EXPECT_EQ(chip.position[ch], 0u);
        EXPECT_EQ(chip.volume[ch], 0u);
        EXPECT_EQ(chip.offset[ch], 0u);
        EXPECT_EQ(chip.rotate[ch], 0u);
    }
    // The period now reads zero while the step still belongs to 120, and the two agree again only
    // after the next period write.
    EXPECT_EQ(chip.step[3], 340446710u / 121);
    EXPECT_TRUE(sound_measure::constant(render(chip, 500))); // enabled, but silent
    EXPECT_EQ(scc_calc(chip), 0);

    // A volume alone brings the channel back at its old rate.
    set_wave(chip, 3, square);
    solo(chip, 3);
    EXPECT_NEAR(sound_measure::frequency(render(chip, kRate), 0, kRate), nominal(120),
                nominal(120) * 5e-4);
}

// Random register traffic between samples keeps the output in range and the indices sane.
TEST(SccRobustness, RandomWritesStayInRange) {
    SccState chip = make_scc();
    std::mt19937 rng(1985);
    for (unsigned i = 0; i < 200000; ++i) {
        // Picks one of the two windows, then any of 256 offsets in it, so unused addresses are hit
        // along with the registers.
        const unsigned window = (rng() & 1) ? kSccCompatBase : kSccEnhancedBase;
        scc_write(chip, window + (rng() & 0xFF), static_cast<std::uint8_t>(rng()));
        const int s = scc_calc(chip);
        ASSERT_GE(s, -9600);
        ASSERT_LE(s, 9520);
        for (unsigned ch = 0; ch < kSccChannels; ++ch) {
            // Both values take part in indexing a 32-entry waveform, so no mix of writes may push
            // them to 32 or beyond.
            ASSERT_LT(chip.position[ch], 32u);
            ASSERT_LT(chip.offset[ch], 32u);
        }
    }
    // The pre-scaled samples always match waveform x volume / 16.
    for (unsigned ch = 0; ch < kSccChannels; ++ch)
        for (unsigned i = 0; i < kSccWaveLength; ++i)
            EXPECT_EQ(chip.scaled_wave[ch][i],
                      (chip.waveform[ch][i] * static_cast<int>(chip.volume[ch])) >> 4);
}

} // namespace
