/*
 * Renders a three-voice square-wave and noise chip of the YM2149/AY-3-8910 kind, one 16-bit sample
 * per psg_calc call. psg_write stores each register byte and at once decodes it into periods,
 * levels and mixer flags, and psg_calc works from those decoded fields, not from the bytes.
 * psg_set_clock fixes how many chip ticks a sample adds to the tone, noise and envelope counters.
 * A counter reaching its carry bit triggers its event, and subtracting the period then keeps the
 * overshoot, so the average pitch stays right although ticks arrive in lumps.
 */
#include "sound/psg.h"

#include "sound/ratio.h"

namespace {

constexpr unsigned kFractionBits = 24; // tick accumulator: 8.24 fixed point
constexpr std::uint32_t kFractionMask = (1u << kFractionBits) - 1;
constexpr std::uint32_t kToneCarry = 0x1000;      // tone counter bit 12
constexpr std::uint32_t kNoiseCarry = 0x40;       // noise counter bit 6
constexpr std::uint32_t kEnvelopeCarry = 0x10000; // envelope counter bit 16
constexpr std::uint32_t kNoiseFeedback = 0x24000; // taps of the 17-bit noise LFSR
constexpr std::uint32_t kNoiseSeed = 0xFFFF;
constexpr std::uint32_t kEnvelopeSteps = 32;
constexpr std::uint32_t kLevelIndexMask = kEnvelopeSteps - 1;
constexpr std::uint32_t kLevelEnvelopeMode = kPsgVolumeEnvelopeMode * 2u; // bit 5 of a level
// Largest step that cannot overflow the 32-bit accumulator (only reachable at absurd rates).
constexpr std::uint32_t kMaxStep = 0xFFFFFFFFu - kFractionMask;

} // namespace

// Indexed by 5-bit level. The even entries equal those of the AY table, so fixed volumes, which
// become index 2v, sound alike on both: volume 8 reads entry 16, which is 22. Only envelopes,
// which also use the odd entries, differ.
const PsgLevelTable kPsgLevelsYm2149 = {0,  1,  1,  2,   2,   3,   3,   4,   5,   6,  7,
                                        9,  11, 13, 15,  18,  22,  26,  31,  37,  45, 53,
                                        63, 76, 90, 106, 127, 151, 180, 214, 255, 255};
const PsgLevelTable kPsgLevelsAy8910 = {0,  0,  1,  1,  2,   2,   3,   3,   5,   5,  7,
                                        7,  11, 11, 15, 15,  22,  22,  31,  31,  45, 45,
                                        63, 63, 90, 90, 127, 127, 180, 180, 255, 255};

// A rate of 0 is stored but leaves the previous step in force, avoiding a division by zero. As an
// example, 3579545 Hz at 44100 Hz gives about 5.07 ticks per sample.
void psg_set_clock(PsgState& chip, std::uint32_t clock, std::uint32_t rate) {
    chip.clock = clock;
    chip.rate = rate;
    if (rate == 0) return;
    // clock / 16 ticks a second in 8.24 fixed point, per output sample, rounded down.
    const std::uint32_t step = ratio_floor(clock, 1u << kFractionBits, std::uint64_t(16) * rate);
    // The fraction kept between samples is at most 0xFFFFFF, so adding 0xFF000000 just fits in 32
    // bits.
    chip.step = step < kMaxStep ? step : kMaxStep;
}

PsgState psg_create() {
    return PsgState{};
}

void psg_set_volume_table(PsgState& chip, int type) {
    chip.volume_table = type == kPsgTableYm2149 ? &kPsgLevelsYm2149 : &kPsgLevelsAy8910;
}

// Clock, step and level table also survive a reset.
void psg_reset(PsgState& chip) {
    for (unsigned r = 0; r < kPsgRegisterCount; ++r)
        chip.registers[r] = 0;
    for (unsigned c = 0; c < 3; ++c) {
        // Starting on the carry makes the first sample after reset act on the tone at once instead
        // of waiting for a period.
        chip.tone_counter[c] = kToneCarry;
        chip.tone_period[c] = 0;
        chip.tone_bit[c] = 0;
        chip.level[c] = 0;
    }
    chip.tick_fraction = 0;
    // The seed must not be zero: a zero register would shift zeros forever and the noise would
    // stop.
    chip.noise_shift_register = kNoiseSeed;
    chip.noise_counter = kNoiseCarry;
    chip.noise_period = 0;
    chip.envelope_position = 0;
    chip.envelope_face = 0;
    chip.envelope_period = 0;
    chip.envelope_counter = 0;
    chip.envelope_running = 0;
    // The mixer bits and the shape's continue and flip stay until R#7 and R#13 are written.
}

namespace {

// Face 1 reads the level table downwards, and flip is applied to face at each end of a cycle.
// envelope_running is left alone, so a stopped envelope waits at position 0 for a volume write
// that selects envelope mode.
void write_envelope_shape(PsgState& chip, std::uint8_t value) {
    const unsigned s = value & 0x0F;
    if (!(s & kPsgShapeContinue)) {
        // Without CONT every shape is one cycle followed by silence.
        const bool falling = !(s & kPsgShapeAttack);
        chip.envelope_face = falling;
        chip.envelope_flip = falling;
        chip.envelope_continue = 0;
    } else {
        chip.envelope_face = !(s & kPsgShapeAttack);
        // A held shape stops at position 0, so the face decides the held level. Attack with hold
        // starts at face 0, flips to 1 and holds index 31; adding alternate cancels the flip and
        // holds index 0.
        chip.envelope_flip = ((s & kPsgShapeAlternate) != 0) != ((s & kPsgShapeHold) != 0);
        chip.envelope_continue = !(s & kPsgShapeHold);
    }
    chip.envelope_position = 0;
    // The first step comes one full period of ticks after the write.
    chip.envelope_counter = kEnvelopeCarry - chip.envelope_period;
}

} // namespace

void psg_write(PsgState& chip, unsigned reg, std::uint8_t value) {
    if (reg >= kPsgRegisterCount) return;
    chip.registers[reg] = value;
    switch (reg) {
    case kPsgToneFineA:
    case kPsgToneCoarseA:
    case kPsgToneFineB:
    case kPsgToneCoarseB:
    case kPsgToneFineC:
    case kPsgToneCoarseC: {
        const unsigned c = reg / 2;
        // Coarse 0x01 and fine 0xAC give 0x1AC, or 428. Masking to 12 bits keeps the period below
        // kToneCarry, so the subtraction in psg_calc cannot wrap below zero. The running counter
        // is untouched, so a new period counts from the next carry.
        chip.tone_period[c] = ((chip.registers[2 * c + 1] & 0x0Fu) << 8) + chip.registers[2 * c];
        break;
    }
    case kPsgNoisePeriod:
        // Period 0 is played as 1; the counter runs at twice the written value.
        chip.noise_period = value == 0 ? 1 : (value & 0x1Fu) * 2;
        break;
    case kPsgMixer:
        chip.tone_off[0] = (value & kPsgMixerToneOffA) != 0;
        chip.tone_off[1] = (value & kPsgMixerToneOffB) != 0;
        chip.tone_off[2] = (value & kPsgMixerToneOffC) != 0;
        chip.noise_off[0] = (value & kPsgMixerNoiseOffA) != 0;
        chip.noise_off[1] = (value & kPsgMixerNoiseOffB) != 0;
        chip.noise_off[2] = (value & kPsgMixerNoiseOffC) != 0;
        break;
    case kPsgVolumeA:
    case kPsgVolumeB:
    case kPsgVolumeC:
        // Doubling maps volumes 0-15 to even table indices and moves the envelope flag to bit 5,
        // clear of the index.
        chip.level[reg - kPsgVolumeA] = value * 2u;
        // Selecting envelope mode restarts a finished envelope; nothing here ever stops it.
        if (value & kPsgVolumeEnvelopeMode) chip.envelope_running = 1;
        break;
    case kPsgEnvelopeFine:
    case kPsgEnvelopeCoarse:
        chip.envelope_period =
            (chip.registers[kPsgEnvelopeCoarse] << 8) + chip.registers[kPsgEnvelopeFine];
        break;
    case kPsgEnvelopeShape: write_envelope_shape(chip, value); break;
    default: break; // R#14 and R#15 are only stored
    }
}

// Masks the register number where psg_write rejects it, and returns the byte as written, including
// bits the decoding ignores.
std::uint8_t psg_read(const PsgState& chip, unsigned reg) {
    return chip.registers[reg & (kPsgRegisterFile - 1)];
}

std::int16_t psg_calc(PsgState& chip) {
    chip.tick_fraction += chip.step;
    const std::uint32_t ticks = chip.tick_fraction >> kFractionBits;
    chip.tick_fraction &= kFractionMask;

    // At most one envelope step and one noise shift per output sample.
    if (chip.envelope_running) {
        chip.envelope_counter += ticks;
        if (chip.envelope_counter & kEnvelopeCarry) {
            chip.envelope_position = (chip.envelope_position + 1) & kLevelIndexMask;
            if (chip.envelope_position == 0) {
                // Position is back at 0 here, so a shape that does not continue freezes on the
                // first level of the face chosen next.
                chip.envelope_running = chip.envelope_continue;
                chip.envelope_face ^= chip.envelope_flip;
            }
            chip.envelope_counter -= chip.envelope_period;
        }
    }

    chip.noise_counter += ticks;
    if (chip.noise_counter & kNoiseCarry) {
        // Bit 0 is fed back before the shift, so a 1 leaving the register enters bit 16 and
        // inverts bit 13.
        if (chip.noise_shift_register & 1) chip.noise_shift_register ^= kNoiseFeedback;
        chip.noise_shift_register >>= 1;
        chip.noise_counter -= chip.noise_period;
    }
    const std::uint32_t noise_bit = chip.noise_shift_register & 1;

    const std::uint32_t position = chip.envelope_position & kLevelIndexMask;
    const std::uint32_t envelope_index = chip.envelope_face ? kLevelIndexMask - position : position;
    const PsgLevelTable& table = *chip.volume_table;

    std::uint32_t sum = 0;
#pragma GCC unroll 3
    for (unsigned c = 0; c < 3; ++c) {
        chip.tone_counter[c] += ticks;
        if (chip.tone_counter[c] & kToneCarry) {
            if (chip.tone_period[c] < 2) {
                // Periods 0 and 1 hold the output high: samples are played through the volume.
                chip.tone_bit[c] = 1;
            } else {
                chip.tone_bit[c] ^= 1;
                chip.tone_counter[c] -= chip.tone_period[c];
            }
        }
        // Tone and noise are gated together, and a source switched off counts as high. With both
        // off the voice is a constant level that follows its volume.
        const std::uint32_t sounding =
            (chip.tone_off[c] | chip.tone_bit[c]) & (chip.noise_off[c] | noise_bit);
        if (sounding & 1) {
            const std::uint32_t level = chip.level[c];
            sum += table[(level & kLevelEnvelopeMode) ? envelope_index : (level & kLevelIndexMask)];
        }
    }
    // Three voices at 255 give 765 x 16 = 12240, so the cast cannot overflow.
    return static_cast<std::int16_t>(sum * 16);
}
