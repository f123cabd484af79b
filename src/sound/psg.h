// AY-3-8910 compatible programmable sound generator: three square-wave tone channels, one noise
// generator and one envelope generator, rendered one sample per call at the output rate.
#pragma once

#include <array>
#include <cstdint>

// Register numbers (R#0 - R#15).
constexpr unsigned kPsgToneFineA = 0;       // R#0: channel A tone period, bits 0-7
constexpr unsigned kPsgToneCoarseA = 1;     // R#1: channel A tone period, bits 8-11
constexpr unsigned kPsgToneFineB = 2;       // R#2: channel B tone period, bits 0-7
constexpr unsigned kPsgToneCoarseB = 3;     // R#3: channel B tone period, bits 8-11
constexpr unsigned kPsgToneFineC = 4;       // R#4: channel C tone period, bits 0-7
constexpr unsigned kPsgToneCoarseC = 5;     // R#5: channel C tone period, bits 8-11
constexpr unsigned kPsgNoisePeriod = 6;     // R#6: noise period, bits 0-4
constexpr unsigned kPsgMixer = 7;           // R#7: tone and noise disable bits, port directions
constexpr unsigned kPsgVolumeA = 8;         // R#8: channel A level or envelope mode
constexpr unsigned kPsgVolumeB = 9;         // R#9: channel B level or envelope mode
constexpr unsigned kPsgVolumeC = 10;        // R#10: channel C level or envelope mode
constexpr unsigned kPsgEnvelopeFine = 11;   // R#11: envelope period, bits 0-7
constexpr unsigned kPsgEnvelopeCoarse = 12; // R#12: envelope period, bits 8-15
constexpr unsigned kPsgEnvelopeShape = 13;  // R#13: envelope shape; a write restarts the envelope
constexpr unsigned kPsgPortA = 14;          // R#14: I/O port A (joystick inputs on the MSX)
constexpr unsigned kPsgPortB = 15;          // R#15: I/O port B (joystick select, kana LED)
constexpr unsigned kPsgRegisterCount = 16;  // registers the chip decodes
constexpr unsigned kPsgRegisterFile = 32;   // bytes kept; 16-31 are never written

// R#7 bits: a set bit disables the source for that channel.
constexpr std::uint8_t kPsgMixerToneOffA = 0x01;  // tone A off
constexpr std::uint8_t kPsgMixerToneOffB = 0x02;  // tone B off
constexpr std::uint8_t kPsgMixerToneOffC = 0x04;  // tone C off
constexpr std::uint8_t kPsgMixerNoiseOffA = 0x08; // noise A off
constexpr std::uint8_t kPsgMixerNoiseOffB = 0x10; // noise B off
constexpr std::uint8_t kPsgMixerNoiseOffC = 0x20; // noise C off

// R#8-R#10 bits.
constexpr std::uint8_t kPsgVolumeLevel = 0x0F;        // fixed level 0-15
constexpr std::uint8_t kPsgVolumeEnvelopeMode = 0x10; // follow the envelope; also starts it

// R#13 bits (only the low four are decoded).
constexpr std::uint8_t kPsgShapeHold = 0x01;      // HOLD: stop after the first cycle
constexpr std::uint8_t kPsgShapeAlternate = 0x02; // ALT: reverse direction every cycle
constexpr std::uint8_t kPsgShapeAttack = 0x04;    // ATT: first cycle rises
constexpr std::uint8_t kPsgShapeContinue = 0x08;  // CONT: clear = one cycle, then silence

// Level tables: 32 steps, index 0 silent, 31 loudest. A fixed level L uses entry 2L.
constexpr int kPsgTableYm2149 = 1; // 32-step table of the YM2149
constexpr int kPsgTableAy8910 = 2; // 16-step table of the AY-3-8910, each step doubled
using PsgLevelTable = std::array<std::uint32_t, 32>;
extern const PsgLevelTable kPsgLevelsYm2149;
extern const PsgLevelTable kPsgLevelsAy8910;

struct PsgState {
    // Timing, set by psg_set_clock.
    std::uint32_t clock = 0; // master clock in Hz
    std::uint32_t rate = 0;  // output sample rate in Hz
    std::uint32_t step = 0;  // ticks (clock / 16) per output sample, 8.24 fixed point

    const PsgLevelTable* volume_table = &kPsgLevelsYm2149;
    std::array<std::uint8_t, kPsgRegisterFile> registers{};

    std::array<std::uint32_t, 3> tone_counter{}; // carries at bit 12
    std::array<std::uint32_t, 3> tone_period{};  // 12 bits
    std::array<std::uint32_t, 3> tone_bit{};     // square-wave output, 0 or 1
    std::array<std::uint32_t, 3> tone_off{};     // R#7 bits 0-2
    std::array<std::uint32_t, 3> noise_off{};    // R#7 bits 3-5
    std::array<std::uint32_t, 3> level{};        // volume register x 2: bit 5 envelope mode

    std::uint32_t tick_fraction = 0;        // low 24 bits of the tick accumulator
    std::uint32_t noise_shift_register = 0; // 17-bit LFSR, output in bit 0
    std::uint32_t noise_counter = 0;        // carries at bit 6
    std::uint32_t noise_period = 0;

    std::uint32_t envelope_position = 0; // 0..31
    std::uint32_t envelope_running = 0;
    std::uint32_t envelope_face = 0;     // 0 rising, 1 falling
    std::uint32_t envelope_continue = 0; // running state after each cycle
    std::uint32_t envelope_flip = 0;     // toggled into the face after each cycle
    std::uint32_t envelope_period = 0;   // 16 bits
    std::uint32_t envelope_counter = 0;  // carries at bit 16

    bool operator==(const PsgState&) const = default;
};

// Stores the clock and output rate; a rate of 0 keeps the previous step.
void psg_set_clock(PsgState& chip, std::uint32_t clock, std::uint32_t rate);
// A fresh chip with the YM2149 table selected; reset it before use.
PsgState psg_create();
// type kPsgTableYm2149 selects the 32-step table, any other value the AY-3-8910 table.
void psg_set_volume_table(PsgState& chip, int type);
void psg_reset(PsgState& chip);
// Register numbers 16 and above are ignored.
void psg_write(PsgState& chip, unsigned reg, std::uint8_t value);
// Returns the byte last written, undecoded bits included; reg is taken modulo 32.
std::uint8_t psg_read(const PsgState& chip, unsigned reg);
// Advances the chip by one output sample; returns 0..12240.
std::int16_t psg_calc(PsgState& chip);
