// Y8950 (MSX-AUDIO): tables, FM synthesis with rhythm mode, and the ADPCM unit.
#include "sound/y8950.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

// The chip makes 3579545 / 72 = 49716 samples a second of its own, so its steps are stretched by
// 1.127 for output at 44100 Hz.
constexpr int kClock = 3579545;
constexpr int kRate = 44100;

// Operator register offset of each channel's modulator; the carrier is 3 above it.
constexpr std::uint8_t kModOffset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// Drives the chip through its two ports and checks both the samples and the fields of its state.
// GoogleTest builds a new fixture for each test, so no register setting carries over from one to
// the next.
class Y8950Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // 256 is the sample memory in KB. If the creation fails, the fatal assertion keeps the
        // test body from running on a null pointer.
        chip = y8950_create(kY8950TypeMsxAudio, kClock, kRate, 256);
        ASSERT_NE(chip, nullptr);
    }

    // The address has to be latched first, as the data port writes to whichever register was
    // addressed last.
    void reg(unsigned r, unsigned v) {
        y8950_write(*chip, kY8950PortAddress, std::uint8_t(r));
        y8950_write(*chip, kY8950PortData, std::uint8_t(v));
    }
    std::uint8_t read_data(unsigned r) {
        y8950_write(*chip, kY8950PortAddress, std::uint8_t(r));
        return y8950_read(*chip, kY8950PortData);
    }
    std::uint8_t status() { return y8950_read(*chip, kY8950PortAddress); }

    // Advances the chip by n samples. Successive calls continue the same sound, which the tests
    // use to skip past an attack or wait out a release.
    std::vector<int> render(int n) {
        std::vector<int> out(n);
        for (int& s : out)
            s = y8950_calc(*chip);
        return out;
    }

    // A plain sine on a channel: silent modulator (AR 0, TL 63), sustained carrier at full
    // level with instant attack. Key on last.
    void tone(int ch, int block, int fnum, int multi = 1, int carrier_tl = 0, int flags = 0,
              bool key = true) {
        const unsigned mod = kModOffset[ch];
        reg(kY8950RegOpFlags + mod, 0x01);
        // Total level 63 and attack rate 0 together keep the modulator from bending the carrier's
        // phase.
        reg(kY8950RegOpLevel + mod, 0x3F);
        reg(kY8950RegOpAttackDecay + mod, 0x00);
        reg(kY8950RegOpSustainRelease + mod, 0x0F);
        reg(kY8950RegOpFlags + mod + 3, kY8950OpSustained | flags | multi);
        reg(kY8950RegOpLevel + mod + 3, carrier_tl);
        // Attack rate 15 falls in the capped part of the rate table, so full level comes on the
        // first sample. Sustain level 0 below then makes the decay end where it starts.
        reg(kY8950RegOpAttackDecay + mod + 3, 0xF0);
        reg(kY8950RegOpSustainRelease + mod + 3, 0x0F);
        reg(kY8950RegFeedback + ch, 0x00);
        reg(kY8950RegFnumLow + ch, fnum & 0xFF);
        // The key bit shares its register with the block and the top F-number bits, so the low
        // byte must be in place before.
        reg(kY8950RegKeyBlock + ch, (key ? kY8950KeyOn : 0) | (block << 2) | (fnum >> 8));
    }

    // ADPCM sample memory through register 0x0F, from byte address 0.
    void load_memory(const std::vector<std::uint8_t>& bytes, unsigned end_units) {
        // Setting the start address also returns the write offset to 0. The end must be set before
        // the data, since bytes past it are refused.
        reg(kY8950RegAdpcmStartLow, 0);
        reg(kY8950RegAdpcmStartHigh, 0);
        reg(kY8950RegAdpcmEndLow, end_units & 0xFF);
        reg(kY8950RegAdpcmEndHigh, end_units >> 8);
        for (std::uint8_t b : bytes)
            reg(kY8950RegAdpcmData, b);
    }
    void play(unsigned delta_n, unsigned volume, unsigned control) {
        reg(kY8950RegAdpcmDeltaNLow, delta_n & 0xFF);
        reg(kY8950RegAdpcmDeltaNHigh, delta_n >> 8);
        reg(kY8950RegAdpcmVolume, volume);
        // Rewinds to byte 0. The control register comes last because starting takes over the start
        // address, step and volume set before it.
        reg(kY8950RegAdpcmStartLow, 0);
        reg(kY8950RegAdpcmStartHigh, 0);
        reg(kY8950RegAdpcmControl, control);
    }

    std::unique_ptr<Y8950State> chip;
};

// Rising zero crossings, interpolated between samples.
std::vector<double> rising_crossings(const std::vector<int>& s) {
    std::vector<double> at;
    // The crossing is placed by linear interpolation: samples -100 and 300 put it a quarter of the
    // way between them. The divisor can't be 0, as one value is negative and the other is not.
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            at.push_back(double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]));
    return at;
}

// N crossings enclose N - 1 periods, so the average runs over the whole stretch and the
// interpolation error shrinks with its length. Fewer than two crossings give 0.
double frequency(const std::vector<int>& s) {
    const std::vector<double> at = rising_crossings(s);
    if (at.size() < 2) return 0.0;
    return double(at.size() - 1) / (at.back() - at.front()) * kRate;
}

// Looks at samples from up to but not including to, cut to the length of the data; an empty range
// gives 0.
int peak(const std::vector<int>& s, size_t from = 0, size_t to = SIZE_MAX) {
    int p = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i)
        p = std::max(p, std::abs(s[i]));
    return p;
}

// ---------------------------------------------------------------------------------------------
// Steps and tables

TEST(Y8950Tables, PerChipStepsForTheMsxClock) {
    auto chip = y8950_create(kY8950TypeMsxAudio, kClock, kRate, 256);
    ASSERT_NE(chip, nullptr);
    // 3.7 Hz x 2^32 / 44100, scaled by 3579545 / 3600000 for the clock and truncated. The vibrato
    // step is the same with 6.4 Hz.
    EXPECT_EQ(chip->tremolo_step, 358301u);
    EXPECT_EQ(chip->vibrato_step, 619764u);
    // The chip's samples (clock / 72) per output sample, 1.12734..., sets the ADPCM step:
    // DELTA-N 65535 plays 65535 x 1.12734 = 73,880.5 2^-16 nibbles a sample.
    for (auto [r, v] :
         {std::pair{kY8950RegAdpcmDeltaNLow, 0xFF}, {kY8950RegAdpcmDeltaNHigh, 0xFF}}) {
        y8950_write(*chip, kY8950PortAddress, std::uint8_t(r));
        y8950_write(*chip, kY8950PortData, std::uint8_t(v));
    }
    EXPECT_EQ(chip->adpcm.step, 73880u);
    EXPECT_EQ(chip->fnum_table[1], 1154u);
    // Tells where the truncation happens: 580 times the already truncated 1154 would be 669320, so
    // the factor must be kept in full until after the product.
    EXPECT_EQ(chip->fnum_table[580], 669552u);
    EXPECT_EQ(chip->fnum_table[1023], 1180952u);
    // Rate 0 with a key-scale index below 4 lands here and must not move the envelope.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chip->attack_rates[i], 0);
        EXPECT_EQ(chip->decay_rates[i], 0);
    }
    struct Rate {
        int index, attack, decay;
    };
    // Index 5 is 1.25 times index 4, and index 16, three doublings up, is 8 times. Truncation from
    // the full value gives 17135 there, not 8 x 2141 = 17128.
    for (Rate r : {Rate{4, 2141, 154}, Rate{5, 2677, 193}, Rate{16, 17135, 1237},
                   Rate{33, 342717, 24754}, Rate{59, 30707462, 2217970}}) {
        EXPECT_EQ(chip->attack_rates[r.index], r.attack) << r.index;
        EXPECT_EQ(chip->decay_rates[r.index], r.decay) << r.index;
    }
    // Indexes from 60 share one value: twice entry 59 without its factor 1.75, 2217970 / 1.75 x 2
    // = 2534823.
    for (int i = 60; i < 76; ++i) {
        EXPECT_EQ(chip->attack_rates[i], (1 << 28) - 1);
        EXPECT_EQ(chip->decay_rates[i], 2534823);
    }
    EXPECT_EQ(chip->adpcm.memory.size(), 256u * 1024u);
}

TEST(Y8950Tables, SharedTablesAtTheirDefiningEntries) {
    const Y8950Tables& t = y8950_tables();
    EXPECT_EQ(t.level[0], 67108863);
    EXPECT_EQ(t.level[1], 66928024);
    EXPECT_EQ(t.level[256], 33634105); // 6 dB
    // The last audible entry, 95.95 dB down; one step further the table is cut to 0.
    EXPECT_EQ(t.level[4094], 1069);
    for (int i : {4095, 5000, 8191})
        EXPECT_EQ(t.level[i], 0);
    for (int i : {0, 1, 256, 4094, 4095})
        EXPECT_EQ(t.level[8192 + i], -t.level[i]);

    EXPECT_EQ(t.sine[0], 4095);
    EXPECT_EQ(t.sine[1024], 4095);
    // One step from the zero crossing the sine is 0.003068, or 50.3 dB down: 2144 steps. Entry
    // 1023 mirrors it and the two in the second half carry the offset of 8192.
    EXPECT_EQ(t.sine[1], 2144);
    EXPECT_EQ(t.sine[1023], 2144);
    EXPECT_EQ(t.sine[1025], 8192 + 2144);
    EXPECT_EQ(t.sine[2047], 8192 + 2144);
    EXPECT_EQ(t.sine[256], 128); // 45 degrees: 3 dB
    EXPECT_EQ(t.sine[512], 0);
    EXPECT_EQ(t.sine[1536], 8192);

    // (4095 / 4096)^8 x 4096 truncates to 4088, so the attack starts just short of the silent
    // 4095.
    EXPECT_EQ(t.envelope[0], 4088);
    EXPECT_EQ(t.envelope[1], 4080);
    EXPECT_EQ(t.envelope[2048], 15);
    EXPECT_EQ(t.envelope[4095], 0);
    for (int i : {0, 1, 2000, 4095})
        EXPECT_EQ(t.envelope[4096 + i], i);
    EXPECT_EQ(t.envelope[8192], 4095);

    // Index 0 is the middle of the swing, 128 its peak and 384 its trough, where tremolo adds
    // nothing.
    EXPECT_EQ(t.tremolo[0][0], 21);
    EXPECT_EQ(t.tremolo[1][0], 102);
    EXPECT_EQ(t.tremolo[0][128], 42);
    EXPECT_EQ(t.tremolo[1][128], 204);
    EXPECT_EQ(t.tremolo[0][384], 0);
    EXPECT_EQ(t.tremolo[1][384], 0);
    EXPECT_EQ(t.vibrato[0][0], 256);
    EXPECT_EQ(t.vibrato[1][0], 256);
    EXPECT_EQ(t.vibrato[0][128], 257);
    EXPECT_EQ(t.vibrato[1][128], 258);
    // Truncation takes 254.92 to 254 and 253.85 to 253, so the downward swing is one larger than
    // the upward one.
    EXPECT_EQ(t.vibrato[0][384], 254);
    EXPECT_EQ(t.vibrato[1][384], 253);

    // Attenuation over the top four F-number bits, in steps of 0.01171875 dB: 9 dB is 768. Block 4
    // is 9 dB lower, so its second entry falls to 0 and its last to 12 dB, 1024.
    const int block7[16] = {0,    768,  1024, 1184, 1280, 1376, 1440, 1504,
                            1536, 1600, 1632, 1664, 1696, 1728, 1760, 1792};
    const int block4[16] = {0,   0,   256, 416, 512, 608, 672, 736,
                            768, 832, 864, 896, 928, 960, 992, 1024};
    for (int f = 0; f < 16; ++f) {
        EXPECT_EQ(t.key_scale_level[7 * 16 + f], block7[f]) << f;
        EXPECT_EQ(t.key_scale_level[4 * 16 + f], block4[f]) << f;
        EXPECT_EQ(t.key_scale_level[f], 0) << f; // block 0: at most 21 - 21 dB
    }

    for (int n = 0; n < 15; ++n)
        EXPECT_EQ(t.sustain_level[n], (1u << 28) + unsigned(n) * (1u << 23));
    EXPECT_EQ(t.sustain_level[15], (1u << 28) + 31u * (1u << 23));

    // One set of tables serves every instance.
    auto a = y8950_create(kY8950TypeMsxAudio, kClock, kRate, 256);
    // A different rate and memory size change what belongs to the instance but must leave the
    // shared tables in place.
    auto b = y8950_create(kY8950TypeMsxAudio, kClock, 22050, 32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(&y8950_tables(), &t);
    EXPECT_EQ(b->tremolo_step, 716602u); // about twice the step at half the rate
}

// Creation reports bad arguments with a null pointer: a zero clock or rate, a negative memory
// size, and a rate so low that the steps no longer fit.
TEST(Y8950Tables, CreateRejectsUnusableArguments) {
    EXPECT_EQ(y8950_create(kY8950TypeMsxAudio, kClock, 0, 256), nullptr);
    EXPECT_EQ(y8950_create(kY8950TypeMsxAudio, 0, kRate, 256), nullptr);
    EXPECT_EQ(y8950_create(kY8950TypeMsxAudio, kClock, kRate, -1), nullptr);
    EXPECT_EQ(y8950_create(kY8950TypeMsxAudio, kClock, 1000, 256), nullptr); // steps overflow
    auto chip = y8950_create(kY8950TypeMsxAudio, kClock, 8192, 256);         // lowest mixer rate
    ASSERT_NE(chip, nullptr);
    y8950_destroy(chip);
    // Destroying also clears the caller's pointer.
    EXPECT_EQ(chip, nullptr);
}

// ---------------------------------------------------------------------------------------------
// FM

TEST_F(Y8950Test, ResetLeavesEverySlotSilent) {
    // No register has been written by the test, so the parked state is what creation itself
    // leaves.
    for (const Y8950Channel& ch : chip->channels)
        for (const Y8950Slot& s : ch.slots) {
            EXPECT_EQ(s.env_counter, 1u << 29);
            EXPECT_EQ(s.env_step, 0u);
        }
    // All flag bits and bit 0 are open, the result of writing 0 to the interrupt control register.
    EXPECT_EQ(chip->status_mask, 0x79);
    EXPECT_EQ(peak(render(1000)), 0);
}

TEST_F(Y8950Test, NotesSoundAtTheirFrequency) {
    struct Note {
        // The cases spread over low and high blocks, the half multiple and larger ones, and
        // channels from all three register groups.
        int channel, block, fnum, multi;
    };
    // f = F-number x clock / 72 x 2^(block - 20) x multiple (MULTI 0 is one half).
    for (Note n : {Note{0, 4, 580, 1}, Note{3, 2, 686, 1}, Note{5, 5, 345, 2}, Note{8, 7, 1000, 1},
                   Note{1, 3, 512, 0}, Note{6, 4, 580, 5}}) {
        SCOPED_TRACE(testing::Message() << "channel " << n.channel << " block " << n.block
                                        << " fnum " << n.fnum << " multi " << n.multi);
        // The same chip plays all the notes, so the reset keeps an earlier one from sounding into
        // the next.
        y8950_reset(*chip);
        tone(n.channel, n.block, n.fnum, n.multi);
        const double mult = n.multi == 0 ? 0.5 : n.multi;
        // For F-number 580 in block 4 that is 580 x 49715.9 / 65536 = 440 Hz.
        const double expected = n.fnum * (kClock / 72.0) * std::ldexp(1.0, n.block - 20) * mult;
        const std::vector<int> s = render(kRate / 2);
        EXPECT_NEAR(frequency(s), expected, expected * 0.001);
        // One operator at full level peaks at (2^26 - 1) >> 13 = 8191.
        EXPECT_GT(peak(s), 8000);
    }
}

TEST_F(Y8950Test, TotalLevelAttenuatesInThreeQuarterDecibelSteps) {
    for (int tl : {0, 8, 16, 40}) {
        y8950_reset(*chip);
        tone(0, 4, 580, 1, tl);
        // Level 8 is 6 dB, so the peak drops to about 4105. The extra 1 in the tolerance covers
        // truncation at the quiet end.
        const double expected = 8191.0 * std::pow(10.0, -tl * 0.75 / 20);
        EXPECT_NEAR(peak(render(2000)), expected, expected * 0.01 + 1) << "TL " << tl;
    }
}

TEST_F(Y8950Test, KeyScaleLevelAddsToTheTotalLevel) {
    // Block 7, F-number 1023: table value 1792 (21 dB in half steps).
    const int expected[4] = {0, 448, 896, 1792}; // shifts 31, 2, 1, 0
    for (int ksl = 0; ksl < 4; ++ksl) {
        tone(0, 7, 1023);
        // Total level 2 is 2 x 32 = 64 envelope steps, the constant part of the expected sum.
        reg(kY8950RegOpLevel + 3, (ksl << 6) | 2);
        EXPECT_EQ(chip->channels[0].slots[1].tll, 64 + expected[ksl]) << "KSL " << ksl;
    }
    // Composite-sine mode holds the level until the next frequency change.
    reg(kY8950RegMode, kY8950ModeCsm);
    // Asks for level 16 and no key scaling, yet the sum from the last pass, KSL 3 with level 2,
    // has to stand.
    reg(kY8950RegOpLevel + 3, 0x10);
    EXPECT_EQ(chip->channels[0].slots[1].tll, 64 + 1792);
    // Lowers the F-number from 1023 to 768. The change recomputes the level from the settings held
    // back: 16 x 32 = 512 with no key scaling.
    reg(kY8950RegFnumLow, 0x00);
    EXPECT_EQ(chip->channels[0].slots[1].tll, 512);
}

TEST_F(Y8950Test, KeyOffReleasesToSilence) {
    tone(0, 4, 580);
    reg(kY8950RegOpSustainRelease + 3, 0x08); // RR 8
    EXPECT_GT(peak(render(2000)), 8000);
    // Block and F-number are repeated, so only the key bit changes and the pitch holds through the
    // release.
    reg(kY8950RegKeyBlock, (4 << 2) | (580 >> 8));
    const std::vector<int> s = render(kRate);
    EXPECT_GT(peak(s, 0, 200), 6000);
    EXPECT_LT(peak(s, 4000, 6000), peak(s, 0, 2000));
    // Key code 9 without KSR gives index 8 x 4 + 2 = 34, a step near 29705. The release then needs
    // about 2^28 / 29705 = 9037 samples, well inside the second rendered.
    EXPECT_EQ(peak(s, kRate - 1000), 0);
    EXPECT_EQ(chip->channels[0].slots[1].env_counter, 1u << 29);
}

TEST_F(Y8950Test, KeyOffDuringAttackStartsTheReleaseAtFullLevel) {
    tone(0, 4, 580);
    reg(kY8950RegOpAttackDecay + 3, 0x20);    // slow attack
    reg(kY8950RegOpSustainRelease + 3, 0x05); // slow release
    // The tone is already keyed and a repeated key bit starts nothing, so the key is lifted first
    // to get a new attack at the slow rate.
    reg(kY8950RegKeyBlock, 0);
    reg(kY8950RegKeyBlock, kY8950KeyOn | (4 << 2) | (580 >> 8));
    const int attacking = peak(render(500));
    EXPECT_LT(attacking, 1000);
    // At rate index 10 the counter gains about 6424 a sample, so 500 samples leave it far below
    // the end of the attack.
    EXPECT_LT(chip->channels[0].slots[1].env_counter, 1u << 28);
    reg(kY8950RegKeyBlock, (4 << 2) | (580 >> 8));
    EXPECT_EQ(chip->channels[0].slots[1].env_counter, 1u << 28);
    EXPECT_EQ(chip->channels[0].slots[1].env_mode, kY8950EnvRelease);
    // Louder than during the attack, because the release begins at attenuation 0 and its slow rate
    // has hardly moved by then.
    EXPECT_GT(peak(render(200)), 7500);
}

TEST_F(Y8950Test, ReleaseRateZeroDependsOnTheKeyScaleRateIndex) {
    // Block 0 without KSR: index 0, the release step is 0 and the note never ends.
    tone(0, 0, 1023, 15);
    // Without the sustain flag the envelope passes from decay into release while the key is still
    // down, as the 100 samples below allow.
    reg(kY8950RegOpFlags + 3, 15); // percussive: decay, then release
    reg(kY8950RegOpSustainRelease + 3, 0x00);
    render(100);
    reg(kY8950RegKeyBlock, 1023 >> 8);
    EXPECT_EQ(chip->channels[0].slots[1].release_step, 0u);
    const std::uint32_t held = chip->channels[0].slots[1].env_counter;
    const std::vector<int> quiet = render(kRate);
    // A step of 0 freezes the counter: a whole second after key off it has not moved, and the note
    // is still loud.
    EXPECT_EQ(chip->channels[0].slots[1].env_counter, held);
    EXPECT_GT(peak(quiet, kRate - 2000), 7000);

    // Block 7 with KSR: index 15, the release uses decay entry 15.
    y8950_reset(*chip);
    // Block 7 with the top F-number bit set makes key code 15, which the KSR flag passes on
    // undivided.
    tone(0, 7, 1023, 1, 0, kY8950OpKsr);
    reg(kY8950RegOpSustainRelease + 3, 0x00);
    render(100);
    reg(kY8950RegKeyBlock, (7 << 2) | (1023 >> 8));
    EXPECT_EQ(chip->channels[0].slots[1].release_step, std::uint32_t(chip->decay_rates[15]));
    // 2^28 / 1083 is about 247,900 samples; six seconds are 264,600.
    render(kRate * 6); // 2^28 / decay entry 15 (1083) samples
    EXPECT_EQ(chip->channels[0].slots[1].env_counter, 1u << 29);
}

TEST_F(Y8950Test, ConnectionAddsOrModulates) {
    tone(0, 4, 580);
    reg(kY8950RegOpLevel, 0x00);       // modulator at full level
    reg(kY8950RegOpAttackDecay, 0xF0); // instant attack
    reg(kY8950RegOpFlags, kY8950OpSustained | 1);
    // Key off and on again, so that both operators restart at phase 0 with the new settings and
    // add up exactly in phase.
    reg(kY8950RegKeyBlock, 0);
    reg(kY8950RegFeedback, kY8950Additive);
    reg(kY8950RegKeyBlock, kY8950KeyOn | (4 << 2) | (580 >> 8));
    const std::vector<int> additive = render(kRate / 4);
    // Two operators at 8191 each reach 16382.
    EXPECT_GT(peak(additive), 16000); // two operators in phase
    EXPECT_NEAR(frequency(additive), 440.0, 0.5);

    reg(kY8950RegFeedback, 0x0E); // FM with maximum feedback
    const std::vector<int> fm = render(kRate / 4);
    // Only the carrier is heard in this connection, so the peak can't pass one operator's 8191
    // however strong the modulation.
    EXPECT_LT(peak(fm), 8200);
    // Modulation adds harmonics: more crossings than the fundamental alone.
    EXPECT_GT(rising_crossings(fm).size(), rising_crossings(additive).size() + 10);
}

TEST_F(Y8950Test, OutputSaturatesAtSixteenBits) {
    for (int ch = 0; ch < 9; ++ch) {
        // Set up without the key, so the loop below can start all channels before the next sample
        // is made and their phases stay equal.
        tone(ch, 4, 580, 1, 0, 0, false);
        reg(kY8950RegOpFlags + kModOffset[ch], kY8950OpSustained | 1);
        reg(kY8950RegOpLevel + kModOffset[ch], 0);
        reg(kY8950RegOpAttackDecay + kModOffset[ch], 0xF0);
        reg(kY8950RegFeedback + ch, kY8950Additive);
    }
    for (int ch = 0; ch < 9; ++ch)
        reg(kY8950RegKeyBlock + ch, kY8950KeyOn | (4 << 2) | (580 >> 8));
    // Eighteen operators in phase would reach 18 x 8191 = 147438, over four times the 16-bit limit
    // in both directions.
    const std::vector<int> s = render(1000);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
}

// Per-period measurements over one second.
struct Wobble {
    double period_ratio; // longest / shortest period
    double peak_ratio;   // loudest / quietest cycle
};
// Splits the signal at its rising zero crossings and compares the extremes of length and loudness
// between the cycles.
Wobble measure_wobble(const std::vector<int>& s) {
    const std::vector<double> at = rising_crossings(s);
    double lo = 1e9, hi = 0;
    int quiet = 1 << 20, loud = 0;
    // The first two crossings are left out so that the onset of the note does not count as a
    // cycle.
    for (size_t i = 2; i + 1 < at.size(); ++i) {
        const double p = at[i + 1] - at[i];
        lo = std::min(lo, p);
        hi = std::max(hi, p);
        // The fractional crossings are cut to sample indexes and the end is moved on by one, so
        // the range covers the whole cycle.
        const int pk = peak(s, size_t(at[i]), size_t(at[i + 1]) + 1);
        quiet = std::min(quiet, pk);
        loud = std::max(loud, pk);
    }
    return {hi / lo, double(loud) / quiet};
}

TEST_F(Y8950Test, TremoloAndVibratoDepths) {
    struct Case {
        int flags, depth_bits;
        double period_ratio, peak_ratio;
    };
    // Vibrato multiplies the step by 254..257 / 256 (7 cents) or 253..258 (14 cents); tremolo
    // adds 0..42 (1 dB) or 0..204 (4.8 dB) envelope steps.
    for (Case c :
         {Case{kY8950OpVibrato, 0, 257.0 / 254, 1.0},
          Case{kY8950OpVibrato, kY8950DeepVibrato, 258.0 / 253, 1.0},
          Case{kY8950OpTremolo, 0, 1.0, std::pow(10.0, 42 * 0.0234375 / 20)},
          Case{kY8950OpTremolo, kY8950DeepTremolo, 1.0, std::pow(10.0, 204 * 0.0234375 / 20)}}) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " depth " << c.depth_bits);
        y8950_reset(*chip);
        // The depth bits sit in the rhythm register, outside the operator's own, so they are set
        // after the reset that clears them.
        reg(kY8950RegRhythm, c.depth_bits);
        tone(0, 4, 580, 1, 0, c.flags);
        // One second holds several swings of both LFOs (3.7 and 6.4 Hz), so the extremes are sure
        // to be met.
        const Wobble w = measure_wobble(render(kRate));
        // The depths differ enough for the tolerance: 257 / 254 = 1.012 against 258 / 253 = 1.020.
        // For tremolo the peak ratios are 1.12 and 1.73.
        EXPECT_NEAR(w.period_ratio, c.period_ratio, 0.003);
        EXPECT_NEAR(w.peak_ratio, c.peak_ratio, 0.01);
    }
}

// ---------------------------------------------------------------------------------------------
// Rhythm

TEST_F(Y8950Test, RhythmKeysTheirSlots) {
    struct Drum {
        std::uint8_t bit;
        int channel, slot;
    };
    // Each bit must start its own slot and leave the other five of channels 6 to 8 in release.
    for (Drum d : {Drum{kY8950SnareDrum, 7, 1}, Drum{kY8950TomTom, 8, 0},
                   Drum{kY8950TopCymbal, 8, 1}, Drum{kY8950HighHat, 7, 0}}) {
        y8950_reset(*chip);
        reg(kY8950RegRhythm, kY8950RhythmOn | d.bit);
        for (int ch = 6; ch < 9; ++ch)
            for (int s = 0; s < 2; ++s)
                EXPECT_EQ(chip->channels[ch].slots[s].env_mode,
                          ch == d.channel && s == d.slot ? kY8950EnvAttack : kY8950EnvRelease)
                    << "bit " << int(d.bit) << " channel " << ch << " slot " << s;
        // Clearing the drum's bit with rhythm mode still on is its key off.
        reg(kY8950RegRhythm, kY8950RhythmOn);
        EXPECT_EQ(chip->channels[d.channel].slots[d.slot].env_mode, kY8950EnvRelease);
    }
}

TEST_F(Y8950Test, RhythmBitsWithoutRhythmModeChangeNoKeys) {
    // All five drum bits without the rhythm bit 0x20: the value is stored, but no slot starts.
    reg(kY8950RegRhythm, 0x1F);
    for (int ch = 6; ch < 9; ++ch)
        for (const Y8950Slot& s : chip->channels[ch].slots)
            EXPECT_EQ(s.env_mode, kY8950EnvRelease);
    EXPECT_EQ(chip->rhythm, 0x1F);
}

TEST_F(Y8950Test, BassDrumPlaysChannelSixAtTwiceTheLevel) {
    tone(6, 4, 580, 1, 0, 0, false);
    reg(kY8950RegFeedback + 6, kY8950Additive); // ignored by the bass drum
    reg(kY8950RegRhythm, kY8950RhythmOn | kY8950BassDrum);
    EXPECT_EQ(chip->channels[6].slots[1].env_mode, kY8950EnvAttack);
    const std::vector<int> s = render(kRate / 4);
    EXPECT_NEAR(frequency(s), 440.0, 0.5);
    // The negative half gives the larger value, because the right shift rounds down: -134217726 /
    // 8192 is -16383.99 and becomes -16384.
    EXPECT_EQ(peak(s), 16384); // -(2 x (2^26 - 1)) >> 13
}

TEST_F(Y8950Test, RhythmPhasesFollowTheirOwnSteps) {
    // Different blocks, F-numbers and multiples keep the four expected phases apart, so a step
    // taken from the wrong slot would show.
    tone(7, 3, 400, 3, 0, 0, false);
    tone(8, 5, 300, 2, 0, 0, false);
    reg(kY8950RegRhythm, kY8950RhythmOn | kY8950SnareDrum | kY8950TomTom | kY8950TopCymbal |
                             kY8950HighHat); // key on: every phase at 0
    constexpr std::uint32_t n = 1000;
    render(n);
    const Y8950Channel& c7 = chip->channels[7];
    const Y8950Channel& c8 = chip->channels[8];
    // Both sides wrap modulo 2^32, so the comparison is exact even after the phases have
    // overflowed.
    EXPECT_EQ(c7.slots[0].phase, n * 2 * c7.slots[0].phase_step); // hi-hat: twice its step
    EXPECT_EQ(c7.slots[1].phase, n * 8 * c7.fnum_step);           // snare: F-number step x 8
    EXPECT_EQ(c8.slots[0].phase, n * c8.slots[0].phase_step);     // tom: its own step
    EXPECT_EQ(c8.slots[1].phase, n * 48 * c8.fnum_step);          // cymbal: F-number step x 48
}

TEST_F(Y8950Test, SnareAndTomLevelsAndPitch) {
    // The tom is channel 8's modulator at its own pitch, at twice the level.
    tone(8, 4, 580, 1, 0, 0, false);
    reg(kY8950RegOpFlags + kModOffset[8], kY8950OpSustained | 1);
    reg(kY8950RegOpLevel + kModOffset[8], 8); // 6 dB
    reg(kY8950RegOpAttackDecay + kModOffset[8], 0xF0);
    reg(kY8950RegRhythm, kY8950RhythmOn | kY8950TomTom);
    std::vector<int> s = render(kRate / 4);
    EXPECT_NEAR(frequency(s), 440.0, 0.5);
    // 6 dB below 8191 is 4105, doubled for the drum.
    EXPECT_NEAR(peak(s), 2 * 4105, 10);

    // The snare sounds on channel 7's modulator phase at twice its frequency with the carrier's
    // envelope, eight times louder and with 6 dB noise on the level.
    y8950_reset(*chip);
    tone(7, 4, 580, 1, 24, 0, false); // carrier TL 18 dB
    reg(kY8950RegRhythm, kY8950RhythmOn | kY8950SnareDrum);
    s = render(kRate / 4);
    EXPECT_NEAR(frequency(s), 880.0, 1.0);
    // 18 dB below 8 x 8191 is about 8249. Noise only attenuates, so the samples without it still
    // reach the full peak.
    const double expected = 8 * 8191.0 * std::pow(10.0, -18.0 / 20);
    EXPECT_NEAR(peak(s), expected, expected * 0.01);
    // Half the samples at half the level: the mean magnitude is 3/4 of a clean sine's.
    double mean = 0;
    for (int v : s)
        mean += std::abs(v);
    // A clean sine's mean magnitude is its peak x 2 / pi. With noise bits evenly split, half the
    // samples count fully and half by 0.5, which averages 0.75; the tolerance allows for an uneven
    // split.
    mean /= double(s.size());
    EXPECT_NEAR(mean / (expected * 2 / 3.141592653589793), 0.75, 0.03);
}

TEST_F(Y8950Test, NoteSelectPicksTheKeyCodeBit) {
    struct Case {
        int mode, fnum, key_code;
    };
    // Block 4: key code = block x 2 + F-number bit 9, or with NTS also OR F-number bit 8.
    for (Case c : {Case{0, 0x100, 8}, Case{kY8950ModeNoteSelect, 0x100, 9},
                   Case{kY8950ModeNoteSelect, 0x200, 9}, Case{0, 0x300, 9}}) {
        y8950_reset(*chip);
        // Set before the tone, because the key code is worked out when the frequency changes and
        // not when the mode does.
        reg(kY8950RegMode, c.mode);
        // The KSR flag keeps the whole key code as rate index; without it the index would be the
        // code divided by 4.
        tone(0, 4, c.fnum, 1, 0, kY8950OpKsr);
        EXPECT_EQ(chip->channels[0].key_code, c.key_code) << c.mode << " " << c.fnum;
        EXPECT_EQ(chip->channels[0].slots[1].ksr_index, c.key_code);
    }
}

TEST_F(Y8950Test, RhythmDrumsSound) {
    for (int ch = 7; ch < 9; ++ch) {
        tone(ch, 3, 400, 1, 0, 0, false);
        reg(kY8950RegOpFlags + kModOffset[ch], kY8950OpSustained | 1);
        reg(kY8950RegOpAttackDecay + kModOffset[ch], 0xF0);
        reg(kY8950RegOpLevel + kModOffset[ch], 0);
    }
    for (std::uint8_t bit : {kY8950SnareDrum, kY8950TomTom, kY8950TopCymbal, kY8950HighHat}) {
        // Lifts the previous drum's key and gives it half a second to die away. The silence check
        // then proves that the level measured next comes from the new drum alone.
        reg(kY8950RegRhythm, kY8950RhythmOn);
        render(kRate / 2);
        EXPECT_EQ(peak(render(100)), 0);
        reg(kY8950RegRhythm, kY8950RhythmOn | bit);
        EXPECT_GT(peak(render(2000)), 1000) << "bit " << int(bit);
    }
}

// ---------------------------------------------------------------------------------------------
// ADPCM

TEST_F(Y8950Test, AdpcmMemoryWriteAndReadWithDummyReads) {
    load_memory({0x12, 0x34, 0x56, 0x78, 0x9A}, 1); // end = 1 x 4 + 3 = byte 7
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(chip->adpcm.memory[i], 0x12 + 0x22 * i);

    // The writes left only the write offset moved; setting the start address clears both and also
    // brings back the two dummy reads.
    reg(kY8950RegAdpcmStartLow, 0); // restarts both offsets
    EXPECT_EQ(read_data(kY8950RegAdpcmData), 0);
    EXPECT_EQ(read_data(kY8950RegAdpcmData), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(read_data(kY8950RegAdpcmData), 0x12 + 0x22 * i);
    EXPECT_EQ(read_data(kY8950RegAdpcmData), 0); // bytes 5..7: zero memory
    EXPECT_FALSE(chip->adpcm.end_flag);
    EXPECT_EQ(status() & kY8950StatusEos, 0);

    // Any ADPCM register write brings two dummy reads back.
    reg(kY8950RegAdpcmVolume, 0);
    EXPECT_EQ(read_data(kY8950RegAdpcmData), 0);
    EXPECT_EQ(read_data(kY8950RegAdpcmData), 0);
    // The volume write leaves the read offset alone, so after the two dummies reading goes on
    // where it stopped.
    EXPECT_EQ(read_data(kY8950RegAdpcmData), 0x00); // byte 6
    EXPECT_EQ(read_data(kY8950RegAdpcmData), 0x00); // byte 7
    EXPECT_FALSE(chip->adpcm.end_flag);
    EXPECT_EQ(read_data(kY8950RegAdpcmData), 0); // past the end
    EXPECT_TRUE(chip->adpcm.end_flag);
    EXPECT_EQ(chip->adpcm.start, 0u);
    EXPECT_EQ(status() & (kY8950StatusEos | kY8950StatusIrq), kY8950StatusEos | kY8950StatusIrq);
    // Running past the end rewinds to byte 0 without new dummy reads, so the first byte comes back
    // at once.
    EXPECT_EQ(read_data(kY8950RegAdpcmData), 0x12); // wrapped to the start

    // Other registers read 0.
    EXPECT_EQ(read_data(kY8950RegAdpcmVolume), 0);
}

TEST_F(Y8950Test, AdpcmMemoryWritePastTheEndSetsTheEndFlag) {
    // The end is inclusive, 2 x 4 + 3, so exactly four bytes fit between the two addresses.
    reg(kY8950RegAdpcmStartLow, 2); // byte 8
    reg(kY8950RegAdpcmStartHigh, 0);
    reg(kY8950RegAdpcmEndLow, 2); // byte 11
    reg(kY8950RegAdpcmEndHigh, 0);
    for (int i = 0; i < 4; ++i)
        reg(kY8950RegAdpcmData, 0xA0 + i);
    EXPECT_FALSE(chip->adpcm.end_flag);
    // The fifth byte is refused: it raises the flag and rewinds to byte 0, while byte 12 stays 0.
    reg(kY8950RegAdpcmData, 0xEE);
    EXPECT_TRUE(chip->adpcm.end_flag);
    EXPECT_EQ(chip->adpcm.start, 0u);
    EXPECT_EQ(chip->adpcm.write_offset, 0u);
    EXPECT_EQ(chip->adpcm.memory[8], 0xA0);
    EXPECT_EQ(chip->adpcm.memory[11], 0xA3);
    EXPECT_EQ(chip->adpcm.memory[12], 0x00);
    reg(kY8950RegAdpcmData, 0x55); // continues at the new start, byte 0
    EXPECT_EQ(chip->adpcm.memory[0], 0x55);
    EXPECT_FALSE(chip->adpcm.end_flag);
}

TEST_F(Y8950Test, AdpcmDecodesAKnownNibbleSequence) {
    // Nibbles 7 7 F 0 8 3 C 5 at delta-N 58134 (step 65537: one nibble a sample), volume 255.
    load_memory({0x77, 0xF0, 0x83, 0xC5}, 0);
    play(58134, 255, kY8950AdpcmStart);
    EXPECT_EQ(chip->adpcm.step, 65537u);
    EXPECT_EQ(chip->adpcm.volume, 2040);
    struct Level {
        int x, d, next, sample;
    };
    // First row: 15 x 127 / 8 = 238 for x, 127 x 153 / 64 = 303 for d, half the way from 0 to 238
    // for the level, and 119 x 2040 >> 13 = 29 for the sample. Each row builds on the x and d of
    // the one before.
    const Level expected[7] = {{238, 303, 119, 29},      {806, 724, 522, 129},
                               {-551, 1730, 128, 31},    {-335, 1540, -443, -111},
                               {-527, 1371, -431, -108}, {672, 1221, 72, 17},
                               {-701, 1469, -14, -4}};
    for (int i = 0; i < 7; ++i) {
        const int sample = y8950_calc(*chip);
        EXPECT_EQ(chip->adpcm.x, expected[i].x) << i;
        EXPECT_EQ(chip->adpcm.d, expected[i].d) << i;
        EXPECT_EQ(chip->adpcm.next_level, expected[i].next) << i;
        EXPECT_EQ(sample, expected[i].sample) << i;
    }
    // The end test compares with end x 2: the last low nibble is not played.
    EXPECT_TRUE(chip->adpcm.playing);
    EXPECT_EQ(y8950_calc(*chip), 0);
    EXPECT_FALSE(chip->adpcm.playing);
    EXPECT_TRUE(chip->adpcm.end_flag);
}

TEST_F(Y8950Test, AdpcmLevelsSaturate) {
    // 64 bytes fill the range up to 15 x 4 + 3 = 63, and 40 samples use 40 of its nibbles, so the
    // end is not reached.
    load_memory(std::vector<std::uint8_t>(64, 0x77), 15);
    play(58134, 255, kY8950AdpcmStart);
    const std::vector<int> s = render(40);
    EXPECT_EQ(chip->adpcm.x, 32767);
    EXPECT_EQ(chip->adpcm.d, 24576);
    // With x held at its limit two successive levels are equal and the slope is 0, which leaves
    // limit times volume: 8159.
    EXPECT_EQ(s.back(), 32767 * 2040 >> 13);
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));

    load_memory(std::vector<std::uint8_t>(64, 0x88), 15); // -1 steps shrink d to its minimum
    play(58134, 255, kY8950AdpcmStart);
    render(40);
    // Nibble 8 multiplies d by 57 / 64 each time, so it shrinks until the lower limit holds it.
    EXPECT_EQ(chip->adpcm.d, 127);
    EXPECT_LT(chip->adpcm.x, 0);
}

TEST_F(Y8950Test, AdpcmOneShotEndsWithStatusFlags) {
    load_memory(std::vector<std::uint8_t>(16, 0x71), 3); // bytes 0..15
    play(0x8000, 128, kY8950AdpcmStart);                 // about half a nibble a sample
    EXPECT_EQ(status() & kY8950StatusEos, 0);
    // 31 nibbles at about 0.56 a sample take some 55 samples, so 80 run past the end.
    const std::vector<int> s = render(80);
    EXPECT_GT(peak(s), 0);
    EXPECT_FALSE(chip->adpcm.playing);
    EXPECT_TRUE(chip->adpcm.end_flag);
    EXPECT_EQ(peak(render(10)), 0);
    // BUF RDY stands from the loading of the memory.
    EXPECT_EQ(status(), kY8950StatusIrq | kY8950StatusEos | kY8950StatusBufReady);

    // Masking EOS and BUF RDY clears them and keeps the IRQ bit clear; EOS shows again, as the
    // sample has ended; the flag reset clears everything.
    reg(kY8950RegIrqControl, kY8950StatusEos | kY8950StatusBufReady);
    EXPECT_EQ(status(), kY8950StatusEos);
    reg(kY8950RegIrqControl, kY8950IrqReset);
    // Read from the state and not through the port, because a status read would set EOS again from
    // the end flag.
    EXPECT_EQ(chip->status, 0);
}

TEST_F(Y8950Test, AdpcmRepeatLoopsWithoutEndFlag) {
    load_memory(std::vector<std::uint8_t>(8, 0x71), 1);
    play(58134, 128, kY8950AdpcmStart | kY8950AdpcmRepeat);
    int restarts = 0;
    std::uint32_t last = 0;
    for (int i = 0; i < 200; ++i) {
        y8950_calc(*chip);
        // The nibble address only falls when the sample starts over. One pass is 15 nibbles, so
        // 200 samples give about 13 restarts.
        if (chip->adpcm.nibble_address < last) ++restarts;
        last = chip->adpcm.nibble_address;
        EXPECT_LE(chip->adpcm.nibble_address, 2 * 7 + 1u);
    }
    EXPECT_GE(restarts, 10);
    EXPECT_TRUE(chip->adpcm.playing);
    EXPECT_FALSE(chip->adpcm.end_flag);
    EXPECT_EQ(status() & kY8950StatusEos, 0);

    // The reset command ends even a repeating sample, and raises the end flag although the end was
    // not reached.
    reg(kY8950RegAdpcmControl, kY8950AdpcmReset);
    EXPECT_FALSE(chip->adpcm.playing);
    EXPECT_TRUE(chip->adpcm.end_flag);
    EXPECT_EQ(chip->adpcm.control, 0);
    EXPECT_EQ(peak(render(10)), 0);
}

TEST_F(Y8950Test, AdpcmDeltaNZeroStopsAtOnce) {
    load_memory({0x77, 0x77}, 0);
    // With step 0 the sample could never reach its end, so the start command has to finish it at
    // once, end flag included.
    play(0, 255, kY8950AdpcmStart);
    EXPECT_FALSE(chip->adpcm.playing);
    EXPECT_TRUE(chip->adpcm.end_flag);
    EXPECT_EQ(chip->adpcm.control, 0);
    EXPECT_EQ(peak(render(10)), 0);
    EXPECT_NE(status() & kY8950StatusEos, 0);
}

TEST_F(Y8950Test, AdpcmVolumeChangeRescalesThePlayingLevel) {
    load_memory(std::vector<std::uint8_t>(64, 0x77), 15);
    play(0x4000, 200, kY8950AdpcmStart);
    render(30);
    const std::int32_t output = chip->adpcm.output;
    const std::int32_t slope = chip->adpcm.slope;
    reg(kY8950RegAdpcmVolume, 100);
    EXPECT_EQ(chip->adpcm.volume, 800);
    // Volume 200 stands for 1600 and 100 for 800. The expectation divides and multiplies in double
    // and truncates last, in the same order as the chip, so the match is exact.
    EXPECT_EQ(chip->adpcm.output, std::int32_t(double(output) / 1600 * 800));
    EXPECT_EQ(chip->adpcm.slope, std::int32_t(double(slope) / 1600 * 800));
}

TEST_F(Y8950Test, StatusRegisterAndWriteResult) {
    EXPECT_EQ(status(), 0); // idle
    // Moves the end far out, so the single byte below is accepted and does not set the end flag.
    reg(kY8950RegAdpcmEndLow, 0xFF);
    reg(kY8950RegAdpcmEndHigh, 0xFF);
    reg(kY8950RegAdpcmData, 0x12); // a byte through the data register: BUF RDY, unmasked
    EXPECT_EQ(status(), kY8950StatusIrq | kY8950StatusBufReady);
    // Every port write returns the interrupt bit, here for a mere address write.
    EXPECT_EQ(y8950_write(*chip, kY8950PortAddress, 0x00), 1);
    reg(kY8950RegIrqControl, kY8950StatusBufReady);
    EXPECT_EQ(chip->status_mask, 0x71);
    EXPECT_EQ(chip->status, 0); // the write also cleared BUF RDY
    EXPECT_EQ(y8950_write(*chip, kY8950PortAddress, 0x00), 0);
    EXPECT_EQ(status(), 0);
    reg(kY8950RegAdpcmData, 0x34);
    EXPECT_EQ(status(), kY8950StatusBufReady); // masked: no IRQ
    reg(kY8950RegIrqControl, kY8950Timer1Start | kY8950Timer2Start);
    EXPECT_TRUE(chip->timer_start[0] && chip->timer_start[1]);
    reg(kY8950RegTimer1, 0xFF);
    reg(kY8950RegTimer2, 0x00);
    // A preset counts up to 256, in units of 4 for timer 1 and 16 for timer 2: 0xFF leaves 1 x 4
    // and 0 leaves 256 x 16.
    EXPECT_EQ(chip->timer_value[0], 4);
    EXPECT_EQ(chip->timer_value[1], 4096);
    // Odd and even ports beyond 0 and 1 decode the same way.
    y8950_write(*chip, 2, kY8950RegTimer1);
    y8950_write(*chip, 3, 0xFE);
    EXPECT_EQ(chip->timer_value[0], 8);
}

TEST_F(Y8950Test, ResetKeepsTheSampleMemory) {
    load_memory({0xAB, 0xCD}, 0);
    tone(0, 4, 580);
    // Playing with repeat, so that only the reset can be what stops the sample.
    play(58134, 255, kY8950AdpcmStart | kY8950AdpcmRepeat);
    render(100);
    y8950_reset(*chip);
    EXPECT_FALSE(chip->adpcm.playing);
    EXPECT_EQ(chip->adpcm.memory[0], 0xAB);
    EXPECT_EQ(chip->adpcm.memory[1], 0xCD);
    EXPECT_EQ(chip->status_mask, 0x79);
    EXPECT_EQ(peak(render(100)), 0);
}

// Random register traffic between samples keeps every state in its range.
TEST_F(Y8950Test, RandomRegisterWritesStayInRange) {
    // A fixed seed and a generator defined by the C++ standard give the same traffic on every run,
    // so a failure can be repeated.
    std::mt19937 rng(8950);
    for (int round = 0; round < 20000; ++round) {
        const std::uint32_t r = rng();
        // Separate bits of one random number choose the port, the value, whether to read, and the
        // port to read from.
        y8950_write(*chip, int(r & 1), std::uint8_t(r >> 8));
        if (r & 0x10000) y8950_read(*chip, int((r >> 17) & 1));
        y8950_calc(*chip);
    }
    for (const Y8950Channel& ch : chip->channels) {
        for (const Y8950Slot& s : ch.slots) {
            // One past 2^29 is the end value of a parked slot, the highest the counter may be
            // compared with.
            EXPECT_LE(s.env_counter, (1u << 29) + 1);
            EXPECT_LE(s.ksr_index, 15);
        }
        // Three block bits and ten F-number bits make 13.
        EXPECT_LT(ch.block_fnum, 1u << 13);
    }
    const Y8950Adpcm& a = chip->adpcm;
    EXPECT_TRUE(a.x >= -32768 && a.x <= 32767);
    EXPECT_TRUE(a.d >= 127 && a.d <= 24576);
    EXPECT_LT(a.accumulator, 0x10000);
}

// Nine channels and the ADPCM unit for one second: the load measured for the audio budget.
TEST_F(Y8950Test, BenchmarkOneSecondAllChannels) {
    load_memory(std::vector<std::uint8_t>(4096, 0x71), 1023);
    // At about 0.34 nibbles a sample, 8191 nibbles last little more than half a second, so repeat
    // is needed to keep the unit busy to the end.
    play(20000, 200, kY8950AdpcmStart | kY8950AdpcmRepeat);
    for (int ch = 0; ch < 9; ++ch) {
        tone(ch, 3 + ch % 3, 400 + 40 * ch, 1, 8, kY8950OpVibrato | kY8950OpTremolo, false);
        reg(kY8950RegOpFlags + kModOffset[ch], kY8950OpSustained | kY8950OpVibrato | 1);
        reg(kY8950RegOpLevel + kModOffset[ch], 0x10);
        reg(kY8950RegOpAttackDecay + kModOffset[ch], 0xF4);
        reg(kY8950RegFeedback + ch, 0x06);
        // Keyed last, after the modulators are set up, with the same block and F-number as in the
        // tone call.
        reg(kY8950RegKeyBlock + ch, kY8950KeyOn | ((3 + ch % 3) << 2) | ((400 + 40 * ch) >> 8));
    }
    std::int64_t energy = 0;
    for (int i = 0; i < kRate; ++i) {
        const int s = y8950_calc(*chip);
        // Squares of 16-bit samples summed over a second can reach about 4.7 x 10^13, so the sum
        // needs 64 bits.
        energy += std::int64_t(s) * s;
    }
    EXPECT_TRUE(chip->adpcm.playing);
    // The root mean square shows that the measured second really was filled with sound.
    EXPECT_GT(std::sqrt(double(energy) / kRate), 2000.0);
}

} // namespace
