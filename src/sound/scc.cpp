/*
 * Keeps the work done per output sample small by doing most of it when a register is written.
 * scc_write picks the window, write_register decodes the offset, and the write_ helpers turn the
 * byte into phase increments and volume-scaled waveforms in SccState. scc_calc then only advances
 * phases, looks up scaled samples and adds them. scc_set_clock has to come before the period
 * writes, because write_period divides base_step as it stands at that moment and nothing here
 * recomputes older steps.
 */
#include "sound/scc.h"

#include "sound/ratio.h"

// Array index c is the chip's channel c + 1.

namespace {

// 5 bits of wave index above 22 fraction bits, matching the 2^22 factor in base_step. At a clock
// of 3,579,545 Hz and 44,100 Hz output, period 253 advances about 81.17 / 254 = 0.32 positions per
// sample, a tone of about 440 Hz.
constexpr unsigned kPhaseBits = 27; // one waveform cycle
constexpr std::uint32_t kPhaseCarry = 1u << kPhaseBits;
constexpr std::uint32_t kPhaseMask = kPhaseCarry - 1;
constexpr unsigned kIndexShift = kPhaseBits - 5; // 32 samples per cycle
constexpr std::uint32_t kIndexMask = kSccWaveLength - 1;
// Doubles as an AND mask in scc_calc: 31 lets the offset through, 0 clears it.
constexpr std::uint32_t kRotating = kIndexMask;
constexpr std::uint32_t kFrozenPeriod = 8; // periods up to 8 stop the phase
constexpr unsigned kSharedChannel = 3;     // chip channel 4 ...
constexpr unsigned kSharingChannel = 4;    // ... also feeds chip channel 5
constexpr std::uint8_t kEnableMask = 0x1F;
constexpr std::uint8_t kVolumeMask = 0x0F;

// Register offsets inside a window, measured from the first period register.
constexpr unsigned kPeriodRegs = 10;
constexpr unsigned kVolumeRegs = kSccChannels;
constexpr unsigned kDeformOffset = kSccCompatDeform - kSccCompatBase;
static_assert(kDeformOffset == kSccEnhancedDeform - kSccEnhancedBase);

// The arithmetic shift rounds down, not toward zero: -1 at volume 1 gives -1, while 1 at volume 1
// gives 0.
std::int16_t scale(std::int8_t sample, std::uint32_t volume) {
    return static_cast<std::int16_t>((sample * static_cast<std::int32_t>(volume)) >> 4);
}

// Each channel's product uses its own volume, so channels 4 and 5 can share a waveform and still
// differ in loudness.
void store_sample(SccState& chip, unsigned channel, unsigned index, std::int8_t sample) {
    chip.waveform[channel][index] = sample;
    chip.scaled_wave[channel][index] = scale(sample, chip.volume[channel]);
}

// write_deformation gives channels 4 and 5 the same rotate value, so the one check also covers the
// shared copy.
void write_waveform(SccState& chip, unsigned channel, unsigned index, std::uint8_t value) {
    // A rotating waveform cannot be changed.
    if (chip.rotate[channel] != 0) return;
    const auto sample = static_cast<std::int8_t>(value);
    store_sample(chip, channel, index, sample);
    if (chip.compatible_mode && channel == kSharedChannel)
        store_sample(chip, kSharingChannel, index, sample);
}

// A new volume changes all 32 products, so the whole scaled row is rebuilt here.
void write_volume(SccState& chip, unsigned channel, std::uint8_t value) {
    chip.volume[channel] = value & kVolumeMask;
    for (unsigned i = 0; i < kSccWaveLength; ++i)
        chip.scaled_wave[channel][i] = scale(chip.waveform[channel][i], chip.volume[channel]);
}

// Even registers hold the low byte and odd ones the high nibble; each write keeps the other part
// and computes the step anew.
void write_period(SccState& chip, unsigned reg, std::uint8_t value) {
    const unsigned c = reg / 2;
    if (reg & 1)
        chip.period[c] = (chip.period[c] & 0x0FFu) | ((value & 0x0Fu) << 8);
    else
        chip.period[c] = (chip.period[c] & 0xF00u) | value;
    if (chip.restart_on_period_write) chip.phase[c] = 0;
    // Only this local copy is reduced; period keeps its 12 bits. With 0x1FD, the low-byte bit
    // gives 253 and the high-nibble bit gives 1, which freezes the channel. Both bits together
    // leave 0, also frozen.
    std::uint32_t f = chip.period[c];
    if (chip.low_byte_only) f &= 0xFF;
    if (chip.high_nibble_only) f >>= 8;
    // The deformation bits apply here only, not to periods already written.
    chip.step[c] = f <= kFrozenPeriod ? 0 : chip.base_step / (f + 1);
}

void write_deformation(SccState& chip, std::uint8_t value) {
    chip.high_nibble_only = (value & kSccDeformHighNibbleOnly) != 0;
    chip.low_byte_only = (value & kSccDeformLowByteOnly) != 0;
    chip.restart_on_period_write = (value & kSccDeformRestart) != 0;
    const std::uint32_t all = (value & kSccDeformRotateAll) ? kRotating : 0;
    // Clearing first lets a later write end the rotation. The old offset remains until the
    // channel's next carry, where the mask of 0 removes it.
    for (auto& r : chip.rotate)
        r = all;
    if (value & kSccDeformRotateLast) {
        chip.rotate[kSharedChannel] = kRotating;
        chip.rotate[kSharingChannel] = kRotating;
    }
}

// Decodes an offset inside either window; the two differ only in their waveform area size.
void write_register(SccState& chip, unsigned offset, unsigned wave_end, unsigned deform_end,
                    std::uint8_t value) {
    if (offset <= wave_end) {
        write_waveform(chip, offset / kSccWaveLength, offset % kSccWaveLength, value);
        return;
    }
    // Counted from the end of the waveforms, so both windows share the numbers: 0x988F and 0xB8AF
    // both give 15, the enable register.
    const unsigned reg = offset - (wave_end + 1);
    if (reg < kPeriodRegs) {
        write_period(chip, reg, value);
    } else if (reg < kPeriodRegs + kVolumeRegs) {
        write_volume(chip, reg - kPeriodRegs, value);
    } else if (reg == kPeriodRegs + kVolumeRegs) {
        chip.enable = value & kEnableMask;
    } else if (offset >= kDeformOffset && offset <= deform_end) {
        write_deformation(chip, value);
    }
}

} // namespace

void scc_set_clock(SccState& chip, std::uint32_t clock, std::uint32_t rate) {
    chip.clock = clock;
    chip.rate = rate;
    // With a rate of 0 ratio_floor would return its saturated value and replace a usable base
    // step.
    if (rate == 0) return;
    // Saturates instead of overflowing below about 3.5 kHz.
    chip.base_step = ratio_floor(clock, 1u << 22, rate);
}

SccState scc_create() {
    return SccState{};
}

void scc_reset(SccState& chip) {
    chip.compatible_mode = true;
    chip.high_nibble_only = false;
    chip.low_byte_only = false;
    chip.restart_on_period_write = false;
    // All five channels are on, but silent while their waveforms and volumes are 0.
    chip.enable = 0xFF;
    for (unsigned c = 0; c < kSccChannels; ++c) {
        chip.waveform[c].fill(0);
        chip.scaled_wave[c].fill(0);
        chip.phase[c] = 0;
        chip.period[c] = 0;
        chip.position[c] = 0;
        chip.volume[c] = 0;
        chip.offset[c] = 0;
        chip.rotate[c] = 0;
        // step[c] is kept: the channel plays at its old rate until its period is written.
    }
}

void scc_write(SccState& chip, unsigned address, std::uint8_t value) {
    // Unsigned subtraction wraps for addresses below the base, so one comparison checks both ends
    // of the window.
    if (address - kSccCompatBase < kSccWindowSize) {
        write_register(chip, address - kSccCompatBase, kSccCompatWaveEnd - kSccCompatBase,
                       kSccCompatDeformEnd - kSccCompatBase, value);
    } else if (address - kSccEnhancedBase < kSccWindowSize) {
        write_register(chip, address - kSccEnhancedBase, kSccEnhancedWaveEnd - kSccEnhancedBase,
                       kSccEnhancedDeformEnd - kSccEnhancedBase, value);
    }
}

std::int16_t scc_calc(SccState& chip) {
    std::int32_t sum = 0;
    const std::uint32_t enable = chip.enable;
#pragma GCC unroll 5
    for (unsigned c = 0; c < kSccChannels; ++c) {
        // A disabled channel stands still: phase, offset and position resume where they stopped.
        if (!(enable & (1u << c))) continue;
        chip.phase[c] += chip.step[c];
        // At 3,579,545 Hz and 44,100 Hz even period 9 moves only about 8 of 32 positions per
        // sample, so a sample completes one cycle at most.
        if (chip.phase[c] & kPhaseCarry) {
            chip.phase[c] &= kPhaseMask;
            // A rotating waveform moves one position back per completed cycle.
            chip.offset[c] = (chip.offset[c] + kIndexMask) & chip.rotate[c];
        }
        const std::uint32_t pos = ((chip.phase[c] >> kIndexShift) + chip.offset[c]) & kIndexMask;
        chip.position[c] = pos;
        sum += chip.scaled_wave[c][pos];
    }
    // Five channels of -120..119 sum to -600..595, so the product fits 16 bits without clamping.
    return static_cast<std::int16_t>(sum * 16);
}
