// The OPLL's output, sample for sample, under long random and musical register traffic, against
// hashes recorded from the straightforward generator before it was optimised. Any change in a
// table, a rounding or the order of state updates shows here as a different hash.
#include "sound/opll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

constexpr std::uint32_t kClock = 3579545;

// FNV-1a over the samples.
struct SampleHash {
    std::uint64_t value = 1469598103934665603ull;
    void add(std::int16_t s) { value = (value ^ static_cast<std::uint16_t>(s)) * 1099511628211ull; }
};

struct Traffic {
    const char* name;
    std::uint32_t rate;
    std::uint32_t seed;
    bool musical; // notes held for thousands of samples; otherwise any register at any time
    int samples;
    std::uint64_t hash;
};

// Registers the traffic writes: the user instrument, rhythm, and the three channel banks, plus
// now and then an unused or aliased number.
unsigned random_register(std::mt19937& rng) {
    const std::uint32_t r = rng();
    switch (r % 8) {
    case 0: return (r >> 8) % 8;                    // user instrument
    case 1: return kOpllRegRhythm;                  // rhythm
    case 2: return kOpllRegFnumLow + (r >> 8) % 9;  // F-number
    case 3:                                         // block, key, sustain
    case 4: return kOpllRegBlockKey + (r >> 8) % 9; // key traffic twice as often
    case 5: return kOpllRegInstVolume + (r >> 8) % 9;
    case 6: return (r >> 8) % 256; // anything, aliases included
    default: return 0x39 + (r >> 8) % 7;
    }
}

// One musical action: a note on or off, a drum hit, a volume, a user instrument change or a
// rhythm mode switch.
void musical_action(OpllState& chip, std::mt19937& rng) {
    const std::uint32_t r = rng();
    const unsigned ch = (r >> 4) % 9;
    const std::uint32_t v = rng();
    switch (r % 10) {
    case 0:
    case 1:
    case 2: { // note on, maybe sustained
        const unsigned fnum = v & 511;
        opll_write(chip, kOpllRegInstVolume + ch, static_cast<std::uint8_t>(v >> 9));
        opll_write(chip, kOpllRegFnumLow + ch, static_cast<std::uint8_t>(fnum));
        opll_write(chip, kOpllRegBlockKey + ch,
                   static_cast<std::uint8_t>(kOpllKey | ((v >> 17) & 0x2E) | (fnum >> 8)));
        break;
    }
    case 3:
    case 4: // note off, sustain bit random
        opll_write(chip, kOpllRegBlockKey + ch,
                   static_cast<std::uint8_t>(chip.registers[kOpllRegBlockKey + ch] & 0x0F) |
                       (v & kOpllSustain));
        break;
    case 5: // drums: rhythm mode with some keys, the next hit releases the others
        opll_write(chip, kOpllRegRhythm, static_cast<std::uint8_t>(kOpllRhythmOn | (v & 0x1F)));
        break;
    case 6: // drum volumes and the pitches of channels 6-8
        opll_write(chip, kOpllRegInstVolume + 6 + ch % 3, static_cast<std::uint8_t>(v));
        opll_write(chip, kOpllRegFnumLow + 6 + ch % 3, static_cast<std::uint8_t>(v >> 8));
        break;
    case 7: // user instrument byte
        opll_write(chip, (v >> 8) % 8, static_cast<std::uint8_t>(v));
        break;
    case 8: // leave rhythm mode, keys random
        opll_write(chip, kOpllRegRhythm, static_cast<std::uint8_t>(v & 0x1F));
        break;
    default: // a pitch bend of a playing note
        opll_write(chip, kOpllRegFnumLow + ch, static_cast<std::uint8_t>(v));
        break;
    }
}

std::uint64_t run(const Traffic& t) {
    OpllState chip = opll_create(kClock, t.rate);
    std::mt19937 rng(t.seed);
    SampleHash hash;
    int done = 0;
    while (done < t.samples) {
        const std::uint32_t r = rng();
        if (r % 997 == 0) {
            opll_reset(chip);
        } else if (r % 1499 == 1) {
            opll_load_instruments(chip);
        } else if (t.musical) {
            musical_action(chip, rng);
        } else {
            for (std::uint32_t w = 0; w <= (r >> 12) % 4; ++w) {
                // The value is drawn before the register, the order the hashes were recorded
                // in (as two arguments of one call the order would be the compiler's choice).
                const auto value = static_cast<std::uint8_t>(rng());
                opll_write(chip, random_register(rng), value);
            }
        }
        // Mostly short gaps; now and then long enough for envelopes to run out.
        const std::uint32_t g = rng();
        int gap =
            static_cast<int>(g % 8 == 0 ? (g >> 8) % 20000 : (g >> 8) % (t.musical ? 3000 : 64));
        for (; gap > 0 && done < t.samples; --gap, ++done)
            hash.add(opll_calc(chip));
    }
    return hash.value;
}

// A channel that rests between two steps of the LFO: nothing moves and it outputs 0, until the
// next tremolo or vibrato value reaches one of its slots. Both slots of channel 0 play the user
// instrument with F-number `fnum` in block 0; the modulator is silent (TL 63, AR 0).
struct LfoWake {
    const char* name;
    std::uint8_t carrier;   // register 0x01: AM, PM, EG-TYP, MULTI
    std::uint8_t modulator; // register 0x00
    unsigned fnum;
    std::uint8_t volume; // register 0x30
    int samples;
    std::uint64_t hash;
};

std::uint64_t run_lfo_wake(const LfoWake& w) {
    OpllState chip = opll_create(kClock, 44100);
    const std::uint8_t user[8] = {w.modulator, w.carrier, 0x3F, 0x00, 0x00, 0xF0, 0x00, 0x00};
    for (unsigned r = 0; r < 8; ++r)
        opll_write(chip, r, user[r]);
    opll_write(chip, kOpllRegInstVolume, w.volume);
    opll_write(chip, kOpllRegFnumLow, static_cast<std::uint8_t>(w.fnum));
    opll_write(chip, kOpllRegBlockKey, static_cast<std::uint8_t>(kOpllKey | (w.fnum >> 8)));
    SampleHash hash;
    for (int i = 0; i < w.samples; ++i)
        hash.add(opll_calc(chip));
    return hash.value;
}

class OpllExactLfoWake : public ::testing::TestWithParam<LfoWake> {};

TEST_P(OpllExactLfoWake, OutputMatchesTheRecordedHash) {
    const LfoWake& w = GetParam();
    const std::uint64_t hash = run_lfo_wake(w);
    EXPECT_EQ(hash, w.hash) << std::hex << "0x" << hash;
}

// F-number 0 holds the phase at 0: the carrier, held at 0 dB, leaks +8 only while the tremolo
// adds nothing.
const LfoWake kTremoloWake{"Tremolo", kOpllAm | kOpllEgType, kOpllEgType, 0, 0x00,
                           44100,     0x9b5e1547044a8afbull};
// A phase step of 1 moves through the vibrato only while its value is 256 or more; the quiet
// carrier sounds only near the top of the sine.
const LfoWake kVibratoWake{"Vibrato", kOpllVib | kOpllEgType, kOpllVib | kOpllEgType, 4, 0x0F,
                           400000,    0x06178e54ecb4563bull};

INSTANTIATE_TEST_SUITE_P(Opll, OpllExactLfoWake, ::testing::Values(kTremoloWake, kVibratoWake),
                         [](const auto& info) { return std::string(info.param.name); });

class OpllExact : public ::testing::TestWithParam<Traffic> {};

TEST_P(OpllExact, OutputMatchesTheRecordedHash) {
    const Traffic& t = GetParam();
    const std::uint64_t hash = run(t);
    EXPECT_EQ(hash, t.hash) << std::hex << "0x" << hash;
}

INSTANTIATE_TEST_SUITE_P(
    Opll, OpllExact,
    ::testing::Values(Traffic{"Random", 44100, 1, false, 600000, 0x8d9af056eed17fdeull},
                      Traffic{"Musical", 44100, 2, true, 1200000, 0xe83732848c0b058eull},
                      Traffic{"RandomAt22050", 22050, 3, false, 150000, 0x4af71e9fd3ae5895ull},
                      Traffic{"MusicalAt96000", 96000, 4, true, 300000, 0x8456c1a008cfa8acull}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
