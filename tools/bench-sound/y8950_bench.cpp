// One second of MSX-AUDIO output with nine FM channels and the ADPCM unit busy, for
// instruction counts (target y8950-bench of this folder):
//   valgrind --tool=callgrind --toggle-collect='y8950_calc*' build/tools/bench-sound/y8950-bench
// Pass "rhythm" to play channels 6-8 as the five drums instead.
#include "sound/y8950.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    constexpr int kRate = 44100;
    const bool rhythm = argc > 1 && std::strcmp(argv[1], "rhythm") == 0;
    auto chip = y8950_create(kY8950TypeMsxAudio, 3579545, kRate, 256);
    if (!chip) return 1;
    Y8950State& c = *chip;
    auto reg = [&](unsigned r, unsigned v) {
        y8950_write(c, kY8950PortAddress, std::uint8_t(r));
        y8950_write(c, kY8950PortData, std::uint8_t(v));
    };

    // 4 KB of ADPCM data, looped.
    reg(kY8950RegAdpcmStartLow, 0);
    reg(kY8950RegAdpcmStartHigh, 0);
    reg(kY8950RegAdpcmEndLow, 0xFF);
    reg(kY8950RegAdpcmEndHigh, 0x03);
    for (int i = 0; i < 4096; ++i)
        reg(kY8950RegAdpcmData, std::uint8_t(0x71 + i * 13));
    reg(kY8950RegAdpcmDeltaNLow, 0x20);
    reg(kY8950RegAdpcmDeltaNHigh, 0x4E);
    reg(kY8950RegAdpcmVolume, 200);
    reg(kY8950RegAdpcmStartLow, 0);
    reg(kY8950RegAdpcmControl, kY8950AdpcmStart | kY8950AdpcmRepeat);

    // Nine sustained FM voices with feedback, vibrato and tremolo.
    const std::uint8_t offset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
    for (int ch = 0; ch < 9; ++ch) {
        for (unsigned op : {0u, 3u}) {
            reg(kY8950RegOpFlags + offset[ch] + op,
                kY8950OpSustained | kY8950OpVibrato | kY8950OpTremolo | 1);
            reg(kY8950RegOpLevel + offset[ch] + op, op ? 0x08 : 0x10);
            reg(kY8950RegOpAttackDecay + offset[ch] + op, 0xF4);
            reg(kY8950RegOpSustainRelease + offset[ch] + op, 0x24);
        }
        reg(kY8950RegFeedback + ch, 0x06);
        const int fnum = 400 + 40 * ch;
        reg(kY8950RegFnumLow + ch, fnum & 0xFF);
        reg(kY8950RegKeyBlock + ch, kY8950KeyOn | ((3 + ch % 3) << 2) | (fnum >> 8));
    }
    if (rhythm) reg(kY8950RegRhythm, kY8950RhythmOn | 0x1F);

    std::int64_t sum = 0;
    for (int i = 0; i < kRate; ++i)
        sum += y8950_calc(c);
    std::printf("y8950 %lld\n", static_cast<long long>(sum));
    return 0;
}
