#include "sound/audio_output.h"

#include <algorithm>
#include <cstring>

namespace {

// Shares over 256 before scaling: the PSG, the SCC and the OPLL as they have always been
// mixed, the MSX-AUDIO at a quarter, so that one of its channels at full level (8,192) sounds
// as loud as one of the OPLL's (2,047).
constexpr int32_t kSharePsg = 256, kShareScc = 256, kShareOpll = 256, kShareY8950 = 64;
constexpr int kWeightShift = 8;

// High-pass: a first-order one, y = x - average, with the average following x by 1/2048 of the
// difference each sample (time constant 46 ms, corner 3.4 Hz at 44,100 Hz). The average is
// kept in 1/4096 units; the weighted mix is below 2^18, so it fits 32 bits.
constexpr int kDcFraction = 12;
constexpr int kDcShift = 11;

int16_t saturate16(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, -32768, 32767));
}

bool sound_enabled(const AudioOutput& a) {
    return !a.settings || a.settings->msx_snd_enable;
}

// The frames due by `cycles` (SoundTime).
uint64_t due_frames(SoundTime& t, uint64_t cycles, uint32_t rate) {
    if (cycles < t.base_cycles || cycles - t.base_cycles > (0xFFFFFFFFu - SOUND_CLOCK) / rate) {
        t.base_cycles = cycles;
        t.base_due = cycles * rate / SOUND_CLOCK;
        t.base_rest = uint32_t(cycles * rate % SOUND_CLOCK);
        return t.base_due;
    }
    const uint32_t scaled = uint32_t(cycles - t.base_cycles) * rate + t.base_rest;
    t.base_cycles = cycles;
    t.base_due += scaled / SOUND_CLOCK;
    t.base_rest = scaled % SOUND_CLOCK;
    return t.base_due;
}

// The consumer's gain: the sound volume setting times the software gain of the output volume.
void update_gain(AudioOutput& a) {
    const int volume = a.settings ? a.settings->psp_sound_volume : 1;
    const int output = a.output_volume ? *a.output_volume : 50;
    if (volume == a.gain_inputs[0] && output == a.gain_inputs[1]) return;
    a.gain_inputs[0] = volume;
    a.gain_inputs[1] = output;
    // Both are clamped where they are read; 10 x 128 keeps the product within 32 bits.
    const int32_t v = std::clamp(volume, 0, 10);
    a.ring.gain.store(v * software_gain(a), std::memory_order_relaxed);
}

} // namespace

MixWeights mix_weights(bool fm, bool msx_audio) {
    // The shares are scaled down together until the chips present fit MIX_PEAK.
    int32_t total = (MIX_PEAK_PSG * kSharePsg + MIX_PEAK_SCC * kShareScc) >> kWeightShift;
    if (fm) total += (MIX_PEAK_OPLL * kShareOpll) >> kWeightShift;
    if (msx_audio) total += (MIX_PEAK_Y8950 * kShareY8950) >> kWeightShift;
    const int32_t scale = std::min<int32_t>(256, (MIX_PEAK << 8) / total);
    MixWeights w;
    w.psg = (kSharePsg * scale) >> 8;
    w.scc = (kShareScc * scale) >> 8;
    w.opll = (kShareOpll * scale) >> 8;
    w.y8950 = (kShareY8950 * scale) >> 8;
    return w;
}

int create_sound_chips(AudioOutput& a, int rate) {
    if (rate <= 0) return 0;
    if (rate < 8192) rate = AUDIO_RATE;
    a.opll = std::make_unique<OpllState>(opll_create(SOUND_CLOCK, uint32_t(rate)));
    opll_reset(*a.opll);
    opll_load_instruments(*a.opll);
    a.y8950 = y8950_create(Y8950_TYPE_MSX_AUDIO, int(SOUND_CLOCK), rate, Y8950_MEMORY_KB);
    if (a.y8950) y8950_reset(*a.y8950);
    a.psg = psg_create();
    psg_set_clock(a.psg, SOUND_CLOCK, uint32_t(rate));
    psg_reset(a.psg);
    psg_set_volume_table(a.psg, kPsgTableAy8910);
    a.scc = scc_create();
    scc_set_clock(a.scc, SOUND_CLOCK, uint32_t(rate));
    scc_reset(a.scc);
    a.rate = rate;
    a.chips_created = true;
    a.weights = mix_weights(a.fm, a.msx_audio);
    a.dc_level = 0;
    if (a.ring.frames.empty()) sound_ring_init(a.ring, 0);
    return rate;
}

void mix_frames(AudioOutput& a, int16_t* out, int frames) {
    if (!a.chips_created || !sound_enabled(a)) {
        std::memset(out, 0, size_t(frames) * sizeof *out);
        return;
    }
    const bool fm = a.fm && a.opll;
    const bool audio = a.msx_audio && a.y8950;
    const MixWeights w = a.weights;
    int32_t dc = a.dc_level;
    for (int i = 0; i < frames; ++i) {
        int32_t sum = psg_calc(a.psg) * w.psg + scc_calc(a.scc) * w.scc;
        if (fm) sum += opll_calc(*a.opll) * w.opll;
        if (audio) sum += y8950_calc_wide(*a.y8950) * w.y8950;
        sum >>= kWeightShift;
        dc += ((sum << kDcFraction) - dc) >> kDcShift;
        out[i] = saturate16(sum - (dc >> kDcFraction));
    }
    a.dc_level = dc;
}

void set_mixed_chips(AudioOutput& a, bool fm, bool msx_audio) {
    render_sound(a);
    a.fm = fm;
    a.msx_audio = msx_audio;
    a.weights = mix_weights(fm, msx_audio);
}

int software_gain(const AudioOutput& a) {
    const int volume = a.output_volume ? std::clamp(*a.output_volume, 0, 100) : 50;
    return (volume * 128) / 100;
}

uint64_t sound_now(const AudioOutput& a) {
    if (!a.clock.granted) return 0;
    const uint64_t granted = *a.clock.granted;
    const int64_t left = a.clock.left ? *a.clock.left : 0;
    // Before the first period is counted the budget can exceed what was granted: time 0.
    if (left > 0 && uint64_t(left) > granted) return 0;
    return granted - uint64_t(left);
}

void set_sound_rendering(AudioOutput& a, bool on) {
    a.rendering = on && a.chips_created;
    if (!a.rendering) return;
    const uint64_t now = sound_now(a);
    SoundTime& t = a.time;
    t.base_cycles = now;
    t.base_due = t.frames_done = now * uint32_t(a.rate) / SOUND_CLOCK;
    t.base_rest = uint32_t(now * uint32_t(a.rate) % SOUND_CLOCK);
    update_gain(a);
}

void render_sound_until(AudioOutput& a, uint64_t cycle) {
    if (!a.rendering) return;
    SoundTime& t = a.time;
    const uint64_t due = due_frames(t, cycle, uint32_t(a.rate));
    if (due <= t.frames_done) return;
    uint64_t n = due - t.frames_done;
    t.frames_done = due;
    if (!sound_enabled(a)) return; // passed over: the chips stand still
    update_gain(a);
    // More than a second at once (a jump of the time) is passed over as well.
    if (n > uint64_t(a.rate)) n = uint64_t(a.rate);
    int16_t block[64];
    while (n > 0) {
        const int k = int(std::min<uint64_t>(n, std::size(block)));
        mix_frames(a, block, k);
        if (!a.muted) sound_ring_push(a.ring, block, uint32_t(k));
        n -= uint64_t(k);
    }
}

void write_psg(AudioOutput* a, uint8_t reg, uint8_t value) {
    if (!a || !a->chips_created) return;
    render_sound(*a);
    psg_write(a->psg, reg, value);
}

uint8_t read_psg(AudioOutput* a, uint8_t reg) {
    if (!a || !a->chips_created) return 0xFF;
    return psg_read(a->psg, reg);
}

void write_scc(AudioOutput* a, uint16_t address, uint8_t value) {
    if (!a || !a->chips_created) return;
    render_sound(*a);
    scc_write(a->scc, address, value);
}

void scc_window_view(const AudioOutput* a, uint8_t* window) {
    std::memset(window, 0xFF, kSccWindowSize);
    if (!a || !a->chips_created) return;
    static_assert(sizeof a->scc.waveform == kSccChannels * kSccWaveLength);
    std::memcpy(window, a->scc.waveform.data(), 4 * kSccWaveLength);
}

void write_opll(AudioOutput* a, uint8_t reg, uint8_t value) {
    if (!a || !a->chips_created) return;
    render_sound(*a);
    opll_write(*a->opll, reg, value);
}

void write_y8950(AudioOutput* a, int port, uint8_t value) {
    if (!a || !a->chips_created || !a->y8950) return;
    render_sound(*a);
    y8950_run_timers(*a->y8950, sound_now(*a));
    y8950_write(*a->y8950, port, value);
}

uint8_t read_y8950(AudioOutput* a, int port) {
    if (!a || !a->chips_created || !a->y8950) return 0xFF;
    // The ADPCM unit's end flag and the timers' flags as they stand now.
    render_sound(*a);
    y8950_run_timers(*a->y8950, sound_now(*a));
    return y8950_read(*a->y8950, port);
}

void reset_sound_chips(AudioOutput* a) {
    if (!a || !a->chips_created) return;
    render_sound(*a);
    psg_reset(a->psg);
    scc_reset(a->scc);
    opll_reset(*a->opll);
    if (a->y8950) y8950_reset(*a->y8950);
}
