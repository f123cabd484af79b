// The chips' tables and steps are integers made without floating point (the handheld has no
// FPU): the fixed tables at build time, the clock- and rate-dependent steps in exact integer
// ratios. Both must equal what the double-precision formulas give.
#include "../../tools/gen-tables/tables_double.h"

#include "sound/psg.h"
#include "sound/scc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The clock the tests run the chips at. It is odd, so kClock / 2 in the PSG and SCC test is an
// integer division that gives 1789772.
constexpr std::uint32_t kClock = 3579545;
// Output rates the program and the tests use.
constexpr std::uint32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 96000};

// Compares one member of two objects of the same type byte by byte, with the size taken from a. A
// failure names the table but not the entry that differs.
#define EXPECT_SAME_MEMBER(a, b, m)                                                                \
    EXPECT_EQ(std::memcmp(&(a).m, &(b).m, sizeof((a).m)), 0) << "table " #m

// The double formulas go through the C library, whose last digit can differ between platforms and
// tip a rounded entry over. On other targets the test therefore reports a skip instead of
// comparing.
TEST(SoundTables, BuildTimeTablesEqualTheDoubleFormulas) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the reference is the build host's (x86-64) C library";
#else
    auto opll = std::make_unique<OpllTables>();
    tables_double::build_opll(*opll);
    const OpllTables& o = opll_tables();
    EXPECT_SAME_MEMBER(o, *opll, vibrato);
    EXPECT_SAME_MEMBER(o, *opll, tremolo);
    EXPECT_SAME_MEMBER(o, *opll, linear);
    EXPECT_SAME_MEMBER(o, *opll, attack_curve);
    EXPECT_SAME_MEMBER(o, *opll, envelope_curve);
    EXPECT_SAME_MEMBER(o, *opll, sine);
    EXPECT_SAME_MEMBER(o, *opll, key_scale_level);
    EXPECT_SAME_MEMBER(o, *opll, total_level);
    EXPECT_SAME_MEMBER(o, *opll, sustain_level);
    EXPECT_SAME_MEMBER(o, *opll, multiplier);
    EXPECT_SAME_MEMBER(o, *opll, key_scale_rate);

    auto y8950 = std::make_unique<Y8950Tables>();
    tables_double::build_y8950(*y8950);
    const Y8950Tables& y = y8950_tables();
    EXPECT_SAME_MEMBER(y, *y8950, level);
    EXPECT_SAME_MEMBER(y, *y8950, sine);
    EXPECT_SAME_MEMBER(y, *y8950, envelope);
    EXPECT_SAME_MEMBER(y, *y8950, tremolo);
    EXPECT_SAME_MEMBER(y, *y8950, vibrato);
    EXPECT_SAME_MEMBER(y, *y8950, key_scale_level);
    EXPECT_SAME_MEMBER(y, *y8950, sustain_level);
#endif
}

TEST(SoundTables, PsgAndSccStepsEqualTheDoubleFormulas) {
    for (std::uint32_t clock : {kClock, kClock / 2, 1000000u, 4000000u, 7159090u, 100000000u}) {
        // The stride of 997 gives 200 rates for each clock, up to 199,403, most of them not round
        // numbers, so divisions that leave a remainder are well covered.
        for (std::uint32_t rate = 1000; rate <= 200000; rate += 997) {
            PsgState psg = psg_create();
            psg_set_clock(psg, clock, rate);
            EXPECT_EQ(psg.step, tables_double::psg_step(clock, rate)) << clock << " " << rate;
            SccState scc = scc_create();
            scc_set_clock(scc, clock, rate);
            EXPECT_EQ(scc.base_step, tables_double::scc_base_step(clock, rate))
                << clock << " " << rate;
        }
    }
    // Saturated at rates too low to keep the step in 32 bits.
    PsgState psg = psg_create();
    psg_set_clock(psg, kClock, 1);
    EXPECT_EQ(psg.step, tables_double::psg_step(kClock, 1));
    SccState scc = scc_create();
    scc_set_clock(scc, kClock, 1);
    // The SCC limit is written out as the largest 32-bit value, while the PSG's is taken from the
    // double helper.
    EXPECT_EQ(scc.base_step, 0xFFFFFFFFu);
}

// Compares one rate's whole set of steps. The attack and decay tables are plain arrays, where ==
// would compare addresses, hence memcmp. A caller that expects a difference has to adjust d first.
void expect_opll_rates(const OpllRateTables& rt, const tables_double::OpllRates& d,
                       std::uint32_t rate) {
    EXPECT_EQ(rt.phase, d.phase) << rate;
    EXPECT_EQ(rt.noise, d.noise) << rate;
    EXPECT_EQ(std::memcmp(rt.attack, d.attack, sizeof d.attack), 0) << rate;
    EXPECT_EQ(std::memcmp(rt.decay, d.decay, sizeof d.decay), 0) << rate;
    EXPECT_EQ(rt.vibrato_step, d.vibrato_step) << rate;
    EXPECT_EQ(rt.tremolo_step, d.tremolo_step) << rate;
}

// The reference is given the chip's own opll_tables(), so only the steps are tested here; the
// tables' contents are left to the first test. kRates has no 48,000 because exact halves occur
// there, which the next test handles.
TEST(SoundTables, OpllStepsEqualTheDoubleFormulas) {
    for (std::uint32_t rate : kRates) {
        const OpllState chip = opll_create(kClock, rate);
        expect_opll_rates(chip.rate_tables, tables_double::opll_rates(kClock, rate, opll_tables()),
                          rate);
    }
}

TEST(SoundTables, OpllRoundsAnExactHalfUp) {
    // At 48,000 Hz a phase step of 345,600 chip steps (F-number 450 at block 7 with MULTI 12
    // or 13, F-number 360 with MULTI 14 or 15) is exactly 357,954.5 a sample. The double
    // formula's rounded factor put those a hair below the half; the exact ratio rounds them up.
    // Every other step is the same.
    const OpllState chip = opll_create(kClock, 48000);
    tables_double::OpllRates d = tables_double::opll_rates(kClock, 48000, opll_tables());
    int ties = 0;
    for (std::uint32_t f = 0; f < 512; ++f) {
        for (std::uint32_t block = 0; block < 8; ++block) {
            for (std::uint32_t ml = 0; ml < 16; ++ml) {
                // Nine bits of F-number, three of block and four of MULTI fill 65,536 entries.
                // F-number 450, block 7 and MULTI 12 give 57600 + 112 + 12 = 57724.
                const std::size_t i = (f << 7) | (block << 4) | ml;
                if (chip.rate_tables.phase[i] == d.phase[i]) continue;
                // The phase step in chip steps, before scaling to the output rate. For F-number
                // 450 with a multiplier entry of 24: 10800 << 7 = 1382400, and >> 2 gives 345600.
                const std::uint64_t x = ((f * opll_tables().multiplier[ml]) << block) >> 2;
                // The scaled step is x * kClock / (72 * 48000). Doubling both sides tests for a
                // half without fractions: the remainder by twice the divisor must equal the
                // divisor, 3456000. The product needs x in 64 bits.
                EXPECT_EQ(x * kClock * 2 % (144 * 48000), 72u * 48000) << f << " " << block;
                EXPECT_EQ(chip.rate_tables.phase[i], d.phase[i] + 1);
                // Taking over the chip's value lets the full comparison after the loops pass for
                // these entries and still check all the others.
                d.phase[i] = chip.rate_tables.phase[i];
                ++ties;
            }
        }
    }
    // Without this count the test would also pass if the chip rounded the halves down like the
    // double formula.
    EXPECT_EQ(ties, 4);
    expect_opll_rates(chip.rate_tables, d, 48000);
}

TEST(SoundTables, Y8950StepsEqualTheDoubleFormulas) {
    for (std::uint32_t rate : kRates) {
        auto chip = y8950_create(kY8950TypeMsxAudio, int(kClock), int(rate), 0);
        // Fatal, because the lines below dereference chip.
        ASSERT_NE(chip, nullptr);
        const tables_double::Y8950Rates d = tables_double::y8950_rates(int(kClock), int(rate));
        for (int i = 0; i < kY8950RateEntries; ++i) {
            EXPECT_EQ(chip->attack_rates[i], d.attack[i]) << rate << " " << i;
            EXPECT_EQ(chip->decay_rates[i], d.decay[i]) << rate << " " << i;
        }
        for (int f = 0; f < 1024; ++f)
            ASSERT_EQ(chip->fnum_table[f], d.fnum[f]) << rate << " " << f;
        EXPECT_EQ(chip->tremolo_step, d.tremolo_step) << rate;
        EXPECT_EQ(chip->vibrato_step, d.vibrato_step) << rate;
        // Every DELTA-N value's ADPCM step.
        for (std::uint32_t delta_n = 0; delta_n < 65536; ++delta_n) {
            // Splits the value over two registers, low byte first: 0x1234 is written as 0x34, then
            // 0x12. The step is compared only after both writes, since between them the registers
            // hold a mix of the new and the previous value.
            for (auto [r, v] : {std::pair{kY8950RegAdpcmDeltaNLow, delta_n & 0xFF},
                                {kY8950RegAdpcmDeltaNHigh, delta_n >> 8}}) {
                y8950_write(*chip, kY8950PortAddress, std::uint8_t(r));
                y8950_write(*chip, kY8950PortData, std::uint8_t(v));
            }
            // Fatal, so that a wrong formula stops at its first value instead of reporting up to
            // 65,536 failures for each rate.
            ASSERT_EQ(chip->adpcm.step,
                      tables_double::y8950_adpcm_step(delta_n, int(kClock), int(rate)))
                << rate << " " << delta_n;
        }
    }
}

} // namespace
