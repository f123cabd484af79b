// A plain YM2413 (OPLL) generator kept only as the tests' oracle: the chip's rules written out
// the slow way, with nothing cached and nothing skipped. Every derived value is computed from
// its formula when the chip would recompute it; only the sine, logarithm and power curves sit
// in tables, built in double precision and truncated. The program never links this file.
#pragma once

#include <array>
#include <cstdint>

namespace opll_reference {

struct Patch {
    int tl = 0, fb = 0, eg = 0, ml = 0, ar = 0, dr = 0, sl = 0, rr = 0, kr = 0, kl = 0, am = 0,
        pm = 0, wf = 0;
};

enum EnvelopeState { kIdle, kAttack, kDecay, kSustainHold, kSustain, kRelease, kFinished };

struct Slot {
    int patch = 0; // index into Chip::patches
    int type = 0;  // 0 modulator, 1 carrier-like (level from the channel volume)
    std::int32_t feedback = 0;
    std::int32_t output[2] = {0, 0}; // current, previous
    int waveform = 0;                // 0 full sine, 1 half sine
    std::uint32_t phase = 0;         // 18 bits
    std::uint32_t phase_step = 0;
    std::uint32_t phase_output = 0; // 9 bits
    std::uint32_t fnum = 0;
    std::uint32_t block = 0;
    std::uint32_t volume = 0; // 0-60
    int sustain = 0;
    std::uint32_t total_level = 0; // envelope units
    std::uint32_t key_scale_rate = 0;
    EnvelopeState state = kIdle;
    std::uint32_t eg_phase = 1u << 22;
    std::uint32_t eg_step = 0;
};

struct Channel {
    int instrument = 0;
    int key = 0;
};

class Chip {
  public:
    // Tables for this clock and rate, a reset, then the instrument ROM.
    Chip(std::uint32_t clock, std::uint32_t rate);
    void reset();
    void load_instruments();
    void write(unsigned reg, std::uint8_t value);
    std::int16_t calc();

    std::array<std::uint8_t, 64> registers{};

  private:
    // Clock- and rate-dependent steps, from their formulas.
    std::uint32_t adjust(std::uint32_t x) const;
    std::uint32_t phase_step_of(std::uint32_t fnum, std::uint32_t block, int ml) const;
    std::uint32_t attack_rate(int ar, std::uint32_t r) const;
    std::uint32_t decay_rate(int rate, std::uint32_t r) const;
    std::uint32_t noise_step_of(std::uint32_t fnum, std::uint32_t block) const;

    const Patch& patch_of(const Slot& s) const { return patches[s.patch]; }
    Slot& modulator(int ch) { return slots[2 * ch]; }
    Slot& carrier(int ch) { return slots[2 * ch + 1]; }

    void update(Slot& s);
    void update_phase_step(Slot& s);
    void update_total_level(Slot& s);
    void update_key_scale_rate(Slot& s);
    void update_waveform(Slot& s);
    void update_eg_step(Slot& s);
    void key_on(Slot& s);
    void key_off(Slot& s);
    void set_instrument(int ch, int instrument);
    void write_block_key(int ch, std::uint8_t v);
    void write_inst_volume(int ch, std::uint8_t v);
    void write_rhythm(std::uint8_t v);

    std::uint32_t envelope(Slot& s);
    std::uint32_t attenuation(const Slot& s, std::uint32_t e) const;
    void advance_phase(Slot& s);
    std::int32_t operator_value(const Slot& s, std::uint32_t index, std::uint32_t a) const;
    void modulator_sample(Slot& s);
    std::int32_t carrier_sample(Slot& s, std::int32_t modulation);
    std::int32_t channel_sample(int ch);

    double q_ = 0; // clock / 72 per output sample
    std::uint32_t vibrato_step_ = 0;
    std::uint32_t tremolo_step_ = 0;

    std::array<Patch, 38> patches{};
    std::array<Channel, 9> channels{};
    std::array<Slot, 18> slots{};
    std::array<int, 18> slot_on{};
    bool rhythm = false;
    std::uint32_t vibrato_phase = 0, tremolo_phase = 0;
    std::int32_t vibrato_value = 0, tremolo_value = 0;
    std::uint32_t noise_shift = 0xFFFF;
    std::uint32_t white_noise = 0;
    std::uint32_t noise_a_phase = 0, noise_b_phase = 0;
    std::uint32_t noise_a_step = 0, noise_b_step = 0;
    std::uint32_t noise_a = 0, noise_b = 0;
};

} // namespace opll_reference
