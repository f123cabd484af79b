// The Y8950's output and status, sample for sample, under long random and musical register
// traffic with ADPCM playback, against the plain reference generator in y8950_reference.cpp.
// The chip folds the LFO into its slots, skips envelopes that stand still and channels at rest;
// the reference does none of that. Any change in a table, a rounding or the order of state
// updates shows here as the first differing sample or status byte.
#include "sound/y8950.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "stream_compare.h"
#include "y8950_reference.h"

namespace {

constexpr int kClock = 3579545;

// Operator register offset of each channel's modulator; the carrier is 3 above it.
constexpr std::uint8_t kModOffset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

struct Traffic {
    const char* name;
    int rate;
    std::uint32_t seed;
    bool musical; // notes held for thousands of samples; otherwise any register at any time
    int samples;
};

// Test names carry the scenario; this keeps failure lines readable.
void PrintTo(const Traffic& t, std::ostream* os) {
    *os << t.name;
}

// The chip and its reference, driven alike: every sample, every byte a read returns and every
// write's result is compared.
struct Driver {
    Y8950State& chip;
    y8950_reference::Chip& ref;
    std::mt19937& rng;
    StreamCompare& compare;

    void write(int port, std::uint8_t v, const char* what) {
        const int r = ref.write(port, v);
        compare.value(what, y8950_write(chip, port, v), r);
    }
    void read_port(int port, const char* what) {
        const std::uint8_t r = ref.read(port);
        compare.value(what, y8950_read(chip, port), r);
    }
    void reg(unsigned r, std::uint32_t v) {
        write(kY8950PortAddress, std::uint8_t(r), "address write");
        write(kY8950PortData, std::uint8_t(v), "data write");
    }
    void read(unsigned r) {
        y8950_write(chip, kY8950PortAddress, std::uint8_t(r));
        ref.write(kY8950PortAddress, std::uint8_t(r));
        read_port(kY8950PortData, "data read");
        read_port(kY8950PortAddress, "status read");
    }
    void reset() {
        y8950_reset(chip);
        ref.reset();
    }
    void sample() {
        const std::int16_t r = ref.calc();
        compare.sample(y8950_calc(chip), r);
    }

    // The ADPCM unit: addresses, data through register 0x0F both ways, rate, volume, start.
    void adpcm(std::uint32_t r, std::uint32_t v) {
        switch (r % 8) {
        case 0:
            reg(kY8950RegAdpcmStartLow, v);
            reg(kY8950RegAdpcmStartHigh, (v >> 8) & 0x0F);
            break;
        case 1:
            reg(kY8950RegAdpcmEndLow, v);
            reg(kY8950RegAdpcmEndHigh, (v >> 8) & 0x1F);
            break;
        case 2:
            for (std::uint32_t i = 0; i < (v >> 16) % 64; ++i)
                reg(kY8950RegAdpcmData, rng());
            break;
        case 3:
            for (std::uint32_t i = 0; i < (v >> 16) % 8; ++i)
                read(kY8950RegAdpcmData);
            break;
        case 4:
            reg(kY8950RegAdpcmDeltaNLow, v);
            reg(kY8950RegAdpcmDeltaNHigh, (v >> 8) % 0x60); // up to about 1.5 nibbles a sample
            break;
        case 5: reg(kY8950RegAdpcmVolume, v); break;
        case 6:
            reg(kY8950RegAdpcmControl,
                (v & 1) ? (kY8950AdpcmStart | (v & kY8950AdpcmRepeat)) : (v & 0xFF));
            break;
        default: read_port(kY8950PortAddress, "status read"); break;
        }
    }

    // One musical action: a note, a drum hit, a depth, a mode, or the ADPCM unit.
    void musical(std::uint32_t r) {
        const unsigned ch = (r >> 4) % 9;
        const std::uint32_t v = rng();
        switch (r % 10) {
        case 0:
        case 1: { // a voice with an instant or slow attack, then a key on
            for (unsigned op : {0u, 3u}) {
                const unsigned o = kModOffset[ch] + op;
                const std::uint32_t w = rng();
                reg(kY8950RegOpFlags + o, w);
                reg(kY8950RegOpLevel + o, (w >> 8) & (op ? 0xDF : 0xFF));
                reg(kY8950RegOpAttackDecay + o, ((w >> 16) | 0x40) & 0xFF);
                reg(kY8950RegOpSustainRelease + o, w >> 24);
            }
            reg(kY8950RegFeedback + ch, v);
            [[fallthrough]];
        }
        case 2: // note on
            reg(kY8950RegFnumLow + ch, v >> 8);
            reg(kY8950RegKeyBlock + ch, kY8950KeyOn | ((v >> 16) & 0x1F));
            break;
        case 3:
        case 4: // note off
            reg(kY8950RegKeyBlock + ch, (v >> 16) & 0x1F);
            break;
        case 5: // drums, with the depth bits
            reg(kY8950RegRhythm, (v & 0xC0) | kY8950RhythmOn | ((v >> 8) & 0x1F));
            break;
        case 6: // leave rhythm mode
            reg(kY8950RegRhythm, v & 0xDF);
            break;
        case 7: // note select and composite-sine mode now and then
            reg(kY8950RegMode, (v % 4 == 0) ? v : (v & 0x40));
            break;
        default: adpcm(v, rng()); break;
        }
    }

    // Any register at all, with the ADPCM unit and the reads mixed in.
    void random(std::uint32_t r) {
        const std::uint32_t v = rng();
        switch (r % 8) {
        case 0: reg(v % 0x20, v >> 8); break; // control, timers, ADPCM
        case 1:                               // operators, unused numbers too
        case 2: reg(0x20 + v % 0x80, v >> 8); break;
        case 3: reg(0xA0 + v % 0x40, v >> 8); break; // F-number, key, block, feedback
        case 4: reg(kY8950RegRhythm, v); break;
        case 5: reg(0xE0 + v % 0x20, v >> 8); break; // waveform select: no effect
        default: adpcm(v, rng()); break;
        }
    }
};

void run(Y8950State& chip, y8950_reference::Chip& ref, StreamCompare& compare, const Traffic& t) {
    std::mt19937 rng(t.seed);
    for (std::uint8_t& b : chip.adpcm.memory)
        b = static_cast<std::uint8_t>(rng());
    ref.adpcm.memory = chip.adpcm.memory;
    Driver d{chip, ref, rng, compare};
    int done = 0;
    while (done < t.samples && !compare.differs()) {
        const std::uint32_t r = rng();
        if (r % 1009 == 0)
            d.reset();
        else if (t.musical)
            d.musical(r >> 10);
        else
            for (std::uint32_t w = 0; w <= (r >> 20) % 4; ++w)
                d.random(rng());
        // Mostly short gaps; now and then long enough for envelopes to run out.
        const std::uint32_t g = rng();
        int gap =
            static_cast<int>(g % 8 == 0 ? (g >> 8) % 20000 : (g >> 8) % (t.musical ? 3000 : 64));
        for (; gap > 0 && done < t.samples; --gap, ++done)
            d.sample();
    }
}

class Y8950Exact : public ::testing::TestWithParam<Traffic> {};

TEST_P(Y8950Exact, OutputMatchesTheReference) {
    const Traffic& t = GetParam();
    auto chip = y8950_create(kY8950TypeMsxAudio, kClock, t.rate, 256);
    ASSERT_TRUE(chip);
    y8950_reference::Chip ref(kClock, t.rate, 256);
    StreamCompare compare;
    run(*chip, ref, compare, t);
    EXPECT_FALSE(compare.differs()) << t.name << ": " << compare.first;
    EXPECT_EQ(compare.samples, t.samples);
}

INSTANTIATE_TEST_SUITE_P(Y8950, Y8950Exact,
                         ::testing::Values(Traffic{"Random", 44100, 1, false, 600000},
                                           Traffic{"Musical", 44100, 2, true, 1200000},
                                           Traffic{"RandomAt22050", 22050, 3, false, 150000},
                                           Traffic{"MusicalAt96000", 96000, 4, true, 300000}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
