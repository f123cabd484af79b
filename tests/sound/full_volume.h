#pragma once
// Each sound chip programmed to its loudest: every channel at full level, playing different
// notes. The mixer's weights come from these peaks (MIX_PEAK_*).
#include <cstdint>

#include "sound/audio_output.h"

namespace full_volume {

// Three tones at level 15.
inline void psg(AudioOutput& a) {
    const int period[3] = {254, 127, 85};
    for (uint8_t c = 0; c < 3; ++c) {
        write_psg(&a, uint8_t(2 * c), uint8_t(period[c]));
        write_psg(&a, uint8_t(2 * c + 1), uint8_t(period[c] >> 8));
        write_psg(&a, uint8_t(8 + c), 15);
    }
    write_psg(&a, 7, 0x38);
}

// Five square waves at volume 15, through the enhanced window.
inline void scc(AudioOutput& a) {
    for (unsigned c = 0; c < kSccChannels; ++c) {
        for (unsigned i = 0; i < kSccWaveLength; ++i)
            write_scc(&a, uint16_t(kSccEnhancedWave + 32 * c + i), i < 16 ? 0x7F : 0x80);
        const unsigned period = 100 + 37 * c;
        write_scc(&a, uint16_t(kSccEnhancedPeriod + 2 * c), uint8_t(period));
        write_scc(&a, uint16_t(kSccEnhancedPeriod + 2 * c + 1), uint8_t(period >> 8));
        write_scc(&a, uint16_t(kSccEnhancedVolume + c), 15);
    }
    write_scc(&a, kSccEnhancedEnable, 0x1F);
}

// Nine channels of one ROM instrument at volume 0 (the loudest), a chord over two octaves;
// with `rhythm` channels 6-8 play the five drums instead (key them with opll_drums).
inline void opll(AudioOutput& a, int instrument, bool rhythm) {
    const int fnum[9] = {172, 217, 258, 344, 434, 516, 172, 217, 258};
    const int block[9] = {4, 4, 4, 4, 4, 4, 5, 5, 5};
    for (int ch = 0; ch < 9; ++ch) {
        const bool melody = !rhythm || ch < 6;
        write_opll(&a, uint8_t(kOpllRegInstVolume + ch), uint8_t(melody ? instrument << 4 : 0));
        write_opll(&a, uint8_t(kOpllRegFnumLow + ch), uint8_t(fnum[ch]));
        write_opll(&a, uint8_t(kOpllRegBlockKey + ch),
                   uint8_t((melody ? kOpllKey | kOpllSustain : 0) | (block[ch] << 1) | (fnum[ch] >> 8)));
    }
}
// Strikes the five drums again (call it every quarter second).
inline void opll_drums(AudioOutput& a) {
    write_opll(&a, kOpllRegRhythm, kOpllRhythmOn);
    write_opll(&a, kOpllRegRhythm, kOpllRhythmOn | 0x1F);
}

inline void y8950_reg(AudioOutput& a, unsigned r, unsigned v) {
    write_y8950(&a, kY8950PortAddress, uint8_t(r));
    write_y8950(&a, kY8950PortData, uint8_t(v));
}

// Nine sine carriers at total level 0 (modulators silent), sustained, a chord.
inline void y8950_fm(AudioOutput& a) {
    const unsigned offset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
    for (unsigned ch = 0; ch < 9; ++ch) {
        for (unsigned op : {0u, 3u}) {
            y8950_reg(a, kY8950RegOpFlags + offset[ch] + op, kY8950OpSustained | 1);
            y8950_reg(a, kY8950RegOpLevel + offset[ch] + op, op ? 0 : kY8950TotalLevel);
            y8950_reg(a, kY8950RegOpAttackDecay + offset[ch] + op, 0xF0);
            y8950_reg(a, kY8950RegOpSustainRelease + offset[ch] + op, 0x00);
        }
        y8950_reg(a, kY8950RegFeedback + ch, 0);
        const unsigned fnum = 300 + ch * 45;
        y8950_reg(a, kY8950RegFnumLow + ch, fnum & 0xFF);
        y8950_reg(a, kY8950RegKeyBlock + ch, kY8950KeyOn | (4 << kY8950BlockShift) | (fnum >> 8));
    }
}

// The ADPCM unit at volume 255, looping 4 KB of samples that swing the decoder to its limits.
inline void y8950_adpcm(AudioOutput& a) {
    y8950_reg(a, kY8950RegAdpcmStartLow, 0);
    y8950_reg(a, kY8950RegAdpcmStartHigh, 0);
    y8950_reg(a, kY8950RegAdpcmEndLow, 0xFF);
    y8950_reg(a, kY8950RegAdpcmEndHigh, 0x03);
    for (int i = 0; i < 4096; ++i) y8950_reg(a, kY8950RegAdpcmData, (i / 64) % 2 ? 0x77 : 0xFF);
    y8950_reg(a, kY8950RegAdpcmDeltaNLow, 0x00);
    y8950_reg(a, kY8950RegAdpcmDeltaNHigh, 0x40);
    y8950_reg(a, kY8950RegAdpcmVolume, 255);
    y8950_reg(a, kY8950RegAdpcmStartLow, 0);
    y8950_reg(a, kY8950RegAdpcmControl, kY8950AdpcmStart | kY8950AdpcmRepeat);
}

} // namespace full_volume
