// The mixer's levels: each chip's peak at full volume, from which the weights are chosen, and
// all four chips at full volume at once through the mix without wrapping or reaching full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "common/sound_fixture.h"
#include "sound/full_volume.h"

namespace {

constexpr int kFourSeconds = 4 * AUDIO_RATE;

struct Range {
    // Both ends start at 0, so a signal that stays positive, as the PSG's does here, leaves low at
    // 0 and peak() returns high. For other signals peak() is the larger distance from zero.
    int32_t low = 0, high = 0;
    int32_t peak() const { return std::max(high, -low); }
};

// Calls sample once per frame, in order, and passes the frame number so that a caller can write
// registers at set times, as the drum measurement below does.
template <class Sample> Range range_of(int frames, Sample sample) {
    Range r;
    for (int i = 0; i < frames; ++i) {
        const int32_t v = sample(i);
        r.low = std::min(r.low, v);
        r.high = std::max(r.high, v);
    }
    return r;
}

using MixLevels = testutil::SoundChipsTest;

TEST_F(MixLevels, EachChipPeaksWithinTheFigureTheWeightsAssume) {
    full_volume::psg(audio);
    const Range psg = range_of(kFourSeconds, [&](int) { return int32_t(psg_calc(audio.psg)); });
    EXPECT_EQ(psg.high, 12240);
    EXPECT_EQ(psg.low, 0);

    full_volume::scc(audio);
    const Range scc = range_of(kFourSeconds, [&](int) { return int32_t(scc_calc(audio.scc)); });
    EXPECT_EQ(scc.peak(), 9600);

    int32_t melody = 0;
    for (int instrument = 1; instrument <= 15; ++instrument) {
        // Without the reset the notes of the previous instrument would still be held, and the new
        // one would not get a fresh attack.
        reset_sound_chips(&audio);
        full_volume::opll(audio, instrument, false);
        melody = std::max(melody, range_of(kFourSeconds, [&](int) { return int32_t(opll_calc(*audio.opll)); }).peak());
    }
    reset_sound_chips(&audio);
    // In rhythm mode the instrument number reaches channels 0-5 alone; channels 6-8 carry the
    // drums.
    full_volume::opll(audio, 3, true);
    const Range drums = range_of(kFourSeconds, [&](int i) {
        // This holds at frame 0 too, so the drums are struck before the first sample is taken.
        if (i % (AUDIO_RATE / 4) == 0) full_volume::opll_drums(audio);
        return int32_t(opll_calc(*audio.opll));
    });

    full_volume::y8950_fm(audio);
    const Range fm = range_of(kFourSeconds, [&](int) { return y8950_calc_wide(*audio.y8950); });
    // Stops the FM notes so that the next measurement holds the ADPCM unit alone. The two peaks
    // are added further down, which covers the case where both fall on the same sample.
    reset_sound_chips(&audio);
    full_volume::y8950_adpcm(audio);
    const Range adpcm = range_of(kFourSeconds, [&](int) { return y8950_calc_wide(*audio.y8950); });

    std::printf("full-volume peaks: PSG %d, SCC %d, OPLL %d melody / %d with drums, "
                "MSX-AUDIO FM %d + ADPCM %d\n",
                psg.peak(), scc.peak(), melody, drums.peak(), fm.peak(), adpcm.peak());
    EXPECT_LE(psg.peak(), MIX_PEAK_PSG);
    EXPECT_LE(scc.peak(), MIX_PEAK_SCC);
    EXPECT_LE(std::max(melody, drums.peak()), MIX_PEAK_OPLL);
    EXPECT_LE(fm.peak() + adpcm.peak(), MIX_PEAK_Y8950);
    // The figures are measured, not guessed: each within 5 % of its peak.
    EXPECT_GE(drums.peak(), MIX_PEAK_OPLL * 95 / 100);
    EXPECT_GE(fm.peak() + adpcm.peak(), MIX_PEAK_Y8950 * 95 / 100);
    EXPECT_GT(fm.peak(), 32767) << "the chip's own output would clip";
}

TEST(MixWeightsTable, TheChipsPresentFitTheMixPeak) {
    for (int fm = 0; fm < 2; ++fm) {
        for (int audio = 0; audio < 2; ++audio) {
            const MixWeights w = mix_weights(fm, audio);
            // Weights are fractions of 256: 256 passes a chip unchanged, 128 halves it. A chip
            // that is absent adds nothing to the sum.
            const int32_t sum = (MIX_PEAK_PSG * w.psg + MIX_PEAK_SCC * w.scc + (fm ? MIX_PEAK_OPLL * w.opll : 0) +
                                 (audio ? MIX_PEAK_Y8950 * w.y8950 : 0)) >> 8;
            EXPECT_LE(sum, MIX_PEAK) << "fm " << fm << " audio " << audio;
            EXPECT_GE(sum, fm || audio ? MIX_PEAK * 98 / 100 : 0) << "no more headroom than needed";
        }
    }
    // Without the FM chips, the PSG and the SCC keep their old level.
    EXPECT_EQ(mix_weights(false, false).psg, 256);
    EXPECT_EQ(mix_weights(false, false).scc, 256);
}

TEST_F(MixLevels, AllFourAtFullVolumeNeitherWrapNorClip) {
    set_mixed_chips(audio, true, true);
    full_volume::psg(audio);
    full_volume::scc(audio);
    full_volume::opll(audio, 7, true);
    full_volume::y8950_fm(audio);
    full_volume::y8950_adpcm(audio);
    std::vector<int16_t> out;
    for (int block = 0; block < kFourSeconds / 441; ++block) {
        // 25 blocks of 441 frames put 11025 frames between two strikes.
        if (block % 25 == 0) full_volume::opll_drums(audio);
        // The PSG switched off and on again: the largest steps its DC level makes.
        write_psg(&audio, 7, block % 50 < 25 ? 0x38 : 0x3F);
        const std::vector<int16_t> part = mix(441);
        out.insert(out.end(), part.begin(), part.end());
    }
    int32_t peak = 0, biggest_step = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        peak = std::max(peak, std::abs(int32_t(out[i])));
        // The subtraction is done in int, so a sample wrapping from 32767 to -32768 counts as a
        // step of 65535 and fails the limit below.
        if (i) biggest_step = std::max(biggest_step, std::abs(int32_t(out[i]) - out[i - 1]));
    }
    std::printf("all four at full volume: peak %d, largest step %d\n", peak, biggest_step);
    // A mix clamped at full scale would give 32767, or 32768 on the negative side; both fail here.
    EXPECT_LT(peak, 32767);
    EXPECT_LT(biggest_step, 32768);
    EXPECT_GT(peak, 16384) << "loud, as it should be";
}

} // namespace
