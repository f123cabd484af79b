// Y8950 (MSX-AUDIO) FM and ADPCM synthesis, one output sample per call.
#include "sound/y8950.h"

#include <algorithm>
#include <limits>
#include <new>

#include "sound/ratio.h"

namespace {

constexpr int kSineMask = kY8950SineEntries - 1;
constexpr std::uint32_t kEnvelopeLast = kY8950EnvelopeEntries - 1; // counter 2^29 >> 16
constexpr std::uint32_t kEnvelopeMask = kY8950EnvelopeStorage - 1;
constexpr std::uint32_t kEnvFraction = 16; // counter >> 16 = curve entry
constexpr std::int32_t kInstantAttack = (1 << 28) - 1;
constexpr unsigned kLfoShift = 23; // 2^32 counter to 512 entries
constexpr int kNoise = 256;        // rhythm noise: 6 dB in envelope steps

// Output: the sum is saturated to 15 bits of magnitude above the 13 dropped ones.
constexpr int kOutputShift = 13;

// ADPCM decoder limits and fixed point.
constexpr std::int64_t kAdpcmOne = 0x10000; // one nibble in the step accumulator
constexpr std::int32_t kAdpcmDeltaDefault = 127;
constexpr std::int32_t kAdpcmDeltaMax = 24576;
constexpr std::int32_t kAdpcmDecodeMax = 32767;
constexpr std::int32_t kAdpcmDecodeMin = -32768;
constexpr std::int32_t kAdpcmDecodeRange = 32768;
constexpr int kAdpcmDummyReads = 2; // reads of 0x0F that return 0 after a register write

// The highest clock / rate ratio for which every per-chip step fits its integer type.
constexpr std::int64_t kMaxClockPerSample = 512;

std::int32_t saturate32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// ---------------------------------------------------------------------------------------------
// FM operators

std::uint32_t rate_entry(const std::array<std::int32_t, kY8950RateEntries>& rates, int row,
                         int index) {
    if (row < 0) return 0;
    return std::uint32_t(rates[std::clamp(row + index, 0, kY8950RateEntries - 1)]);
}

// Keeps env_fixed in step with the envelope and the level: every change of either ends here.
void update_env_fixed(Y8950Slot& s) {
    s.env_fixed = kY8950EnvMoving;
    if (s.env_step == 0 && s.env_counter < s.env_end)
        s.env_fixed =
            s.tll_now + y8950_tables().envelope[(s.env_counter >> kEnvFraction) & kEnvelopeMask];
}

void slot_key_on(Y8950Slot& s) {
    s.phase = 0;
    s.env_mode = kY8950EnvAttack;
    s.env_step = s.attack_step;
    s.env_counter = 0;
    s.env_end = kY8950EnvAttackEnd;
    update_env_fixed(s);
}

void slot_key_off(Y8950Slot& s) {
    if (s.env_mode == kY8950EnvRelease) return;
    s.env_mode = kY8950EnvRelease;
    // A release during the attack starts from full level, not from the level reached.
    if (s.env_counter < kY8950EnvAttackEnd) s.env_counter = kY8950EnvAttackEnd;
    s.env_end = kY8950EnvOff;
    s.env_step = s.release_step;
    update_env_fixed(s);
}

// Keys both slots of a channel; a key on also clears the modulator's feedback memory.
void channel_key(Y8950Channel& ch, bool on) {
    if (on) {
        ch.modulator_out = {0, 0};
        slot_key_on(ch.slots[0]);
        slot_key_on(ch.slots[1]);
    } else {
        slot_key_off(ch.slots[0]);
        slot_key_off(ch.slots[1]);
    }
}

// The slot's level and phase step with the current tremolo and vibrato values applied; the
// generator refreshes the slots that follow a value when it changes.
void refresh_level(const Y8950State& c, Y8950Slot& s) {
    s.tll_now = s.tll + (s.tremolo ? c.tremolo_now : 0);
    update_env_fixed(s);
}

void refresh_step(const Y8950State& c, Y8950Slot& s) {
    s.step_now =
        s.vibrato ? std::uint32_t((std::uint64_t(s.phase_step) * std::uint32_t(c.vibrato_now)) >> 8)
                  : s.phase_step;
}

void refresh_slot(const Y8950State& c, Y8950Slot& s) {
    refresh_level(c, s);
    refresh_step(c, s);
}

// Phase step and the rates that depend on the key code.
void update_slot_frequency(const Y8950State& c, const Y8950Channel& ch, Y8950Slot& s) {
    s.phase_step = ch.fnum_step * std::uint32_t(s.multiplier);
    const std::int32_t ksr = (ch.key_code >> s.ksr_shift) & 15;
    if (ksr != s.ksr_index) {
        s.ksr_index = ksr;
        s.attack_step = rate_entry(c.attack_rates, s.attack_row, ksr);
        s.decay_step = rate_entry(c.decay_rates, s.decay_row, ksr);
        s.release_step = rate_entry(c.decay_rates, s.release_row, ksr);
    }
}

void update_channel_frequency(Y8950State& c, Y8950Channel& ch) {
    const Y8950Tables& t = y8950_tables();
    const std::uint32_t bf = ch.block_fnum & 0x1FFF;
    const std::uint32_t block = bf >> 10;
    ch.ksl_base = t.key_scale_level[(bf >> 6) & 127];
    ch.fnum_step = c.fnum_table[bf & 1023] >> (7 - block);
    ch.key_code = std::int32_t(bf >> 9);
    if ((c.mode & kY8950ModeNoteSelect) && (bf & 0x100)) ch.key_code |= 1;
    for (Y8950Slot& s : ch.slots) {
        update_slot_frequency(c, ch, s);
        s.tll = s.tl + (ch.ksl_base >> s.ksl_shift);
        refresh_slot(c, s);
    }
}

void write_op_flags(Y8950State& c, Y8950Channel& ch, Y8950Slot& s, std::uint8_t v) {
    s.tremolo = v & kY8950OpTremolo;
    s.vibrato = v & kY8950OpVibrato;
    s.sustained = v & kY8950OpSustained;
    s.ksr_shift = (v & kY8950OpKsr) ? 0 : 2;
    s.multiplier = kY8950Multiplier[v & kY8950OpMultiplier];
    update_slot_frequency(c, ch, s);
    refresh_slot(c, s);
}

void write_op_level(const Y8950State& c, const Y8950Channel& ch, Y8950Slot& s, std::uint8_t v) {
    const int ksl = v >> kY8950KslShift;
    s.ksl_shift = ksl ? 3 - ksl : 31;
    s.tl = (v & kY8950TotalLevel) * 32;
    // In composite-sine mode the level is held until the next frequency change.
    if (!(c.mode & kY8950ModeCsm)) {
        s.tll = s.tl + (ch.ksl_base >> s.ksl_shift);
        refresh_slot(c, s);
    }
}

void write_op_attack_decay(const Y8950State& c, Y8950Slot& s, std::uint8_t v) {
    const int ar = v >> kY8950RateHighShift;
    const int dr = v & kY8950RateLow;
    s.attack_row = ar ? ar * 4 : -1;
    s.decay_row = dr ? dr * 4 : -1;
    s.attack_step = rate_entry(c.attack_rates, s.attack_row, s.ksr_index);
    s.decay_step = rate_entry(c.decay_rates, s.decay_row, s.ksr_index);
    if (s.env_mode == kY8950EnvAttack)
        s.env_step = s.attack_step;
    else if (s.env_mode == kY8950EnvDecay)
        s.env_step = s.decay_step;
    update_env_fixed(s);
}

void write_op_sustain_release(const Y8950State& c, Y8950Slot& s, std::uint8_t v) {
    const int sl = v >> kY8950RateHighShift;
    const int rr = v & kY8950RateLow;
    s.sustain_level = y8950_tables().sustain_level[sl];
    if (s.env_mode == kY8950EnvDecay) s.env_end = s.sustain_level;
    // RR 0 reads the decay rates from entry 0: zero for key-scale indices 0-3 only.
    s.release_row = rr * 4;
    s.release_step = rate_entry(c.decay_rates, s.release_row, s.ksr_index);
    if (s.env_mode == kY8950EnvRelease) s.env_step = s.release_step;
    update_env_fixed(s);
}

void write_rhythm(Y8950State& c, std::uint8_t v) {
    const std::uint8_t changed = c.rhythm ^ v;
    c.active |= 7u << 6; // the drum channels
    c.tremolo_depth = (v & kY8950DeepTremolo) ? 1 : 0;
    c.vibrato_depth = (v & kY8950DeepVibrato) ? 1 : 0;
    c.rhythm = v & kY8950RhythmBits;
    if (!(c.rhythm & kY8950RhythmOn)) return;
    auto key = [&](std::uint8_t bit, Y8950Slot& s) {
        if (!(changed & bit)) return;
        if (v & bit)
            slot_key_on(s);
        else
            slot_key_off(s);
    };
    if (changed & kY8950BassDrum) channel_key(c.channels[6], v & kY8950BassDrum);
    key(kY8950SnareDrum, c.channels[7].slots[1]);
    key(kY8950TomTom, c.channels[8].slots[0]);
    key(kY8950TopCymbal, c.channels[8].slots[1]);
    key(kY8950HighHat, c.channels[7].slots[0]);
}

// ---------------------------------------------------------------------------------------------
// ADPCM unit

void adpcm_stop(Y8950Adpcm& a) {
    a.end_flag = true;
    a.playing = false;
    a.control = 0;
}

void adpcm_update_volume_step(Y8950Adpcm& a) {
    a.volume_step = saturate32(std::int64_t(a.volume) * a.step / 65536);
}

void adpcm_start(Y8950Adpcm& a, std::uint8_t v) {
    a.control = v & kY8950AdpcmControlKept;
    adpcm_update_volume_step(a);
    a.nibble_address = a.start * 2;
    a.accumulator = kAdpcmOne - std::int64_t(a.step);
    a.d = kAdpcmDeltaDefault;
    a.x = 0;
    a.output = 0;
    a.next_level = 0;
    a.playing = true;
    a.end_flag = false;
    if (a.step == 0) {
        adpcm_stop(a);
        return;
    }
    if (a.memory_size == 0 || a.start >= a.memory_size) {
        adpcm_stop(a);
        return;
    }
    if (a.end >= a.memory_size) a.end = a.memory_size - 1;
}

void adpcm_write(Y8950Adpcm& a, unsigned index, std::uint8_t v) {
    index &= kY8950AdpcmRegisterCount - 1;
    a.regs[index] = v;
    a.dummy_reads = 0;
    const std::uint32_t unit = 1u << a.address_shift;
    switch (index) {
    case kY8950AdpcmControl:
        if (v & kY8950AdpcmStart)
            adpcm_start(a, v);
        else if (v & kY8950AdpcmReset)
            adpcm_stop(a);
        break;
    case kY8950AdpcmOutput: a.output_select = v; break;
    case kY8950AdpcmStartLow:
    case kY8950AdpcmStartHigh:
        a.start = (a.regs[kY8950AdpcmStartHigh] * 256u + a.regs[kY8950AdpcmStartLow]) * unit;
        a.read_offset = 0;
        a.write_offset = 0;
        break;
    case kY8950AdpcmEndLow:
    case kY8950AdpcmEndHigh:
        a.end = (a.regs[kY8950AdpcmEndHigh] * 256u + a.regs[kY8950AdpcmEndLow]) * unit + unit - 1;
        break;
    case kY8950AdpcmData: {
        const std::uint32_t addr = a.start + a.write_offset;
        if (addr < a.memory_size && addr <= a.end) {
            a.memory[addr] = v;
            if (addr >= a.written_end) a.written_end = addr + 1;
            a.end_flag = false;
            ++a.write_offset;
        } else {
            a.end_flag = true;
            a.write_offset = 0;
            a.start = 0;
        }
        break;
    }
    case kY8950AdpcmDeltaNLow:
    case kY8950AdpcmDeltaNHigh:
        a.delta_n = a.regs[kY8950AdpcmDeltaNHigh] * 256u + a.regs[kY8950AdpcmDeltaNLow];
        // DELTA-N / 2^16 nibbles per chip sample (clock / 72), per output sample.
        a.step = ratio_floor(a.delta_n, a.clock, std::uint64_t(72) * a.rate);
        adpcm_update_volume_step(a);
        break;
    case kY8950AdpcmVolume: {
        const std::int32_t old = a.volume;
        a.volume = v * (a.output_range / 256) / kAdpcmDecodeRange;
        if (old != 0) {
            a.output = saturate32(std::int64_t(a.output) * a.volume / old);
            a.slope = saturate32(std::int64_t(a.slope) * a.volume / old);
        }
        adpcm_update_volume_step(a);
        break;
    }
    default: // prescaler: used only by the converter, which is not emulated
        break;
    }
}

std::uint8_t adpcm_read(Y8950Adpcm& a) {
    if (a.dummy_reads < kAdpcmDummyReads) {
        ++a.dummy_reads;
        a.end_flag = false;
        return 0;
    }
    const std::uint32_t addr = a.start + a.read_offset;
    if (addr >= a.memory_size || addr > a.end) {
        a.end_flag = true;
        a.read_offset = 0;
        a.start = 0;
        return 0;
    }
    ++a.read_offset;
    a.end_flag = false;
    return a.memory[addr];
}

// Decodes the nibbles due in this sample and adds the interpolated level to the sum.
void adpcm_playback(Y8950Adpcm& a, std::int64_t& sum) {
    a.accumulator += a.step;
    if (a.accumulator >= kAdpcmOne) {
        std::int64_t count = a.accumulator >> 16;
        a.accumulator &= kAdpcmOne - 1;
        do {
            if (std::uint64_t(a.nibble_address) > std::uint64_t(a.end) * 2) {
                if (a.control & kY8950AdpcmRepeat) {
                    a.nibble_address = a.start * 2;
                    a.x = 0;
                    a.d = kAdpcmDeltaDefault;
                    a.next_level = 0;
                } else {
                    a.output = 0;
                    a.end_flag = true;
                    a.playing = false;
                    return;
                }
            }
            const std::uint32_t byte_index = a.nibble_address >> 1;
            if (byte_index >= a.memory_size) { // start or end moved past the memory
                a.output = 0;
                a.end_flag = true;
                a.playing = false;
                return;
            }
            a.current_byte = a.memory[byte_index];
            const unsigned nibble =
                (a.nibble_address & 1) ? (a.current_byte & 0x0F) : (a.current_byte >> 4);
            ++a.nibble_address;
            const std::int32_t old_x = a.x;
            a.x = std::clamp(a.x + kY8950AdpcmDecode[nibble] * a.d / 8, kAdpcmDecodeMin,
                             kAdpcmDecodeMax);
            a.d =
                std::clamp(a.d * kY8950AdpcmScale[nibble] / 64, kAdpcmDeltaDefault, kAdpcmDeltaMax);
            a.prev_level = a.next_level;
            a.next_level = old_x + (a.x - old_x) / 2;
        } while (--count > 0);
        a.slope = saturate32(std::int64_t(a.next_level - a.prev_level) * a.volume_step);
        // The accumulator (below 2^16) is below the step here: the part of the slope already
        // travelled since the nibble.
        a.output = saturate32(std::int64_t(a.prev_level) * a.volume +
                              a.accumulator * a.slope / std::int64_t(a.step));
    }
    a.output = saturate32(std::int64_t(a.output) + a.slope);
    sum += a.output;
}

void adpcm_reset(Y8950Adpcm& a, int clock, int rate) {
    a.regs.fill(0);
    a.clock = std::uint32_t(clock);
    a.rate = std::uint32_t(rate);
    a.address_shift = 2;
    a.output_range = 1 << 26;
    a.output_select = 0;
    a.start = 0;
    a.end = 0;
    a.nibble_address = 0;
    a.current_byte = 0;
    a.step = 0;
    a.accumulator = 0;
    a.delta_n = 0;
    a.volume = 0;
    a.volume_step = 0;
    a.x = 0;
    a.d = kAdpcmDeltaDefault;
    a.prev_level = 0;
    a.next_level = 0;
    a.output = 0;
    a.slope = 0;
    a.control = 0;
    a.playing = false;
    a.end_flag = false;
    a.read_offset = 0;
    a.write_offset = 0;
    a.dummy_reads = 0;
}

// ---------------------------------------------------------------------------------------------
// Registers

// Cycles of the chip clock from a timer's start to its overflow: timer 1 counts in steps of
// 288 cycles (80 us at 3.58 MHz), timer 2 in steps of 1,152.
std::uint64_t timer_period(const Y8950State& c, int i) {
    constexpr std::uint64_t kCyclesPerUnit = 72; // timer_value counts 288 / 72 = 4 per step
    const std::uint64_t p = std::uint64_t(c.timer_value[i]) * kCyclesPerUnit;
    return p ? p : kCyclesPerUnit;
}

void update_irq(Y8950State& c) {
    if (c.status & c.status_mask)
        c.status |= kY8950StatusIrq;
    else
        c.status &= std::uint8_t(~kY8950StatusIrq);
}

// BUF RDY: a byte of sample memory went through register 0x0F, the next may follow.
void buffer_ready(Y8950State& c) {
    c.status |= kY8950StatusBufReady;
    update_irq(c);
}

void write_control_register(Y8950State& c, unsigned r, std::uint8_t v) {
    const bool adpcm = c.type & kY8950TypeAdpcm;
    switch (r) {
    case kY8950RegTimer1: c.timer_value[0] = (256 - v) * 4; break;
    case kY8950RegTimer2: c.timer_value[1] = (256 - v) * 16; break;
    case kY8950RegIrqControl:
        if (v & kY8950IrqReset) {
            c.status = 0;
        } else {
            c.status &= std::uint8_t(~(v & kY8950IrqFlagMask));
            c.status_mask = std::uint8_t((~v & kY8950IrqFlagMask) | kY8950IrqAlwaysOn);
            update_irq(c);
            for (int i = 0; i < 2; ++i) {
                const bool start = v & (i ? kY8950Timer2Start : kY8950Timer1Start);
                // A timer starts counting from its preset when its start bit goes to 1.
                if (start && !c.timer_start[i]) c.timer_next[i] = c.timer_time + timer_period(c, i);
                c.timer_start[i] = start;
            }
        }
        break;
    case kY8950RegAdpcmControl:
        if (adpcm) adpcm_write(c.adpcm, kY8950AdpcmControl, v);
        break;
    case kY8950RegMode:
        c.mode = v;
        if (adpcm) adpcm_write(c.adpcm, kY8950AdpcmOutput, v & kY8950ModeAdpcmOutput);
        break;
    case kY8950RegIoDirection: c.io_direction = v & 0x0F; break;
    case kY8950RegIoData: c.io_data = v; break;
    default:
        if (adpcm && r >= kY8950RegAdpcmStartLow && r <= kY8950RegAdpcmVolume)
            adpcm_write(c.adpcm, r - kY8950AdpcmRegisterBase, v);
        if (adpcm && r == kY8950RegAdpcmData) buffer_ready(c);
        break;
    }
}

void write_register(Y8950State& c, unsigned r, std::uint8_t v) {
    r &= 0xFF;
    if (r < kY8950RegOpFlags) {
        write_control_register(c, r, v);
        return;
    }
    if (r < kY8950RegFnumLow) {
        const int op = kY8950SlotMap[r & 0x1F];
        if (op < 0) return;
        Y8950Channel& ch = c.channels[op / 2];
        Y8950Slot& s = ch.slots[op & 1];
        c.active |= 1u << (op / 2);
        switch (r & 0xE0) {
        case kY8950RegOpFlags: write_op_flags(c, ch, s, v); break;
        case kY8950RegOpLevel: write_op_level(c, ch, s, v); break;
        case kY8950RegOpAttackDecay: write_op_attack_decay(c, s, v); break;
        default: write_op_sustain_release(c, s, v); break;
        }
        return;
    }
    if (r == kY8950RegRhythm) {
        write_rhythm(c, v);
        return;
    }
    const unsigned n = r & 0x0F;
    if (n >= kY8950Channels) return;
    Y8950Channel& ch = c.channels[n];
    c.active |= 1u << n;
    if (r < kY8950RegKeyBlock) { // 0xA0-0xA8
        const std::uint32_t bf = (ch.block_fnum & 0x1F00) | v;
        if (bf != ch.block_fnum) {
            ch.block_fnum = bf;
            update_channel_frequency(c, ch);
        }
    } else if (r < kY8950RegFeedback) { // 0xB0-0xB8
        const bool key = v & kY8950KeyOn;
        if (key != ch.key_on) {
            ch.key_on = key;
            channel_key(ch, key);
        }
        const std::uint32_t bf = (std::uint32_t(v & 0x1F) << 8) | (ch.block_fnum & 0xFF);
        if (bf != ch.block_fnum) {
            ch.block_fnum = bf;
            update_channel_frequency(c, ch);
        }
    } else if (r < 0xE0) { // 0xC0-0xC8 and 0xD0-0xD8
        const int fb = (v & kY8950FeedbackMask) >> 1;
        ch.feedback_shift = fb ? 9 - fb : 0;
        ch.connection = v & kY8950Additive;
    }
    // 0xE0-0xFF select waveforms on chips that have them.
}

// ---------------------------------------------------------------------------------------------
// Generator

// Attenuations 0..4094 sound; the unsigned compare also rejects a negative value, so the level
// index in op_out stays inside the table.
inline bool audible(std::int32_t e) {
    return std::uint32_t(e) < std::uint32_t(kY8950SilentLevel);
}

// Attenuation of a slot (with tremolo) after one envelope step. The counter never passes
// 2^29 + 1 here; the mask only keeps a damaged state inside the table.
inline std::int32_t slot_envelope(const Y8950Tables& t, Y8950Slot& s) {
    if (s.env_fixed != kY8950EnvMoving) return s.env_fixed;
    s.env_counter += s.env_step;
    if (s.env_counter >= s.env_end) {
        switch (s.env_mode) {
        case kY8950EnvAttack:
            s.env_mode = kY8950EnvDecay;
            s.env_counter = kY8950EnvAttackEnd;
            s.env_end = s.sustain_level;
            s.env_step = s.decay_step;
            break;
        case kY8950EnvDecay:
            s.env_counter = s.sustain_level;
            s.env_end = kY8950EnvOff;
            if (s.sustained) {
                s.env_step = 0;
            } else {
                s.env_mode = kY8950EnvRelease;
                s.env_step = s.release_step;
            }
            break;
        default:
            s.env_counter = kY8950EnvOff;
            s.env_end = kY8950EnvOff + 1;
            s.env_step = 0;
            break;
        }
        update_env_fixed(s);
    }
    return s.tll_now + t.envelope[(s.env_counter >> kEnvFraction) & kEnvelopeMask];
}

inline void slot_advance(Y8950Slot& s, std::uint32_t step, std::int32_t pm) {
    if (s.vibrato) step = std::uint32_t((std::uint64_t(step) * std::uint32_t(pm)) >> 8);
    s.phase += step;
}

// Signed output for a phase (plus modulation) at attenuation e (0..4094).
inline std::int32_t op_out(const Y8950Tables& t, std::uint32_t phase, std::int32_t e,
                           std::int32_t m) {
    const std::uint32_t p = ((phase + std::uint32_t(m)) >> kY8950PhaseBits) & kSineMask;
    return t.level[t.sine[p] + std::uint32_t(e)];
}

// A slot switched off for good: the counter parked at the silent end with no step, so every
// sample leaves it as it is and its level is silent whatever its total level.
inline bool slot_at_rest(const Y8950Slot& s) {
    return s.env_counter == kY8950EnvOff && s.env_end == kY8950EnvOff + 1 && s.env_step == 0;
}

// One melody channel; the bass drum is the same with the modulator always feeding the carrier
// and the carrier at twice the level. A silent channel whose slots are at rest and whose
// modulator outputs have run out clears its bit in `active`.
template <bool BassDrum>
std::int32_t calc_channel(const Y8950Tables& t, Y8950Channel& ch, std::uint32_t& active,
                          std::uint32_t bit) {
    Y8950Slot& mod = ch.slots[0];
    Y8950Slot& car = ch.slots[1];
    std::int32_t out = 0;
    std::int32_t fm = 0;
    const std::int32_t e1 = slot_envelope(t, mod);
    if (audible(e1)) {
        mod.phase += mod.step_now;
        std::int32_t v;
        if (ch.feedback_shift) {
            const std::int32_t f = (ch.modulator_out[0] + ch.modulator_out[1]) >> ch.feedback_shift;
            ch.modulator_out[1] = ch.modulator_out[0];
            v = ch.modulator_out[0] = op_out(t, mod.phase, e1, f);
        } else {
            v = op_out(t, mod.phase, e1, 0);
        }
        if (!BassDrum && ch.connection)
            out = v;
        else
            fm = v;
    } else {
        ch.modulator_out[1] = ch.modulator_out[0];
        ch.modulator_out[0] = 0;
    }
    const std::int32_t e2 = slot_envelope(t, car);
    if (audible(e2)) {
        car.phase += car.step_now;
        out += op_out(t, car.phase, e2, fm) * (BassDrum ? 2 : 1);
    } else if (slot_at_rest(car) && slot_at_rest(mod) &&
               (ch.modulator_out[0] | ch.modulator_out[1]) == 0) {
        active &= ~bit; // a modulator at rest is silent too
    }
    return out;
}

// Channels 6-8 in rhythm mode: bass drum, snare, tom, top cymbal and hi-hat.
std::int32_t calc_rhythm(const Y8950Tables& t, Y8950State& c) {
    c.noise_seed = c.noise_seed * 1103515245u + 12345u;
    const std::int32_t w = std::int32_t((c.noise_seed >> 16) & 1) * kNoise;
    std::int32_t out = 0;
    if (c.active & (1u << 6)) out = calc_channel<true>(t, c.channels[6], c.active, 1u << 6);

    Y8950Channel& c7 = c.channels[7];
    Y8950Channel& c8 = c.channels[8];
    Y8950Slot& hh = c7.slots[0];
    Y8950Slot& sd = c7.slots[1];
    Y8950Slot& tom = c8.slots[0];
    Y8950Slot& cym = c8.slots[1];
    const std::int32_t es = slot_envelope(t, sd) + w;
    const std::int32_t et = slot_envelope(t, tom);
    const std::int32_t ec = slot_envelope(t, cym);
    const std::int32_t eh = slot_envelope(t, hh) + w;
    const std::int32_t pm = c.vibrato_now;
    slot_advance(hh, 2 * hh.phase_step, pm);
    slot_advance(sd, c7.fnum_step * 8, pm);
    tom.phase += tom.step_now;
    slot_advance(cym, c8.fnum_step * 48, pm);

    const std::int32_t t8 = op_out(t, cym.phase, w, 0);
    if (audible(es)) out += op_out(t, hh.phase, es, 0) * 8;
    if (audible(et)) out += op_out(t, tom.phase, et, 0) * 2;
    if (audible(ec)) out += op_out(t, sd.phase, ec, t8) * 2;
    if (audible(eh)) out += op_out(t, sd.phase, eh, t8) * 2;
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Interface

// Made at build time by tools/gen-tables (exponential, sine and logarithm curves).
extern const Y8950Tables kY8950GeneratedTables;

const Y8950Tables& y8950_tables() {
    return kY8950GeneratedTables;
}

std::unique_ptr<Y8950State> y8950_create(int type, int clock, int rate, int memory_kb) {
    if (clock <= 0 || rate <= 0 || memory_kb < 0 || memory_kb > (1 << 22)) return nullptr;
    if (clock >= kMaxClockPerSample * rate) return nullptr;
    try {
        y8950_tables();
        auto chip = std::make_unique<Y8950State>();
        chip->adpcm.memory_size = std::uint32_t(memory_kb) * 1024u;
        chip->adpcm.memory.assign(chip->adpcm.memory_size, 0);

        Y8950State& c = *chip;
        c.type = type;
        c.clock = clock;
        c.rate = rate;
        // Rates in envelope-counter units per output sample: the chip clock / 72, times
        // 2^28 x (1 + (i & 3) / 4) x 2^((i >> 2) - 1), over the time a full attack (141,280
        // chip samples) or decay (1,956,000) takes.
        const std::uint64_t per = std::uint64_t(72) * std::uint64_t(rate);
        for (int i = 4; i < kY8950RateEntries; ++i) {
            const int row = std::min(i, 60);
            const std::uint64_t numerator = std::uint64_t(clock) * std::uint64_t(4 + (row & 3));
            const std::uint64_t scale = std::uint64_t(1) << (25 + (row >> 2));
            c.attack_rates[i] =
                i < 60 ? std::int32_t(ratio_floor(numerator, scale, per * 141280)) : kInstantAttack;
            c.decay_rates[i] = std::int32_t(ratio_floor(numerator, scale, per * 1956000));
        }
        for (int f = 0; f < 1024; ++f)
            c.fnum_table[f] = ratio_floor(std::uint64_t(f) * 1024, std::uint64_t(clock), per);

        // 3.7 Hz and 6.4 Hz on a 2^32 cycle, scaled by clock / 3,600,000.
        c.tremolo_step = ratio_floor(std::uint64_t(clock) * 37, std::uint64_t(1) << 32,
                                     std::uint64_t(36000000) * std::uint64_t(rate));
        c.vibrato_step = ratio_floor(std::uint64_t(clock) * 64, std::uint64_t(1) << 32,
                                     std::uint64_t(36000000) * std::uint64_t(rate));

        y8950_reset(c);
        return chip;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void y8950_destroy(std::unique_ptr<Y8950State>& chip) {
    chip.reset();
}

void y8950_reset(Y8950State& c) {
    c.mode = 0;
    c.status &= std::uint8_t(~kY8950StatusFlags);
    write_register(c, kY8950RegTest, 0);
    write_register(c, kY8950RegTimer1, 0);
    write_register(c, kY8950RegTimer2, 0);
    write_register(c, kY8950RegIrqControl, 0);
    for (unsigned r = 0xFF; r >= kY8950RegOpFlags; --r)
        write_register(c, r, 0);
    c.active = (1u << kY8950Channels) - 1; // the modulator outputs are kept
    for (Y8950Channel& ch : c.channels) {
        for (Y8950Slot& s : ch.slots) {
            s.env_mode = kY8950EnvRelease;
            s.env_counter = kY8950EnvOff;
            s.env_end = kY8950EnvOff + 1;
            s.env_step = 0;
            update_env_fixed(s);
        }
    }
    adpcm_reset(c.adpcm, c.clock, c.rate);
}

void y8950_run_timers(Y8950State& c, std::uint64_t cycle) {
    if (cycle < c.timer_time) return; // time never runs back (a loaded state may seem to)
    c.timer_time = cycle;
    for (int i = 0; i < 2; ++i) {
        if (!c.timer_start[i] || cycle < c.timer_next[i]) continue;
        // The flag of a masked timer stays clear; the timer reloads its preset and goes on.
        const std::uint8_t flag = i ? kY8950StatusTimer2 : kY8950StatusTimer1;
        if (c.status_mask & flag) {
            c.status |= flag;
            update_irq(c);
        }
        const std::uint64_t p = timer_period(c, i);
        c.timer_next[i] += ((cycle - c.timer_next[i]) / p + 1) * p;
    }
}

int y8950_write(Y8950State& c, int port, std::uint8_t value) {
    if ((port & 1) == kY8950PortAddress)
        c.address = value;
    else
        write_register(c, c.address, value);
    return c.status >> 7;
}

std::uint8_t y8950_read(Y8950State& c, int port) {
    if ((port & 1) == kY8950PortAddress) {
        // Idle, the status reads 0; BUF RDY shows only after a byte went through register
        // 0x0F, the timer flags after their timer overflowed, EOS after a sample ended.
        if (c.adpcm.end_flag) {
            c.status |= kY8950StatusEos;
            if (c.status & c.status_mask) c.status |= kY8950StatusIrq;
        } else {
            c.status &= std::uint8_t(~kY8950StatusEos);
            if (!(c.status & c.status_mask)) c.status &= std::uint8_t(~kY8950StatusIrq);
        }
        return c.status;
    }
    if (c.address == kY8950RegAdpcmData && (c.type & kY8950TypeAdpcm)) {
        const std::uint8_t v = adpcm_read(c.adpcm);
        buffer_ready(c);
        return v;
    }
    return 0;
}

std::int16_t y8950_calc(Y8950State& c) {
    const std::int32_t wide = y8950_calc_wide(c);
    return std::int16_t(std::clamp<std::int32_t>(wide, -32768, 32767));
}

std::int32_t y8950_calc_wide(Y8950State& c) {
    const Y8950Tables& t = *c.tables;
    c.tremolo_counter += c.tremolo_step;
    const std::int32_t am = t.tremolo[c.tremolo_depth & 1][c.tremolo_counter >> kLfoShift];
    c.vibrato_counter += c.vibrato_step;
    const std::int32_t pm = t.vibrato[c.vibrato_depth & 1][c.vibrato_counter >> kLfoShift];
    // Only the slots that follow a value depend on it: the others already hold their plain
    // level and step.
    if (am != c.tremolo_now) { // every 23 samples or more
        c.tremolo_now = am;
        for (Y8950Channel& ch : c.channels)
            for (Y8950Slot& s : ch.slots)
                if (s.tremolo) refresh_level(c, s);
    }
    if (pm != c.vibrato_now) { // every 13 samples or more
        c.vibrato_now = pm;
        for (Y8950Channel& ch : c.channels)
            for (Y8950Slot& s : ch.slots)
                if (s.vibrato) refresh_step(c, s);
    }

    std::int64_t sum = 0;
    if (c.adpcm.playing) adpcm_playback(c.adpcm, sum);

    // At most 28 operator levels (below 2^26 each, drums weighted) add up: the sum fits 32 bits.
    std::int32_t fm = 0;
    const bool rhythm = c.rhythm & kY8950RhythmOn;
    const int melody = rhythm ? 6 : kY8950Channels;
    std::uint32_t active = c.active;
    if (active & ((1u << melody) - 1)) {
        for (int i = 0; i < melody; ++i) {
            if (active & (1u << i)) fm += calc_channel<false>(t, c.channels[i], active, 1u << i);
        }
        c.active = active;
    }
    if (rhythm) fm += calc_rhythm(t, c);
    sum += fm;
    if (!c.adpcm.playing) c.status &= std::uint8_t(~kY8950StatusPcmBusy);
    // At most 28 operators of 2^26 and the ADPCM output of 2^26: the result fits 19 bits.
    return std::int32_t(sum >> kOutputShift);
}
