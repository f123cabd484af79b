// The sound chips' table formulas in double precision, truncated to integers: the generator
// (main.cpp) runs them at build time, so the program carries the results and no floating-point
// code, and the tests run them to check the chips' integer arithmetic against them. Results
// depend on the C library's sin, pow and log; the build host's (x86-64 glibc) are the reference.
#pragma once

#include "sound/opll.h"
#include "sound/y8950.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tables_double {

// Order matters here: envelope_curve copies attack_curve, and total_level reads key_scale_level,
// so each source is filled before its user.
inline void build_opll(OpllTables& t) {
    constexpr double kPi = 3.14159265358979;
    for (int i = 0; i < 256; ++i) {
        const double s = std::sin(2 * kPi * i / 256);
        // A frequency factor with 256 as unity, swinging 13.75 cents each way: 258 at i = 64, 253
        // at i = 192.
        t.vibrato[i] = static_cast<std::int32_t>(256 * std::pow(2.0, 13.75 * s / 1200));
        // Shifting the sine to 0..2 keeps the result non-negative: 6 at i = 0, 12 at the peak.
        t.tremolo[i] = static_cast<std::int32_t>((s + 1) * 6.3999999999999995);
    }

    for (int i = 0; i < 256; ++i) {
        // Each index step is 0.1875 dB of attenuation: entry 0 is 2047, entry 32 about half
        // (1025), entry 255 is 8. Bit 9 of the index (512) selects the negated copy, and bit 8
        // selects silence in either half.
        const auto v = static_cast<std::int16_t>(2047 * std::pow(10.0, -i * 0.009375));
        t.linear[i] = v;
        t.linear[512 + i] = static_cast<std::int16_t>(-v);
    }
    for (int i = 256; i < 512; ++i) {
        t.linear[i] = 0;
        t.linear[512 + i] = 0;
    }

    // Set by hand because log(0) is not finite. Entry 1 is 127, as log(1) is 0.
    t.attack_curve[0] = 128;
    for (int i = 1; i < 128; ++i) {
        // The last entries are slightly below zero; truncation toward zero makes them 0.
        const double v = 127 - 26.380709319112476 * std::log(static_cast<double>(i));
        t.attack_curve[i] = v > 0 ? static_cast<std::uint16_t>(v) : 0;
    }
    // Three sections picked by the index: 0..127 is the identity, 128..255 the attack curve, and
    // 256..511 holds at 127.
    for (int i = 0; i < 128; ++i) {
        t.envelope_curve[i] = static_cast<std::uint16_t>(i);
        t.envelope_curve[128 + i] = t.attack_curve[i];
    }
    for (int i = 256; i < 512; ++i)
        t.envelope_curve[i] = 127;

    std::int16_t* full = t.sine.data();
    // One quarter of the sine gives the whole positive half by mirroring. Values are attenuations
    // in the 0.1875 dB units of linear: j = 64 has sine 0.707 and gives 16. At j = 0 the logarithm
    // has no finite value, so 255 stands in.
    for (int j = 0; j < 128; ++j) {
        const double s = std::sin(2 * kPi * j / 512);
        std::int16_t db = 255;
        if (s != 0) {
            const int v = -static_cast<int>(std::log10(s) * 106.66666666666666);
            db = static_cast<std::int16_t>(std::min(v, 255));
        }
        full[j] = db;
        full[255 - j] = db;
    }
    // The negative half has the same attenuations plus 512, the offset of the negated values in
    // linear.
    for (int j = 0; j < 256; ++j)
        full[256 + j] = static_cast<std::int16_t>(full[j] + 512);
    // The second waveform occupies entries 512..1023: the positive half is kept, and the negative
    // half is held at full[0], which is 255.
    std::int16_t* half = full + 512;
    for (int j = 0; j < 256; ++j)
        half[j] = full[j];
    for (int j = 256; j < 512; ++j)
        half[j] = full[0];

    t.key_scale_level = {0, 18, 24, 27, 30, 32, 33, 35, 36, 37, 38, 39, 39, 40, 41, 42};
    for (int f = 0; f < 16; ++f) {
        for (int block = 0; block < 8; ++block) {
            for (int level = 0; level < 64; ++level) {
                for (int kl = 0; kl < 4; ++kl) {
                    std::uint32_t v = level * 2;
                    // The base value falls by 6 for each block below 7. With f = 5, block = 7 and
                    // level = 10, tmp is 32; kl = 3 adds 85 to the 20 from level, kl = 2 adds 42
                    // and kl = 1 adds 21. At block 1 tmp is -4 and nothing is added.
                    const int tmp = t.key_scale_level[f] - 6 * (7 - block);
                    if (kl != 0 && tmp > 0) {
                        v += static_cast<std::uint32_t>((tmp >> (3 - kl)) * 2.6666666666666665);
                    }
                    t.total_level[f][block][level][kl] = v;
                }
            }
        }
    }

    // Even steps of 2^18 up to n = 14; entry 15 breaks the pattern and takes the envelope's end
    // value.
    for (int n = 0; n < 15; ++n)
        t.sustain_level[n] = n * 262144u;
    t.sustain_level[15] = kOpllEgPhaseEnd;

    // Values are doubled so that entry 0, a factor of one half, stays an integer. The right shift
    // in opll_rates takes the doubling back out.
    t.multiplier = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

    for (int f8 = 0; f8 < 2; ++f8) {
        for (int block = 0; block < 8; ++block) {
            // The coarse form drops to 0..3 and the fine one spans 0..15: block 5 with f8 = 1
            // gives 2 and 11.
            t.key_scale_rate[f8][block][0] = static_cast<std::uint8_t>(block >> 1);
            t.key_scale_rate[f8][block][1] = static_cast<std::uint8_t>(block * 2 + f8);
        }
    }
}

inline void build_y8950(Y8950Tables& t) {
    constexpr double kPi = 3.141592653589793;
    constexpr std::uint32_t kEnvelopeLast = kY8950EnvelopeEntries - 1;
    // Each step is 0.0234375 dB, so 256 steps roughly halve the value. From kY8950SilentLevel on
    // the entries are zero; the negated copy starts at kY8950LevelNegative.
    for (int i = 0; i < kY8950LevelNegative; ++i) {
        std::int32_t v = 0;
        if (i < kY8950SilentLevel)
            v = std::int32_t(67108863.0 * std::pow(10.0, -i * 0.0011718750000000002));
        t.level[i] = v;
        t.level[kY8950LevelNegative + i] = -v;
    }

    // The sine is zero at these two points and its reciprocal infinite, so they are set directly
    // and the loop starts at 1.
    t.sine[0] = kY8950SilentLevel;
    t.sine[1024] = kY8950SilentLevel;
    // Each s fills four mirrored places, the last two offset to the negative half of level. s = 1
    // gives 2144 and s = 512, the peak, gives 0.
    for (int s = 1; s <= 512; ++s) {
        const auto j = std::uint16_t(std::log10(1.0 / std::sin(s * 0.0030679615757712823)) *
                                     853.3333333333333);
        t.sine[s] = j;
        t.sine[1024 - s] = j;
        t.sine[1024 + s] = std::uint16_t(kY8950LevelNegative + j);
        t.sine[2048 - s] = std::uint16_t(kY8950LevelNegative + j);
    }

    for (int i = 0; i < 4096; ++i) {
        // The first 4096 entries fall along an eighth-power curve, from 4088 at i = 0 to 16 at i =
        // 2047; the next 4096 rise linearly.
        t.envelope[i] = std::int32_t(std::pow((4095 - i) * 0.000244140625, 8) * 4096);
        t.envelope[4096 + i] = i;
    }
    // Starts on the last of the kY8950EnvelopeEntries, not one past it, so that entry is silent
    // too. Keep this after the loop above so its writes cannot replace the silent tail.
    for (std::uint32_t i = kEnvelopeLast; i < kY8950EnvelopeStorage; ++i)
        t.envelope[i] = kY8950SilentLevel;
    for (int i = 0; i < kY8950LfoEntries; ++i) {
        const double m = (std::sin(i * 0.01227184630308513) + 1) * 0.5;
        t.tremolo[0][i] = std::int32_t(m * 42.666666666666664);
        t.tremolo[1][i] = std::int32_t(m * 204.79999999999998);
        // 256 is unity and is added before truncation, so the trough rounds down: depth 0 spans
        // 254..257 and depth 1 spans 253..258.
        const double l = std::sin(i * (2 * kPi / 512)) * 15.36;
        t.vibrato[0][i] = std::int32_t(l * 0.07 + 256);
        t.vibrato[1][i] = std::int32_t(l * 0.14 + 256);
    }

    static constexpr double kOctave[16] = {0,      9,      12,     13.875, 15,     16.125,
                                           16.875, 17.625, 18,     18.75,  19.125, 19.5,
                                           19.875, 20.25,  20.625, 21};
    for (int block = 0; block < 8; ++block) {
        for (int f = 0; f < 16; ++f) {
            // Attenuation drops 3 dB per block below 7 and stops at zero. For f = 3, block 7 gives
            // 13.875 dB, stored as 1184, and block 5 gives 7.875 dB, stored as 672.
            const double db = std::max(0.0, kOctave[f] - 3.0 * (7 - block));
            t.key_scale_level[block * 16 + f] = std::int32_t(db / 0.01171875);
        }
    }

    for (int n = 0; n < 15; ++n)
        t.sustain_level[n] = (1u << 28) + std::uint32_t(n) * (1u << 23);
    // The last level jumps to 31 steps above the base instead of 15.
    t.sustain_level[15] = (1u << 28) + 31u * (1u << 23);
}

// The steps that depend on the clock and the output rate, as the chips once computed them at
// run time. Only the four basic operations and ldexp: every IEEE machine gets the same values.

inline std::uint32_t psg_step(std::uint32_t clock, std::uint32_t rate) {
    // The cap leaves room for a 24-bit fraction: the largest step plus 2^24 - 1 still fits in 32
    // bits. Clock 1600000 at rate 50000 gives 2.0, stored as 2 << 24.
    constexpr double kMaxStep = 4294967295.0 - ((1u << 24) - 1);
    const double step = static_cast<double>(clock) * (1u << 24) / (16.0 * rate);
    return static_cast<std::uint32_t>(step < kMaxStep ? step : kMaxStep);
}

inline std::uint32_t scc_base_step(std::uint32_t clock, std::uint32_t rate) {
    // Here 22 bits are fraction. The comparison is written so that an infinite or NaN quotient
    // also yields the cap.
    const double base = static_cast<double>(clock) * (1u << 22) / rate;
    return static_cast<std::uint32_t>(base < 4294967295.0 ? base : 4294967295.0);
}

// phase is indexed by f << 7 | block << 4 | ml and noise by f << 3 | block; attack and decay take
// the rate first, then the key-scale value r.
struct OpllRates {
    std::vector<std::uint32_t> phase, noise;
    std::uint32_t attack[16][16], decay[16][16];
    std::uint32_t vibrato_step, tremolo_step;
};

inline OpllRates opll_rates(std::uint32_t clock, std::uint32_t rate, const OpllTables& t) {
    OpllRates rt;
    // Chip samples (clock / 72) per output sample, the factor that adjust applies to
    // per-chip-sample steps.
    const double q = (1.0 / rate) * (clock * 0.013888888888888888);
    auto adjust = [q](std::uint32_t x) {
        // Rounds to nearest and saturates, since converting a double beyond the 32-bit range is
        // undefined.
        const double v = x * q + 0.5;
        if (v >= 4294967295.0) return 0xFFFFFFFFu;
        return static_cast<std::uint32_t>(v);
    };
    rt.phase.assign(512 * 8 * 16, 0);
    rt.noise.assign(512 * 8, 0);
    for (std::uint32_t f = 0; f < 512; ++f) {
        for (std::uint32_t block = 0; block < 8; ++block) {
            for (std::uint32_t ml = 0; ml < 16; ++ml) {
                const std::uint32_t x = ((f * t.multiplier[ml]) << block) >> 2;
                rt.phase[(f << 7) | (block << 4) | ml] = adjust(x);
            }
            rt.noise[(f << 3) | block] = adjust(f << block);
        }
    }
    for (int r = 0; r < 16; ++r) {
        for (int ar = 0; ar < 16; ++ar) {
            // The upper two bits of r raise the rate, capped at 15, and the lower two choose a
            // mantissa of 4..7. With ar = 10 and r = 7, m is 11, so attack is 21 << 12 and decay 7
            // << 10 before scaling.
            const int m = std::min(ar + (r >> 2), 15);
            if (ar == 0)
                rt.attack[ar][r] = 0;
            else if (ar == 15)
                rt.attack[ar][r] = kOpllEgPhaseEnd;
            else
                rt.attack[ar][r] = adjust((3u * ((r & 3) + 4)) << (m + 1));
            // Testing ar first also avoids a negative shift, as m is 0 when ar is 0 and r is below
            // 4.
            rt.decay[ar][r] =
                ar == 0 ? 0 : adjust(static_cast<std::uint32_t>((r & 3) + 4) << (m - 1));
        }
    }
    // Needs a clock of at least 72, or d is zero. Dividing q by d nearly cancels the clock,
    // leaving steps set by the output rate: about 8 and 5 at 50000.
    const std::uint32_t d = clock / 72;
    rt.vibrato_step = static_cast<std::uint32_t>(q * 419430.4 / d + 0.5);
    rt.tremolo_step = static_cast<std::uint32_t>(q * 242483.2 / d + 0.5);
    return rt;
}

struct Y8950Rates {
    // The zero initialisers matter: y8950_rates starts at entry 4, so entries 0..3 keep a step of
    // zero.
    std::int32_t attack[kY8950RateEntries] = {}, decay[kY8950RateEntries] = {};
    std::uint32_t fnum[1024];
    std::uint32_t tremolo_step, vibrato_step;
};

inline Y8950Rates y8950_rates(int clock, int rate) {
    Y8950Rates y;
    const double fb = (double(clock) / rate) * 0.013888888888888888;
    // Each group of four doubles the step and the low two bits add quarters: i = 23 gives 1.75 *
    // 16 = 28 times the step of i = 4.
    for (int i = 4; i < 60; ++i) {
        const double r = fb * 268435456.0 * (1.0 + (i & 3) * 0.25) * std::ldexp(1.0, (i >> 2) - 1);
        y.attack[i] = std::int32_t(r * 7.0781426953567385e-06);
        y.decay[i] = std::int32_t(r * 5.112474437627811e-07);
    }
    const double r60 = fb * 268435456.0 * std::ldexp(1.0, (60 >> 2) - 1);
    // From 60 on attack takes one fixed step, just under 2^28, and decay ignores the low two bits,
    // so these entries are equal.
    for (int i = 60; i < kY8950RateEntries; ++i) {
        y.attack[i] = (1 << 28) - 1;
        y.decay[i] = std::int32_t(r60 * 5.112474437627811e-07);
    }
    for (int f = 0; f < 1024; ++f)
        y.fnum[f] = std::uint32_t(f * fb * 1024);
    // The scale is 1 at a 3.6 MHz clock. The constants are 3.7 and 6.4 times 2^32, so a 32-bit
    // phase wraps that many times a second there.
    const double scale = clock * 2.7777777777777776e-07;
    y.tremolo_step = std::uint32_t(scale * (15891378995.2 / rate));
    y.vibrato_step = std::uint32_t(scale * (27487790694.4 / rate));
    return y;
}

// The ADPCM playback step (16.16 nibbles per sample) for a DELTA-N value.
inline std::uint32_t y8950_adpcm_step(std::uint32_t delta_n, int clock, int rate) {
    const double fb = (double(clock) / rate) * 0.013888888888888888;
    return std::uint32_t(delta_n * fb);
}

} // namespace tables_double
