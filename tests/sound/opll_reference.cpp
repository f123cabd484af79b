/*
 * Computes the OPLL's sound one sample at a time from register writes, with little skipped or
 * cached, as a yardstick for a faster generator. Register writes are decoded into patches and into
 * 18 slots, two per channel, and each slot keeps a few derived values (phase step, level, envelope
 * step) that must be refreshed whenever their inputs change. For each sample the generator moves
 * the LFOs and the noise, then runs envelope, phase and sine lookup for each sounding slot, the
 * modulator before its carrier. Levels stay logarithmic until one last table lookup, so gains are
 * applied by adding. The order of steps and each truncation are part of the result.
 */
#include "opll_reference.h"

#include <algorithm>
#include <cmath>

namespace opll_reference {
namespace {

const double PI = 3.14159265358979;

// The chip's fixed curves. Levels are attenuations in 0.1875 dB units; an index of 512 or more
// into the linear table stands for a negative value.
struct Curves {
    // Runs from 253 to 258, with 256 meaning no change.
    std::int32_t vibrato[256];        // frequency factor x 256
    // Runs from 0 to 12, at most 2.25 dB; phase 0 gives 6.
    std::int32_t tremolo[256];        // added attenuation
    std::int16_t linear[1024];        // attenuation to amplitude
    std::uint16_t attack[128];        // envelope units along the attack
    std::int16_t sine[2][512];        // [0] full, [1] half sine, as attenuations
    std::int32_t key_scale_level[16]; // by F-number bits 5-8

    Curves() {
        for (int i = 0; i < 256; ++i) {
            vibrato[i] =
                (std::int32_t)(256 * std::pow(2.0, 13.75 * std::sin(2 * PI * i / 256) / 1200));
            tremolo[i] = (std::int32_t)((std::sin(2 * PI * i / 256) + 1) * 6.3999999999999995);
        }
        for (int i = 0; i < 256; ++i) {
            // One step is 0.1875 dB, and 0.1875 / 20 = 0.009375. Entry 0 is 2047, entry 32 (6 dB)
            // is 1025 and entry 255 is still 8. The zeros above each half let a sine entry (up to
            // 255) and an attenuation (up to 254) be added without a range check.
            linear[i] = (std::int16_t)(2047 * std::pow(10.0, -i * 0.009375));
            linear[256 + i] = 0;
            linear[512 + i] = (std::int16_t)-linear[i];
            linear[768 + i] = 0;
        }
        // Set by hand because the logarithm of 0 has no value; 128 units are enough to silence a
        // slot. The curve falls fast at first: entry 64, halfway, is already down to 17.
        attack[0] = 128;
        // The last entries are just below zero; truncation makes them 0.
        for (int i = 1; i < 128; ++i)
            attack[i] = (std::uint16_t)(127 - 26.380709319112476 * std::log((double)i));
        // A quarter wave is computed and mirrored. The factor is 20 / 0.1875, which turns a
        // logarithm into table steps: j = 1 gives 203, while j = 0, where the sine is zero, takes
        // the limit of 255.
        for (int j = 0; j < 128; ++j) {
            const double s = std::sin(2 * PI * j / 512);
            int v = 255;
            if (s != 0) v = std::min(-(int)(std::log10(s) * 106.66666666666666), 255);
            sine[0][j] = (std::int16_t)v;
            sine[0][255 - j] = (std::int16_t)v;
        }
        for (int j = 0; j < 256; ++j)
            sine[0][256 + j] = (std::int16_t)(sine[0][j] + 512);
        // The second half of the half sine holds the entry for a zero sine, 255, not true silence:
        // at attenuation 0 it still comes out as 8.
        for (int j = 0; j < 256; ++j) {
            sine[1][j] = sine[0][j];
            sine[1][256 + j] = sine[0][0];
        }
        const std::int32_t ksl[16] = {0,  18, 24, 27, 30, 32, 33, 35,
                                      36, 37, 38, 39, 39, 40, 41, 42};
        std::copy(ksl, ksl + 16, key_scale_level);
    }
};

// Built on the first call and shared by every chip after that.
const Curves& curves() {
    static const Curves c;
    return c;
}

// Twice the real multiplier, so that setting 0, which means one half, stays a whole number;
// phase_step_of() divides the factor out again.
const int kMultiplier[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Row 0 is the user instrument, cleared; rows 16-18 are the ones channels 6-8 take in rhythm mode.
const std::uint8_t kRom[19][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x61, 0x61, 0x1E, 0x17, 0xF0, 0x7F, 0x07, 0x17},
    {0x13, 0x41, 0x0F, 0x0D, 0xCE, 0xF5, 0x43, 0x23},
    {0x03, 0x01, 0x9A, 0x04, 0xF3, 0xF4, 0x13, 0x23},
    {0x21, 0x61, 0x1D, 0x07, 0xFA, 0x64, 0x30, 0x28},
    {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x76, 0x18, 0x28},
    {0x31, 0x02, 0x16, 0x05, 0x90, 0x71, 0x00, 0x10},
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x80, 0x10, 0x17},
    {0x23, 0x21, 0x2D, 0x16, 0xC0, 0x70, 0x07, 0x07},
    {0x61, 0x21, 0x1B, 0x06, 0x64, 0x65, 0x18, 0x18},
    {0x61, 0x61, 0x0C, 0x18, 0x85, 0xA0, 0x79, 0x07},
    {0x23, 0x21, 0x87, 0x11, 0xF0, 0xA4, 0x00, 0xF7},
    {0x97, 0xE1, 0x28, 0x07, 0xFF, 0xF3, 0x02, 0xF8},
    {0x61, 0x10, 0x0C, 0x05, 0xF2, 0xC4, 0x40, 0xC8},
    {0x01, 0x01, 0x56, 0x03, 0xB4, 0xB2, 0x23, 0x58},
    {0x61, 0x41, 0x89, 0x03, 0xF1, 0xF4, 0xF0, 0x13},
    {0x04, 0x21, 0x16, 0x00, 0xDF, 0xF8, 0xFF, 0xF8},
    {0x23, 0x32, 0x00, 0x00, 0xD8, 0xF7, 0xF8, 0xF7},
    {0x25, 0x18, 0x00, 0x00, 0xF8, 0xDA, 0xF8, 0x55},
};

// Byte 0 (modulator) or 1 (carrier) of an instrument.
void set_character(Patch& p, std::uint8_t v) {
    // Touches these five fields alone, so a write to register 0 or 1 leaves the rest of the user
    // instrument as it was.
    p.am = (v >> 7) & 1;
    p.pm = (v >> 6) & 1;
    p.eg = (v >> 5) & 1;
    p.kr = (v >> 4) & 1;
    p.ml = v & 15;
}

// Bytes 0, 2, 4 and 6 belong to the modulator and 1, 5 and 7 to the carrier. Byte 3 is shared: it
// holds the carrier's key scaling, both waveforms and the modulator's feedback. The carrier gets
// no total level, as its level comes from the channel volume.
void decode(const std::uint8_t b[8], Patch& mod, Patch& car) {
    mod = Patch{};
    car = Patch{};
    set_character(mod, b[0]);
    set_character(car, b[1]);
    mod.kl = b[2] >> 6;
    mod.tl = b[2] & 63;
    car.kl = b[3] >> 6;
    car.wf = (b[3] >> 4) & 1;
    mod.wf = (b[3] >> 3) & 1;
    mod.fb = b[3] & 7;
    mod.ar = b[4] >> 4;
    mod.dr = b[4] & 15;
    car.ar = b[5] >> 4;
    car.dr = b[5] & 15;
    mod.sl = b[6] >> 4;
    mod.rr = b[6] & 15;
    car.sl = b[7] >> 4;
    car.rr = b[7] & 15;
}

// Each step is 262144, or 8 envelope units (3 dB) after the shift by 15. Level 15 is the end of
// the envelope's range instead of the next step, so the decay runs all the way down.
std::uint32_t sustain_level(int sl) {
    return sl == 15 ? (1u << 22) : (std::uint32_t)sl * 262144u;
}

// The six rhythm slots: slot, its key bit in register 0x0E, its channel.
struct RhythmSlot {
    int slot;
    std::uint8_t bit;
    int channel;
};
// The first two entries share one key bit and are keyed as a pair, which is why write_rhythm()
// starts its loop over single drums at entry 2.
const RhythmSlot kRhythmSlots[6] = {{12, 0x10, 6}, {13, 0x10, 6}, {14, 0x01, 7},
                                    {15, 0x08, 7}, {16, 0x04, 8}, {17, 0x02, 8}};
const int BD1 = 12, BD2 = 13, HH = 14, SD = 15, TOM = 16, CYM = 17;

} // namespace

Chip::Chip(std::uint32_t clock, std::uint32_t rate) {
    // Chip samples (clock / 72) per output sample, about 1.127 for 3579545 Hz at 44100 Hz.
    // Per-sample steps are scaled by it.
    q_ = (1.0 / rate) * (clock * 0.013888888888888888);
    const std::uint32_t d = clock / 72;
    // The constants are 6.4 and 3.7 times 65536, cycles per second on a 16-bit phase. At 44100 Hz
    // the steps round to 10 and 5.
    vibrato_step_ = (std::uint32_t)(q_ * 419430.4 / d + 0.5);
    tremolo_step_ = (std::uint32_t)(q_ * 242483.2 / d + 0.5);
    // Must come before reset(), which carries the slot types over.
    for (int i = 0; i < 18; ++i)
        slots[i].type = i & 1;
    reset();
    load_instruments();
}

std::uint32_t Chip::adjust(std::uint32_t x) const {
    return (std::uint32_t)(x * q_ + 0.5);
}

// For F-number 172 in block 4 with multiplier 1: 172 * 2 * 16 / 4 = 1376, or 1551 after scaling to
// 44100 Hz. The 18-bit phase then wraps every 169 samples, about 261 Hz. Fractions are dropped
// before the scaling, so the order of the two matters.
std::uint32_t Chip::phase_step_of(std::uint32_t fnum, std::uint32_t block, int ml) const {
    return adjust(((fnum * kMultiplier[ml]) << block) >> 2);
}

// Rate 0 never moves and rate 15 crosses the whole attack in one step. In between, r >> 2 raises
// the rate and r & 3 refines it: ar 10 with r 5 gives 15 << 12 = 61440, scaled to 69264 at 44100
// Hz, so the attack takes 61 samples.
std::uint32_t Chip::attack_rate(int ar, std::uint32_t r) const {
    if (ar == 0) return 0;
    if (ar == 15) return 1u << 22;
    const int m = std::min(ar + (int)(r >> 2), 15);
    return adjust((3 * ((r & 3) + 4)) << (m + 1));
}

// Like the attack but six times slower. Rate 0 has to return early, as it could make the shift
// below negative. Rate 7 with r 0 gives 256, scaled to 289 at 44100 Hz: about a third of a second
// over the full range.
std::uint32_t Chip::decay_rate(int rate, std::uint32_t r) const {
    if (rate == 0) return 0;
    const int m = std::min(rate + (int)(r >> 2), 15);
    return adjust(((r & 3) + 4) << (m - 1));
}

std::uint32_t Chip::noise_step_of(std::uint32_t fnum, std::uint32_t block) const {
    return adjust(fnum << block);
}

// ---------------------------------------------------------------------------------------------
// Derived slot values

void Chip::update_phase_step(Slot& s) {
    s.phase_step = phase_step_of(s.fnum, s.block, patch_of(s).ml);
}

void Chip::update_total_level(Slot& s) {
    const Patch& p = patch_of(s);
    // Slots of type 1 take the channel volume, the others the patch's total level. Rhythm mode
    // switches HH and TOM to type 1 for this reason.
    const std::uint32_t level = s.type ? s.volume : (std::uint32_t)p.tl;
    std::uint32_t v = level * 2;
    // Key scaling rises with pitch and is ignored below zero. With F-number 172 (entry 5, 32) in
    // block 7, t is 32; kl 2 halves it to 16, which adds 42 units of 0.375 dB.
    const int t = curves().key_scale_level[s.fnum >> 5] - 6 * (7 - (int)s.block);
    if (p.kl != 0 && t > 0) v += (std::uint32_t)((t >> (3 - p.kl)) * 2.6666666666666665);
    s.total_level = v;
}

void Chip::update_key_scale_rate(Slot& s) {
    const std::uint32_t f8 = s.fnum >> 8;
    // Ranges over 0-15 with kr set and 0-3 without it.
    s.key_scale_rate = patch_of(s).kr ? s.block * 2 + f8 : s.block >> 1;
}

void Chip::update_waveform(Slot& s) {
    s.waveform = patch_of(s).wf;
}

// The step depends on the state, so each change of state has to call this. A held sustain and a
// finished slot fall to the default and stand still.
void Chip::update_eg_step(Slot& s) {
    const Patch& p = patch_of(s);
    const std::uint32_t r = s.key_scale_rate;
    switch (s.state) {
    case kAttack: s.eg_step = attack_rate(p.ar, r); break;
    case kDecay: s.eg_step = decay_rate(p.dr, r); break;
    case kSustain: s.eg_step = decay_rate(p.rr, r); break;
    case kRelease:
        // The channel's sustain bit wins over the patch and gives the slow rate 5. Without it, a
        // patch with eg set releases at its own rr, and other patches at rate 7.
        if (s.sustain)
            s.eg_step = decay_rate(5, r);
        else if (p.eg)
            s.eg_step = decay_rate(p.rr, r);
        else
            s.eg_step = decay_rate(7, r);
        break;
    default: s.eg_step = 0; break;
    }
}

// The key scale rate must be refreshed before the envelope step, which reads it.
void Chip::update(Slot& s) {
    update_phase_step(s);
    update_total_level(s);
    update_key_scale_rate(s);
    update_waveform(s);
    update_eg_step(s);
}

// The old outputs and feedback are kept, so the first new sample is still averaged with the last
// one of the previous note.
void Chip::key_on(Slot& s) {
    s.state = kAttack;
    s.eg_phase = 0;
    s.phase = 0;
    update(s);
}

void Chip::key_off(Slot& s) {
    // In the attack eg_phase counts progress, in the release it counts attenuation, so it is
    // converted through the curve. Halfway, at 64, it becomes 17 units. At the very start it
    // becomes 128, the end of the range, and the release finishes at its first step.
    if (s.state == kAttack) s.eg_phase = (std::uint32_t)curves().attack[s.eg_phase >> 15] << 15;
    s.state = kRelease;
    update(s);
}

// Leaves the derived values stale; callers must update the slots afterwards.
void Chip::set_instrument(int ch, int instrument) {
    channels[ch].instrument = instrument;
    modulator(ch).patch = 2 * instrument;
    carrier(ch).patch = 2 * instrument + 1;
}

// ---------------------------------------------------------------------------------------------
// Reset and registers

void Chip::reset() {
    noise_shift = 0xFFFF;
    vibrato_phase = tremolo_phase = 0;
    noise_a_phase = noise_b_phase = 0;
    noise_a_step = noise_b_step = 0;
    noise_a = noise_b = white_noise = 0;
    for (int i = 0; i < 18; ++i) {
        Slot fresh;
        // HH and TOM may have type 1 here if rhythm mode is on. The mode is still set when the
        // loop below writes 0 to register 0x0E, and that write leaves the mode and restores both
        // types.
        fresh.type = slots[i].type;
        fresh.patch = i & 1;
        slots[i] = fresh;
    }
    for (Channel& c : channels)
        c = Channel{};
    for (unsigned r = 0; r < 64; ++r)
        write(r, 0);
}

// Clears the user instrument too, but neither the registers nor the slots' derived values follow;
// those keep their old figures until the next update.
void Chip::load_instruments() {
    for (int i = 0; i < 19; ++i)
        decode(kRom[i], patches[2 * i], patches[2 * i + 1]);
}

void Chip::write(unsigned reg, std::uint8_t v) {
    // Numbers of 64 and above are aliases of the lower registers.
    reg &= 63;
    Patch& mod0 = patches[0];
    Patch& car0 = patches[1];
    switch (reg) {
    case 0x00:
    case 0x01:
        set_character(patches[reg], v);
        for (int ch = 0; ch < 9; ++ch) {
            // The user patch matters just to channels that play instrument 0. Rhythm channels hold
            // 16-18 and are passed over.
            if (channels[ch].instrument != 0) continue;
            Slot& s = reg == 0 ? modulator(ch) : carrier(ch);
            update_phase_step(s);
            update_key_scale_rate(s);
            update_eg_step(s);
        }
        break;
    case 0x02:
        mod0.kl = v >> 6;
        mod0.tl = v & 63;
        for (int ch = 0; ch < 9; ++ch)
            if (channels[ch].instrument == 0) update_total_level(modulator(ch));
        break;
    case 0x03:
        car0.kl = v >> 6;
        car0.wf = (v >> 4) & 1;
        mod0.wf = (v >> 3) & 1;
        mod0.fb = v & 7;
        for (int ch = 0; ch < 9; ++ch) {
            if (channels[ch].instrument != 0) continue;
            update_waveform(modulator(ch));
            update_waveform(carrier(ch));
        }
        break;
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: {
        Patch& p = patches[reg & 1];
        if (reg < 0x06) {
            p.ar = v >> 4;
            p.dr = v & 15;
        } else {
            p.sl = v >> 4;
            p.rr = v & 15;
        }
        for (int ch = 0; ch < 9; ++ch)
            if (channels[ch].instrument == 0)
                update_eg_step((reg & 1) ? carrier(ch) : modulator(ch));
        break;
    }
    case 0x0E: write_rhythm(v); break;
    default:
        if (reg >= 0x10 && reg <= 0x18) {
            const int ch = (int)reg - 0x10;
            // The ninth F-number bit lives in the block register, so the value stored there is
            // used.
            const std::uint32_t fnum = v + 256u * (registers[0x20 + ch] & 1);
            modulator(ch).fnum = carrier(ch).fnum = fnum;
            update(modulator(ch));
            update(carrier(ch));
            if (ch == 7) noise_a_step = noise_step_of(fnum, carrier(ch).block);
            if (ch == 8) noise_b_step = noise_step_of(fnum, carrier(ch).block);
        } else if (reg >= 0x20 && reg <= 0x28) {
            write_block_key((int)reg - 0x20, v);
        } else if (reg >= 0x30 && reg <= 0x38) {
            write_inst_volume((int)reg - 0x30, v);
        }
        break;
    }
    // Stored last: the handlers above compare the old value with the new one to find key and mode
    // changes.
    registers[reg] = v;
}

void Chip::write_block_key(int ch, std::uint8_t v) {
    const std::uint8_t o = registers[0x20 + ch];
    const std::uint8_t rhythm_reg = registers[0x0E];
    Slot& mod = modulator(ch);
    Slot& car = carrier(ch);
    const std::uint32_t fnum = registers[0x10 + ch] + 256u * (v & 1);
    const std::uint32_t block = (v >> 1) & 7;
    mod.fnum = car.fnum = fnum;
    mod.block = car.block = block;
    // slot_on tells whether a slot was keyed before this write, by the channel's key or, in rhythm
    // mode, by a drum bit. A slot already on is not struck again.
    slot_on[2 * ch] = slot_on[2 * ch + 1] = (o >> 4) & 1;

    if (ch == 7) {
        noise_a_step = noise_step_of(fnum, block);
        if (rhythm) {
            slot_on[SD] |= (rhythm_reg >> 3) & 1;
            slot_on[HH] |= rhythm_reg & 1;
        }
    } else if (ch == 8) {
        noise_b_step = noise_step_of(fnum, block);
        if (rhythm) {
            slot_on[TOM] |= (rhythm_reg >> 2) & 1;
            slot_on[CYM] |= (rhythm_reg >> 1) & 1;
        }
    } else if (ch == 6 && rhythm) {
        slot_on[BD1] |= (rhythm_reg >> 4) & 1;
        slot_on[BD2] |= (rhythm_reg >> 4) & 1;
    }

    if ((o ^ v) & 0x20) {
        car.sustain = (v >> 5) & 1;
        // Modulators ignore the sustain bit, except HH and TOM while rhythm mode gives them type
        // 1.
        if (mod.type == 1) mod.sustain = (v >> 5) & 1;
    }

    if (v & 0x10) {
        if (!slot_on[2 * ch]) key_on(mod);
        if (!slot_on[2 * ch + 1]) key_on(car);
        channels[ch].key = 1;
    } else {
        // The modulator is not released: its envelope goes on while the carrier fades.
        if (slot_on[2 * ch + 1]) key_off(car);
        channels[ch].key = 0;
    }
    update(mod);
    update(car);
}

void Chip::write_inst_volume(int ch, std::uint8_t v) {
    if (!rhythm || ch <= 5) {
        set_instrument(ch, v >> 4);
        // Volume steps are 3 dB, four times the 0.75 dB of a total level, so volume 15 is stored
        // as 60.
        carrier(ch).volume = (v & 15) * 4u;
    } else if (ch == 6) {
        slots[BD2].volume = (v & 15) * 4u;
    } else if (ch == 7) {
        // In rhythm mode the instrument nibble of channels 7 and 8 is the volume of HH or TOM, and
        // the instrument stays as it is.
        slots[HH].volume = (v >> 4) * 4u;
        slots[SD].volume = (v & 15) * 4u;
    } else {
        slots[TOM].volume = (v >> 4) * 4u;
        slots[CYM].volume = (v & 15) * 4u;
    }
    update(modulator(ch));
    update(carrier(ch));
}

void Chip::write_rhythm(std::uint8_t v) {
    const std::uint8_t o = registers[0x0E];
    const int key6 = (registers[0x26] >> 4) & 1;
    const int key7 = (registers[0x27] >> 4) & 1;
    const int key8 = (registers[0x28] >> 4) & 1;
    // Key state before this write, from the old register values, for the edge tests below.
    if (rhythm) {
        slot_on[BD1] = slot_on[BD2] = ((registers[0x26] | o) >> 4) & 1;
        slot_on[SD] = key7 | ((o >> 3) & 1);
        slot_on[HH] = key7 | (o & 1);
        slot_on[TOM] = key8 | ((o >> 2) & 1);
        slot_on[CYM] = key8 | ((o >> 1) & 1);
    } else {
        slot_on[BD1] = slot_on[BD2] = key6;
        slot_on[HH] = slot_on[SD] = key7;
        slot_on[TOM] = slot_on[CYM] = key8;
    }

    const bool on = (v & 0x20) != 0;
    if (on != rhythm) {
        if (on) {
            for (int ch = 6; ch < 9; ++ch)
                set_instrument(ch, ch + 10);
            slots[HH].type = 1;
            slots[TOM].type = 1;
        } else {
            for (int ch = 6; ch < 9; ++ch)
                set_instrument(ch, registers[0x30 + ch] >> 4);
            slots[HH].type = 0;
            slots[TOM].type = 0;
            // Slots that neither a channel key nor a drum bit holds are cut off at once instead of
            // ringing on as melody.
            for (const RhythmSlot& r : kRhythmSlots)
                if (!(registers[0x20 + r.channel] & 0x10) && !(v & r.bit))
                    slots[r.slot].state = kFinished;
        }
        // Set before the keys are handled, so one write can both enter rhythm mode and strike
        // drums.
        rhythm = on;
    }

    if (rhythm) {
        if (v & 0x10) {
            if (!slot_on[BD1]) key_on(slots[BD1]);
            if (!slot_on[BD2]) key_on(slots[BD2]);
            channels[6].key = 1;
        } else {
            // As with melody notes, the carrier alone is released.
            if (slot_on[BD2]) key_off(slots[BD2]);
            channels[6].key = 0;
        }
        for (int i = 2; i < 6; ++i) {
            const RhythmSlot& r = kRhythmSlots[i];
            if (v & r.bit) {
                if (!slot_on[r.slot]) key_on(slots[r.slot]);
            } else if (slot_on[r.slot]) {
                key_off(slots[r.slot]);
            }
        }
    }
    for (const RhythmSlot& r : kRhythmSlots)
        update(slots[r.slot]);
}

// ---------------------------------------------------------------------------------------------
// Generator

// One envelope step; returns envelope units.
std::uint32_t Chip::envelope(Slot& s) {
    const Patch& p = patch_of(s);
    switch (s.state) {
    case kAttack:
        s.eg_phase += s.eg_step;
        // Testing the single bit relies on a step being no larger than 1 << 22, so that the phase
        // cannot jump past it. The sample that ends the attack is at full level.
        if (s.eg_phase & (1u << 22)) {
            s.eg_phase = 0;
            s.state = kDecay;
            update_eg_step(s);
            return 0;
        }
        return curves().attack[s.eg_phase >> 15];
    case kDecay:
        s.eg_phase += s.eg_step;
        if (s.eg_phase < sustain_level(p.sl)) return s.eg_phase >> 15;
        // Any overshoot is dropped, so the note holds or goes on from exactly the sustain level.
        s.eg_phase = sustain_level(p.sl);
        s.state = p.eg ? kSustainHold : kSustain;
        update_eg_step(s);
        return s.eg_phase >> 15;
    case kSustainHold: {
        const std::uint32_t e = s.eg_phase >> 15;
        // A register write can clear eg while the note is held; the decay then starts with the
        // next sample.
        if (!p.eg) {
            s.state = kSustain;
            update_eg_step(s);
        }
        return e;
    }
    case kSustain:
    case kRelease:
        s.eg_phase += s.eg_step;
        if (s.eg_phase >= (1u << 22)) {
            s.state = kFinished;
            return 127;
        }
        return s.eg_phase >> 15;
    // 127 units become an attenuation of 254, one short of silence, so a finished modulator at
    // total level 0 can still give 8 near the crest of the wave.
    default: return 127;
    }
}

// In dB units; 255 is silence.
std::uint32_t Chip::attenuation(const Slot& s, std::uint32_t e) const {
    // Envelope and total level count 0.375 dB units and are doubled to the table's 0.1875 dB; the
    // tremolo is already in table units.
    std::uint32_t a = (e + s.total_level) * 2;
    if (patch_of(s).am) a += (std::uint32_t)tremolo_value;
    return a >= 256 ? 255 : a;
}

void Chip::advance_phase(Slot& s) {
    // The product is truncated, so a step of 1 stands still whenever the vibrato value is below
    // 256.
    if (patch_of(s).pm)
        s.phase += (s.phase_step * (std::uint32_t)vibrato_value) >> 8;
    else
        s.phase += s.phase_step;
    s.phase &= (1u << 18) - 1;
    s.phase_output = s.phase >> 9;
}

std::int32_t Chip::operator_value(const Slot& s, std::uint32_t index, std::uint32_t a) const {
    if (a == 255) return 0;
    return curves().linear[curves().sine[s.waveform][index] + a];
}

void Chip::modulator_sample(Slot& s) {
    const std::uint32_t a = attenuation(s, envelope(s));
    advance_phase(s);
    const int fb = patch_of(s).fb;
    s.output[1] = s.output[0];
    std::uint32_t index = s.phase_output;
    // Feedback is the mean of the last two outputs, taken from before this sample. A mean of 1000
    // with fb 5 shifts the index by 500 >> 2 = 125 of 512 steps. The mask wraps negative shifts
    // too.
    if (fb != 0) index = (s.phase_output + ((s.feedback >> 1) >> (7 - fb))) & 511;
    s.output[0] = operator_value(s, index, a);
    s.feedback = (s.output[0] + s.output[1]) >> 1;
}

std::int32_t Chip::carrier_sample(Slot& s, std::int32_t modulation) {
    const std::uint32_t a = attenuation(s, envelope(s));
    advance_phase(s);
    s.output[1] = s.output[0];
    s.output[0] = operator_value(s, (s.phase_output + modulation) & 511, a);
    // Averaging with the previous sample smooths the output, and lets a note sound for one more
    // sample after its slot falls silent.
    return (s.output[0] + s.output[1]) >> 1;
}

std::int32_t Chip::channel_sample(int ch) {
    // The modulator goes first, because the carrier uses the feedback value of this same sample.
    modulator_sample(modulator(ch));
    return carrier_sample(carrier(ch), modulator(ch).feedback);
}

std::int16_t Chip::calc() {
    const Curves& c = curves();
    tremolo_phase = (tremolo_phase + tremolo_step_) & 0xFFFF;
    tremolo_value = c.tremolo[tremolo_phase >> 8];
    vibrato_phase = (vibrato_phase + vibrato_step_) & 0xFFFF;
    vibrato_value = c.vibrato[vibrato_phase >> 8];

    // The XOR sets bit 16, which the shift brings down to bit 15, so an odd value never becomes 0.
    // Starting from 0xFFFF, the register cannot get stuck at zero.
    if (noise_shift & 1) noise_shift ^= 0x12000;
    noise_shift >>= 1;
    white_noise = (noise_shift & 1) ? 32 : 544;
    noise_a_phase = (noise_a_phase + noise_a_step) & 0x1FFFF;
    // These are offsets into the linear table: 16 lowers the level by 3 dB, and 528 does the same
    // on the negative half. The negative one comes up when both masked bits are clear.
    noise_a = (noise_a_phase & 0x1800) ? 16 : 528;
    noise_b_phase = (noise_b_phase + noise_b_step) & 0x7FFF;
    noise_b = (noise_b_phase & 0x5000) ? 16 : 528;

    std::int32_t sum = 0;
    // The carrier alone decides. Once it has finished, the channel's modulator, phases and outputs
    // stay frozen too.
    for (int ch = 0; ch < (rhythm ? 6 : 9); ++ch)
        if (carrier(ch).state != kFinished) sum += channel_sample(ch);

    if (rhythm) {
        Slot& hh = slots[HH];
        Slot& sd = slots[SD];
        Slot& tom = slots[TOM];
        Slot& cym = slots[CYM];
        // Both phases advance even when the drums have finished. HH and CYM take their sound from
        // the noise values, not from these phases, but channels 7 and 8 use the same slots after
        // rhythm mode.
        advance_phase(hh);
        advance_phase(cym);
        std::int32_t p = 0;
        if (slots[BD2].state != kFinished) p += channel_sample(6);
        if (hh.state != kFinished) {
            const std::uint32_t a = attenuation(hh, envelope(hh));
            if (a < 255)
                p += (c.linear[a + noise_a] + c.linear[a + white_noise] + c.linear[a + noise_b]) >>
                     2;
        }
        if (sd.state != kFinished) {
            const std::uint32_t a = attenuation(sd, envelope(sd));
            advance_phase(sd);
            if (a < 255) {
                // The top phase bit makes a square wave, mixed in equal parts with the noise.
                const std::int32_t tone = (sd.phase & (1u << 17)) ? c.linear[a] : -c.linear[a];
                p += (c.linear[a + white_noise] + tone) >> 1;
            }
        }
        if (tom.state != kFinished) {
            const std::uint32_t a = attenuation(tom, envelope(tom));
            advance_phase(tom);
            if (a < 255) p += c.linear[c.sine[tom.waveform][tom.phase_output] + a];
        }
        if (cym.state != kFinished) {
            const std::uint32_t a = attenuation(cym, envelope(cym));
            if (a < 255) p += (c.linear[a + noise_b] + c.linear[a + noise_a]) >> 1;
        }
        // The drums are summed apart so that they enter the mix at twice the melody's weight.
        sum += 2 * p;
    }
    return (std::int16_t)std::clamp(sum, -32768, 32767);
}

} // namespace opll_reference
