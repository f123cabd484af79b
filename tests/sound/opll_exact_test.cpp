// The OPLL's output, sample for sample, under long random and musical register traffic, against
// the plain reference generator in opll_reference.cpp. The chip caches derived values, folds the
// LFO into its slots and skips channels at rest; the reference does none of that. Any change in
// a table, a rounding or the order of state updates shows here as the first differing sample.
#include "sound/opll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include "opll_reference.h"
#include "stream_compare.h"

namespace {

constexpr std::uint32_t kClock = 3579545;

// The chip and its reference, driven alike.
struct Pair {
    OpllState chip;
    opll_reference::Chip ref;
    StreamCompare compare;

    Pair(std::uint32_t rate) : chip(opll_create(kClock, rate)), ref(kClock, rate) {}
    void write(unsigned reg, std::uint8_t v) {
        opll_write(chip, reg, v);
        ref.write(reg, v);
    }
    void reset() {
        opll_reset(chip);
        ref.reset();
    }
    void load_instruments() {
        opll_load_instruments(chip);
        ref.load_instruments();
    }
    void sample() {
        const std::int16_t r = ref.calc();
        compare.sample(opll_calc(chip), r);
    }
};

struct Traffic {
    const char* name;
    std::uint32_t rate;
    std::uint32_t seed;
    bool musical; // notes held for thousands of samples; otherwise any register at any time
    int samples;
};

// Test names carry the scenario; this keeps failure lines readable.
void PrintTo(const Traffic& t, std::ostream* os) {
    *os << t.name;
}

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
void musical_action(Pair& p, std::mt19937& rng) {
    const std::uint32_t r = rng();
    const unsigned ch = (r >> 4) % 9;
    const std::uint32_t v = rng();
    switch (r % 10) {
    case 0:
    case 1:
    case 2: { // note on, maybe sustained
        const unsigned fnum = v & 511;
        p.write(kOpllRegInstVolume + ch, static_cast<std::uint8_t>(v >> 9));
        p.write(kOpllRegFnumLow + ch, static_cast<std::uint8_t>(fnum));
        p.write(kOpllRegBlockKey + ch,
                static_cast<std::uint8_t>(kOpllKey | ((v >> 17) & 0x2E) | (fnum >> 8)));
        break;
    }
    case 3:
    case 4: // note off, sustain bit random
        p.write(kOpllRegBlockKey + ch,
                static_cast<std::uint8_t>(p.ref.registers[kOpllRegBlockKey + ch] & 0x0F) |
                    (v & kOpllSustain));
        break;
    case 5: // drums: rhythm mode with some keys, the next hit releases the others
        p.write(kOpllRegRhythm, static_cast<std::uint8_t>(kOpllRhythmOn | (v & 0x1F)));
        break;
    case 6: // drum volumes and the pitches of channels 6-8
        p.write(kOpllRegInstVolume + 6 + ch % 3, static_cast<std::uint8_t>(v));
        p.write(kOpllRegFnumLow + 6 + ch % 3, static_cast<std::uint8_t>(v >> 8));
        break;
    case 7: // user instrument byte
        p.write((v >> 8) % 8, static_cast<std::uint8_t>(v));
        break;
    case 8: // leave rhythm mode, keys random
        p.write(kOpllRegRhythm, static_cast<std::uint8_t>(v & 0x1F));
        break;
    default: // a pitch bend of a playing note
        p.write(kOpllRegFnumLow + ch, static_cast<std::uint8_t>(v));
        break;
    }
}

void run(Pair& p, const Traffic& t) {
    std::mt19937 rng(t.seed);
    int done = 0;
    while (done < t.samples && !p.compare.differs()) {
        const std::uint32_t r = rng();
        if (r % 997 == 0) {
            p.reset();
        } else if (r % 1499 == 1) {
            p.load_instruments();
        } else if (t.musical) {
            musical_action(p, rng);
        } else {
            for (std::uint32_t w = 0; w <= (r >> 12) % 4; ++w) {
                // The value is drawn before the register (as two arguments of one call the
                // order would be the compiler's choice, and the streams would differ by host).
                const auto value = static_cast<std::uint8_t>(rng());
                p.write(random_register(rng), value);
            }
        }
        // Mostly short gaps; now and then long enough for envelopes to run out.
        const std::uint32_t g = rng();
        int gap =
            static_cast<int>(g % 8 == 0 ? (g >> 8) % 20000 : (g >> 8) % (t.musical ? 3000 : 64));
        for (; gap > 0 && done < t.samples; --gap, ++done)
            p.sample();
    }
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
};

void PrintTo(const LfoWake& w, std::ostream* os) {
    *os << w.name;
}

void run_lfo_wake(Pair& p, const LfoWake& w) {
    const std::uint8_t user[8] = {w.modulator, w.carrier, 0x3F, 0x00, 0x00, 0xF0, 0x00, 0x00};
    for (unsigned r = 0; r < 8; ++r)
        p.write(r, user[r]);
    p.write(kOpllRegInstVolume, w.volume);
    p.write(kOpllRegFnumLow, static_cast<std::uint8_t>(w.fnum));
    p.write(kOpllRegBlockKey, static_cast<std::uint8_t>(kOpllKey | (w.fnum >> 8)));
    for (int i = 0; i < w.samples && !p.compare.differs(); ++i)
        p.sample();
}

class OpllExactLfoWake : public ::testing::TestWithParam<LfoWake> {};

TEST_P(OpllExactLfoWake, OutputMatchesTheReference) {
    const LfoWake& w = GetParam();
    Pair p(44100);
    run_lfo_wake(p, w);
    EXPECT_FALSE(p.compare.differs()) << w.name << ": " << p.compare.first;
    EXPECT_EQ(p.compare.samples, w.samples);
}

// F-number 0 holds the phase at 0: the carrier, held at 0 dB, leaks +8 only while the tremolo
// adds nothing.
const LfoWake kTremoloWake{"Tremolo", kOpllAm | kOpllEgType, kOpllEgType, 0, 0x00, 44100};
// A phase step of 1 moves through the vibrato only while its value is 256 or more; the quiet
// carrier sounds only near the top of the sine.
const LfoWake kVibratoWake{"Vibrato", kOpllVib | kOpllEgType, kOpllVib | kOpllEgType, 4, 0x0F,
                           400000};

INSTANTIATE_TEST_SUITE_P(Opll, OpllExactLfoWake, ::testing::Values(kTremoloWake, kVibratoWake),
                         [](const auto& info) { return std::string(info.param.name); });

class OpllExact : public ::testing::TestWithParam<Traffic> {};

TEST_P(OpllExact, OutputMatchesTheReference) {
    const Traffic& t = GetParam();
    Pair p(t.rate);
    run(p, t);
    EXPECT_FALSE(p.compare.differs()) << t.name << ": " << p.compare.first;
    EXPECT_EQ(p.compare.samples, t.samples);
}

INSTANTIATE_TEST_SUITE_P(Opll, OpllExact,
                         ::testing::Values(Traffic{"Random", 44100, 1, false, 600000},
                                           Traffic{"Musical", 44100, 2, true, 1200000},
                                           Traffic{"RandomAt22050", 22050, 3, false, 150000},
                                           Traffic{"MusicalAt96000", 96000, 4, true, 300000}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
