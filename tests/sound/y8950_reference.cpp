/*
 * Turns register writes into signed 16-bit samples, one for each calc() call. A port write latches
 * a register address and the next one its data; write_register then changes slot, channel or
 * sample-unit state, and calc reads that state while it advances the LFOs, envelopes, phases and
 * the ADPCM decoder. Amplitudes are found by adding attenuations and looking the sum up once, so
 * levels combine without multiplication. The constructor has to fill the rate and F-number tables
 * before it calls reset, since reset works through register writes that read them.
 */
#include "y8950_reference.h"

#include <algorithm>
#include <cmath>

namespace y8950_reference {
namespace {

const double PI = 3.141592653589793;

// The chip's fixed curves. Attenuations are in steps of 0.0234375 dB; 4095 and more is silence.
struct Curves {
    std::int32_t level[16384]; // attenuation to signed amplitude; 8192 and up negative
    int sine[2048];            // phase to the level entry of its attenuation
    // Indexed by a slot's counter >> 16: entries 0 to 4095 are the attack curve, 4096 to 8191 the
    // linear decay and release, and 8192 the off state.
    std::int32_t envelope[8193];
    std::int32_t tremolo[2][512];
    std::int32_t vibrato[2][512];
    std::int32_t key_scale_level[128];
    std::uint32_t sustain_level[16];

    Curves() {
        for (int t = 0; t < 8192; ++t) {
            // The factor is 0.0234375 / 20, so t = 256 is 6 dB and gives about half of the full
            // 2^26 - 1.
            const std::int32_t v =
                t < 4095 ? (std::int32_t)(67108863 * std::pow(10.0, -t * 0.0011718750000000002))
                         : 0;
            level[t] = v;
            level[8192 + t] = -v;
        }
        // The sine is zero here and its logarithm infinite, so both entries are set to the silent
        // attenuation by hand.
        sine[0] = sine[1024] = 4095;
        // One quarter wave fills all four by symmetry. At s = 256, 45 degrees, 3.01 dB / 0.0234375
        // truncates to 128. The second half adds 8192 to select the negated levels.
        for (int s = 1; s <= 512; ++s) {
            const int j =
                (int)(std::log10(1 / std::sin(s * 0.0030679615757712823)) * 853.3333333333333);
            sine[s] = sine[1024 - s] = j;
            sine[1024 + s] = sine[2048 - s] = 8192 + j;
        }
        for (int i = 0; i < 4096; ++i) {
            // An eighth power makes the attack steep at first: entry 0 is 4088 steps, entry 2048
            // already 15 and entry 4095 is 0, full level.
            envelope[i] = (std::int32_t)(std::pow((4095 - i) * 0.000244140625, 8) * 4096);
            envelope[4096 + i] = i;
        }
        envelope[8192] = 4095;
        for (int i = 0; i < 512; ++i) {
            // Brings the sine into 0 to 1, so tremolo only attenuates: up to 42 steps (1 dB), or
            // 204 (4.8 dB) when deep.
            const double m = (std::sin(i * 0.01227184630308513) + 1) * 0.5;
            tremolo[0][i] = (std::int32_t)(m * 42.666666666666664);
            tremolo[1][i] = (std::int32_t)(m * 204.79999999999998);
            const double l = std::sin(i * 2 * PI / 512) * 15.36;
            // A factor in 1/256 units. Truncation makes it lopsided: 256 + 1.0752 becomes 257, but
            // 256 - 1.0752 becomes 254.
            vibrato[0][i] = (std::int32_t)(l * 0.07 + 256);
            vibrato[1][i] = (std::int32_t)(l * 0.14 + 256);
        }
        // Key-scale attenuation in dB for block 7, by the top four F-number bits.
        const double k[16] = {0,  9,     12,     13.875, 15,     16.125, 16.875, 17.625,
                              18, 18.75, 19.125, 19.5,   19.875, 20.25,  20.625, 21};
        // Each block below 7 takes off 3 dB, down to 0. Dividing by half an envelope step leaves
        // room for the later right shift: 21 dB is stored as 1792, and block 4 has (21 - 9) /
        // 0.01171875 = 1024.
        for (int block = 0; block < 8; ++block)
            for (int f = 0; f < 16; ++f)
                key_scale_level[block * 16 + f] =
                    (std::int32_t)(std::max(0.0, k[f] - 3 * (7 - block)) / 0.01171875);
        // One unit is 2^23, or 128 envelope steps of 3 dB in all. Code 15 breaks the row and jumps
        // to 31 units, 93 dB.
        for (int n = 0; n < 15; ++n)
            sustain_level[n] = (1u << 28) + (std::uint32_t)n * (1u << 23);
        sustain_level[15] = (1u << 28) + 31u * (1u << 23);
    }
};

const Curves& curves() {
    static const Curves c;
    return c;
}

// Twice the real multiple, so that code 0, one half, stays an integer.
const int kMultiplier[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Register offset to channel x 2 + slot, with -1 for offsets that have no operator. Offset 3 maps
// to 1, the carrier of channel 0.
const int kSlotMap[32] = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10, 7,  9,  11, -1, -1,
                          12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
const int kDecode[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
const int kScale[16] = {57, 57, 57, 57, 77, 102, 128, 153, 57, 57, 57, 57, 77, 102, 128, 153};

// The envelope counter counts up through both limits: attack below 2^28, decay and release from
// there to 2^29, where the slot is off.
const std::uint32_t kAttackEnd = 1u << 28;
const std::uint32_t kOff = 1u << 29;

} // namespace

Chip::Chip(int clock, int rate, int memory_kb) {
    // Chip samples (clock / 72) per output sample; the rates and pitches below scale with it.
    frequency_base = ((double)clock / rate) * 0.013888888888888888;
    // An index is rate x 4 + key-scale index. Four entries double the rate and the low two bits
    // add quarters. Entries 0 to 3 stay 0, which makes a rate that lands there stand still.
    for (int i = 4; i < 60; ++i) {
        const double r =
            frequency_base * 268435456 * (1 + (i & 3) * 0.25) * std::pow(2.0, (i >> 2) - 1);
        attack_rates[i] = (std::int32_t)(r * 7.0781426953567385e-06);
        decay_rates[i] = (std::int32_t)(r * 5.112474437627811e-07);
    }
    // The largest index is 15 x 4 + 15 = 75. An attack step of 2^28 - 1 reaches envelope entry
    // 4095, full level, on the first sample.
    for (int i = 60; i < 76; ++i) {
        attack_rates[i] = (1 << 28) - 1;
        decay_rates[i] = (std::int32_t)(frequency_base * 268435456 * std::pow(2.0, (60 >> 2) - 1) *
                                        5.112474437627811e-07);
    }
    for (int f = 0; f < 1024; ++f)
        fnum_table[f] = (std::uint32_t)(f * frequency_base * 1024);
    // 2^32 is one LFO cycle. The constants give 3.7 Hz for tremolo and 6.4 Hz for vibrato at a 3.6
    // MHz clock, in proportion for others.
    tremolo_step =
        (std::uint32_t)(std::int32_t)((clock * 2.7777777777777776e-07) * (15891378995.2 / rate));
    vibrato_step =
        (std::uint32_t)(std::int32_t)((clock * 2.7777777777777776e-07) * (27487790694.4 / rate));
    adpcm.memory.assign((std::size_t)memory_kb * 1024, 0);
    reset();
}

// Clears the chip by writing 0 to its registers, so the derived steps and levels follow. The LFO
// counters and the noise seed run on and are not restarted.
void Chip::reset() {
    mode = 0;
    status &= 0x80;
    write_register(0x01, 0);
    write_register(0x02, 0);
    write_register(0x03, 0);
    // Value 0 unmasks all flags (mask 0x79), and as no flag is left set, bit 7 is dropped too.
    write_register(0x04, 0);
    for (unsigned r = 0xFF; r >= 0x20; --r)
        write_register(r, 0);
    for (Channel& ch : channels) {
        for (Slot& s : ch.slot) {
            // Parked in release as well, so a later key off or rate write finds nothing to do.
            s.mode = kRelease;
            s.counter = kOff;
            s.end = kOff + 1;
            s.step = 0;
        }
    }
    std::vector<std::uint8_t> memory;
    memory.swap(adpcm.memory); // the sample memory survives a reset
    adpcm = Adpcm{};           // all else is cleared, its register bytes too
    adpcm.memory.swap(memory);
}

// Only the lowest port bit counts: even latches the address, odd sends data to it. The result is 1
// while bit 7 of the status is set.
int Chip::write(int port, std::uint8_t value) {
    if ((port & 1) == 0)
        address = value;
    else
        write_register(address, value);
    return status >> 7;
}

// BUF RDY: a byte of sample memory went through register 0x0F, the next may follow.
void Chip::buffer_ready() {
    status |= 0x08;
    // A masked flag still shows in the status but does not raise bit 7.
    if (status & status_mask) status |= 0x80;
}

std::uint8_t Chip::read(int port) {
    if ((port & 1) == 0) {
        // The end-of-sample bit is taken from end_flag at the time of the read. Clearing it
        // through register 0x04 therefore lasts only until the next status read if the sample has
        // ended.
        if (adpcm.end_flag) {
            status |= 0x10;
            if (status & status_mask) status |= 0x80;
        } else {
            status &= ~0x10;
            if (!(status & status_mask)) status &= ~0x80;
        }
        return status;
    }
    if (address == 0x0F) {
        const std::uint8_t v = adpcm_read();
        buffer_ready();
        return v;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// FM registers

void Chip::reread_rates(Slot& s) {
    // Call after a change of ar, dr, rr or ksr_index. It refreshes the stored steps only; a
    // running stage keeps its step until the caller or the next stage loads the new one.
    const int i = s.ksr_index;
    // Attack and decay rate 0 mean no movement whatever the key. Release has no such test, so rate
    // 0 with a key-scale index of 4 or more still falls.
    s.attack_step = s.ar ? (std::uint32_t)attack_rates[s.ar * 4 + i] : 0;
    s.decay_step = s.dr ? (std::uint32_t)decay_rates[s.dr * 4 + i] : 0;
    s.release_step = (std::uint32_t)decay_rates[s.rr * 4 + i];
}

void Chip::update_frequency(Channel& ch) {
    const std::uint32_t block = ch.block_fnum >> 10;
    ch.ksl_base = curves().key_scale_level[ch.block_fnum >> 6];
    // Block 7 is unshifted and each lower block halves the step. F-number 580 in block 4 gives
    // 669552 >> 3 = 83694 at 44100 Hz; times the doubled multiple 2 that is 440 Hz.
    ch.fnum_step = fnum_table[ch.block_fnum & 1023] >> (7 - block);
    // Block x 2 plus the top F-number bit, 0 to 15; mode bit 0x40 also ORs in the next lower bit.
    ch.key_code = (int)(ch.block_fnum >> 9);
    if ((mode & 0x40) && (ch.block_fnum & 0x100)) ch.key_code |= 1;
    for (Slot& s : ch.slot) {
        s.phase_step = ch.fnum_step * s.multiplier;
        const int index = ch.key_code >> s.ksr_shift;
        if (index != s.ksr_index) {
            s.ksr_index = index;
            reread_rates(s);
        }
        s.tll = s.tl + (ch.ksl_base >> s.ksl_shift);
    }
}

// Restarts from phase 0 and counter 0, even if the slot was still sounding.
void Chip::key_on(Slot& s) {
    s.phase = 0;
    s.mode = kAttack;
    s.step = s.attack_step;
    s.counter = 0;
    s.end = kAttackEnd;
}

void Chip::key_off(Slot& s) {
    if (s.mode == kRelease) return;
    s.mode = kRelease;
    // The attack half of the curve can't be used for release, so a key lifted during attack jumps
    // to the start of the linear half, which is full level.
    if (s.counter < kAttackEnd) s.counter = kAttackEnd;
    s.end = kOff;
    s.step = s.release_step;
}

void Chip::write_register(unsigned r, std::uint8_t v) {
    if (r < 0x20) {
        switch (r) {
        case 0x02: break; // timer 1 preset: the timers do not run
        case 0x03: break; // timer 2 preset
        case 0x04:
            if (v & 0x80) {
                status = 0;
            } else {
                status &= ~(v & 0x78);
                // The mask is the complement of the written bits: 0x08 gives 0x71, which shuts out
                // BUF RDY. Bit 0 stays open.
                status_mask = (~v & 0x78) | 1;
                if (status & status_mask)
                    status |= 0x80;
                else
                    status &= ~0x80;
            }
            break;
        case 0x07: adpcm_write(0, v); break;
        case 0x08:
            mode = v;
            adpcm_write(1, v & 0x1F);
            break;
        default:
            // Registers 0x09 to 0x12 become unit indexes 2 to 11, so the data register 0x0F is
            // index 8.
            if (r >= 0x09 && r <= 0x12) adpcm_write(r - 0x07, v);
            if (r == 0x0F) buffer_ready();
            break;
        }
        return;
    }
    if (r < 0xA0) {
        const int op = kSlotMap[r & 0x1F];
        if (op < 0) return;
        Channel& ch = channels[op / 2];
        Slot& s = ch.slot[op & 1];
        switch (r & 0xE0) {
        case 0x20:
            s.tremolo = v & 0x80;
            s.vibrato = v & 0x40;
            s.sustained = v & 0x20;
            s.ksr_shift = (v & 0x10) ? 0 : 2;
            s.multiplier = kMultiplier[v & 15];
            s.phase_step = ch.fnum_step * s.multiplier;
            s.ksr_index = ch.key_code >> s.ksr_shift;
            reread_rates(s);
            break;
        case 0x40:
            // Codes 1, 2 and 3 shift by 2, 1 and 0, giving 448, 896 and 1792 steps at the top of
            // the range; code 0 shifts everything out.
            s.ksl_shift = (v >> 6) ? 3 - (v >> 6) : 31;
            s.tl = (v & 63) * 32;
            // With mode bit 0x80 set the sounding level is left alone until update_frequency
            // recomputes it.
            if (!(mode & 0x80)) s.tll = s.tl + (ch.ksl_base >> s.ksl_shift);
            break;
        case 0x60:
            s.ar = v >> 4;
            s.dr = v & 15;
            reread_rates(s);
            if (s.mode == kAttack) s.step = s.attack_step;
            if (s.mode == kDecay) s.step = s.decay_step;
            break;
        default: // 0x80
            s.sustain_level = curves().sustain_level[v >> 4];
            // A decay already running must aim at the new level, or it would stop at the old one.
            if (s.mode == kDecay) s.end = s.sustain_level;
            s.rr = v & 15;
            reread_rates(s);
            if (s.mode == kRelease) s.step = s.release_step;
            break;
        }
        return;
    }
    if (r == 0xBD) {
        // Drums are keyed on changes against the stored bits. These are stored even with rhythm
        // mode off, so 0x1F followed by 0x3F keys nothing.
        const std::uint8_t changed = rhythm ^ v;
        deep_tremolo = (v >> 7) & 1;
        deep_vibrato = (v >> 6) & 1;
        rhythm = v & 0x3F;
        if (!(v & 0x20)) return;
        auto key = [&](std::uint8_t bit, Slot& s) {
            if (!(changed & bit)) return;
            if (v & bit)
                key_on(s);
            else
                key_off(s);
        };
        if (changed & 0x10) {
            Channel& bd = channels[6];
            if (v & 0x10) {
                bd.outputs[0] = bd.outputs[1] = 0;
                key_on(bd.slot[0]);
                key_on(bd.slot[1]);
            } else {
                key_off(bd.slot[0]);
                key_off(bd.slot[1]);
            }
        }
        key(0x08, channels[7].slot[1]);
        key(0x04, channels[8].slot[0]);
        key(0x02, channels[8].slot[1]);
        key(0x01, channels[7].slot[0]);
        return;
    }
    const unsigned n = r & 0x0F;
    if (r >= 0xE0 || n >= 9) return;
    Channel& ch = channels[n];
    if (r < 0xB0) {
        const std::uint32_t bf = (ch.block_fnum & 0x1F00) | v;
        if (bf != ch.block_fnum) {
            ch.block_fnum = bf;
            update_frequency(ch);
        }
    } else if (r < 0xC0) {
        const bool key = v & 0x20;
        // Only an edge of the key bit acts; writing it again while set does not restart the note.
        // The edge is handled before the frequency, so an attack begins with the rates of the
        // previous key code.
        if (key != ch.key_on) {
            ch.key_on = key;
            if (key) {
                ch.outputs[0] = ch.outputs[1] = 0;
                key_on(ch.slot[0]);
                key_on(ch.slot[1]);
            } else {
                key_off(ch.slot[0]);
                key_off(ch.slot[1]);
            }
        }
        const std::uint32_t bf = ((std::uint32_t)(v & 0x1F) << 8) | (ch.block_fnum & 0xFF);
        if (bf != ch.block_fnum) {
            ch.block_fnum = bf;
            update_frequency(ch);
        }
    } else {
        // Settings 1 to 7 become shifts 8 to 2, a larger setting feeding back more; 0 turns
        // feedback off.
        const int fb = (v >> 1) & 7;
        ch.feedback_shift = fb ? 9 - fb : 0;
        ch.connection = v & 1;
    }
}

// ---------------------------------------------------------------------------------------------
// ADPCM unit

void Chip::adpcm_stop() {
    adpcm.end_flag = true;
    adpcm.playing = false;
    adpcm.control = 0;
}

void Chip::adpcm_write(unsigned index, std::uint8_t v) {
    Adpcm& a = adpcm;
    a.regs[index] = v;
    a.dummy_reads = 0;
    const std::uint32_t size = (std::uint32_t)a.memory.size();
    switch (index) {
    case 0:
        if (v & 0x80) {
            a.control = v & 0x90;
            a.volume_step = (std::int32_t)(a.volume * (double)a.step / 65536);
            a.nibble_address = a.start * 2;
            // The first playback call adds the step back and lands on exactly 0x10000, so one
            // nibble is decoded at once with no remainder.
            a.accumulator = 0x10000 - (std::int64_t)a.step;
            a.d = 127;
            a.x = 0;
            a.output = 0;
            a.next_level = 0;
            a.playing = true;
            a.end_flag = false;
            if (a.step == 0) {
                adpcm_stop();
            } else {
                if (a.end >= size) a.end = size - 1;
                if (a.start >= size) adpcm_stop();
            }
        } else if (v & 0x01) {
            adpcm_stop();
        }
        break;
    case 2:
    case 3:
        a.start = (a.regs[3] * 256u + a.regs[2]) * 4;
        a.read_offset = a.write_offset = 0;
        break;
    case 4:
    // Addresses count in units of 4 bytes and the end is inclusive: a value of 1 means byte 7.
    case 5: a.end = (a.regs[5] * 256u + a.regs[4]) * 4 + 3; break;
    case 8: {
        const std::uint32_t at = a.start + a.write_offset;
        if (at < size && at <= a.end) {
            a.memory[at] = v;
            a.end_flag = false;
            ++a.write_offset;
        } else {
            // The byte that falls past the end is dropped, and the next one goes to byte 0.
            a.end_flag = true;
            a.write_offset = 0;
            a.start = 0;
        }
        break;
    }
    case 9:
    case 10:
        a.delta_n = a.regs[10] * 256u + a.regs[9];
        // Nibbles per output sample in 2^-16 units: DELTA-N 58134 gives 65537 at 44100 Hz, just
        // over one nibble.
        a.step = (std::uint32_t)(a.delta_n * frequency_base);
        a.volume_step = (std::int32_t)(a.volume * (double)a.step / 65536);
        break;
    case 11: {
        const std::int32_t old = a.volume;
        // Comes to v x 8, so 255 gives 2040.
        a.volume = v * ((1 << 26) / 256) / 32768;
        if (old != 0) { // level / old x new, in double
            a.output = (std::int32_t)((double)a.output / old * a.volume);
            a.slope = (std::int32_t)((double)a.slope / old * a.volume);
        }
        a.volume_step = (std::int32_t)(a.volume * (double)a.step / 65536);
        break;
    }
    default: break; // 1 output selection, 6-7 prescaler
    }
}

std::uint8_t Chip::adpcm_read() {
    Adpcm& a = adpcm;
    // The first two reads after a register write return 0 and do not move the offset.
    if (a.dummy_reads < 2) {
        ++a.dummy_reads;
        a.end_flag = false;
        return 0;
    }
    const std::uint32_t at = a.start + a.read_offset;
    if (at >= a.memory.size() || at > a.end) {
        a.end_flag = true;
        a.read_offset = 0;
        a.start = 0;
        return 0;
    }
    ++a.read_offset;
    a.end_flag = false;
    return a.memory[at];
}

// Decodes as many nibbles as the step has passed, then moves the output along a straight line
// between the last two levels.
void Chip::adpcm_playback(std::int64_t& sum) {
    Adpcm& a = adpcm;
    a.accumulator += a.step;
    if (a.accumulator >= 0x10000) {
        std::int64_t n = a.accumulator >> 16;
        a.accumulator &= 0xFFFF;
        for (; n > 0; --n) {
            if (a.nibble_address > a.end * 2) {
                if (a.control & 0x10) {
                    a.nibble_address = a.start * 2;
                    a.x = 0;
                    a.d = 127;
                    a.next_level = 0;
                } else {
                    a.output = 0;
                    a.end_flag = true;
                    a.playing = false;
                    return;
                }
            }
            // Inside 256 KB: start and end addresses reach at most 0xFFFF x 4 + 3.
            const std::uint8_t byte = a.memory[a.nibble_address / 2];
            const int nibble = (a.nibble_address & 1) ? (byte & 15) : (byte >> 4);
            ++a.nibble_address;
            const std::int32_t old_x = a.x;
            // The change uses the step size from before this nibble: nibble 7 with d = 127 adds 15
            // x 127 / 8 = 238, and d then grows to 127 x 153 / 64 = 303.
            a.x = std::clamp(a.x + kDecode[nibble] * a.d / 8, -32768, 32767);
            a.d = std::clamp(a.d * kScale[nibble] / 64, 127, 24576);
            a.prev_level = a.next_level;
            // Levels are midpoints between successive predictions: from 0 to 238 gives 119.
            a.next_level = old_x + (a.x - old_x) / 2;
        }
        a.slope = (a.next_level - a.prev_level) * a.volume_step;
        // Starts the line at the previous level plus the part of a sample already spent past the
        // nibble boundary; the slope added below completes the step.
        a.output =
            a.prev_level * a.volume + (std::int32_t)((double)a.accumulator / a.step * a.slope);
    }
    a.output += a.slope;
    sum += a.output;
}

// ---------------------------------------------------------------------------------------------
// Generator

std::int32_t Chip::envelope(Slot& s) {
    // Steps first, then tests the stage, so a finished stage shows its successor's starting level
    // in the same sample.
    s.counter += s.step;
    if (s.counter >= s.end) {
        if (s.mode == kAttack) {
            s.mode = kDecay;
            s.counter = kAttackEnd;
            s.end = s.sustain_level;
            s.step = s.decay_step;
        } else if (s.mode == kDecay) {
            s.counter = s.sustain_level;
            s.end = kOff;
            // A sustained slot stays in decay mode with step 0 until key off; a percussive one
            // goes straight on to release.
            if (s.sustained) {
                s.step = 0;
            } else {
                s.mode = kRelease;
                s.step = s.release_step;
            }
        } else {
            s.counter = kOff;
            s.end = kOff + 1;
            s.step = 0;
        }
    }
    return s.tll + curves().envelope[s.counter >> 16] + (s.tremolo ? tremolo_value : 0);
}

void Chip::advance(Slot& s, std::uint32_t step) {
    if (s.vibrato)
        // 64 bits: a block-7 step at a high multiple times 258 passes 2^32.
        step = (std::uint32_t)(((std::uint64_t)step * (std::uint32_t)vibrato_value) >> 8);
    s.phase += step;
}

std::int32_t Chip::out(const Slot& s, std::int32_t e, std::int32_t m) const {
    // The top 11 of 24 phase bits pick the sine entry. A modulator at full level, 2^26, shifts the
    // phase by almost four cycles. Callers pass e of at most 4094, so 4095 + e stays below the
    // negative half at 8192.
    return curves().level[curves().sine[((s.phase + (std::uint32_t)m) >> 13) & 2047] + e];
}

std::int32_t Chip::channel(Channel& ch, bool bass_drum) {
    Slot& s1 = ch.slot[0];
    Slot& s2 = ch.slot[1];
    std::int32_t sum = 0;
    std::int32_t f = 0;
    const std::int32_t e1 = envelope(s1);
    // A silent slot does not advance its phase, though its envelope has already run.
    if (e1 <= 4094) {
        advance(s1, s1.phase_step);
        std::int32_t v;
        if (ch.feedback_shift != 0) {
            const std::int32_t fb = (ch.outputs[0] + ch.outputs[1]) >> ch.feedback_shift;
            ch.outputs[1] = ch.outputs[0];
            ch.outputs[0] = v = out(s1, e1, fb);
        } else {
            v = out(s1, e1, 0);
        }
        if (ch.connection && !bass_drum)
            sum += v;
        else
            f = v;
    } else {
        // Silence is shifted into the feedback history, so old output fades from it within two
        // samples.
        ch.outputs[1] = ch.outputs[0];
        ch.outputs[0] = 0;
    }
    const std::int32_t e2 = envelope(s2);
    if (e2 <= 4094) {
        advance(s2, s2.phase_step);
        sum += out(s2, e2, f) * (bass_drum ? 2 : 1);
    }
    return sum;
}

std::int32_t Chip::rhythm_part() {
    // The noise bit comes from a fixed linear congruential generator (the C standard's example
    // rand), not from the C library: its sequence is the same on every system.
    noise_seed = noise_seed * 1103515245u + 12345u;
    // Noise is 0 or 256 steps, that is 0 or 6 dB of extra attenuation on snare and hi-hat.
    const std::int32_t w = (std::int32_t)((noise_seed >> 16) & 1) * 256;
    std::int32_t sum = channel(channels[6], true);
    Channel& c7 = channels[7];
    Channel& c8 = channels[8];
    const std::int32_t es = envelope(c7.slot[1]) + w;
    const std::int32_t et = envelope(c8.slot[0]);
    const std::int32_t ec = envelope(c8.slot[1]);
    const std::int32_t eh = envelope(c7.slot[0]) + w;
    advance(c7.slot[0], 2 * c7.slot[0].phase_step); // the doubled step goes through the vibrato
    advance(c7.slot[1], c7.fnum_step * 8);
    advance(c8.slot[0], c8.slot[0].phase_step);
    advance(c8.slot[1], c8.fnum_step * 48);
    const std::int32_t t8 = out(c8.slot[1], w, 0);
    // The drums borrow phases: the snare sounds on the hi-hat slot's phase, while cymbal and
    // hi-hat sound on the snare slot's phase, modulated by the cymbal's.
    if (es < 4095) sum += out(c7.slot[0], es, 0) * 8;
    if (et < 4095) sum += out(c8.slot[0], et, 0) * 2;
    if (ec < 4095) sum += out(c7.slot[1], ec, t8) * 2;
    if (eh < 4095) sum += out(c7.slot[1], eh, t8) * 2;
    return sum;
}

std::int16_t Chip::calc() {
    // The LFOs move before any slot is computed, so all slots of a sample share one tremolo and
    // one vibrato value.
    tremolo_counter += tremolo_step;
    tremolo_value = curves().tremolo[deep_tremolo][tremolo_counter >> 23];
    vibrato_counter += vibrato_step;
    vibrato_value = curves().vibrato[deep_vibrato][vibrato_counter >> 23];
    std::int64_t sum = 0;
    if (adpcm.playing) adpcm_playback(sum);
    const bool drums = rhythm & 0x20;
    for (int i = 0; i < (drums ? 6 : 9); ++i)
        sum += channel(channels[i], false);
    if (drums) sum += rhythm_part();
    // The limits are chosen for the shift by 13: 2^28 - 2^13 becomes 32767 and -2^28 becomes
    // -32768.
    sum = std::clamp<std::int64_t>(sum, -(1 << 28), (1 << 28) - (1 << 13));
    if (!adpcm.playing) status &= ~0x01;
    return (std::int16_t)(sum >> 13);
}

} // namespace y8950_reference
