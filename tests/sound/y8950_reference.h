// A plain Y8950 (MSX-AUDIO) generator kept only as the tests' oracle: FM with rhythm mode and
// the ADPCM unit, written out the slow way, with nothing cached and nothing skipped. Only the
// level, sine, envelope and LFO curves sit in tables, built in double precision and truncated;
// every step and rate is computed from its formula when the chip would. The program never links
// this file.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace y8950_reference {

enum EnvelopeMode { kRelease = 0, kDecay = 1, kAttack = 2 };

struct Slot {
    std::int32_t tl = 0;  // envelope steps
    std::int32_t tll = 0; // TL + key-scale level
    int ksl_shift = 31;
    int ksr_shift = 0;
    int ksr_index = 0;
    int multiplier = 0;
    std::uint32_t phase = 0; // 2^24 a cycle
    std::uint32_t phase_step = 0;
    EnvelopeMode mode = kRelease;
    std::uint32_t counter = 0, end = 0, step = 0;
    std::uint32_t attack_step = 0, decay_step = 0, release_step = 0;
    std::uint32_t sustain_level = 0;
    bool sustained = false, tremolo = false, vibrato = false;
    int ar = 0, dr = 0, rr = 0; // the rows are picked by these
};

struct Channel {
    Slot slot[2]; // modulator, carrier
    int feedback_shift = 0;
    int connection = 0;
    std::int32_t outputs[2] = {0, 0};
    std::uint32_t block_fnum = 0;
    int key_code = 0;
    std::uint32_t fnum_step = 0;
    std::int32_t ksl_base = 0;
    bool key_on = false;
};

struct Adpcm {
    std::vector<std::uint8_t> memory;
    std::uint8_t regs[16] = {};
    std::uint32_t start = 0, end = 0, nibble_address = 0;
    std::uint32_t step = 0;
    std::int64_t accumulator = 0;
    std::uint32_t delta_n = 0;
    std::int32_t volume = 0, volume_step = 0;
    std::int32_t x = 0, d = 127;
    std::int32_t prev_level = 0, next_level = 0, output = 0, slope = 0;
    std::uint8_t control = 0;
    bool playing = false, end_flag = false;
    std::uint32_t read_offset = 0, write_offset = 0;
    int dummy_reads = 0;
};

class Chip {
  public:
    Chip(int clock, int rate, int memory_kb);
    void reset();
    int write(int port, std::uint8_t value); // status bit 7
    std::uint8_t read(int port);
    std::int16_t calc();

    Adpcm adpcm;

  private:
    void write_register(unsigned r, std::uint8_t v);
    void adpcm_write(unsigned index, std::uint8_t v);
    std::uint8_t adpcm_read();
    void buffer_ready();
    void adpcm_stop();
    void adpcm_playback(std::int64_t& sum);
    void update_frequency(Channel& ch);
    void reread_rates(Slot& s);
    void key_on(Slot& s);
    void key_off(Slot& s);
    std::int32_t envelope(Slot& s);
    void advance(Slot& s, std::uint32_t step);
    std::int32_t out(const Slot& s, std::int32_t e, std::int32_t m) const;
    std::int32_t channel(Channel& ch, bool bass_drum);
    std::int32_t rhythm_part();

    double frequency_base = 0;
    std::int32_t attack_rates[76] = {}, decay_rates[76] = {};
    std::uint32_t fnum_table[1024] = {};
    std::uint32_t tremolo_counter = 0, tremolo_step = 0;
    std::uint32_t vibrato_counter = 0, vibrato_step = 0;
    std::int32_t tremolo_value = 0, vibrato_value = 0;
    int deep_tremolo = 0, deep_vibrato = 0;
    std::uint8_t address = 0, status = 0, status_mask = 0, mode = 0, rhythm = 0;
    std::uint32_t noise_seed = 1;
    Channel channels[9];
};

} // namespace y8950_reference
