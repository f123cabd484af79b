// Y8950 (MSX-AUDIO): nine two-operator FM channels of the OPL family with a rhythm mode, plus an
// ADPCM (delta-T) unit that plays 4-bit samples from its own sample memory, loaded by the CPU
// through the chip's registers. Rendered one sample per call directly at the output rate.
//
// Levels inside the chip are attenuations in envelope steps of 96/4096 dB = 0.0234375 dB; 4096
// steps span the whole range and 4095 or more is silence. The timers run in the caller's time
// (y8950_run_timers); the keyboard port and the general-purpose I/O port are stored only; the
// interrupt output is visible only in the status.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Chip type bits given to y8950_create.
constexpr int kY8950TypeWaveSelect = 0x01; // waveform select registers (absent on the Y8950)
constexpr int kY8950TypeAdpcm = 0x02;      // ADPCM unit with sample memory
constexpr int kY8950TypeKeyboard = 0x04;   // keyboard port
constexpr int kY8950TypeIo = 0x08;         // general-purpose I/O port
constexpr int kY8950TypeMsxAudio = kY8950TypeAdpcm | kY8950TypeKeyboard | kY8950TypeIo; // 14

// Ports: the chip decodes only address bit 0.
constexpr int kY8950PortAddress = 0; // write: register latch; read: status
constexpr int kY8950PortData = 1;    // write: register data; read: ADPCM memory data

// Register numbers.
constexpr unsigned kY8950RegTest = 0x01;              // test / waveform enable: ignored
constexpr unsigned kY8950RegTimer1 = 0x02;            // timer 1 preset, 80 us units
constexpr unsigned kY8950RegTimer2 = 0x03;            // timer 2 preset, 320 us units
constexpr unsigned kY8950RegIrqControl = 0x04;        // flag reset, flag masks, timer start
constexpr unsigned kY8950RegAdpcmControl = 0x07;      // ADPCM: START, REPEAT, RESET
constexpr unsigned kY8950RegMode = 0x08;              // CSM, note select, ADPCM output selection
constexpr unsigned kY8950RegAdpcmStartLow = 0x09;     // ADPCM start address, bits 0-7 (x4 bytes)
constexpr unsigned kY8950RegAdpcmStartHigh = 0x0A;    // ADPCM start address, bits 8-15
constexpr unsigned kY8950RegAdpcmEndLow = 0x0B;       // ADPCM end address, bits 0-7 (x4 bytes)
constexpr unsigned kY8950RegAdpcmEndHigh = 0x0C;      // ADPCM end address, bits 8-15
constexpr unsigned kY8950RegAdpcmPrescaleLow = 0x0D;  // prescaler for the DA/AD converter
constexpr unsigned kY8950RegAdpcmPrescaleHigh = 0x0E; // prescaler, bits 8-10
constexpr unsigned kY8950RegAdpcmData = 0x0F;         // sample memory data, written or read
constexpr unsigned kY8950RegAdpcmDeltaNLow = 0x10;    // playback rate delta-N, bits 0-7
constexpr unsigned kY8950RegAdpcmDeltaNHigh = 0x11;   // playback rate delta-N, bits 8-15
constexpr unsigned kY8950RegAdpcmVolume = 0x12;       // ADPCM output level
constexpr unsigned kY8950RegIoDirection = 0x18;       // I/O port direction, bits 0-3
constexpr unsigned kY8950RegIoData = 0x19;            // I/O port data
constexpr unsigned kY8950RegOpFlags = 0x20;           // 0x20-0x35: AM, VIB, EG-TYP, KSR, MULTI
constexpr unsigned kY8950RegOpLevel = 0x40;           // 0x40-0x55: KSL, TL
constexpr unsigned kY8950RegOpAttackDecay = 0x60;     // 0x60-0x75: AR, DR
constexpr unsigned kY8950RegOpSustainRelease = 0x80;  // 0x80-0x95: SL, RR
constexpr unsigned kY8950RegFnumLow = 0xA0;           // 0xA0-0xA8: F-number bits 0-7
constexpr unsigned kY8950RegKeyBlock = 0xB0;          // 0xB0-0xB8: KEY, BLOCK, F-number bits 8-9
constexpr unsigned kY8950RegRhythm = 0xBD;            // depths, rhythm mode, drum keys
constexpr unsigned kY8950RegFeedback = 0xC0;          // 0xC0-0xC8: FB, connection
constexpr unsigned kY8950RegFeedbackAlias = 0xD0;     // 0xD0-0xD8 decode as 0xC0-0xC8
constexpr unsigned kY8950AdpcmRegisterBase = 0x07;    // chip register of ADPCM register 0

// ADPCM unit register indices (chip register - 0x07).
constexpr unsigned kY8950AdpcmControl = 0;
constexpr unsigned kY8950AdpcmOutput = 1;
constexpr unsigned kY8950AdpcmStartLow = 2;
constexpr unsigned kY8950AdpcmStartHigh = 3;
constexpr unsigned kY8950AdpcmEndLow = 4;
constexpr unsigned kY8950AdpcmEndHigh = 5;
constexpr unsigned kY8950AdpcmPrescaleLow = 6;
constexpr unsigned kY8950AdpcmPrescaleHigh = 7;
constexpr unsigned kY8950AdpcmData = 8;
constexpr unsigned kY8950AdpcmDeltaNLow = 9;
constexpr unsigned kY8950AdpcmDeltaNHigh = 10;
constexpr unsigned kY8950AdpcmVolume = 11;
constexpr unsigned kY8950AdpcmRegisterCount = 16;

// Status register bits.
constexpr std::uint8_t kY8950StatusIrq = 0x80;      // IRQ: an unmasked flag is set
constexpr std::uint8_t kY8950StatusTimer1 = 0x40;   // T1: timer 1 overflowed
constexpr std::uint8_t kY8950StatusTimer2 = 0x20;   // T2: timer 2 overflowed
constexpr std::uint8_t kY8950StatusEos = 0x10;      // EOS: ADPCM end of sample / memory
constexpr std::uint8_t kY8950StatusBufReady = 0x08; // BUF RDY: ready for the next data byte
constexpr std::uint8_t kY8950StatusPcmBusy = 0x01;  // PCM BSY: ADPCM playback running
constexpr std::uint8_t kY8950StatusFlags = 0x7F;    // bits 0-6

// Register 0x04 bits.
constexpr std::uint8_t kY8950IrqReset = 0x80;    // IRQ RESET: clears every flag
constexpr std::uint8_t kY8950IrqFlagMask = 0x78; // MASK T1, T2, EOS, BUF RDY (set = masked)
constexpr std::uint8_t kY8950IrqAlwaysOn = 0x01; // PCM BSY stays in the mask
constexpr std::uint8_t kY8950Timer1Start = 0x01; // ST1: start timer 1
constexpr std::uint8_t kY8950Timer2Start = 0x02; // ST2: start timer 2

// Register 0x08 bits.
constexpr std::uint8_t kY8950ModeCsm = 0x80;         // composite-sine mode: TL writes held
constexpr std::uint8_t kY8950ModeNoteSelect = 0x40;  // NTS: key-code low bit from F-number bit 8
constexpr std::uint8_t kY8950ModeAdpcmOutput = 0x1F; // bits passed to ADPCM register 1

// ADPCM control (register 0x07) bits.
constexpr std::uint8_t kY8950AdpcmStart = 0x80;  // START: begin playback at the start address
constexpr std::uint8_t kY8950AdpcmRepeat = 0x10; // REPEAT: loop back to the start at the end
constexpr std::uint8_t kY8950AdpcmReset = 0x01;  // RESET: stop playback
constexpr std::uint8_t kY8950AdpcmControlKept = kY8950AdpcmStart | kY8950AdpcmRepeat;

// Registers 0x20-0x35.
constexpr std::uint8_t kY8950OpTremolo = 0x80;    // AM: tremolo on
constexpr std::uint8_t kY8950OpVibrato = 0x40;    // VIB: vibrato on
constexpr std::uint8_t kY8950OpSustained = 0x20;  // EG-TYP: hold at the sustain level
constexpr std::uint8_t kY8950OpKsr = 0x10;        // KSR: rates scale fully with the key code
constexpr std::uint8_t kY8950OpMultiplier = 0x0F; // MULTI: frequency multiple
// Registers 0x40-0x55.
constexpr unsigned kY8950KslShift = 6;          // KSL: key-scale level, bits 6-7
constexpr std::uint8_t kY8950TotalLevel = 0x3F; // TL: 0.75 dB steps
// Registers 0x60-0x95: AR and SL in bits 4-7, DR and RR in bits 0-3.
constexpr unsigned kY8950RateHighShift = 4;
constexpr std::uint8_t kY8950RateLow = 0x0F;
// Registers 0xB0-0xB8.
constexpr std::uint8_t kY8950KeyOn = 0x20;    // KEY: both operators on
constexpr unsigned kY8950BlockShift = 2;      // BLOCK: octave, bits 2-4
constexpr std::uint8_t kY8950FnumHigh = 0x03; // F-number bits 8-9
// Register 0xBD.
constexpr std::uint8_t kY8950DeepTremolo = 0x80; // AM depth 4.8 dB instead of 1 dB
constexpr std::uint8_t kY8950DeepVibrato = 0x40; // vibrato depth 14 cents instead of 7
constexpr std::uint8_t kY8950RhythmOn = 0x20;    // channels 6-8 play the five drums
constexpr std::uint8_t kY8950BassDrum = 0x10;    // BD key: channel 6, both operators
constexpr std::uint8_t kY8950SnareDrum = 0x08;   // SD key: channel 7 carrier
constexpr std::uint8_t kY8950TomTom = 0x04;      // TOM key: channel 8 modulator
constexpr std::uint8_t kY8950TopCymbal = 0x02;   // T-CY key: channel 8 carrier
constexpr std::uint8_t kY8950HighHat = 0x01;     // HH key: channel 7 modulator
constexpr std::uint8_t kY8950RhythmBits = 0x3F;
// Registers 0xC0-0xC8.
constexpr std::uint8_t kY8950FeedbackMask = 0x0E; // FB: modulator self-feedback, bits 1-3
constexpr std::uint8_t kY8950Additive = 0x01;     // CON: both operators go to the output

// Table sizes and envelope constants.
constexpr int kY8950Channels = 9;
constexpr int kY8950LevelEntries = 16384;    // positive half 0-8191, negative half 8192-16383
constexpr int kY8950LevelNegative = 8192;    // offset of the negated half
constexpr int kY8950SineEntries = 2048;      // one cycle
constexpr int kY8950EnvelopeEntries = 8193;  // attack curve 0-4095, decay 4096-8191, off 8192
constexpr int kY8950EnvelopeStorage = 16384; // padded with silence so a mask bounds the index
constexpr int kY8950SilentLevel = 4095;      // attenuations from here on are silence
constexpr int kY8950LfoEntries = 512;        // tremolo and vibrato cycle
constexpr int kY8950RateEntries = 76;        // rate x 4 + key-scale rate index (0-15), rates 0-15
constexpr std::uint32_t kY8950EnvAttackEnd = 1u << 28; // counter at full level
constexpr std::uint32_t kY8950EnvOff = 1u << 29;       // counter of a silent slot
constexpr std::uint32_t kY8950PhaseBits = 13;          // phase >> 13 = sine entry (2^24 a cycle)

constexpr std::int32_t kY8950EnvMoving = -0x7FFFFFFF - 1; // env_fixed of a moving envelope

// Envelope modes.
constexpr int kY8950EnvRelease = 0;
constexpr int kY8950EnvDecay = 1;
constexpr int kY8950EnvAttack = 2;

// Constant tables.
constexpr std::array<std::int32_t, 16> kY8950Multiplier = {1,  2,  4,  6,  8,  10, 12, 14,
                                                           16, 18, 20, 20, 24, 24, 30, 30};
// Register offset (reg AND 0x1F) to operator number; -1 where no operator is decoded. Operator
// n is slot n AND 1 of channel n / 2.
constexpr std::array<std::int8_t, 32> kY8950SlotMap = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10,
                                                       7,  9,  11, -1, -1, 12, 14, 16, 13, 15, 17,
                                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr std::array<std::int32_t, 16> kY8950AdpcmDecode = {1,  3,  5,  7,  9,  11,  13,  15,
                                                            -1, -3, -5, -7, -9, -11, -13, -15};
constexpr std::array<std::int32_t, 16> kY8950AdpcmScale = {57, 57, 57, 57, 77, 102, 128, 153,
                                                           57, 57, 57, 57, 77, 102, 128, 153};

// Tables shared by every instance, computed at build time in double precision and truncated.
struct Y8950Tables {
    std::array<std::int32_t, kY8950LevelEntries> level;       // signed linear value per attenuation
    std::array<std::uint16_t, kY8950SineEntries> sine;        // per phase: first level entry
    std::array<std::int32_t, kY8950EnvelopeStorage> envelope; // counter >> 16 to attenuation
    std::array<std::array<std::int32_t, kY8950LfoEntries>, 2> tremolo; // [deep][phase]
    std::array<std::array<std::int32_t, kY8950LfoEntries>, 2> vibrato; // [deep][phase], 256 = 1
    std::array<std::int32_t, 128> key_scale_level; // block * 16 + (F-number >> 6)
    std::array<std::uint32_t, 16> sustain_level;   // envelope counter values
};
const Y8950Tables& y8950_tables();

struct Y8950Slot {
    std::int32_t tl = 0;         // total level, envelope steps
    std::int32_t tll = 0;        // TL + key-scale level
    std::int32_t ksl_shift = 31; // 31 for KSL 0, else 3 - KSL
    std::int32_t ksr_shift = 2;  // 0 if KSR is set, else 2
    std::int32_t ksr_index = 0;  // key code >> ksr_shift, 0-15
    std::int32_t multiplier = 1; // twice the frequency multiple
    std::uint32_t phase = 0;     // 2^24 a cycle
    std::uint32_t phase_step = 0;
    std::int32_t tll_now = 0;   // TLL plus the current tremolo value when AM is on
    std::uint32_t step_now = 0; // phase step through the current vibrato value when VIB is on
    // The attenuation while the envelope stands still (step 0 below its end: held, switched
    // off, or a rate of 0); kY8950EnvMoving while it moves.
    std::int32_t env_fixed = kY8950EnvMoving;
    int env_mode = kY8950EnvRelease;
    std::uint32_t env_counter = 0; // 0..2^28 attack, 2^28..2^29 decay and release
    std::uint32_t env_end = 0;
    std::uint32_t env_step = 0;
    std::uint32_t attack_step = 0;
    std::uint32_t decay_step = 0;
    std::uint32_t release_step = 0;
    std::uint32_t sustain_level = 0; // envelope counter value
    bool sustained = false;          // EG-TYP
    bool tremolo = false;
    bool vibrato = false;
    int attack_row = -1; // first entry of the attack rate row; -1: a row of zeros
    int decay_row = -1;  // first entry of the decay rate row; -1: a row of zeros
    int release_row = 0; // first entry of the release row in the decay rates
};

struct Y8950Channel {
    std::array<Y8950Slot, 2> slots{};            // modulator, carrier
    int feedback_shift = 0;                      // 0 or 9 - FB
    int connection = 0;                          // 0 FM, 1 additive
    std::array<std::int32_t, 2> modulator_out{}; // last two modulator outputs, for feedback
    std::uint32_t block_fnum = 0;                // 13 bits: block in bits 10-12
    std::int32_t key_code = 0;                   // 0-15
    std::uint32_t fnum_step = 0;                 // phase step at multiplier 1/2 (MULTI 0)
    std::int32_t ksl_base = 0;
    bool key_on = false;
};

struct Y8950Adpcm {
    std::vector<std::uint8_t> memory;
    std::uint32_t memory_size = 0;
    // Every byte of the memory from here on is 0 (nothing was written there since it was
    // cleared or loaded), so a save need not look at it.
    std::uint32_t written_end = 0;
    std::array<std::uint8_t, kY8950AdpcmRegisterCount> regs{};
    std::uint32_t clock = 0; // chip clock and output rate, for the playback step
    std::uint32_t rate = 1;
    int address_shift = 2; // start and end count 4-byte units
    std::int32_t output_range = 1 << 26;
    std::uint8_t output_select = 0;   // only one output exists here
    std::uint32_t start = 0;          // bytes
    std::uint32_t end = 0;            // bytes, inclusive
    std::uint32_t nibble_address = 0; // two nibbles a byte, high one first
    std::uint8_t current_byte = 0;
    std::uint32_t step = 0;       // nibbles per output sample, 16.16 fixed point
    std::int64_t accumulator = 0; // below 0x10000 between samples
    std::uint32_t delta_n = 0;
    std::int32_t volume = 0;
    std::int32_t volume_step = 0; // volume x step / 2^16
    std::int32_t x = 0;           // decoder value, -32768..32767
    std::int32_t d = 127;         // decoder step size, 127..24576
    std::int32_t prev_level = 0;
    std::int32_t next_level = 0;
    std::int32_t output = 0;  // interpolated output, x volume
    std::int32_t slope = 0;   // per output sample
    std::uint8_t control = 0; // START and REPEAT of the last start
    bool playing = false;
    bool end_flag = false;
    std::uint32_t read_offset = 0; // CPU access through register 0x0F
    std::uint32_t write_offset = 0;
    int dummy_reads = 0; // reads since the last ADPCM register write
};

struct Y8950State {
    const Y8950Tables* tables = &y8950_tables();
    int type = kY8950TypeMsxAudio;
    int clock = 0;
    int rate = 0;
    std::array<std::int32_t, kY8950RateEntries> attack_rates{};
    std::array<std::int32_t, kY8950RateEntries> decay_rates{};
    std::array<std::uint32_t, 1024> fnum_table{}; // phase step per F-number at block 7

    std::uint32_t tremolo_counter = 0;
    std::uint32_t tremolo_step = 0; // 3.7 Hz on a 2^32 cycle
    std::uint32_t vibrato_counter = 0;
    std::uint32_t vibrato_step = 0; // 6.4 Hz on a 2^32 cycle
    int tremolo_depth = 0;          // 0 shallow, 1 deep
    int vibrato_depth = 0;
    std::int32_t tremolo_now = -1; // values folded into the slots' tll_now and step_now
    std::int32_t vibrato_now = -1;

    std::uint8_t address = 0;
    std::uint8_t status = 0;
    std::uint8_t status_mask = 0;
    std::uint8_t mode = 0;
    std::uint8_t rhythm = 0;
    std::array<std::int32_t, 2> timer_value{}; // preset: (256 - value) x 4 or x 16
    std::array<bool, 2> timer_start{};
    // The timers run in the caller's time (y8950_run_timers), in chip clock cycles: the time
    // last given and each running timer's next overflow.
    std::uint64_t timer_time = 0;
    std::array<std::uint64_t, 2> timer_next{};
    std::uint8_t io_direction = 0;
    std::uint8_t io_data = 0;
    std::uint32_t noise_seed = 1; // rhythm noise generator

    std::array<Y8950Channel, kY8950Channels> channels{};
    // Bit n clear: channel n is at rest (both slots switched off, modulator outputs 0), so its
    // melody or bass-drum step would change nothing and add nothing. A reset and any register
    // write that reaches a channel set its bit again; the generator clears it when it finds the
    // channel at rest.
    std::uint32_t active = (1u << kY8950Channels) - 1;
    Y8950Adpcm adpcm;
};

// Creates a chip (type 14 for MSX-AUDIO) and resets it; null when an allocation fails or the
// clock and rate are out of range (the rate must be above clock / 512).
std::unique_ptr<Y8950State> y8950_create(int type, int clock, int rate, int memory_kb);
void y8950_destroy(std::unique_ptr<Y8950State>& chip);
void y8950_reset(Y8950State& chip);
// Brings the timers to `cycle` of the chip clock: a running timer that overflowed by then sets
// its status flag (unless masked) and counts on from its preset. Call it before the reads and
// writes that should see the time; without it the timers never overflow.
void y8950_run_timers(Y8950State& chip, std::uint64_t cycle);
// Port 0: address latch; port 1: data to the latched register. Returns status bit 7.
int y8950_write(Y8950State& chip, int port, std::uint8_t value);
// Port 0: status; port 1: ADPCM memory data when register 0x0F is latched, else 0.
std::uint8_t y8950_read(Y8950State& chip, int port);
// One output sample, -32768..32767: y8950_calc_wide saturated, as the chip's output stage.
std::int16_t y8950_calc(Y8950State& chip);
// One output sample before the output stage's saturation (about -240,000..240,000): nine
// channels at full level add up to 73,728, which the mixer scales down instead of clipping.
std::int32_t y8950_calc_wide(Y8950State& chip);
