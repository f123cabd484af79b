#include "sound/audio_output.h"

int create_sound_chips(AudioOutput& a, int rate) {
    if (rate <= 0) return 0;
    if (rate < 8192) rate = AUDIO_RATE;
    std::lock_guard<std::mutex> guard(a.lock);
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
    a.chips_created = true;
    return rate;
}

void mix_frames(AudioOutput& a, int16_t* out, int frames) {
    const EmulatorSettings* s = a.settings;
    if (!a.chips_created || (s && !s->msx_snd_enable)) {
        for (int i = 0; i < 2 * frames; ++i) out[i] = 0;
        return;
    }
    for (int i = 0; i < frames; ++i) {
        // The settings are read afresh for every frame: menu changes take effect at once.
        const bool fm = a.fm;
        const bool audio = a.msx_audio && a.y8950;
        const int32_t gain = s ? s->psp_sound_volume : 1;
        int32_t sum = psg_calc(a.psg);
        sum += scc_calc(a.scc);
        if (fm) sum += opll_calc(*a.opll);
        if (audio) sum += y8950_calc(*a.y8950);
        // Integer gain with 16-bit wrap-around, no saturation.
        const int16_t sample = int16_t(uint16_t(uint32_t(sum) * uint32_t(gain)));
        out[2 * i] = sample;
        out[2 * i + 1] = sample;
    }
}

void set_mixed_chips(AudioOutput& a, bool fm, bool msx_audio) {
    std::lock_guard<std::mutex> guard(a.lock);
    a.fm = fm;
    a.msx_audio = msx_audio;
}

int software_gain(const AudioOutput& a) {
    const int volume = a.output_volume ? *a.output_volume : 50;
    return (volume * 128) / 100;
}

void write_psg(AudioOutput* a, uint8_t reg, uint8_t value) {
    if (!a || !a->chips_created) return;
    std::lock_guard<std::mutex> guard(a->lock);
    psg_write(a->psg, reg, value);
}

uint8_t read_psg(AudioOutput* a, uint8_t reg) {
    if (!a || !a->chips_created) return 0xFF;
    std::lock_guard<std::mutex> guard(a->lock);
    return psg_read(a->psg, reg);
}

void write_scc(AudioOutput* a, uint16_t address, uint8_t value) {
    if (!a || !a->chips_created) return;
    std::lock_guard<std::mutex> guard(a->lock);
    scc_write(a->scc, address, value);
}

void write_opll(AudioOutput* a, uint8_t reg, uint8_t value) {
    if (!a || !a->chips_created) return;
    std::lock_guard<std::mutex> guard(a->lock);
    opll_write(*a->opll, reg, value);
}

void write_y8950(AudioOutput* a, int port, uint8_t value) {
    if (!a || !a->chips_created || !a->y8950) return;
    std::lock_guard<std::mutex> guard(a->lock);
    y8950_write(*a->y8950, port, value);
}

uint8_t read_y8950(AudioOutput* a, int port) {
    if (!a || !a->chips_created || !a->y8950) return 0xFF;
    std::lock_guard<std::mutex> guard(a->lock);
    return y8950_read(*a->y8950, port);
}

void reset_sound_chips(AudioOutput* a) {
    if (!a || !a->chips_created) return;
    std::lock_guard<std::mutex> guard(a->lock);
    psg_reset(a->psg);
    scc_reset(a->scc);
    opll_reset(*a->opll);
    if (a->y8950) y8950_reset(*a->y8950);
}
