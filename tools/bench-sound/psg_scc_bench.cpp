// One second of PSG and SCC output with every channel busy, for instruction counts (target
// psg-scc-bench of this folder):
//   valgrind --tool=callgrind --toggle-collect='psg_calc*' build/tools/bench-sound/psg-scc-bench
//   valgrind --tool=callgrind --toggle-collect='scc_calc*' build/tools/bench-sound/psg-scc-bench
#include "sound/psg.h"
#include "sound/scc.h"

#include <cstdint>
#include <cstdio>

int main() {
    constexpr unsigned kRate = 44100;

    PsgState psg = psg_create();
    psg_set_clock(psg, 3579545, kRate);
    psg_reset(psg);
    psg_set_volume_table(psg, kPsgTableAy8910);
    psg_write(psg, kPsgMixer, 0x30);                        // tones A-C, noise on A
    const std::uint8_t psg_regs[][2] = {{0, 0xFE},  {1, 0}, // A: 440 Hz
                                        {2, 0x7F},  {3, 0}, // B
                                        {4, 0x55},  {5, 1}, // C
                                        {6, 0x0C},          // noise
                                        {8, 0x10},          // A follows the envelope
                                        {9, 0x0C},  {10, 0x0F}, {11, 0x00},
                                        {12, 0x02}, {13, 0x0E}}; // rising triangle
    for (const auto& r : psg_regs)
        psg_write(psg, r[0], r[1]);

    SccState scc = scc_create();
    scc_set_clock(scc, 3579545, kRate);
    scc_reset(scc);
    for (unsigned c = 0; c < kSccChannels; ++c) {
        for (unsigned i = 0; i < kSccWaveLength; ++i)
            scc_write(scc, kSccEnhancedWave + 32 * c + i, static_cast<std::uint8_t>(i * 8 + c));
        const unsigned period = 100 + 37 * c;
        scc_write(scc, kSccEnhancedPeriod + 2 * c, period & 0xFF);
        scc_write(scc, kSccEnhancedPeriod + 2 * c + 1, period >> 8);
        scc_write(scc, kSccEnhancedVolume + c, 15);
    }
    scc_write(scc, kSccEnhancedDeform, kSccDeformRotateLast);

    std::int64_t psg_sum = 0, scc_sum = 0;
    for (unsigned i = 0; i < kRate; ++i) {
        psg_sum += psg_calc(psg);
        scc_sum += scc_calc(scc);
    }
    std::printf("psg %lld scc %lld\n", static_cast<long long>(psg_sum),
                static_cast<long long>(scc_sum));
    return 0;
}
