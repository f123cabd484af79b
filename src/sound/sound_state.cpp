/*
 * Saves the sound chips as one compact block of bytes and restores them from it. The field lists
 * are templates run by Counter to measure, by Writer to store and by Reader to load, so their
 * order is the format itself; no names or tags are stored. save_sound_state measures, grows the
 * buffer once and writes. load_sound_state reads into copies of the running chips, checks the
 * whole block, brings indices and shifts into range with sanitize, and only then replaces the live
 * state.
 */
#include "sound/sound_state.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "sound/audio_output.h"

namespace {

// Loading demands an exact match. Adding, removing, reordering or resizing a field shifts every
// byte after it, so such a change needs a new number here.
constexpr uint8_t kVersion = 1;
constexpr uint8_t kHasOpll = 0x01, kHasY8950 = 0x02;

// Fields go out and come in through one list per record (the `fields` functions below), so the
// two directions cannot disagree. Every value travels little-endian at its own size; a bool as
// one byte, an enum as its underlying type, an array element by element.
// Writes into room already made for the whole record (Counter measures it first), so no byte
// checks or grows the buffer: a rewind state is written every half second.
class Writer {
  public:
    explicit Writer(uint8_t* out) : p_(out) {}
    // bool is tested first because it also counts as an integral type, and make_unsigned does not
    // accept it. Whatever is not a bool, enum or integer is walked as a range, so nested arrays
    // unfold by recursion.
    template <class T> void operator()(const T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            *p_++ = v ? 1 : 0;
        } else if constexpr (std::is_enum_v<T>) {
            (*this)(static_cast<std::underlying_type_t<T>>(v));
        } else if constexpr (std::is_integral_v<T>) {
            using U = std::make_unsigned_t<T>;
            // Going through the unsigned type gives negative values a defined byte pattern: a
            // 32-bit -2 is written as FE FF FF FF.
            const U u = static_cast<U>(v);
            uint8_t* p = p_;
            for (size_t i = 0; i < sizeof(T); ++i) p[i] = uint8_t(u >> (8 * i));
            p_ = p + sizeof(T);
        } else {
            for (const auto& e : v) (*this)(e);
        }
    }
    void bytes(const uint8_t* p, size_t n) {
        // An empty vector may return a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (n) std::memcpy(p_, p, n);
        p_ += n;
    }

  private:
    uint8_t* p_;
};

// The bytes a Writer would write.
class Counter {
  public:
    // Has to match Writer branch for branch: a size counted too small would let Writer run past
    // the end of the buffer.
    template <class T> void operator()(const T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            ++n_;
        } else if constexpr (std::is_enum_v<T>) {
            n_ += sizeof(std::underlying_type_t<T>);
        } else if constexpr (std::is_integral_v<T>) {
            n_ += sizeof(T);
        } else {
            for (const auto& e : v) (*this)(e);
        }
    }
    void bytes(const uint8_t*, size_t n) { n_ += n; }
    size_t size() const { return n_; }

  private:
    size_t n_ = 0;
};

// Reads what Writer wrote. A failure is remembered in ok_ and never cleared, so a caller can run a
// whole field list and check once at the end. A failed integer read consumes nothing and leaves
// its target alone.
class Reader {
  public:
    Reader(const uint8_t* p, size_t n) : p_(p), left_(n) {}
    template <class T> void operator()(T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t b = 0;
            (*this)(b);
            // Any non-zero byte counts as true, so no bool ever receives an invalid
            // representation.
            v = b != 0;
        } else if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> u{};
            (*this)(u);
            v = static_cast<T>(u);
        } else if constexpr (std::is_integral_v<T>) {
            using U = std::make_unsigned_t<T>;
            U u = 0;
            if (left_ < sizeof(T)) {
                ok_ = false;
                return;
            }
            // Widening to U before the shift keeps the top byte of a 32-bit value out of the sign
            // bit of an int. The bytes 34 12 become 0x1234.
            for (size_t i = 0; i < sizeof(T); ++i) u = U(u | U(U(p_[i]) << (8 * i)));
            p_ += sizeof(T);
            left_ -= sizeof(T);
            v = static_cast<T>(u);
        } else {
            for (auto& e : v) (*this)(e);
        }
    }
    // Copies all n bytes or none; a short block only marks the reader as failed.
    bool bytes(uint8_t* out, size_t n) {
        if (left_ < n) return ok_ = false;
        std::memcpy(out, p_, n);
        p_ += n;
        left_ -= n;
        return true;
    }
    bool ok() const { return ok_; }
    size_t left() const { return left_; }

  private:
    const uint8_t* p_;
    size_t left_;
    bool ok_ = true;
};

// `S` is the record, const when it is written out.
template <class IO, class S> void psg_fields(IO& io, S& p) {
    // The clock, rate and step are left out, so a loaded chip keeps those of the running one. The
    // volume table is a pointer and travels as a number in sound_fields.
    io(p.registers);
    io(p.tone_counter);
    io(p.tone_period);
    io(p.tone_bit);
    io(p.tone_off);
    io(p.noise_off);
    io(p.level);
    io(p.tick_fraction);
    io(p.noise_shift_register);
    io(p.noise_counter);
    io(p.noise_period);
    io(p.envelope_position);
    io(p.envelope_running);
    io(p.envelope_face);
    io(p.envelope_continue);
    io(p.envelope_flip);
    io(p.envelope_period);
    io(p.envelope_counter);
}

template <class IO, class S> void scc_fields(IO& io, S& s) {
    // The scaled waveforms are left out because sanitize rebuilds them. The step is stored
    // although the period is too: it depends on the deformation bits at the time of the period
    // write, which may have changed since.
    io(s.waveform);
    io(s.period);
    io(s.step);
    io(s.phase);
    io(s.offset);
    io(s.rotate);
    io(s.position);
    io(s.volume);
    io(s.enable);
    io(s.high_nibble_only);
    io(s.low_byte_only);
    io(s.restart_on_period_write);
    io(s.compatible_mode);
}

template <class IO, class S> void opll_patch_fields(IO& io, S& p) {
    io(p.tl);
    io(p.fb);
    io(p.eg);
    io(p.ml);
    io(p.ar);
    io(p.dr);
    io(p.sl);
    io(p.rr);
    io(p.kr);
    io(p.kl);
    io(p.am);
    io(p.pm);
    io(p.wf);
}

// The wave pointer has no meaning outside this process, so only the waveform offset is stored and
// sanitize makes the pointer again.
template <class IO, class S> void opll_slot_fields(IO& io, S& s) {
    io(s.patch);
    io(s.type);
    io(s.feedback);
    io(s.output);
    io(s.waveform);
    io(s.phase);
    io(s.phase_step);
    io(s.phase_output);
    io(s.fnum);
    io(s.block);
    io(s.volume);
    io(s.sustain);
    io(s.total_level);
    io(s.key_scale_rate);
    io(s.eg_state);
    io(s.eg_phase);
    io(s.eg_step);
    io(s.eg_output);
    io(s.am_mask);
    io(s.pm);
    io(s.fb_shift);
    io(s.fb_mask);
    io(s.eg_limit);
    io(s.eg_curve);
    io(s.phase_inc);
    io(s.att_base);
    io(s.eg_fixed_level);
    io(s.eg_fixed_output);
}

template <class IO, class S> void opll_fields(IO& io, S& o) {
    io(o.registers);
    // Patches, channels and slots are structs, which the IO classes cannot walk by themselves, so
    // each goes through its own list.
    for (auto& p : o.patches) opll_patch_fields(io, p);
    for (auto& c : o.channels) {
        io(c.instrument);
        io(c.key);
    }
    for (auto& s : o.slots) opll_slot_fields(io, s);
    io(o.slot_on);
    io(o.rhythm);
    io(o.active);
    io(o.rest_countdown);
    io(o.vibrato_phase);
    io(o.tremolo_phase);
    io(o.vibrato_value);
    io(o.tremolo_value);
    io(o.noise_shift);
    io(o.white_noise);
    io(o.noise_a_phase);
    io(o.noise_b_phase);
    io(o.noise_a_step);
    io(o.noise_b_step);
    io(o.noise_a);
    io(o.noise_b);
}

template <class IO, class S> void y8950_slot_fields(IO& io, S& s) {
    io(s.tl);
    io(s.tll);
    io(s.ksl_shift);
    io(s.ksr_shift);
    io(s.ksr_index);
    io(s.multiplier);
    io(s.phase);
    io(s.phase_step);
    io(s.tll_now);
    io(s.step_now);
    io(s.env_fixed);
    io(s.env_mode);
    io(s.env_counter);
    io(s.env_end);
    io(s.env_step);
    io(s.attack_step);
    io(s.decay_step);
    io(s.release_step);
    io(s.sustain_level);
    io(s.sustained);
    io(s.tremolo);
    io(s.vibrato);
    io(s.attack_row);
    io(s.decay_row);
    io(s.release_row);
}

// The sample memory and its written_end are absent here; sound_fields appends the memory after the
// timers, without its zero tail.
template <class IO, class S> void y8950_adpcm_fields(IO& io, S& a) {
    io(a.regs);
    io(a.output_select);
    io(a.start);
    io(a.end);
    io(a.nibble_address);
    io(a.current_byte);
    io(a.step);
    io(a.accumulator);
    io(a.delta_n);
    io(a.volume);
    io(a.volume_step);
    io(a.x);
    io(a.d);
    io(a.prev_level);
    io(a.next_level);
    io(a.output);
    io(a.slope);
    io(a.control);
    io(a.playing);
    io(a.end_flag);
    io(a.read_offset);
    io(a.write_offset);
    io(a.dummy_reads);
}

// The timer deadlines are absolute times and are handled outside this list, relative to the moment
// of saving.
template <class IO, class S> void y8950_fields(IO& io, S& c) {
    io(c.tremolo_counter);
    io(c.vibrato_counter);
    io(c.tremolo_depth);
    io(c.vibrato_depth);
    io(c.tremolo_now);
    io(c.vibrato_now);
    io(c.address);
    io(c.status);
    io(c.status_mask);
    io(c.mode);
    io(c.rhythm);
    io(c.timer_value);
    io(c.timer_start);
    io(c.io_direction);
    io(c.io_data);
    io(c.noise_seed);
    for (auto& ch : c.channels) {
        for (auto& s : ch.slots) y8950_slot_fields(io, s);
        io(ch.feedback_shift);
        io(ch.connection);
        io(ch.modulator_out);
        io(ch.block_fnum);
        io(ch.key_code);
        io(ch.fnum_step);
        io(ch.ksl_base);
        io(ch.key_on);
    }
    io(c.active);
    y8950_adpcm_fields(io, c.adpcm);
}

// What a generator indexes its tables with or shifts by, brought into range.
void sanitize(PsgState& p) {
    // The level tables have 32 entries.
    p.envelope_position &= 31;
}

void sanitize(SccState& s) {
    for (unsigned c = 0; c < kSccChannels; ++c) {
        // Masked before the loop below, which multiplies by it. The products follow the same
        // formula as scale in scc.cpp, so a loaded chip sounds as if its registers had just been
        // written.
        s.volume[c] &= 15;
        s.rotate[c] &= 31;
        s.offset[c] &= 31;
        s.position[c] &= 31;
        for (unsigned i = 0; i < kSccWaveLength; ++i)
            s.scaled_wave[c][i] = int16_t((int32_t(s.waveform[c][i]) * int32_t(s.volume[c])) >> 4);
    }
}

void sanitize(OpllState& o) {
    // The tables pointer is not part of the block; it comes from the running chip that the copy
    // was made of.
    const OpllTables& t = *o.tables;
    for (OpllChannel& c : o.channels) c.instrument = std::min<uint8_t>(c.instrument, kOpllInstruments - 1);
    for (OpllSlot& s : o.slots) {
        s.patch = std::min<uint8_t>(s.patch, kOpllPatches - 1);
        // Only the offsets 0 and 512 are accepted, and anything else becomes 0, so the pointer
        // made on the next line starts at one of two known places in the sine table.
        s.waveform = s.waveform == 512 ? 512 : 0;
        s.wave = t.sine.data() + s.waveform;
        s.phase &= (1u << 18) - 1;
        s.phase_output &= 511;
        s.fnum &= 511;
        s.block &= 7;
        s.eg_state = std::min(s.eg_state, kOpllEgFinished);
        s.eg_phase = std::min(s.eg_phase, kOpllEgPhaseEnd);
        s.eg_output = std::min(s.eg_output, kOpllMuted);
        // kOpllEgMoving is a marker rather than a level, so it must escape the clamp.
        if (s.eg_fixed_output != kOpllEgMoving) s.eg_fixed_output = std::min(s.eg_fixed_output, kOpllMuted);
        s.fb_shift = std::min<uint8_t>(s.fb_shift, 8);
    }
    o.vibrato_phase &= 0xFFFF;
    o.tremolo_phase &= 0xFFFF;
}

void sanitize(Y8950State& c) {
    for (Y8950Channel& ch : c.channels) {
        ch.feedback_shift = std::clamp(ch.feedback_shift, 0, 9);
        for (Y8950Slot& s : ch.slots) {
            // Shifting a 32-bit value by a negative count or by 32 and more is undefined, hence
            // the range 0..31.
            s.ksl_shift = std::clamp(s.ksl_shift, 0, 31);
            s.ksr_shift = std::clamp(s.ksr_shift, 0, 31);
        }
    }
    Y8950Adpcm& a = c.adpcm;
    a.accumulator = std::clamp<int64_t>(a.accumulator, 0, 0xFFFF);
    a.d = std::clamp(a.d, 127, 24576);
    a.x = std::clamp(a.x, -32768, 32767);
}

// The length of the memory without its zero tail; nothing past `written_end` is ever non-zero.
uint32_t used_memory(const std::vector<uint8_t>& memory, uint32_t written_end) {
    // The search starts at written_end instead of the end of the memory, which spares scanning the
    // untouched part. If written_end is 100 and the last non-zero byte is at index 40, the result
    // is 41; all zeros give 0.
    size_t n = std::min<size_t>(memory.size(), written_end);
    while (n > 0 && memory[n - 1] == 0) --n;
    return uint32_t(n);
}

} // namespace

namespace {

// The writing side for both Counter and Writer. load_sound_state reads the same sequence by hand,
// so the two must change together.
template <class IO> void sound_fields(IO& w, const AudioOutput& a, uint64_t now, uint32_t used) {
    // Tells the loader which optional chips follow, since an absent chip contributes no bytes.
    const uint8_t chips = (a.opll ? kHasOpll : 0) | (a.y8950 ? kHasY8950 : 0);
    w(kVersion);
    w(chips);
    w(a.dc_level);
    w(uint8_t(a.psg.volume_table == &kPsgLevelsYm2149 ? kPsgTableYm2149 : kPsgTableAy8910));
    psg_fields(w, a.psg);
    scc_fields(w, a.scc);
    if (a.opll) opll_fields(w, *a.opll);
    if (a.y8950) {
        const Y8950State& y = *a.y8950;
        y8950_fields(w, y);
        // The timers as the time left to their next overflow (0: already due).
        for (int i = 0; i < 2; ++i) w(uint64_t(y.timer_next[i] > now ? y.timer_next[i] - now : 0));
        // The length goes first so that the loader can check it against its memory before copying.
        w(used);
        w.bytes(y.adpcm.memory.data(), used);
    }
}

} // namespace

void save_sound_state(const AudioOutput& a, uint64_t now, std::vector<uint8_t>& out) {
    // Computed once and passed to both passes, so the measured size and the written bytes agree.
    const uint32_t used = a.y8950 ? used_memory(a.y8950->adpcm.memory, a.y8950->adpcm.written_end) : 0;
    Counter count;
    sound_fields(count, a, now, used);
    // The block is appended and earlier contents of out stay. The write pointer is formed after
    // the resize, which may move the buffer.
    const size_t at = out.size();
    out.resize(at + count.size());
    Writer w(out.data() + at);
    sound_fields(w, a, now, used);
}

// Saves once and swaps the trimmed sample memory for its full size, the only part whose length
// varies for a given set of chips. A block of 1,000 bytes with 41 used of 32,768 gives 33,727.
size_t max_sound_state_size(const AudioOutput& a) {
    std::vector<uint8_t> out;
    save_sound_state(a, 0, out);
    if (a.y8950)
        out.resize(out.size() - used_memory(a.y8950->adpcm.memory, a.y8950->adpcm.written_end) + a.y8950->adpcm.memory.size());
    return out.size();
}

// Returns false with the live chips untouched if the block is too short, too long, of another
// version or holds a chip that is not present here. A chip that is present but not in the block
// keeps its current state.
bool load_sound_state(AudioOutput& a, uint64_t now, const uint8_t* data, size_t size) {
    if (!a.chips_created) return false;
    Reader r(data, size);
    uint8_t version = 0, chips = 0, table = 0;
    int32_t dc = 0;
    r(version);
    r(chips);
    r(dc);
    r(table);
    // Checked before the chip bits decide what is read next; unknown bits are refused because
    // their data could not be skipped.
    if (!r.ok() || version != kVersion || (chips & ~(kHasOpll | kHasY8950))) return false;
    // Each chip is read into a copy, which replaces it only when the whole block was right.
    PsgState psg = a.psg;
    SccState scc = a.scc;
    psg_fields(r, psg);
    scc_fields(r, scc);
    std::unique_ptr<OpllState> opll;
    if (chips & kHasOpll) {
        if (!a.opll) return false;
        // Starting from the running chip supplies everything the field list leaves out, such as
        // the tables pointer.
        opll = std::make_unique<OpllState>(*a.opll);
        opll_fields(r, *opll);
    }
    std::unique_ptr<Y8950State> y8950;
    if (chips & kHasY8950) {
        if (!a.y8950) return false;
        y8950 = std::make_unique<Y8950State>(*a.y8950);
        y8950_fields(r, *y8950);
        for (int i = 0; i < 2; ++i) {
            uint64_t left = 0;
            r(left);
            // A timer saved with 500 left and loaded at 2,000 is due at 2,500; one saved as 0 is
            // due at once.
            y8950->timer_next[i] = now + left;
        }
        y8950->timer_time = now;
        uint32_t used = 0;
        r(used);
        std::vector<uint8_t>& memory = y8950->adpcm.memory;
        // A length beyond the memory would make the copy below overrun it, so this cannot wait for
        // the final check.
        if (!r.ok() || used > memory.size()) return false;
        r.bytes(memory.data(), used);
        // The block omits trailing zeros, so bytes of the running chip past used must be cleared.
        // Setting written_end to used then keeps the rule used_memory relies on.
        std::fill(memory.begin() + used, memory.end(), 0);
        y8950->adpcm.written_end = used;
    }
    // Bytes left over mean that the field lists and the block disagree, even if every read
    // succeeded.
    if (!r.ok() || r.left() != 0) return false;

    // The byte needs no check: any value other than kPsgTableYm2149 selects the AY-3-8910 table.
    psg_set_volume_table(psg, table);
    sanitize(psg);
    sanitize(scc);
    // From here on nothing returns false, so the chips and the DC level are replaced together.
    a.psg = psg;
    a.scc = scc;
    // The contents are moved into the existing object, so its address stays the same.
    if (opll) {
        sanitize(*opll);
        *a.opll = std::move(*opll);
    }
    if (y8950) {
        sanitize(*y8950);
        *a.y8950 = std::move(*y8950);
    }
    a.dc_level = dc;
    return true;
}
