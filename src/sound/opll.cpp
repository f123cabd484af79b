#include "sound/opll.h"

#include <algorithm>

#include "sound/ratio.h"

const std::uint8_t kOpllInstrumentRom[kOpllInstruments][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // 0: user instrument
    {0x61, 0x61, 0x1E, 0x17, 0xF0, 0x7F, 0x07, 0x17}, // 1: violin
    {0x13, 0x41, 0x0F, 0x0D, 0xCE, 0xF5, 0x43, 0x23}, // 2: guitar
    {0x03, 0x01, 0x9A, 0x04, 0xF3, 0xF4, 0x13, 0x23}, // 3: piano
    {0x21, 0x61, 0x1D, 0x07, 0xFA, 0x64, 0x30, 0x28}, // 4: flute
    {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x76, 0x18, 0x28}, // 5: clarinet
    {0x31, 0x02, 0x16, 0x05, 0x90, 0x71, 0x00, 0x10}, // 6: oboe
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x80, 0x10, 0x17}, // 7: trumpet
    {0x23, 0x21, 0x2D, 0x16, 0xC0, 0x70, 0x07, 0x07}, // 8: organ
    {0x61, 0x21, 0x1B, 0x06, 0x64, 0x65, 0x18, 0x18}, // 9: horn
    {0x61, 0x61, 0x0C, 0x18, 0x85, 0xA0, 0x79, 0x07}, // 10: synthesizer
    {0x23, 0x21, 0x87, 0x11, 0xF0, 0xA4, 0x00, 0xF7}, // 11: harpsichord
    {0x97, 0xE1, 0x28, 0x07, 0xFF, 0xF3, 0x02, 0xF8}, // 12: vibraphone
    {0x61, 0x10, 0x0C, 0x05, 0xF2, 0xC4, 0x40, 0xC8}, // 13: synthesizer bass
    {0x01, 0x01, 0x56, 0x03, 0xB4, 0xB2, 0x23, 0x58}, // 14: acoustic bass
    {0x61, 0x41, 0x89, 0x03, 0xF1, 0xF4, 0xF0, 0x13}, // 15: electric guitar
    {0x04, 0x21, 0x16, 0x00, 0xDF, 0xF8, 0xFF, 0xF8}, // 16: bass drum
    {0x23, 0x32, 0x00, 0x00, 0xD8, 0xF7, 0xF8, 0xF7}, // 17: high hat / snare drum
    {0x25, 0x18, 0x00, 0x00, 0xF8, 0xDA, 0xF8, 0x55}, // 18: tom-tom / top cymbal
};

namespace {

constexpr int kRhythmChannel = 6;               // channels 6-8 carry the drums in rhythm mode
constexpr std::uint32_t kAttenuationMute = 255; // this attenuation and more are silence
constexpr std::uint32_t kPhaseMask = (1u << 18) - 1;
constexpr unsigned kPhaseOutputShift = 9; // 18-bit phase to a 512-entry waveform index
constexpr unsigned kEgOutputShift = 15;   // 22-bit envelope phase to envelope units
constexpr std::uint32_t kSnarePhaseBit = 1u << 17;

// Noise levels in dB units: +6 dB and +3 dB attenuation, positive or negative (+512).
constexpr std::uint32_t kNoise6dbPositive = 32;
constexpr std::uint32_t kNoise6dbNegative = 544;
constexpr std::uint32_t kNoise3dbPositive = 16;
constexpr std::uint32_t kNoise3dbNegative = 528;
constexpr std::uint32_t kNoiseFeedback = 0x12000; // taps of the 17-bit shift register
constexpr std::uint32_t kNoiseMask = 0x1FFFF;
constexpr std::uint32_t kNoiseABits = 0x1800; // bits of the channel 7 phase mixed in
constexpr std::uint32_t kNoiseAMask = 0x1FFFF;
constexpr std::uint32_t kNoiseBBits = 0x5000; // bits of the channel 8 phase mixed in
constexpr std::uint32_t kNoiseBMask = 0x7FFF;

// Rhythm key bit of register 0x0E for each rhythm slot, and the channel that carries it.
struct RhythmSlot {
    int slot;
    std::uint8_t key_bit;
    int channel;
};
constexpr RhythmSlot kRhythmSlots[6] = {
    {kOpllSlotBassDrum1, kOpllBassDrum, 6}, {kOpllSlotBassDrum2, kOpllBassDrum, 6},
    {kOpllSlotHighHat, kOpllHighHat, 7},    {kOpllSlotSnare, kOpllSnareDrum, 7},
    {kOpllSlotTom, kOpllTomTom, 8},         {kOpllSlotCymbal, kOpllTopCymbal, 8},
};

// Converts a rate in chip-clock terms (the chip runs at clock / 72) to the output rate, rounded.
std::uint32_t adjust(std::uint32_t clock, std::uint32_t rate, std::uint32_t x) {
    return ratio_round(x, clock, std::uint64_t(72) * rate);
}

const OpllPatch& patch_of(const OpllState& chip, const OpllSlot& slot) {
    return chip.patches[std::min<unsigned>(slot.patch, kOpllPatches - 1)];
}

// Envelope plus total level, in dB units, with the tremolo on top; 255 and more are silence.
inline std::uint32_t attenuation(const OpllSlot& slot, std::uint32_t e) {
    const std::uint32_t a = e * 2 + slot.att_base;
    return a >= kAttenuationMute ? kOpllMuted : a;
}

void update_fixed_output(OpllSlot& slot) {
    slot.eg_fixed_output = slot.eg_fixed_level == kOpllEgMoving
                               ? kOpllEgMoving
                               : attenuation(slot, slot.eg_fixed_level);
}

// The slot's phase increment and attenuation base at the chip's current vibrato and tremolo
// values.
void refresh_vibrato(const OpllState& chip, OpllSlot& slot) {
    const std::uint32_t vibrato =
        (slot.phase_step * static_cast<std::uint32_t>(chip.vibrato_value)) >> 8;
    slot.phase_inc = slot.pm ? vibrato : slot.phase_step;
}

void refresh_tremolo(const OpllState& chip, OpllSlot& slot) {
    slot.att_base =
        slot.total_level * 2 + (static_cast<std::uint32_t>(chip.tremolo_value) & slot.am_mask);
    update_fixed_output(slot);
}

void refresh_lfo(const OpllState& chip, OpllSlot& slot) {
    refresh_vibrato(chip, slot);
    refresh_tremolo(chip, slot);
}

// Where the fast envelope path must hand over to envelope_limit_reached, and which curve it
// reads until then.
void set_eg_limit(const OpllState& chip, OpllSlot& slot) {
    const OpllPatch& p = patch_of(chip, slot);
    slot.eg_curve = 0;
    switch (slot.eg_state) {
    case kOpllEgAttack:
        slot.eg_limit = kOpllEgPhaseEnd;
        slot.eg_curve = 128;
        break;
    case kOpllEgDecay: slot.eg_limit = chip.tables->sustain_level[p.sl & 15]; break;
    case kOpllEgSustainHold:
        // Held at full attenuation (SL 15) or with EG cleared: the slow path decides.
        slot.eg_limit = (p.eg && slot.eg_phase < kOpllEgPhaseEnd) ? 0xFFFFFFFFu : 0;
        break;
    case kOpllEgSustain:
    case kOpllEgRelease: slot.eg_limit = kOpllEgPhaseEnd; break;
    default: // idle and finished: step 0, a constant 127
        slot.eg_limit = 0xFFFFFFFFu;
        slot.eg_curve = 256;
        break;
    }
    // With step 0 below the limit the curve gives the same level every sample; a tone held
    // with EG set keeps its level even at full attenuation, where the slow path reads it.
    slot.eg_fixed_level = kOpllEgMoving;
    if (slot.eg_step == 0) {
        if (slot.eg_phase < slot.eg_limit) {
            const std::uint32_t at = slot.eg_curve | ((slot.eg_phase >> kEgOutputShift) & 127);
            slot.eg_fixed_level = chip.tables->envelope_curve[at & 511];
        } else if (slot.eg_state == kOpllEgSustainHold && p.eg) {
            slot.eg_fixed_level = slot.eg_phase >> kEgOutputShift;
        }
    }
    update_fixed_output(slot);
}

// Refreshes the slot's copies of its patch bits.
void refresh_patch_bits(const OpllState& chip, OpllSlot& slot) {
    const OpllPatch& p = patch_of(chip, slot);
    slot.am_mask = p.am ? 0xFFFFFFFFu : 0;
    slot.pm = p.pm & 1;
    const unsigned fb = p.fb & 7;
    slot.fb_shift = static_cast<std::uint8_t>(fb ? 8 - fb : 0);
    slot.fb_mask = fb ? 0xFFFFFFFFu : 0;
    set_eg_limit(chip, slot);
    refresh_lfo(chip, slot);
}

void update_phase_step(OpllState& chip, OpllSlot& slot) {
    slot.phase_step = chip.rate_tables.phase_step(slot.fnum, slot.block, patch_of(chip, slot).ml);
    refresh_lfo(chip, slot);
}

void update_total_level(OpllState& chip, OpllSlot& slot) {
    const OpllPatch& p = patch_of(chip, slot);
    const std::uint32_t level = (slot.type ? slot.volume : p.tl) & 63;
    slot.total_level =
        chip.tables->total_level[(slot.fnum >> 5) & 15][slot.block & 7][level][p.kl & 3];
    refresh_lfo(chip, slot);
}

void update_key_scale_rate(OpllState& chip, OpllSlot& slot) {
    slot.key_scale_rate =
        chip.tables
            ->key_scale_rate[(slot.fnum >> 8) & 1][slot.block & 7][patch_of(chip, slot).kr & 1];
}

void update_waveform(OpllState& chip, OpllSlot& slot) {
    slot.waveform = (patch_of(chip, slot).wf & 1) ? 512 : 0;
    slot.wave = chip.tables->sine.data() + slot.waveform;
}

void update_eg_step(OpllState& chip, OpllSlot& slot) {
    const OpllPatch& p = patch_of(chip, slot);
    const OpllRateTables& rt = chip.rate_tables;
    const std::uint32_t r = slot.key_scale_rate & 15;
    switch (slot.eg_state) {
    case kOpllEgAttack: slot.eg_step = rt.attack[p.ar & 15][r]; break;
    case kOpllEgDecay: slot.eg_step = rt.decay[p.dr & 15][r]; break;
    case kOpllEgSustain: slot.eg_step = rt.decay[p.rr & 15][r]; break;
    case kOpllEgRelease:
        // SUS holds the release at rate 5; a sustained tone releases with RR, a percussive one
        // at rate 7.
        if (slot.sustain) {
            slot.eg_step = rt.decay[5][r];
        } else if (p.eg) {
            slot.eg_step = rt.decay[p.rr & 15][r];
        } else {
            slot.eg_step = rt.decay[7][r];
        }
        break;
    default: slot.eg_step = 0; break;
    }
    set_eg_limit(chip, slot);
}

void update_slot(OpllState& chip, OpllSlot& slot) {
    refresh_patch_bits(chip, slot);
    update_phase_step(chip, slot);
    update_total_level(chip, slot);
    update_key_scale_rate(chip, slot);
    update_waveform(chip, slot);
    update_eg_step(chip, slot);
}

void key_on(OpllState& chip, OpllSlot& slot) {
    slot.eg_state = kOpllEgAttack;
    slot.eg_phase = 0;
    slot.phase = 0;
    update_slot(chip, slot);
}

void key_off(OpllState& chip, OpllSlot& slot) {
    // The release starts from the level the attack has reached.
    if (slot.eg_state == kOpllEgAttack) {
        slot.eg_phase = static_cast<std::uint32_t>(
                            chip.tables->attack_curve[(slot.eg_phase >> kEgOutputShift) & 127])
                        << kEgOutputShift;
    }
    slot.eg_state = kOpllEgRelease;
    update_slot(chip, slot);
}

void set_instrument(OpllState& chip, int ch, int instrument) {
    OpllChannel& c = chip.channels[ch];
    c.instrument = static_cast<std::uint8_t>(instrument);
    chip.slots[c.modulator].patch = static_cast<std::uint8_t>(2 * instrument);
    chip.slots[c.carrier].patch = static_cast<std::uint8_t>(2 * instrument + 1);
    refresh_patch_bits(chip, chip.slots[c.modulator]);
    refresh_patch_bits(chip, chip.slots[c.carrier]);
}

// Applies fn to the modulator or the carrier of every channel playing the user instrument.
template <typename Fn> void for_user_channels(OpllState& chip, bool carrier, Fn fn) {
    for (OpllChannel& c : chip.channels) {
        if (c.instrument == 0) fn(chip.slots[carrier ? c.carrier : c.modulator]);
    }
}

// Byte 0 or 1 of an instrument (registers 0x00 / 0x01).
void set_character(OpllPatch& p, std::uint8_t v) {
    p.am = (v & kOpllAm) ? 1 : 0;
    p.pm = (v & kOpllVib) ? 1 : 0;
    p.eg = (v & kOpllEgType) ? 1 : 0;
    p.kr = (v & kOpllKsr) ? 1 : 0;
    p.ml = v & kOpllMultiMask;
}

void write_user_character(OpllState& chip, int which, std::uint8_t v) {
    set_character(chip.patches[which], v);
    for_user_channels(chip, which == 1, [&](OpllSlot& s) {
        refresh_patch_bits(chip, s);
        update_phase_step(chip, s);
        update_key_scale_rate(chip, s);
        update_eg_step(chip, s);
    });
}

void write_rhythm(OpllState& chip, std::uint8_t v) {
    const std::uint8_t old = chip.registers[kOpllRegRhythm];
    const std::uint8_t key6 = chip.registers[kOpllRegBlockKey + 6] & kOpllKey;
    const std::uint8_t key7 = chip.registers[kOpllRegBlockKey + 7] & kOpllKey;
    const std::uint8_t key8 = chip.registers[kOpllRegBlockKey + 8] & kOpllKey;
    auto& on = chip.slot_on;
    if (chip.rhythm) {
        on[kOpllSlotBassDrum1] = on[kOpllSlotBassDrum2] =
            (chip.registers[kOpllRegBlockKey + 6] | old) & kOpllKey;
        on[kOpllSlotSnare] = key7 | (old & kOpllSnareDrum);
        on[kOpllSlotHighHat] = key7 | (old & kOpllHighHat);
        on[kOpllSlotTom] = key8 | (old & kOpllTomTom);
        on[kOpllSlotCymbal] = key8 | (old & kOpllTopCymbal);
    } else {
        on[kOpllSlotBassDrum1] = on[kOpllSlotBassDrum2] = key6;
        on[kOpllSlotHighHat] = on[kOpllSlotSnare] = key7;
        on[kOpllSlotTom] = on[kOpllSlotCymbal] = key8;
    }

    const bool rhythm = (v & kOpllRhythmOn) != 0;
    if (rhythm != chip.rhythm) {
        if (rhythm) {
            for (int ch = kRhythmChannel; ch < kOpllChannels; ++ch) {
                set_instrument(chip, ch, ch + 10);
            }
            chip.slots[kOpllSlotHighHat].type = 1;
            chip.slots[kOpllSlotTom].type = 1;
        } else {
            for (int ch = kRhythmChannel; ch < kOpllChannels; ++ch) {
                set_instrument(chip, ch, chip.registers[kOpllRegInstVolume + ch] >> kOpllInstShift);
            }
            chip.slots[kOpllSlotHighHat].type = 0;
            chip.slots[kOpllSlotTom].type = 0;
            for (const RhythmSlot& r : kRhythmSlots) {
                const bool channel_key = chip.registers[kOpllRegBlockKey + r.channel] & kOpllKey;
                if (!channel_key && !(v & r.key_bit)) chip.slots[r.slot].eg_state = kOpllEgFinished;
            }
        }
        chip.rhythm = rhythm;
    }

    if (chip.rhythm) {
        OpllChannel& bass = chip.channels[kRhythmChannel];
        if (v & kOpllBassDrum) {
            if (!on[kOpllSlotBassDrum1]) key_on(chip, chip.slots[kOpllSlotBassDrum1]);
            if (!on[kOpllSlotBassDrum2]) key_on(chip, chip.slots[kOpllSlotBassDrum2]);
            bass.key = 1;
        } else {
            if (on[kOpllSlotBassDrum2]) key_off(chip, chip.slots[kOpllSlotBassDrum2]);
            bass.key = 0;
        }
        for (int i = 2; i < 6; ++i) {
            const RhythmSlot& r = kRhythmSlots[i];
            if (v & r.key_bit) {
                if (!on[r.slot]) key_on(chip, chip.slots[r.slot]);
            } else if (on[r.slot]) {
                key_off(chip, chip.slots[r.slot]);
            }
        }
    }

    for (const RhythmSlot& r : kRhythmSlots)
        update_slot(chip, chip.slots[r.slot]);
}

void write_fnum_low(OpllState& chip, int ch, std::uint8_t v) {
    OpllChannel& c = chip.channels[ch];
    OpllSlot& mod = chip.slots[c.modulator];
    OpllSlot& car = chip.slots[c.carrier];
    const std::uint32_t fnum =
        v + ((chip.registers[kOpllRegBlockKey + ch] & kOpllFnumHigh) ? 256u : 0u);
    mod.fnum = car.fnum = fnum;
    update_slot(chip, mod);
    update_slot(chip, car);
    // Channels 7 and 8 clock the noise that the high hat and the cymbal mix in.
    if (ch == 7) chip.noise_a_step = chip.rate_tables.noise_step(fnum, car.block);
    if (ch == 8) chip.noise_b_step = chip.rate_tables.noise_step(fnum, car.block);
}

void write_block_key(OpllState& chip, int ch, std::uint8_t v) {
    const std::uint8_t old = chip.registers[kOpllRegBlockKey + ch];
    const std::uint8_t rhythm_keys = chip.registers[kOpllRegRhythm];
    OpllChannel& c = chip.channels[ch];
    OpllSlot& mod = chip.slots[c.modulator];
    OpllSlot& car = chip.slots[c.carrier];
    auto& on = chip.slot_on;

    const std::uint32_t fnum =
        chip.registers[kOpllRegFnumLow + ch] + ((v & kOpllFnumHigh) ? 256u : 0u);
    const std::uint32_t block = (v >> kOpllBlockShift) & kOpllBlockMask;
    mod.fnum = car.fnum = fnum;
    mod.block = car.block = block;
    on[c.modulator] = on[c.carrier] = old & kOpllKey;

    if (ch == 7) {
        chip.noise_a_step = chip.rate_tables.noise_step(fnum, block);
        if (chip.rhythm) {
            on[kOpllSlotSnare] |= rhythm_keys & kOpllSnareDrum;
            on[kOpllSlotHighHat] |= rhythm_keys & kOpllHighHat;
        }
    } else if (ch == 8) {
        chip.noise_b_step = chip.rate_tables.noise_step(fnum, block);
        if (chip.rhythm) {
            on[kOpllSlotTom] |= rhythm_keys & kOpllTomTom;
            on[kOpllSlotCymbal] |= rhythm_keys & kOpllTopCymbal;
        }
    } else if (ch == kRhythmChannel && chip.rhythm) {
        on[kOpllSlotBassDrum1] |= rhythm_keys & kOpllBassDrum;
        on[kOpllSlotBassDrum2] |= rhythm_keys & kOpllBassDrum;
    }

    if ((old ^ v) & kOpllSustain) {
        const std::uint8_t sus = (v & kOpllSustain) ? 1 : 0;
        car.sustain = sus;
        if (mod.type == 1) mod.sustain = sus;
    }

    if (v & kOpllKey) {
        if (!on[c.modulator]) key_on(chip, mod);
        if (!on[c.carrier]) key_on(chip, car);
        c.key = 1;
    } else {
        // A channel key off releases only the carrier; the modulator keeps its envelope.
        if (on[c.carrier]) key_off(chip, car);
        c.key = 0;
    }
    update_slot(chip, mod);
    update_slot(chip, car);
}

void write_inst_volume(OpllState& chip, int ch, std::uint8_t v) {
    OpllChannel& c = chip.channels[ch];
    auto& s = chip.slots;
    const std::uint32_t high = (v >> kOpllInstShift) * 4u;
    const std::uint32_t low = (v & kOpllVolumeMask) * 4u;
    if (!chip.rhythm || ch < kRhythmChannel) {
        set_instrument(chip, ch, v >> kOpllInstShift);
        s[c.carrier].volume = low;
    } else if (ch == 6) {
        s[kOpllSlotBassDrum2].volume = low;
    } else if (ch == 7) {
        s[kOpllSlotHighHat].volume = high;
        s[kOpllSlotSnare].volume = low;
    } else {
        s[kOpllSlotTom].volume = high;
        s[kOpllSlotCymbal].volume = low;
    }
    update_slot(chip, s[c.modulator]);
    update_slot(chip, s[c.carrier]);
}

// The rest of an envelope step once the phase, already advanced, has reached the slot's limit:
// the full rules of each state. Returns envelope units.
[[gnu::noinline]] std::uint32_t envelope_limit_reached(OpllState& chip, OpllSlot& slot) {
    const OpllTables& t = *chip.tables;
    const OpllPatch& p = patch_of(chip, slot);
    switch (slot.eg_state) {
    case kOpllEgAttack:
        if (!(slot.eg_phase & kOpllEgPhaseEnd)) {
            return t.attack_curve[(slot.eg_phase >> kEgOutputShift) & 127];
        }
        slot.eg_phase = 0;
        slot.eg_state = kOpllEgDecay;
        update_eg_step(chip, slot);
        return 0;
    case kOpllEgDecay:
        slot.eg_phase = t.sustain_level[p.sl & 15];
        slot.eg_state = p.eg ? kOpllEgSustainHold : kOpllEgSustain;
        update_eg_step(chip, slot);
        return slot.eg_phase >> kEgOutputShift;
    case kOpllEgSustainHold: {
        const std::uint32_t e = slot.eg_phase >> kEgOutputShift;
        if (!p.eg) slot.eg_state = kOpllEgSustain;
        update_eg_step(chip, slot);
        return e;
    }
    case kOpllEgSustain:
    case kOpllEgRelease:
        slot.eg_state = kOpllEgFinished;
        update_eg_step(chip, slot); // a finished slot keeps step 0: its phase stays put
        return 127;
    default: return 127; // idle, finished
    }
}

// Envelope of one sample; leaves the slot's attenuation in eg_output. Every state advances its
// phase by its step (0 for sustain-hold, idle and finished) and, below the state's limit, reads
// the envelope from its curve; state changes are left to envelope_limit_reached.
inline void calc_envelope(OpllState& chip, OpllSlot& slot) {
    if (slot.eg_fixed_output != kOpllEgMoving) {
        slot.eg_output = slot.eg_fixed_output;
        return;
    }
    std::uint32_t e;
    slot.eg_phase += slot.eg_step;
    if (slot.eg_phase >= slot.eg_limit) [[unlikely]] {
        e = envelope_limit_reached(chip, slot);
    } else {
        const std::uint32_t at = slot.eg_curve | ((slot.eg_phase >> kEgOutputShift) & 127);
        e = chip.tables->envelope_curve[at & 511];
    }
    slot.eg_output = attenuation(slot, e);
}

inline void calc_phase(OpllSlot& slot) {
    slot.phase = (slot.phase + slot.phase_inc) & kPhaseMask;
    slot.phase_output = slot.phase >> kPhaseOutputShift;
}

// Operator level for a waveform index; a muted slot lands on a zero entry of the linear table.
// A sine entry is at most 767 and the attenuation at most kOpllMuted, so the sum stays inside
// the table.
inline std::int32_t wave_level(const OpllTables& t, const OpllSlot& slot, std::uint32_t index) {
    const std::size_t db = static_cast<std::uint16_t>(slot.wave[index & 511]) +
                           static_cast<std::size_t>(slot.eg_output);
    return t.linear[db];
}

inline void calc_modulator(OpllState& chip, OpllSlot& slot) {
    calc_envelope(chip, slot);
    calc_phase(slot);
    slot.output[1] = slot.output[0];
    const std::uint32_t feedback =
        static_cast<std::uint32_t>(slot.feedback >> slot.fb_shift) & slot.fb_mask;
    slot.output[0] = wave_level(*chip.tables, slot, slot.phase_output + feedback);
    slot.feedback = (slot.output[0] + slot.output[1]) >> 1;
}

inline std::int32_t calc_carrier(OpllState& chip, OpllSlot& slot, std::int32_t modulation) {
    calc_envelope(chip, slot);
    calc_phase(slot);
    slot.output[1] = slot.output[0];
    slot.output[0] =
        wave_level(*chip.tables, slot, slot.phase_output + static_cast<std::uint32_t>(modulation));
    return (slot.output[0] + slot.output[1]) >> 1;
}

inline std::int32_t calc_channel(OpllState& chip, int ch) {
    OpllSlot& mod = chip.slots[2 * ch];
    OpllSlot& car = chip.slots[2 * ch + 1];
    calc_modulator(chip, mod);
    return calc_carrier(chip, car, mod.feedback);
}

// A slot whose phase and envelope stand still.
inline bool slot_still(const OpllSlot& s) {
    return s.phase_inc == 0 && s.eg_fixed_output != kOpllEgMoving;
}

// Right after its sample: a channel that produced 0 from feedback 0 with both slots still
// produces 0 again from the same inputs, and every value it stores stays as it is.
inline bool channel_at_rest(const OpllState& chip, int ch) {
    const OpllSlot& mod = chip.slots[2 * ch];
    const OpllSlot& car = chip.slots[2 * ch + 1];
    return (car.output[0] | car.output[1] | mod.output[0] | mod.output[1] | mod.feedback) == 0 &&
           slot_still(mod) && slot_still(car);
}

// The melody channels that are not at rest and whose carrier has not finished. Masked is
// false when no channel is at rest.
template <bool FindRest, bool Masked> inline std::int32_t calc_melody(OpllState& chip, int melody) {
    std::int32_t sum = 0;
    std::uint32_t active = chip.active;
    for (int ch = 0; ch < melody; ++ch) {
        if (Masked && !(active & (1u << ch))) continue;
        if (chip.slots[2 * ch + 1].eg_state == kOpllEgFinished) continue;
        sum += calc_channel(chip, ch);
        if (FindRest && channel_at_rest(chip, ch)) active &= ~(1u << ch);
    }
    chip.active = active;
    return sum;
}

inline std::int32_t calc_rhythm(OpllState& chip) {
    const OpllTables& t = *chip.tables;
    auto lin = [&t](std::uint32_t index) -> std::int32_t { return t.linear[index & 1023]; };
    OpllSlot& hh = chip.slots[kOpllSlotHighHat];
    OpllSlot& sd = chip.slots[kOpllSlotSnare];
    OpllSlot& tom = chip.slots[kOpllSlotTom];
    OpllSlot& cym = chip.slots[kOpllSlotCymbal];

    calc_phase(hh);
    calc_phase(cym);

    std::int32_t p = 0;
    if (chip.slots[kOpllSlotBassDrum2].eg_state != kOpllEgFinished) {
        p += calc_channel(chip, kRhythmChannel);
    }
    if (hh.eg_state != kOpllEgFinished) {
        calc_envelope(chip, hh);
        const std::uint32_t a = hh.eg_output;
        if (a < kAttenuationMute) {
            p += (lin(a + chip.noise_a) + lin(a + chip.white_noise) + lin(a + chip.noise_b)) >> 2;
        }
    }
    if (sd.eg_state != kOpllEgFinished) {
        calc_envelope(chip, sd);
        calc_phase(sd);
        const std::uint32_t a = sd.eg_output;
        if (a < kAttenuationMute) {
            const std::int32_t tone = (sd.phase & kSnarePhaseBit) ? lin(a) : -lin(a);
            p += (lin(a + chip.white_noise) + tone) >> 1;
        }
    }
    if (tom.eg_state != kOpllEgFinished) {
        calc_envelope(chip, tom);
        calc_phase(tom);
        if (tom.eg_output < kAttenuationMute) p += wave_level(t, tom, tom.phase_output);
    }
    if (cym.eg_state != kOpllEgFinished) {
        calc_envelope(chip, cym);
        const std::uint32_t a = cym.eg_output;
        if (a < kAttenuationMute) p += (lin(a + chip.noise_b) + lin(a + chip.noise_a)) >> 1;
    }
    return 2 * p;
}

} // namespace

// Made at build time by tools/gen-tables (sine, exponential and logarithm curves).
extern const OpllTables kOpllGeneratedTables;

const OpllTables& opll_tables() {
    return kOpllGeneratedTables;
}

void opll_decode_instrument(const std::uint8_t b[8], OpllPatch& mod, OpllPatch& car) {
    mod = OpllPatch{};
    car = OpllPatch{};
    set_character(mod, b[0]);
    set_character(car, b[1]);
    mod.kl = b[2] >> kOpllKslShift;
    mod.tl = b[2] & kOpllTlMask;
    car.kl = b[3] >> kOpllKslShift;
    car.wf = (b[3] & kOpllCarHalfSine) ? 1 : 0;
    mod.wf = (b[3] & kOpllModHalfSine) ? 1 : 0;
    mod.fb = b[3] & kOpllFbMask;
    mod.ar = b[4] >> kOpllRateHighShift;
    mod.dr = b[4] & kOpllRateLowMask;
    car.ar = b[5] >> kOpllRateHighShift;
    car.dr = b[5] & kOpllRateLowMask;
    mod.sl = b[6] >> kOpllRateHighShift;
    mod.rr = b[6] & kOpllRateLowMask;
    car.sl = b[7] >> kOpllRateHighShift;
    car.rr = b[7] & kOpllRateLowMask;
}

void opll_set_clock(OpllState& chip, std::uint32_t clock, std::uint32_t rate) {
    if (!chip.tables) chip.tables = &opll_tables();
    const OpllTables& t = *chip.tables;
    // A rate of 0 or a clock below 72 Hz would divide by zero.
    if (rate == 0) rate = 1;
    if (clock < 72) clock = 72;
    chip.clock = clock;
    chip.rate = rate;

    OpllRateTables& rt = chip.rate_tables;
    rt.phase.assign(512 * 8 * 16, 0);
    rt.noise.assign(512 * 8, 0);
    // Phase steps of ((F-number x multiple) << block) >> 2 chip steps: for each block and MULTI
    // the F-numbers of one remainder mod 4 are evenly spaced, so each such row is a series.
    const std::uint64_t per = std::uint64_t(72) * rate;
    for (std::uint32_t block = 0; block < 8; ++block) {
        for (std::uint32_t ml = 0; ml < 16; ++ml) {
            const std::uint32_t k = std::uint32_t(t.multiplier[ml]) << block;
            for (std::uint32_t f0 = 0; f0 < 4; ++f0) {
                RoundedRatioSeries series(f0 * k / 4, k, clock, per);
                for (std::uint32_t f = f0; f < 512; f += 4)
                    rt.phase[(f << 7) | (block << 4) | ml] = series.next();
            }
        }
        RoundedRatioSeries noise(0, 1u << block, clock, per);
        for (std::uint32_t f = 0; f < 512; ++f)
            rt.noise[(f << 3) | block] = noise.next();
    }
    for (int r = 0; r < 16; ++r) {
        for (int ar = 0; ar < 16; ++ar) {
            const int m = std::min(ar + (r >> 2), 15);
            if (ar == 0) {
                rt.attack[ar][r] = 0;
            } else if (ar == 15) {
                rt.attack[ar][r] = kOpllEgPhaseEnd; // instant attack
            } else {
                rt.attack[ar][r] = adjust(clock, rate, (3u * ((r & 3) + 4)) << (m + 1));
            }
            rt.decay[ar][r] =
                ar == 0 ? 0
                        : adjust(clock, rate, static_cast<std::uint32_t>((r & 3) + 4) << (m - 1));
        }
    }
    const std::uint32_t d = clock / 72;
    // 6.4 Hz and 3.7 Hz: (clock / 72 / rate) x 2^16 x f / d, rounded.
    const std::uint64_t per_lfo = std::uint64_t(720) * rate * d;
    rt.vibrato_step = ratio_round(clock, 4194304, per_lfo);
    rt.tremolo_step = ratio_round(clock, 2424832, per_lfo);

    for (OpllSlot& s : chip.slots)
        update_slot(chip, s);
    chip.noise_a_step = rt.noise_step(chip.slots[15].fnum, chip.slots[15].block);
    chip.noise_b_step = rt.noise_step(chip.slots[17].fnum, chip.slots[17].block);
    chip.active = (1u << kOpllChannels) - 1;
}

OpllState opll_create(std::uint32_t clock, std::uint32_t rate) {
    OpllState chip;
    chip.tables = &opll_tables();
    for (int ch = 0; ch < kOpllChannels; ++ch) {
        chip.channels[ch].modulator = static_cast<std::uint8_t>(2 * ch);
        chip.channels[ch].carrier = static_cast<std::uint8_t>(2 * ch + 1);
        chip.slots[2 * ch].type = 0;
        chip.slots[2 * ch + 1].type = 1;
    }
    opll_set_clock(chip, clock, rate);
    opll_reset(chip);
    opll_load_instruments(chip);
    return chip;
}

void opll_load_instruments(OpllState& chip) {
    for (int i = 0; i < kOpllInstruments; ++i) {
        opll_decode_instrument(kOpllInstrumentRom[i], chip.patches[2 * i], chip.patches[2 * i + 1]);
    }
    for (OpllSlot& s : chip.slots)
        refresh_patch_bits(chip, s);
    chip.active = (1u << kOpllChannels) - 1;
}

void opll_reset(OpllState& chip) {
    chip.noise_shift = 0xFFFF;
    chip.vibrato_phase = 0;
    chip.tremolo_phase = 0;
    chip.noise_a_phase = chip.noise_b_phase = 0;
    chip.noise_a_step = chip.noise_b_step = 0;
    chip.noise_a = chip.noise_b = chip.white_noise = 0;
    for (int i = 0; i < kOpllSlots; ++i) {
        OpllSlot& s = chip.slots[i];
        const std::uint8_t type = s.type;
        s = OpllSlot{};
        s.type = type;
        s.patch = static_cast<std::uint8_t>(i & 1); // the user instrument
    }
    for (OpllChannel& c : chip.channels) {
        c.instrument = 0;
        c.key = 0;
    }
    for (unsigned reg = 0; reg < kOpllRegisterCount; ++reg)
        opll_write(chip, reg, 0);
}

void opll_write(OpllState& chip, unsigned reg, std::uint8_t v) {
    reg &= kOpllRegisterMask;
    chip.active = (1u << kOpllChannels) - 1; // whatever it changes is computed again
    OpllPatch& mod0 = chip.patches[0];
    OpllPatch& car0 = chip.patches[1];
    switch (reg) {
    case kOpllRegModCharacter:
    case kOpllRegCarCharacter: write_user_character(chip, static_cast<int>(reg), v); break;
    case kOpllRegModLevel:
        mod0.kl = v >> kOpllKslShift;
        mod0.tl = v & kOpllTlMask;
        for_user_channels(chip, false, [&](OpllSlot& s) { update_total_level(chip, s); });
        break;
    case kOpllRegWaveFeedback:
        // The carrier's new KSL waits for its next total-level update.
        car0.kl = v >> kOpllKslShift;
        car0.wf = (v & kOpllCarHalfSine) ? 1 : 0;
        mod0.wf = (v & kOpllModHalfSine) ? 1 : 0;
        mod0.fb = v & kOpllFbMask;
        for_user_channels(chip, false, [&](OpllSlot& s) {
            refresh_patch_bits(chip, s);
            update_waveform(chip, s);
        });
        for_user_channels(chip, true, [&](OpllSlot& s) { update_waveform(chip, s); });
        break;
    case kOpllRegModAttackDecay:
    case kOpllRegCarAttackDecay: {
        OpllPatch& p = chip.patches[reg - kOpllRegModAttackDecay];
        p.ar = v >> kOpllRateHighShift;
        p.dr = v & kOpllRateLowMask;
        for_user_channels(chip, reg == kOpllRegCarAttackDecay,
                          [&](OpllSlot& s) { update_eg_step(chip, s); });
        break;
    }
    case kOpllRegModSustainRelease:
    case kOpllRegCarSustainRelease: {
        OpllPatch& p = chip.patches[reg - kOpllRegModSustainRelease];
        p.sl = v >> kOpllRateHighShift;
        p.rr = v & kOpllRateLowMask;
        for_user_channels(chip, reg == kOpllRegCarSustainRelease,
                          [&](OpllSlot& s) { update_eg_step(chip, s); });
        break;
    }
    case kOpllRegRhythm: write_rhythm(chip, v); break;
    default:
        if (reg >= kOpllRegFnumLow && reg < kOpllRegFnumLow + kOpllChannels) {
            write_fnum_low(chip, static_cast<int>(reg - kOpllRegFnumLow), v);
        } else if (reg >= kOpllRegBlockKey && reg < kOpllRegBlockKey + kOpllChannels) {
            write_block_key(chip, static_cast<int>(reg - kOpllRegBlockKey), v);
        } else if (reg >= kOpllRegInstVolume && reg < kOpllRegInstVolume + kOpllChannels) {
            write_inst_volume(chip, static_cast<int>(reg - kOpllRegInstVolume), v);
        }
        break;
    }
    chip.registers[reg] = v;
}

std::int16_t opll_saturate(std::int32_t sum) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(sum, -32768, 32767));
}

std::int16_t opll_calc(OpllState& chip) {
    const OpllTables& t = *chip.tables;
    const OpllRateTables& rt = chip.rate_tables;

    chip.tremolo_phase = (chip.tremolo_phase + rt.tremolo_step) & 0xFFFF;
    const std::int32_t tremolo = t.tremolo[chip.tremolo_phase >> 8];
    chip.vibrato_phase = (chip.vibrato_phase + rt.vibrato_step) & 0xFFFF;
    const std::int32_t vibrato = t.vibrato[chip.vibrato_phase >> 8];
    // Only the slots with AM or PM set depend on these values; the others already hold their
    // plain attenuation base and phase step.
    if (tremolo != chip.tremolo_value) [[unlikely]] { // at most every 51 samples at 44.1 kHz
        chip.tremolo_value = tremolo;
        for (int i = 0; i < kOpllSlots; ++i) {
            if (!chip.slots[i].am_mask) continue;
            refresh_tremolo(chip, chip.slots[i]);
            chip.active |= 1u << (i / 2);
        }
    }
    if (vibrato != chip.vibrato_value) [[unlikely]] { // at most every 25 samples
        chip.vibrato_value = vibrato;
        for (int i = 0; i < kOpllSlots; ++i) {
            if (!chip.slots[i].pm) continue;
            refresh_vibrato(chip, chip.slots[i]);
            chip.active |= 1u << (i / 2);
        }
    }

    std::uint32_t n = chip.noise_shift & kNoiseMask;
    if (n & 1) n ^= kNoiseFeedback;
    n >>= 1;
    chip.noise_shift = n;
    chip.white_noise = (n & 1) ? kNoise6dbPositive : kNoise6dbNegative;
    chip.noise_a_phase = (chip.noise_a_phase + chip.noise_a_step) & kNoiseAMask;
    chip.noise_a = (chip.noise_a_phase & kNoiseABits) ? kNoise3dbPositive : kNoise3dbNegative;
    chip.noise_b_phase = (chip.noise_b_phase + chip.noise_b_step) & kNoiseBMask;
    chip.noise_b = (chip.noise_b_phase & kNoiseBBits) ? kNoise3dbPositive : kNoise3dbNegative;

    const int melody = chip.rhythm ? kRhythmChannel : kOpllChannels;
    const std::uint32_t all = (1u << melody) - 1;
    std::int32_t sum;
    if (chip.rest_countdown == 0) [[unlikely]] {
        chip.rest_countdown = kOpllRestCheck - 1;
        sum = calc_melody<true, true>(chip, melody);
    } else {
        --chip.rest_countdown;
        if ((chip.active & all) == all)
            sum = calc_melody<false, false>(chip, melody);
        else
            sum = calc_melody<false, true>(chip, melody);
    }
    if (chip.rhythm) sum += calc_rhythm(chip);
    return opll_saturate(sum);
}
