// One second of mixed output (44,100 frames through mix_frames, in 512-frame blocks) with all
// four chips enabled, for instruction counts. The scenario is the first argument:
//   idle  every chip reset and nothing playing
//   opll  PSG and SCC busy, the OPLL with nine channels, the Y8950 enabled but idle
//   both  as opll, and the Y8950 with nine FM channels and looping ADPCM as well
//   rhythm  as both, with channels 6-8 of both FM chips playing the five drums
// Per chip and in total, from one run (inclusive costs of mix_frames and the four generators):
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build/tools/bench-sound/sound-bench opll
//   callgrind_annotate --inclusive=yes cg.out | grep -E 'mix_frames|_calc'
#include "sound/audio_output.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Three tones, noise on A, A on a rising triangle envelope; five SCC channels at full volume.
void play_psg_scc(AudioOutput& a) {
    psg_write(a.psg, kPsgMixer, 0x30);
    const std::uint8_t psg_regs[][2] = {{0, 0xFE},  {1, 0},     {2, 0x7F}, {3, 0},    {4, 0x55},
                                        {5, 1},     {6, 0x0C},  {8, 0x10}, {9, 0x0C}, {10, 0x0F},
                                        {11, 0x00}, {12, 0x02}, {13, 0x0E}};
    for (const auto& r : psg_regs)
        psg_write(a.psg, r[0], r[1]);
    for (unsigned c = 0; c < kSccChannels; ++c) {
        for (unsigned i = 0; i < kSccWaveLength; ++i)
            scc_write(a.scc, kSccEnhancedWave + 32 * c + i, static_cast<std::uint8_t>(i * 8 + c));
        const unsigned period = 100 + 37 * c;
        scc_write(a.scc, kSccEnhancedPeriod + 2 * c, period & 0xFF);
        scc_write(a.scc, kSccEnhancedPeriod + 2 * c + 1, period >> 8);
        scc_write(a.scc, kSccEnhancedVolume + c, 15);
    }
    scc_write(a.scc, kSccEnhancedDeform, kSccDeformRotateLast);
}

// Nine sustained ROM instruments in block 4.
void play_opll(OpllState& chip, bool rhythm) {
    const int instruments[9] = {1, 4, 5, 7, 8, 9, 10, 11, 12};
    for (int ch = 0; ch < 9; ++ch) {
        const int fnum = 172 + 23 * ch;
        opll_write(chip, kOpllRegInstVolume + ch, static_cast<std::uint8_t>(instruments[ch] << 4));
        opll_write(chip, kOpllRegFnumLow + ch, static_cast<std::uint8_t>(fnum));
        opll_write(chip, kOpllRegBlockKey + ch,
                   static_cast<std::uint8_t>(kOpllKey | (4 << 1) | (fnum >> 8)));
    }
    if (rhythm) opll_write(chip, kOpllRegRhythm, kOpllRhythmOn | 0x1F);
}

// Nine sustained voices with feedback, vibrato and tremolo, and 4 KB of ADPCM data looped.
void play_y8950(Y8950State& c, bool rhythm) {
    auto reg = [&](unsigned r, unsigned v) {
        y8950_write(c, kY8950PortAddress, std::uint8_t(r));
        y8950_write(c, kY8950PortData, std::uint8_t(v));
    };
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
}

} // namespace

int main(int argc, char** argv) {
    const char* scenario = argc > 1 ? argv[1] : "opll";
    const bool idle = std::strcmp(scenario, "idle") == 0;
    const bool rhythm = std::strcmp(scenario, "rhythm") == 0;
    const bool both = rhythm || std::strcmp(scenario, "both") == 0;
    if (!idle && !both && std::strcmp(scenario, "opll") != 0) {
        std::fprintf(stderr, "usage: sound-bench [idle|opll|both|rhythm]\n");
        return 2;
    }

    EmulatorSettings settings;
    AudioOutput a;
    a.settings = &settings;
    if (create_sound_chips(a, AUDIO_RATE) != AUDIO_RATE || !a.y8950) return 1;
    set_mixed_chips(a, true, true);
    if (!idle) {
        play_psg_scc(a);
        play_opll(*a.opll, rhythm);
    }
    if (both) play_y8950(*a.y8950, rhythm);

    static std::int16_t block[AUDIO_BLOCK_FRAMES];
    std::int64_t sum = 0;
    for (int done = 0; done < AUDIO_RATE; done += AUDIO_BLOCK_FRAMES) {
        const int frames =
            AUDIO_RATE - done < AUDIO_BLOCK_FRAMES ? AUDIO_RATE - done : AUDIO_BLOCK_FRAMES;
        mix_frames(a, block, frames);
        for (int i = 0; i < frames; ++i)
            sum += block[i];
    }
    std::printf("%s %lld\n", scenario, static_cast<long long>(sum));
    return 0;
}
