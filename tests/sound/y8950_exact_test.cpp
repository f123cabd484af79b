// The Y8950's output and status, sample for sample, under long random and musical register
// traffic with ADPCM playback, against hashes recorded from the straightforward generator
// before it was optimised. Any change in a table, a rounding or the order of state updates
// shows here as a different hash.
#include "sound/y8950.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

constexpr int kClock = 3579545;

// Operator register offset of each channel's modulator; the carrier is 3 above it.
constexpr std::uint8_t kModOffset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// FNV-1a over the samples and the bytes the chip returns.
struct SampleHash {
    std::uint64_t value = 1469598103934665603ull;
    void add(std::uint32_t v) { value = (value ^ v) * 1099511628211ull; }
};

struct Traffic {
    const char* name;
    int rate;
    std::uint32_t seed;
    bool musical; // notes held for thousands of samples; otherwise any register at any time
    int samples;
    std::uint64_t hash;
};

struct Driver {
    Y8950State& chip;
    std::mt19937& rng;
    SampleHash& hash;

    void reg(unsigned r, std::uint32_t v) {
        hash.add(static_cast<std::uint32_t>(y8950_write(chip, kY8950PortAddress, std::uint8_t(r))));
        hash.add(static_cast<std::uint32_t>(y8950_write(chip, kY8950PortData, std::uint8_t(v))));
    }
    void read(unsigned r) {
        y8950_write(chip, kY8950PortAddress, std::uint8_t(r));
        hash.add(y8950_read(chip, kY8950PortData));
        hash.add(y8950_read(chip, kY8950PortAddress));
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
        default: hash.add(y8950_read(chip, kY8950PortAddress)); break;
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

std::uint64_t run(const Traffic& t) {
    auto chip = y8950_create(kY8950TypeMsxAudio, kClock, t.rate, 256);
    if (!chip) return 0;
    std::mt19937 rng(t.seed);
    for (std::uint8_t& b : chip->adpcm.memory)
        b = static_cast<std::uint8_t>(rng());
    SampleHash hash;
    Driver d{*chip, rng, hash};
    int done = 0;
    while (done < t.samples) {
        const std::uint32_t r = rng();
        if (r % 1009 == 0)
            y8950_reset(*chip);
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
            hash.add(static_cast<std::uint16_t>(y8950_calc(*chip)));
    }
    return hash.value;
}

class Y8950Exact : public ::testing::TestWithParam<Traffic> {};

TEST_P(Y8950Exact, OutputMatchesTheRecordedHash) {
    const Traffic& t = GetParam();
    const std::uint64_t hash = run(t);
    EXPECT_EQ(hash, t.hash) << std::hex << "0x" << hash;
}

INSTANTIATE_TEST_SUITE_P(
    Y8950, Y8950Exact,
    ::testing::Values(Traffic{"Random", 44100, 1, false, 600000, 0x7be4113df19ffb01ull},
                      Traffic{"Musical", 44100, 2, true, 1200000, 0x232ef22fb724d42cull},
                      Traffic{"RandomAt22050", 22050, 3, false, 150000, 0x34e75d051e6fe3feull},
                      Traffic{"MusicalAt96000", 96000, 4, true, 300000, 0x2d1edf0d729a1a82ull}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
