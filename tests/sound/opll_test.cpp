/*
 * Checks a YM2413 sound generator from the outside and from the inside: some tests compare lookup
 * tables and slot state with exact numbers, others measure the pitch and peak of rendered samples.
 * The usual path is register writes through the fixture, then a stretch of rendering that is
 * thrown away so the envelope settles, then a second stretch that is measured. The chip is a plain
 * value that each sample advances, so the order of writes and renders is part of each test.
 * Expected pitches and levels are computed from formulas or written out as numbers. Later groups
 * cover drums, reset, register aliasing, saturation, random writes and other output rates.
 */
#include "sound/opll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t kClock = 3579545;
// At this rate the chip runs 49,715.9 / 44,100 = 1.12734 of its own samples per output sample. The
// expected steps in the table tests are chip steps scaled by that ratio.
constexpr std::uint32_t kRate = 44100;
constexpr double kChipRate = kClock / 72.0; // the chip's own sample rate

// Frequency multiples of the MULTI values.
constexpr double kMultiples[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};

// A note's frequency on the chip: F-number x fsam x 2^(block - 1) / 2^18, times the multiple.
double note_frequency(int fnum, int block, int multi) {
    // F-number 290, block 4, MULTI 1 gives 290 x 49,715.9 x 8 / 262,144 = 440.0 Hz. ldexp keeps
    // block 0 exact, where the factor is 0.5. The multiple is indexed by the raw MULTI value.
    return fnum * kChipRate * std::ldexp(1.0, block - 1) / 262144.0 * kMultiples[multi];
}

// Advances the chip by count samples, so consecutive calls return consecutive stretches of sound.
// Many tests call it and drop the result just to let time pass.
std::vector<int> render(OpllState& chip, int count) {
    std::vector<int> out(static_cast<std::size_t>(count));
    for (int& s : out)
        s = opll_calc(chip);
    return out;
}

// Rising zero crossings, interpolated to a fraction of a sample.
std::vector<double> rising_crossings(const std::vector<int>& s) {
    std::vector<double> at;
    for (std::size_t i = 1; i < s.size(); ++i) {
        // Strictly negative before and zero or above after: a run of zeros counts once, and the
        // difference used as divisor below is always positive. Samples -3 then 1 place the
        // crossing 0.75 of a sample after the first.
        if (s[i - 1] < 0 && s[i] >= 0) {
            at.push_back(static_cast<double>(i - 1) +
                         static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]));
        }
    }
    return at;
}

// Mean frequency over whole periods between the first and the last rising crossing.
double zero_crossing_frequency(const std::vector<int>& s) {
    const std::vector<double> at = rising_crossings(s);
    // With fewer than two crossings there is no whole period. Returning 0 avoids a division by
    // zero and fails the callers' comparisons with a real pitch.
    if (at.size() < 2) return 0;
    // n crossings enclose n - 1 periods. Only the two end points carry interpolation error, so a
    // longer recording gives a finer result.
    return (at.size() - 1) * kRate / (at.back() - at.front());
}

// Fundamental from the autocorrelation: the shortest lag that correlates almost as well as the
// best one, refined by a parabola through its neighbours.
double autocorrelation_frequency(const std::vector<int>& s, int min_lag, int max_lag,
                                 double rate = kRate) {
    // The same number of products is summed for every lag, and the furthest read stays in bounds.
    // With 4,096 samples and max_lag 400 the window is 3,695, so the last index is 3,694 + 401 =
    // 4,095. The input must be longer than max_lag + 1.
    const int window = static_cast<int>(s.size()) - max_lag - 1;
    std::vector<double> r(static_cast<std::size_t>(max_lag + 2), 0.0);
    double best = 0;
    // Goes one lag beyond each end so that the peak test and the parabola have both neighbours at
    // min_lag and max_lag. min_lag must therefore be at least 1.
    for (int lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = 0; i < window; ++i) {
            xy += static_cast<double>(s[i]) * s[i + lag];
            xx += static_cast<double>(s[i]) * s[i];
            yy += static_cast<double>(s[i + lag]) * s[i + lag];
        }
        // Dividing by both energies makes the value independent of loudness. For all-zero input
        // this is 0 / 0, a NaN, which fails every later comparison, so the function ends up
        // returning 0.
        r[lag] = xy / std::sqrt(xx * yy);
        if (lag >= min_lag && lag <= max_lag) best = std::max(best, r[lag]);
    }
    for (int lag = min_lag; lag <= max_lag; ++lag) {
        // Two or three periods correlate about as well as one, so taking the plain maximum could
        // report a half or a third of the pitch. The first local peak within 3% of the best is the
        // single period.
        if (r[lag] >= 0.97 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            const double d = r[lag - 1] - 2 * r[lag] + r[lag + 1];
            // Vertex of the parabola through three points, in samples from lag. Correlations 0.96,
            // 0.99, 0.98 give d = -0.04 and an offset of 0.25. A flat top gives d = 0 and keeps
            // the whole lag.
            const double offset = d == 0 ? 0 : 0.5 * (r[lag - 1] - r[lag + 1]) / d;
            return rate / (lag + offset);
        }
    }
    return 0;
}

// Largest magnitude of either sign, 0 for an empty vector. It finds the true crest only if the
// stretch covers at least about one period.
int peak(const std::vector<int>& s) {
    int p = 0;
    for (int v : s)
        p = std::max(p, std::abs(v));
    return p;
}

// GoogleTest builds a new fixture for every test, so each starts with a newly created chip. Loops
// inside one test share that chip and must reset it or reprogram it themselves.
struct OpllFixture : ::testing::Test {
    OpllState chip = opll_create(kClock, kRate);

    void write(unsigned reg, int value) { opll_write(chip, reg, static_cast<std::uint8_t>(value)); }

    // User instrument that plays a plain sine: the modulator never leaves its silent attack
    // (AR 0), the carrier attacks at once and holds at its sustain level.
    void program_sine(int multi, int sustain_level = 0, int release = 0, int character = 0x20,
                      int decay = 0x0) {
        write(kOpllRegModCharacter, 0x20);
        // character holds the flag bits of the upper nibble and multi fills the lower one, so
        // multi must stay within 0-15.
        write(kOpllRegCarCharacter, character | multi);
        write(kOpllRegModLevel, 0x3F);
        write(kOpllRegWaveFeedback, 0x00);
        write(kOpllRegModAttackDecay, 0x00);
        // Attack rate 15 in the upper nibble. With the default decay rate 0 the envelope does not
        // move once it is in decay, whatever the sustain level; tests that need the sustain level
        // reached pass 0xF.
        write(kOpllRegCarAttackDecay, 0xF0 | decay);
        write(kOpllRegModSustainRelease, 0x00);
        write(kOpllRegCarSustainRelease, (sustain_level << 4) | release);
    }

    // The key bit goes last, so the attack begins with instrument, volume and pitch already in
    // place. F-number 290 is 0x122: 0x22 goes to the low register and the 1 into bit 0 of the
    // block register. An F-number above 511 would spill into the block bits.
    void note_on(int ch, int fnum, int block, int instrument = 0, int volume = 0) {
        write(kOpllRegInstVolume + ch, (instrument << 4) | volume);
        write(kOpllRegFnumLow + ch, fnum & 0xFF);
        write(kOpllRegBlockKey + ch, kOpllKey | (block << 1) | (fnum >> 8));
    }

    void note_off(int ch, int fnum, int block, int extra = 0) {
        // Block and the F-number's top bit share this register with the key, so they are written
        // again; otherwise the releasing note would change pitch. extra lets a caller add the
        // sustain bit.
        write(kOpllRegBlockKey + ch, extra | (block << 1) | (fnum >> 8));
    }

    // Slots lie in pairs, modulator first: channel 7 owns slots 14 and 15. In rhythm mode the same
    // two slots are the high hat and the snare.
    OpllSlot& mod(int ch) { return chip.slots[2 * ch]; }
    OpllSlot& car(int ch) { return chip.slots[2 * ch + 1]; }
};

// ---- Tables ----

TEST(OpllTables, StepsForTheMsxClockAndRate) {
    const OpllState chip = opll_create(kClock, kRate);
    const OpllRateTables& rt = chip.rate_tables;
    // Chip samples (clock / 72) per output sample, 1.12734: F-number 511 at block 7 is 65,408
    // chip steps.
    EXPECT_EQ(rt.noise_step(511, 7), 73737u);
    EXPECT_EQ(rt.vibrato_step, 10u);
    EXPECT_EQ(rt.tremolo_step, 5u);
    // F-number 290, block 4, MULTI 1: ((290 x 2) << 4) >> 2 = 2320 chip steps.
    EXPECT_EQ(rt.phase_step(290, 4, 1), 2615u);
    // 100 << 3 = 800 chip steps, times 1.12734 = 901.9. Steps are rounded to nearest; truncation
    // would give 901.
    EXPECT_EQ(rt.noise_step(100, 3), 902u);
    // Rate 0 must give a step of exactly zero, even with a key scale offset of 5. The silent
    // modulator of program_sine depends on it.
    EXPECT_EQ(rt.attack[0][5], 0u);
    // Attack rate 15 covers the whole attack in a single step.
    EXPECT_EQ(rt.attack[15][0], kOpllEgPhaseEnd);
    EXPECT_EQ(rt.attack[4][2], 649u); // (3 x 6) << 5 = 576
    EXPECT_EQ(rt.decay[0][9], 0u);
    EXPECT_EQ(rt.decay[8][0], 577u);    // 4 << 7 = 512
    // Rate 14 plus 9 >> 2 is 16, which is capped at 15, and 9 & 3 = 1 turns the 4 into 5. 5 << 14
    // = 81,920, times 1.12734 = 92,352.
    EXPECT_EQ(rt.decay[14][9], 92352u); // M = 15: 5 << 14
}

TEST(OpllTables, LinearTable) {
    const OpllTables& t = opll_tables();
    EXPECT_EQ(t.linear[0], 2047);
    // One index step is 0.1875 dB and values are truncated: 2047 x 10^(-0.1875 / 20) = 2003.3.
    // Index 512 and up hold the same levels with a negative sign.
    EXPECT_EQ(t.linear[1], 2003);
    EXPECT_EQ(t.linear[2], 1960);
    EXPECT_EQ(t.linear[32], 1025); // 6 dB
    EXPECT_EQ(t.linear[255], 8);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t.linear[512 + i], -t.linear[i]) << i;
        if (i > 0) {
            EXPECT_LE(t.linear[i], t.linear[i - 1]) << i;
        }
    }
    // The upper half of each sign is zero so that a sine entry and an attenuation can be added
    // without a range check. 255 + 255 = 510 still lands in the silent part and does not reach the
    // sign offset of 512.
    for (int i = 256; i < 512; ++i) {
        EXPECT_EQ(t.linear[i], 0) << i;
        EXPECT_EQ(t.linear[512 + i], 0) << i;
    }
}

TEST(OpllTables, SineTables) {
    const std::int16_t* full = opll_tables().sine.data();
    // Both waveforms sit in one array, 512 entries each, so a slot's waveform can be a plain
    // offset of 0 or 512.
    const std::int16_t* half = full + 512;
    EXPECT_EQ(full[0], 255); // sin 0: silent
    // Entries are attenuations in 0.1875 dB units, not amplitudes: 16 x 0.1875 = 3 dB. The crest
    // of the wave is therefore 0 and its zero crossing 255.
    EXPECT_EQ(full[64], 16); // sin 45 degrees: -3 dB
    EXPECT_EQ(full[127], 0);
    EXPECT_EQ(full[128], 0);
    EXPECT_EQ(full[255], 255);
    EXPECT_EQ(full[256], 767); // negative half: sign offset 512
    EXPECT_EQ(full[384], 512);
    for (int j = 0; j < 128; ++j)
        EXPECT_EQ(full[255 - j], full[j]) << j;
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(full[256 + j], full[j] + 512) << j;
        EXPECT_EQ(half[j], full[j]) << j;
        // The muted half uses 255 without the sign offset, so it can't produce a negative sample.
        EXPECT_EQ(half[256 + j], 255) << j;
    }
}

TEST(OpllTables, AttackCurveAndLfoTables) {
    const OpllTables& t = opll_tables();
    // Attack attenuation by envelope position, in 0.375 dB units. It falls fast at first, 128,
    // 127, 108, and reaches full level at the last entry. Shifted left by 15, the first entry
    // equals 1 << 22, the same value as sustain_level[15].
    EXPECT_EQ(t.attack_curve[0], 128);
    EXPECT_EQ(t.attack_curve[1], 127);
    EXPECT_EQ(t.attack_curve[2], 108);
    EXPECT_EQ(t.attack_curve[127], 0);
    for (int i = 1; i < 128; ++i)
        EXPECT_LE(t.attack_curve[i], t.attack_curve[i - 1]) << i;

    // Factors over 256, so 256 leaves the pitch alone. The swing is lopsided, +2 and -3, because
    // truncation pulls both extremes down.
    EXPECT_EQ(t.vibrato[0], 256);
    EXPECT_EQ(t.vibrato[64], 258);
    EXPECT_EQ(t.vibrato[192], 253);
    // Tremolo only attenuates: it moves between 0 and 12 units of 0.1875 dB around a middle of 6.
    EXPECT_EQ(t.tremolo[0], 6);
    EXPECT_EQ(t.tremolo[64], 12);
    EXPECT_EQ(t.tremolo[192], 0);
    EXPECT_EQ(*std::min_element(t.vibrato.begin(), t.vibrato.end()), 253);
    EXPECT_EQ(*std::max_element(t.vibrato.begin(), t.vibrato.end()), 258);
    EXPECT_EQ(*std::min_element(t.tremolo.begin(), t.tremolo.end()), 0);
    EXPECT_EQ(*std::max_element(t.tremolo.begin(), t.tremolo.end()), 12);
}

TEST(OpllTables, LevelAndRateTables) {
    const OpllTables& t = opll_tables();
    // Key scale attenuation in dB at block 7, indexed by the top four bits of the F-number. Each
    // block below 7 takes 6 dB off before the KSL shift.
    const std::int32_t ksl[16] = {0, 18, 24, 27, 30, 32, 33, 35, 36, 37, 38, 39, 39, 40, 41, 42};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t.key_scale_level[i], ksl[i]);

    struct Case {
        int f, block, level, kl;
        std::uint32_t expected;
    };
    // For F 8, block 4, KSL 2: 36 - 3 x 6 = 18 dB, halved to 9 dB, is 24 units of 0.375 dB; TL 10
    // adds 20, giving 44. KSL 1 shifts by two: 42 >> 2 = 10 dB is 26 units after truncation.
    const Case cases[] = {
        {15, 7, 0, 0, 0},   {15, 7, 63, 0, 126}, // KSL off: TL x 2
        {15, 7, 0, 3, 112}, {15, 7, 0, 1, 26},   // 42 dB units x 2, scaled by KSL
        {8, 4, 10, 2, 44},  {1, 0, 5, 3, 10},    // 36 - 18 = 18 >> 1; negative t: TL only
        {4, 5, 0, 3, 48},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.total_level[c.f][c.block][c.level][c.kl], c.expected)
            << c.f << " " << c.block << " " << c.level << " " << c.kl;
    }

    // 262,144 is 8 << 15, eight units of 0.375 dB, so each step is 3 dB.
    for (int n = 0; n < 15; ++n)
        EXPECT_EQ(t.sustain_level[n], n * 262144u);
    // Level 15 breaks the pattern: it is 16 steps, not 15, which puts it at 1 << 22.
    EXPECT_EQ(t.sustain_level[15], 1u << 22);

    // Stored doubled so that the multiple 0.5 of MULTI 0 stays an integer, 1.
    for (int ml = 0; ml < 16; ++ml)
        EXPECT_EQ(t.multiplier[ml], kMultiples[ml] * 2) << ml;
    // The index order is F-number top bit, block, KR. With KR set the offset is block x 2 + top
    // bit, 7 x 2 + 1 = 15; with KR clear the same value is shifted right by two, giving 3.
    EXPECT_EQ(t.key_scale_rate[1][7][1], 15);
    EXPECT_EQ(t.key_scale_rate[0][5][1], 10);
    EXPECT_EQ(t.key_scale_rate[1][7][0], 3);
    EXPECT_EQ(t.key_scale_rate[0][1][0], 0);
}

TEST(OpllTables, InstrumentDecoding) {
    OpllPatch m, c;
    // The first byte, 0x61, splits into AM 0, PM 1, EG 1, KR 0 and MULTI 1. In 0x17 the low three
    // bits are the modulator's feedback 7, bit 3 its waveform 0 and bit 4 the carrier's waveform
    // 1.
    opll_decode_instrument(kOpllInstrumentRom[1], m, c); // 61 61 1E 17 F0 7F 07 17
    EXPECT_EQ(m, (OpllPatch{.tl = 30,
                            .fb = 7,
                            .eg = 1,
                            .ml = 1,
                            .ar = 15,
                            .dr = 0,
                            .sl = 0,
                            .rr = 7,
                            .kr = 0,
                            .kl = 0,
                            .am = 0,
                            .pm = 1,
                            .wf = 0}));
    // The eight bytes have no level or feedback field for the carrier, so both decode to 0; its
    // loudness comes from the channel volume instead.
    EXPECT_EQ(c, (OpllPatch{.tl = 0,
                            .fb = 0,
                            .eg = 1,
                            .ml = 1,
                            .ar = 7,
                            .dr = 15,
                            .sl = 1,
                            .rr = 7,
                            .kr = 0,
                            .kl = 0,
                            .am = 0,
                            .pm = 1,
                            .wf = 1}));
    opll_decode_instrument(kOpllInstrumentRom[12], m, c); // 97 E1 28 07 FF F3 02 F8
    EXPECT_EQ(m, (OpllPatch{.tl = 40,
                            .fb = 7,
                            .eg = 0,
                            .ml = 7,
                            .ar = 15,
                            .dr = 15,
                            .sl = 0,
                            .rr = 2,
                            .kr = 1,
                            .kl = 0,
                            .am = 1,
                            .pm = 0,
                            .wf = 0}));
    EXPECT_EQ(c, (OpllPatch{.tl = 0,
                            .fb = 0,
                            .eg = 1,
                            .ml = 1,
                            .ar = 15,
                            .dr = 3,
                            .sl = 15,
                            .rr = 8,
                            .kr = 0,
                            .kl = 0,
                            .am = 1,
                            .pm = 1,
                            .wf = 0}));
    // 0x87 packs two fields: the upper two bits are KSL 2 and the lower six are TL 7.
    opll_decode_instrument(kOpllInstrumentRom[11], m, c); // 23 21 87 11 F0 A4 00 F7
    EXPECT_EQ(m.kl, 2);
    EXPECT_EQ(m.tl, 7);
    EXPECT_EQ(c.wf, 1);
    EXPECT_EQ(m.fb, 1);
}

TEST(OpllTables, CreatedChipHoldsTheInstrumentRom) {
    OpllState chip = opll_create(kClock, kRate);
    // Instrument n owns patches 2n and 2n + 1. Instrument 0 is the user's and starts out all zero;
    // the drum instruments 16-18 fill patches 32-37.
    EXPECT_EQ(chip.patches[0], OpllPatch{});
    EXPECT_EQ(chip.patches[1], OpllPatch{});
    // Bass drum: 04 21 16 00 DF F8 FF F8.
    EXPECT_EQ(
        chip.patches[32],
        (OpllPatch{.tl = 22, .fb = 0, .eg = 0, .ml = 4, .ar = 13, .dr = 15, .sl = 15, .rr = 15}));
    EXPECT_EQ(
        chip.patches[33],
        (OpllPatch{.tl = 0, .fb = 0, .eg = 1, .ml = 1, .ar = 15, .dr = 8, .sl = 15, .rr = 8}));
    // Tom-tom / top cymbal: 25 18 00 00 F8 DA F8 55.
    EXPECT_EQ(chip.patches[36],
              (OpllPatch{.eg = 1, .ml = 5, .ar = 15, .dr = 8, .sl = 15, .rr = 8}));
    // The second operator comes from bytes 18, DA and 55: 0x18 is KR 1 with MULTI 8, 0xDA is
    // attack 13 and decay 10, and 0x55 is sustain level 5 and release 5.
    EXPECT_EQ(chip.patches[37],
              (OpllPatch{.ml = 8, .ar = 13, .dr = 10, .sl = 5, .rr = 5, .kr = 1}));
    // Loading again restores a patch that a register write had changed.
    opll_write(chip, kOpllRegModCharacter, 0xFF);
    opll_load_instruments(chip);
    EXPECT_EQ(chip.patches[0], OpllPatch{});
}

// ---- Pitch ----

struct PitchCase {
    int fnum, block, multi;
};

class OpllPitch : public OpllFixture, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(OpllPitch, SineSoundsAtTheNoteFrequency) {
    const PitchCase c = GetParam();
    program_sine(c.multi);
    note_on(0, c.fnum, c.block);
    // Skips the start of the note so that the peak and the crossings are taken from a settled
    // tone.
    render(chip, 2000);
    const std::vector<int> s = render(chip, 44100);
    const double expected = note_frequency(c.fnum, c.block, c.multi);
    // A relative tolerance suits the wide spread of pitches. At F-number 128, block 0 the tone is
    // 12.1 Hz, so a second of audio holds only about twelve periods.
    EXPECT_NEAR(zero_crossing_frequency(s), expected, expected * 0.003);
    EXPECT_GT(peak(s), 2000); // volume 0: full level
}

INSTANTIATE_TEST_SUITE_P(Opll, OpllPitch,
                         ::testing::Values(PitchCase{290, 4, 1},    // A4, 440 Hz
                                           PitchCase{172, 6, 1},    // about 1044 Hz
                                           PitchCase{400, 3, 2},    // 607 Hz
                                           PitchCase{256, 5, 0},    // MULTI 0: half
                                           PitchCase{345, 2, 4},    // 523 Hz
                                           PitchCase{100, 7, 3},    // 3641 Hz
                                           PitchCase{128, 0, 1},    // 12 Hz
                                           PitchCase{511, 1, 15})); // 1454 Hz, MULTI 15

TEST_F(OpllFixture, RomInstrumentSoundsAtItsFundamental) {
    // Piano: modulator MULTI 3, carrier MULTI 1, so the fundamental is the carrier's frequency.
    note_on(0, 290, 4, 3);
    render(chip, 500);
    // A modulated tone can cross zero more than once per period, so the period is found by
    // correlation. Lags 20 to 400 cover 2,205 down to 110 Hz; 440 Hz is a lag of 100.2.
    const double f = autocorrelation_frequency(render(chip, 4096), 20, 400);
    EXPECT_NEAR(f, 440.0, 2.0);
}

TEST_F(OpllFixture, UserMultipleChangesAPlayingNoteAtOnce) {
    program_sine(1);
    note_on(0, 290, 4);
    render(chip, 1000);
    EXPECT_NEAR(zero_crossing_frequency(render(chip, 8820)), 440.0, 1.5);
    // Only the carrier's MULTI changes here, with no new pitch or key write, so the playing slot's
    // phase step has to be refreshed by the patch write itself.
    write(kOpllRegCarCharacter, 0x20 | 2);
    render(chip, 10);
    EXPECT_NEAR(zero_crossing_frequency(render(chip, 8820)), 880.0, 3.0);
}

TEST_F(OpllFixture, VibratoBendsThePitchBothWays) {
    for (int vib : {0, 1}) {
        // Programmed again on each pass because the reset at the end of the loop clears the user
        // instrument.
        program_sine(1, 0, 0, 0x20 | (vib ? kOpllVib : 0));
        note_on(0, 290, 4);
        render(chip, 1000);
        // By the sixteenth noted below, a vibrato cycle is about 64 periods or 6,400 samples, so
        // 20,000 samples contain both extremes several times.
        const std::vector<double> at = rising_crossings(render(chip, 20000));
        double lo = 1e9, hi = 0;
        // Four periods at a time: a sixteenth of the vibrato cycle.
        for (std::size_t i = 4; i < at.size(); ++i) {
            const double f = 4 * kRate / (at[i] - at[i - 4]);
            lo = std::min(lo, f);
            hi = std::max(hi, f);
        }
        const double nominal = note_frequency(290, 4, 1);
        if (vib) {
            // 253/256 .. 258/256 of the note: about -20 and +13.5 cents.
            EXPECT_NEAR(hi / nominal, 258.0 / 256, 0.002);
            EXPECT_NEAR(lo / nominal, 253.0 / 256, 0.002);
        } else {
            // Control pass: with vibrato off, the spread shows only the measuring error, which
            // must stay well below the 2% swing being tested.
            EXPECT_LT(hi / lo, 1.002);
        }
        note_off(0, 290, 4);
        opll_reset(chip);
    }
}

// ---- Levels and envelopes ----

TEST_F(OpllFixture, TremoloDipsTheLevelByTwelveDbUnits) {
    program_sine(1, 0, 0, 0x20 | kOpllAm);
    note_on(0, 290, 4);
    render(chip, 1000);
    const std::vector<int> s = render(chip, 3 * 13108);
    int lo = 1 << 30, hi = 0;
    // A period at 440 Hz is 100.2 samples, so each block of 100 holds nearly a full wave and its
    // peak follows the slow change in level.
    for (std::size_t i = 0; i + 100 <= s.size(); i += 100) {
        const std::vector<int> period(s.begin() + i, s.begin() + i + 100);
        lo = std::min(lo, peak(period));
        hi = std::max(hi, peak(period));
    }
    EXPECT_NEAR(hi, 2047, 40);
    EXPECT_NEAR(lo, 1579, 40); // 12 x 0.1875 dB = 2.25 dB down
}

// Both fields are in 3 dB steps and simply add up, so {1, 3} expects 12 dB: 2047 x 0.251 = 514.
struct LevelCase {
    int sustain_level, volume;
};

class OpllLevel : public OpllFixture, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(OpllLevel, SustainLevelAndVolumeAttenuateInThreeDbSteps) {
    const LevelCase c = GetParam();
    program_sine(1, c.sustain_level, 0, 0x20, 0xF);
    note_on(0, 290, 4, 0, c.volume);
    render(chip, 2000);
    EXPECT_EQ(car(0).eg_state, kOpllEgSustainHold);
    const double expected = 2047 * std::pow(10.0, -3.0 * (c.sustain_level + c.volume) / 20);
    // The fixed margin of 2 is for the quietest case: volume 15 is 45 dB down, a peak of about
    // 11.5, where 3% would be less than one step of the integer output.
    EXPECT_NEAR(peak(render(chip, 2000)), expected, expected * 0.03 + 2);
}

INSTANTIATE_TEST_SUITE_P(Opll, OpllLevel,
                         ::testing::Values(LevelCase{0, 0}, LevelCase{2, 0}, LevelCase{0, 2},
                                           LevelCase{1, 3}, LevelCase{4, 4}, LevelCase{7, 0},
                                           LevelCase{0, 15}));

// Samples from key off until the carrier's envelope has finished.
int release_samples(OpllFixture& f, int release, int character, int extra) {
    f.program_sine(1, 15, release, character);
    // F-number 64 at block 0 gives a key scale offset of 0, so the release time depends on the
    // release rate alone.
    f.note_on(0, 64, 0);
    render(f.chip, 100);
    EXPECT_EQ(f.car(0).eg_state, kOpllEgDecay); // DR 0, SL 15: held at full level
    f.note_off(0, 64, 0, extra);
    int n = 0;
    // The cap ends the loop if a release never finishes, so the test fails on its numbers instead
    // of hanging.
    while (f.car(0).eg_state != kOpllEgFinished && n < 2000000) {
        opll_calc(f.chip);
        ++n;
    }
    return n;
}

TEST_F(OpllFixture, ReleaseRateDoublesPerStep) {
    for (int rr = 6; rr < 10; ++rr) {
        const int slow = release_samples(*this, rr, 0x20, 0);
        const int fast = release_samples(*this, rr + 1, 0x20, 0);
        // The ratio is not exactly 2 because steps are rounded: rates 6 and 7 have 128 and 256
        // chip steps, which become 144 and 289, a ratio of 2.007.
        EXPECT_NEAR(static_cast<double>(slow) / fast, 2.0, 0.01) << "RR " << rr;
    }
}

TEST_F(OpllFixture, SustainBitAndPercussiveToneFixTheReleaseRate) {
    struct Case {
        int character, extra, release, same_as_release;
    };
    // Each case must take exactly as long as a plain sustained tone whose RR is same_as_release.
    // RR 12 is far from both fixed rates, so using it by mistake would show. The last row sets
    // both conditions and shows that SUS wins over the percussive rate.
    const Case cases[] = {
        {0x20, kOpllSustain, 12, 5}, // SUS: rate 5 whatever RR is
        {0x00, 0, 12, 7},            // percussive tone: rate 7
        {0x00, kOpllSustain, 12, 5},
    };
    for (const Case& c : cases) {
        const int reference = release_samples(*this, c.same_as_release, 0x20, 0);
        EXPECT_EQ(release_samples(*this, c.release, c.character, c.extra), reference)
            << c.character << " " << c.extra;
    }
}

TEST_F(OpllFixture, ClearingEgTypeLetsAHeldToneDecay) {
    program_sine(1, 2, 8, 0x20, 0xF);
    note_on(0, 290, 4);
    render(chip, 500);
    ASSERT_EQ(car(0).eg_state, kOpllEgSustainHold);
    const std::uint32_t held = car(0).eg_phase;
    render(chip, 500);
    EXPECT_EQ(car(0).eg_phase, held);
    write(kOpllRegCarCharacter, 0x01); // EG-TYP 0: percussive
    // The write changes only the patch; the envelope leaves its hold when the next sample is
    // computed.
    opll_calc(chip);
    EXPECT_EQ(car(0).eg_state, kOpllEgSustain);
    render(chip, 1000);
    EXPECT_GT(car(0).eg_phase, held);
    // Sustain level 2 starts at 524,288 of 4,194,304. RR 8 with key scale offset 2 moves 866 per
    // sample, so the rest takes about 4,240 samples, well inside this stretch.
    render(chip, 20000);
    EXPECT_EQ(car(0).eg_state, kOpllEgFinished); // decays with RR while the key is still on
}

// ---- Key on and off ----

TEST_F(OpllFixture, KeyOffReleasesOnlyTheCarrierAndEndsInSilence) {
    note_on(0, 290, 4, 1); // violin
    const std::vector<int> on = render(chip, 4000);
    EXPECT_GT(peak(on), 1000);
    const OpllEnvelopeState mod_state = mod(0).eg_state;
    EXPECT_EQ(mod_state, kOpllEgSustainHold);
    EXPECT_EQ(chip.channels[0].key, 1);

    note_off(0, 290, 4);
    EXPECT_EQ(car(0).eg_state, kOpllEgRelease);
    // Key off leaves the modulator's envelope alone, so the timbre holds while the carrier fades.
    EXPECT_EQ(mod(0).eg_state, mod_state);
    EXPECT_EQ(chip.channels[0].key, 0);
    render(chip, 44100);
    EXPECT_EQ(car(0).eg_state, kOpllEgFinished);
    EXPECT_EQ(peak(render(chip, 1000)), 0);
}

TEST_F(OpllFixture, SecondKeyOnRestartsNothing) {
    program_sine(1);
    note_on(0, 290, 4);
    render(chip, 1234);
    const OpllSlot before = car(0);
    const std::uint32_t mod_phase = mod(0).phase;
    // Written without the F-number's top bit, so the pitch drops from 290 to 34 while the key
    // stays set. The checks below show that a pitch change disturbs neither phase nor envelope.
    write(kOpllRegBlockKey + 0, kOpllKey | (4 << 1));
    EXPECT_EQ(car(0).phase, before.phase);
    EXPECT_EQ(car(0).eg_state, before.eg_state);
    EXPECT_EQ(car(0).eg_phase, before.eg_phase);
    EXPECT_EQ(mod(0).phase, mod_phase);
    // After a key off the next key on restarts both slots.
    note_off(0, 290, 4);
    write(kOpllRegBlockKey + 0, kOpllKey | (4 << 1));
    EXPECT_EQ(car(0).eg_state, kOpllEgAttack);
    EXPECT_EQ(car(0).phase, 0u);
    EXPECT_EQ(mod(0).eg_state, kOpllEgAttack);
}

TEST_F(OpllFixture, KeyOffDuringAttackContinuesFromTheLevelReached) {
    program_sine(1);
    write(kOpllRegCarAttackDecay, 0x40); // AR 4: about 6,500 samples of attack
    write(kOpllRegCarSustainRelease, 0x04);
    note_on(0, 290, 4);
    render(chip, 2000);
    ASSERT_EQ(car(0).eg_state, kOpllEgAttack);
    // After 2,000 samples at 649 per sample the envelope phase is near 1,298,000, and its upper
    // bits select entry 39 of the curve.
    const std::uint32_t reached = opll_tables().attack_curve[car(0).eg_phase >> 15];
    EXPECT_GT(reached, 10u);
    EXPECT_LT(reached, 100u);
    note_off(0, 290, 4);
    EXPECT_EQ(car(0).eg_state, kOpllEgRelease);
    // Attack position is not linear in level, but the release phase is, at 1 << 15 per 0.375 dB.
    // The level reached has to be converted at key off, or the sound would jump.
    EXPECT_EQ(car(0).eg_phase, reached << 15);
    const double expected = 2047 * std::pow(10.0, -0.375 * reached / 20);
    // Release rate 4 moves about 54 per sample, 10,800 over this stretch, which is less than one
    // 0.375 dB unit, so the starting level still describes the peak.
    EXPECT_NEAR(peak(render(chip, 200)), expected, expected * 0.05);
}

TEST_F(OpllFixture, InstrumentAndVolumeRegister) {
    write(kOpllRegInstVolume + 4, 0x7A);
    EXPECT_EQ(chip.channels[4].instrument, 7);
    EXPECT_EQ(mod(4).patch, 14);
    EXPECT_EQ(car(4).patch, 15);
    // The low nibble, 10, is stored times four as 40, and doubled again it becomes 80 envelope
    // units, 30 dB.
    EXPECT_EQ(car(4).volume, 40u);
    EXPECT_EQ(car(4).total_level, 80u);     // 3 dB per volume step
    EXPECT_EQ(mod(4).total_level, 2u * 29); // trumpet modulator TL 0x1D
}

TEST_F(OpllFixture, CarrierKeyScaleLevelWaitsForTheNextPitchOrVolumeWrite) {
    program_sine(1);
    note_on(2, 400, 7);
    EXPECT_EQ(car(2).total_level, 0u);
    // The new key scale bits are in the patch now, but the carrier's stored level was computed at
    // the last pitch or volume write and stays as it was.
    write(kOpllRegWaveFeedback, 3 << kOpllKslShift);
    EXPECT_EQ(car(2).total_level, 0u);
    write(kOpllRegFnumLow + 2, 400 & 0xFF);
    EXPECT_EQ(car(2).total_level, 104u); // F >> 5 = 12, block 7: 39 x 2.67 envelope units
    // The modulator's level follows register 0x02 at once.
    write(kOpllRegModLevel, (2 << kOpllKslShift) | 10);
    // TL 10 gives 20 units. KSL 2 halves 39 dB to 19, which is 50 units of 0.375 dB after
    // truncation.
    EXPECT_EQ(mod(2).total_level, 20u + 50u);
    // The waveform bits also act at once.
    write(kOpllRegWaveFeedback, kOpllCarHalfSine | kOpllModHalfSine);
    EXPECT_EQ(car(2).waveform, 512u);
    EXPECT_EQ(mod(2).waveform, 512u);
}

TEST_F(OpllFixture, HalfSineCarrierHasNoNegativeHalf) {
    program_sine(1);
    write(kOpllRegWaveFeedback, kOpllCarHalfSine);
    note_on(0, 290, 4);
    render(chip, 1000);
    const std::vector<int> s = render(chip, 4410);
    EXPECT_GT(*std::max_element(s.begin(), s.end()), 2000);
    EXPECT_GE(*std::min_element(s.begin(), s.end()), 0);
}

// ---- Rhythm ----

TEST_F(OpllFixture, RhythmModeAssignsTheDrumInstruments) {
    write(kOpllRegRhythm, kOpllRhythmOn);
    EXPECT_TRUE(chip.rhythm);
    for (int ch = 6; ch < 9; ++ch) {
        // Channels 6, 7 and 8 take instruments 16, 17 and 18, which lie after the fifteen melody
        // instruments and can't be chosen by the four-bit instrument field.
        EXPECT_EQ(chip.channels[ch].instrument, ch + 10);
        EXPECT_EQ(mod(ch).patch, 2 * (ch + 10));
        EXPECT_EQ(car(ch).patch, 2 * (ch + 10) + 1);
    }
    EXPECT_EQ(chip.slots[kOpllSlotBassDrum1].type, 0);
    // High hat and tom sit in modulator slots but are heard directly, so they become type 1 and
    // take their level from a volume nibble instead of the patch's TL.
    EXPECT_EQ(chip.slots[kOpllSlotHighHat].type, 1);
    EXPECT_EQ(chip.slots[kOpllSlotTom].type, 1);

    // Instrument nibbles are ignored; 0x37 and 0x38 hold two volumes each.
    write(kOpllRegInstVolume + 6, 0x5A);
    write(kOpllRegInstVolume + 7, 0x93);
    write(kOpllRegInstVolume + 8, 0x71);
    EXPECT_EQ(chip.channels[6].instrument, 16);
    EXPECT_EQ(chip.slots[kOpllSlotBassDrum2].volume, 40u);
    EXPECT_EQ(chip.slots[kOpllSlotHighHat].volume, 36u);
    EXPECT_EQ(chip.slots[kOpllSlotSnare].volume, 12u);
    EXPECT_EQ(chip.slots[kOpllSlotTom].volume, 28u);
    EXPECT_EQ(chip.slots[kOpllSlotCymbal].volume, 4u);
    EXPECT_EQ(chip.slots[kOpllSlotHighHat].total_level, 72u); // type 1: level from the volume

    // Back to melody: the channels take the instruments of 0x36-0x38 and, with every key bit
    // clear, all six drum slots are finished.
    write(kOpllRegRhythm, 0);
    EXPECT_FALSE(chip.rhythm);
    // The ignored nibbles 5, 9 and 7 were still kept in the registers, and leaving rhythm mode
    // reads them back from there.
    EXPECT_EQ(chip.channels[6].instrument, 5);
    EXPECT_EQ(chip.channels[7].instrument, 9);
    EXPECT_EQ(chip.channels[8].instrument, 7);
    EXPECT_EQ(chip.slots[kOpllSlotHighHat].type, 0);
    EXPECT_EQ(chip.slots[kOpllSlotTom].type, 0);
    for (int s = kOpllSlotBassDrum1; s <= kOpllSlotCymbal; ++s) {
        EXPECT_EQ(chip.slots[s].eg_state, kOpllEgFinished) << s;
    }
}

// SUS reaches the carrier, and the modulator only where it plays a drum (high hat, tom).
TEST_F(OpllFixture, SustainBitReachesTheDrumModulators) {
    write(kOpllRegBlockKey + 7, kOpllSustain);
    EXPECT_EQ(car(7).sustain, 1);
    EXPECT_EQ(mod(7).sustain, 0);
    write(kOpllRegBlockKey + 7, 0);
    write(kOpllRegRhythm, kOpllRhythmOn);
    for (int ch : {7, 8}) {
        write(kOpllRegBlockKey + ch, kOpllSustain);
        EXPECT_EQ(car(ch).sustain, 1) << ch;
        EXPECT_EQ(mod(ch).sustain, 1) << ch;
    }
    write(kOpllRegBlockKey + 6, kOpllSustain);
    EXPECT_EQ(mod(6).sustain, 0); // the bass drum's modulator stays a modulator
}

TEST_F(OpllFixture, LeavingRhythmModeKeepsKeyedChannelsAlive) {
    note_on(7, 200, 4, 0);
    write(kOpllRegRhythm, kOpllRhythmOn | kOpllTomTom);
    // Clears the rhythm flag but leaves the tom bit set. A slot is finished on leaving only if
    // neither its drum bit nor its channel's key bit holds it.
    write(kOpllRegRhythm, kOpllTomTom);
    EXPECT_NE(chip.slots[kOpllSlotHighHat].eg_state, kOpllEgFinished); // channel 7 key set
    EXPECT_NE(chip.slots[kOpllSlotSnare].eg_state, kOpllEgFinished);
    EXPECT_NE(chip.slots[kOpllSlotTom].eg_state, kOpllEgFinished); // its own bit still set
    EXPECT_EQ(chip.slots[kOpllSlotCymbal].eg_state, kOpllEgFinished);
    EXPECT_EQ(chip.slots[kOpllSlotBassDrum2].eg_state, kOpllEgFinished);
}

struct DrumCase {
    const char* name;
    std::uint8_t bit;
    std::vector<int> slots;
    int full_level; // largest sample at attenuation 0: twice the drum's sum of linear levels
};

class OpllDrum : public OpllFixture, public ::testing::WithParamInterface<DrumCase> {};

TEST_P(OpllDrum, KeyBitStrikesOnlyItsDrum) {
    const DrumCase& c = GetParam();
    for (int ch = 6; ch < 9; ++ch) {
        // The pitch is set without key bits, so the drum tones and noise sources run while any
        // later attack must come from the rhythm register.
        write(kOpllRegFnumLow + ch, 0xC0);
        write(kOpllRegBlockKey + ch, 3 << 1);
    }
    write(kOpllRegRhythm, kOpllRhythmOn);
    render(chip, 10);
    // Idle slots sit at attenuation 254, one step above mute: a faint residue at most.
    EXPECT_LT(peak(render(chip, 1000)), 64) << "before the key";

    write(kOpllRegRhythm, kOpllRhythmOn | c.bit);
    for (int s = kOpllSlotBassDrum1; s <= kOpllSlotCymbal; ++s) {
        const bool struck = std::find(c.slots.begin(), c.slots.end(), s) != c.slots.end();
        EXPECT_EQ(chip.slots[s].eg_state == kOpllEgAttack, struck) << "slot " << s;
    }
    // Right after the strike the drum is close to its full level (plus the idle residue).
    const int strike = peak(render(chip, 300));
    // The drum may already be decaying within the 300 samples, hence 80% as the lower bound; the
    // upper bound adds a little for the idle slots.
    EXPECT_GT(strike, c.full_level * 8 / 10);
    EXPECT_LE(strike, c.full_level + 32);
    // Only the bass drum bit acts as a channel key, since that drum uses both slots of channel 6
    // as a modulator and carrier pair.
    EXPECT_EQ(chip.channels[6].key, c.bit == kOpllBassDrum ? 1 : 0);

    // The key bit cleared releases the drum; the bass drum's modulator keeps its envelope.
    const OpllEnvelopeState bd1 = chip.slots[kOpllSlotBassDrum1].eg_state;
    write(kOpllRegRhythm, kOpllRhythmOn);
    for (int s : c.slots) {
        if (s == kOpllSlotBassDrum1) {
            EXPECT_EQ(chip.slots[s].eg_state, bd1);
        } else {
            EXPECT_EQ(chip.slots[s].eg_state, kOpllEgRelease) << "slot " << s;
        }
    }
    // A second strike while the flag is still set does not restart the slot.
    write(kOpllRegRhythm, kOpllRhythmOn | c.bit);
    render(chip, 5);
    // The last slot listed is always one that was released; for the bass drum that is the carrier.
    // The five samples before this move the envelope away from its start, so an unwanted restart
    // would show as a changed phase.
    const std::uint32_t phase = chip.slots[c.slots.back()].eg_phase;
    write(kOpllRegRhythm, kOpllRhythmOn | c.bit);
    EXPECT_EQ(chip.slots[c.slots.back()].eg_phase, phase);
}

// The full levels follow from the linear table: for the high hat, (1449 + 1449 + 1025) / 4 = 980,
// doubled to 1,960. GoogleTest needs the generated names to be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    Opll, OpllDrum,
    ::testing::Values(
        // Bass drum and tom: one operator level of 2047.
        DrumCase{"BassDrum", kOpllBassDrum, {kOpllSlotBassDrum1, kOpllSlotBassDrum2}, 4094},
        // Snare: (white noise at +6 dB, 1025, plus the tone, 2047) / 2.
        DrumCase{"SnareDrum", kOpllSnareDrum, {kOpllSlotSnare}, 3072},
        DrumCase{"TomTom", kOpllTomTom, {kOpllSlotTom}, 4094},
        // Cymbal: two noises at +3 dB, 1449 each, / 2; high hat: those and the white noise / 4.
        DrumCase{"TopCymbal", kOpllTopCymbal, {kOpllSlotCymbal}, 2898},
        DrumCase{"HighHat", kOpllHighHat, {kOpllSlotHighHat}, 1960}),
    [](const ::testing::TestParamInfo<DrumCase>& info) { return std::string(info.param.name); });

// The cymbal mixes two square waves clocked by the F-numbers of channels 7 and 8: with both
// running, both signs occur; with only one, the sum never turns positive.
TEST_F(OpllFixture, CymbalNoiseFollowsTheFnumbersOfChannelsSevenAndEight) {
    for (bool channel8 : {true, false}) {
        opll_reset(chip);
        write(kOpllRegBlockKey + 7, 5 << 1);
        write(kOpllRegBlockKey + 8, 5 << 1);
        write(kOpllRegFnumLow + 7, 0xA0);
        // Without this write channel 8 keeps F-number 0 after the reset, so its noise step is 0
        // and its square wave never flips.
        if (channel8) write(kOpllRegFnumLow + 8, 0x70);
        write(kOpllRegRhythm, kOpllRhythmOn | kOpllTopCymbal);
        const std::vector<int> s = render(chip, 2000);
        EXPECT_LT(*std::min_element(s.begin(), s.end()), -2000) << channel8;
        if (channel8) {
            EXPECT_GT(*std::max_element(s.begin(), s.end()), 2000);
        } else {
            EXPECT_LE(*std::max_element(s.begin(), s.end()), 16); // idle residue only
        }
    }
}

// ---- Reset, register decoding, output range ----

TEST_F(OpllFixture, ResetSilencesTheChipAndClearsTheUserInstrument) {
    program_sine(1);
    for (int ch = 0; ch < 9; ++ch)
        note_on(ch, 200 + ch * 20, 4, ch + 1);
    write(kOpllRegRhythm, kOpllRhythmOn | 0x1F);
    render(chip, 3000);
    opll_reset(chip);
    EXPECT_FALSE(chip.rhythm);
    // Reset must clear the stored registers too, because leaving rhythm mode and later pitch
    // writes take values back from them.
    for (unsigned r = 0; r < kOpllRegisterCount; ++r)
        EXPECT_EQ(chip.registers[r], 0) << r;
    EXPECT_EQ(chip.patches[0], OpllPatch{});
    EXPECT_EQ(chip.patches[1], OpllPatch{});
    EXPECT_EQ(chip.patches[2].tl, 30); // the ROM instruments stay loaded
    EXPECT_EQ(chip.noise_shift, 0xFFFFu);
    for (const OpllChannel& c : chip.channels)
        EXPECT_EQ(c.instrument, 0);
    EXPECT_EQ(peak(render(chip, 2000)), 0);
    // The chip plays again after the reset.
    note_on(0, 290, 4, 1);
    EXPECT_GT(peak(render(chip, 3000)), 1000);
}

TEST_F(OpllFixture, HighRegisterNumbersAliasAndUnusedRegistersOnlyStore) {
    OpllState other = opll_create(kClock, kRate);
    program_sine(1);
    note_on(0, 290, 4);
    // Registers 0-7 hold the user instrument; copying them gives both chips the same sine before
    // the note is started through aliases.
    for (unsigned reg = 0; reg < 8; ++reg)
        opll_write(other, reg, chip.registers[reg]);
    // Only the low six bits of the register number count: 0x70 & 0x3F = 0x30. The three writes
    // keep the order used by note_on.
    opll_write(other, 0x70, 0x00);                    // 0x30
    opll_write(other, 0x50, 290 & 0xFF);              // 0x10
    opll_write(other, 0xE0, kOpllKey | (4 << 1) | 1); // 0x20
    const unsigned unused[] = {0x08, 0x0D, 0x0F, 0x19, 0x1F, 0x29, 0x2F, 0x39, 0x3F};
    for (unsigned reg : unused)
        opll_write(other, reg, 0xFF);
    for (unsigned reg : unused)
        EXPECT_EQ(other.registers[reg], 0xFF) << reg;
    // The unused registers differ by design, so they are cleared by hand before the two arrays are
    // compared whole.
    for (unsigned reg : unused)
        other.registers[reg] = 0;
    EXPECT_EQ(other.registers, chip.registers);
    // Equal samples show that neither the aliases nor the 0xFF writes touched anything that
    // affects sound.
    EXPECT_EQ(render(other, 3000), render(chip, 3000));
}

TEST(OpllOutput, SaturatesToSixteenBits) {
    struct Case {
        std::int32_t sum;
        std::int16_t out;
    };
    const Case cases[] = {{0, 0},           {1234, 1234},     {-1234, -1234},
                          {32767, 32767},   {32768, 32767},   {100000, 32767},
                          {-32768, -32768}, {-32769, -32768}, {-100000, -32768}};
    // Values at the limits pass unchanged, and one beyond is clamped instead of wrapping around.
    for (const Case& c : cases)
        EXPECT_EQ(opll_saturate(c.sum), c.out) << c.sum;
}

TEST_F(OpllFixture, LoudestChordStaysInRange) {
    // Six melody channels in phase plus all five drums at full volume: the largest sums the
    // chip can form.
    program_sine(1);
    for (int ch = 0; ch < 6; ++ch)
        note_on(ch, 0x20, 4);
    for (int ch = 6; ch < 9; ++ch) {
        write(kOpllRegFnumLow + ch, 0x20);
        write(kOpllRegBlockKey + ch, 4 << 1);
        write(kOpllRegInstVolume + ch, 0);
    }
    write(kOpllRegRhythm, kOpllRhythmOn | 0x1F);
    const std::vector<int> s = render(chip, 44100);
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    // Upper estimate: six melody peaks of 2,047 are 12,282, and the five drums' full levels add up
    // to 16,118, together 28,400. That is below 32,767, so the mix fits without clamping.
    EXPECT_GT(*hi, 20000);
    EXPECT_LT(*lo, -15000);
    EXPECT_LE(*hi, 32767);
    EXPECT_GE(*lo, -32768);
}

// Random register traffic never drives the chip's state outside its tables.
TEST(OpllRobustness, RandomWritesKeepEveryIndexInRange) {
    OpllState chip = opll_create(kClock, kRate);
    // A fixed seed gives the same writes on every run, so a failure can be reproduced.
    std::mt19937 rng(2413);
    for (int round = 0; round < 4000; ++round) {
        for (int w = 0; w < 8; ++w) {
            // Register numbers span the full byte, so aliases and unused registers are hit as
            // well.
            opll_write(chip, rng() & 0xFF, static_cast<std::uint8_t>(rng()));
        }
        for (int i = 0; i < 16; ++i)
            opll_calc(chip);
        for (int i = 0; i < kOpllSlots; ++i) {
            const OpllSlot& s = chip.slots[i];
            // These bounds are what the table lookups rely on. ASSERT stops at the first broken
            // one, before more samples are computed from a bad state.
            ASSERT_LT(s.patch, kOpllPatches) << i;
            ASSERT_LE(s.eg_state, kOpllEgFinished) << i;
            ASSERT_LT(s.phase, 1u << 18) << i;
            ASSERT_LT(s.phase_output, 512u) << i;
            ASSERT_LE(s.eg_output, kOpllMuted) << i;
            ASSERT_LT(s.fnum, 512u) << i;
            ASSERT_LT(s.block, 8u) << i;
            ASSERT_LE(s.volume, 60u) << i;
            // Twice 1 << 22, which leaves room for a step that overshoots the end of the envelope.
            ASSERT_LE(s.eg_phase, 1u << 23) << i;
            ASSERT_LE(std::abs(s.output[0]), 2047) << i;
        }
        for (const OpllChannel& c : chip.channels)
            ASSERT_LT(c.instrument, kOpllInstruments);
        ASSERT_LT(chip.noise_shift, 1u << 17);
    }
}

TEST(OpllClock, OtherRatesKeepThePitch) {
    for (std::uint32_t rate : {22050u, 48000u, 96000u}) {
        OpllState chip = opll_create(kClock, rate);
        opll_write(chip, kOpllRegInstVolume, 0x30);
        opll_write(chip, kOpllRegFnumLow, 290 & 0xFF);
        opll_write(chip, kOpllRegBlockKey, kOpllKey | (4 << 1) | 1);
        render(chip, 500);
        std::vector<int> s = render(chip, static_cast<int>(rate / 4));
        // The lag range grows with the rate, reaching down to 100 Hz at each one, and the rate is
        // passed on because the default would scale the result for 44,100 Hz.
        const double f = autocorrelation_frequency(s, 10, static_cast<int>(rate / 100), rate);
        EXPECT_NEAR(f, 440.0, 2.0) << rate;
    }
}

// Nine sustained instruments for a second of audio; also the benchmark for the instruction
// budget (run under callgrind with --gtest_filter=OpllPerformance.*).
TEST(OpllPerformance, NineChannelsForOneSecond) {
    OpllState chip = opll_create(kClock, kRate);
    const int instruments[9] = {1, 4, 5, 7, 8, 9, 10, 11, 12};
    for (int ch = 0; ch < 9; ++ch) {
        // From channel 4 on the F-number exceeds 255 (172 + 92 = 264). The cast keeps its low
        // byte, and the ninth bit goes into the key register below.
        const int fnum = 172 + 23 * ch;
        opll_write(chip, kOpllRegInstVolume + ch, static_cast<std::uint8_t>(instruments[ch] << 4));
        opll_write(chip, kOpllRegFnumLow + ch, static_cast<std::uint8_t>(fnum));
        opll_write(chip, kOpllRegBlockKey + ch,
                   static_cast<std::uint8_t>(kOpllKey | (4 << 1) | (fnum >> 8)));
    }
    // Squares of 16-bit samples summed over a second can reach 4.7 x 10^13, far beyond 32 bits.
    std::int64_t energy = 0;
    for (int i = 0; i < 44100; ++i) {
        const int s = opll_calc(chip);
        energy += static_cast<std::int64_t>(s) * s;
    }
    for (int ch = 0; ch < 9; ++ch) {
        // Each carrier must still be sounding after the full second; otherwise part of the
        // measured time would be spent on finished slots.
        EXPECT_NE(chip.slots[2 * ch + 1].eg_state, kOpllEgFinished) << ch;
    }
    EXPECT_GT(std::sqrt(static_cast<double>(energy) / 44100), 1000.0);
}

} // namespace
