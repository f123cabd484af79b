// YM2413 (OPLL) FM synthesis chip of MSX-MUSIC and the FM-PAC: nine two-operator channels,
// fifteen ROM instruments plus one user instrument, and a rhythm mode that turns channels 6-8
// into five percussion sounds. Rendered one sample per call directly at the output rate: every
// rate of the chip is converted from the chip clock to the output rate when the tables are built.
//
// Levels inside the chip are attenuations in 0.1875 dB steps (dB units); an index of 512 or more
// into the linear table means negative sign. Envelope values are in 0.375 dB steps (envelope
// units), total levels in 0.75 dB steps.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Register numbers. Numbers 0x40 and above act on the register with the same low 6 bits.
constexpr unsigned kOpllRegModCharacter = 0x00;      // user modulator: AM, VIB, EG-TYP, KSR, MULTI
constexpr unsigned kOpllRegCarCharacter = 0x01;      // user carrier: AM, VIB, EG-TYP, KSR, MULTI
constexpr unsigned kOpllRegModLevel = 0x02;          // user modulator: KSL, TL
constexpr unsigned kOpllRegWaveFeedback = 0x03;      // user carrier KSL, DC, DM, modulator FB
constexpr unsigned kOpllRegModAttackDecay = 0x04;    // user modulator: AR, DR
constexpr unsigned kOpllRegCarAttackDecay = 0x05;    // user carrier: AR, DR
constexpr unsigned kOpllRegModSustainRelease = 0x06; // user modulator: SL, RR
constexpr unsigned kOpllRegCarSustainRelease = 0x07; // user carrier: SL, RR
constexpr unsigned kOpllRegRhythm = 0x0E;            // rhythm mode and the five drum keys
constexpr unsigned kOpllRegFnumLow = 0x10;           // 0x10-0x18: F-number bits 0-7 of a channel
constexpr unsigned kOpllRegBlockKey = 0x20;          // 0x20-0x28: SUS, KEY, BLOCK, F-number bit 8
constexpr unsigned kOpllRegInstVolume = 0x30;        // 0x30-0x38: instrument and volume
constexpr unsigned kOpllRegisterMask = 0x3F;         // register numbers the chip decodes
constexpr unsigned kOpllRegisterCount = 64;

// Registers 0x00 / 0x01 (and instrument bytes 0 / 1).
constexpr std::uint8_t kOpllAm = 0x80;        // AM: tremolo on
constexpr std::uint8_t kOpllVib = 0x40;       // VIB: vibrato on
constexpr std::uint8_t kOpllEgType = 0x20;    // EG-TYP: 1 = sustained tone, 0 = percussive
constexpr std::uint8_t kOpllKsr = 0x10;       // KSR: envelope rates scale with the pitch
constexpr std::uint8_t kOpllMultiMask = 0x0F; // MULTI: frequency multiple
// Register 0x02 (and byte 2).
constexpr unsigned kOpllKslShift = 6;      // KSL: key-scale level, bits 6-7
constexpr std::uint8_t kOpllTlMask = 0x3F; // TL: modulator total level, 0.75 dB steps
// Register 0x03 (and byte 3); carrier KSL in bits 6-7 as above.
constexpr std::uint8_t kOpllCarHalfSine = 0x10; // DC: carrier waveform is a half sine
constexpr std::uint8_t kOpllModHalfSine = 0x08; // DM: modulator waveform is a half sine
constexpr std::uint8_t kOpllFbMask = 0x07;      // FB: modulator self-feedback
// Registers 0x04-0x07 (and bytes 4-7).
constexpr unsigned kOpllRateHighShift = 4;      // AR (0x04/0x05) and SL (0x06/0x07), bits 4-7
constexpr std::uint8_t kOpllRateLowMask = 0x0F; // DR (0x04/0x05) and RR (0x06/0x07), bits 0-3
// Register 0x0E.
constexpr std::uint8_t kOpllRhythmOn = 0x20;  // R: channels 6-8 play the five drums
constexpr std::uint8_t kOpllBassDrum = 0x10;  // BD key
constexpr std::uint8_t kOpllSnareDrum = 0x08; // SD key
constexpr std::uint8_t kOpllTomTom = 0x04;    // TOM key
constexpr std::uint8_t kOpllTopCymbal = 0x02; // T-CY key
constexpr std::uint8_t kOpllHighHat = 0x01;   // HH key
// Registers 0x20-0x28.
constexpr std::uint8_t kOpllFnumHigh = 0x01; // F-number bit 8
constexpr unsigned kOpllBlockShift = 1;      // BLOCK: octave, bits 1-3
constexpr std::uint8_t kOpllBlockMask = 0x07;
constexpr std::uint8_t kOpllKey = 0x10;     // KEY: key on
constexpr std::uint8_t kOpllSustain = 0x20; // SUS: slow release after key off
// Registers 0x30-0x38.
constexpr unsigned kOpllInstShift = 4;         // instrument number, bits 4-7
constexpr std::uint8_t kOpllVolumeMask = 0x0F; // volume, 3 dB steps; in rhythm mode 0x37 and
                                               // 0x38 hold two drum volumes, one per nibble

constexpr int kOpllChannels = 9;
constexpr int kOpllSlots = 18;
constexpr int kOpllInstruments = 19; // 0 user, 1-15 melody, 16-18 drums
constexpr int kOpllPatches = 2 * kOpllInstruments;

// Slots of the rhythm sounds (channel c's modulator is slot 2c, its carrier 2c + 1).
constexpr int kOpllSlotBassDrum1 = 12;
constexpr int kOpllSlotBassDrum2 = 13;
constexpr int kOpllSlotHighHat = 14;
constexpr int kOpllSlotSnare = 15;
constexpr int kOpllSlotTom = 16;
constexpr int kOpllSlotCymbal = 17;

// Envelope states.
enum OpllEnvelopeState : std::uint8_t {
    kOpllEgIdle = 0, // after reset
    kOpllEgAttack = 1,
    kOpllEgDecay = 2,
    kOpllEgSustainHold = 3, // sustained tone held at the sustain level
    kOpllEgSustain = 4,     // percussive tone decaying with RR
    kOpllEgRelease = 5,
    kOpllEgFinished = 6,
};

constexpr std::uint32_t kOpllEgPhaseEnd = 1u << 22; // envelope phase of full attenuation
constexpr std::uint32_t kOpllMuted = 256;           // slot attenuation of a silent slot
constexpr std::uint32_t kOpllEgMoving = 0xFFFFFFFF; // no fixed envelope: step it each sample
constexpr std::uint32_t kOpllRestCheck = 32;        // samples between looks for channels at rest

// One operator's instrument parameters.
struct OpllPatch {
    std::uint8_t tl = 0; // total level, 6 bits (carrier: always 0)
    std::uint8_t fb = 0; // feedback, 3 bits (carrier: always 0)
    std::uint8_t eg = 0; // 1 = sustained tone
    std::uint8_t ml = 0; // multiple, 4 bits
    std::uint8_t ar = 0;
    std::uint8_t dr = 0;
    std::uint8_t sl = 0;
    std::uint8_t rr = 0;
    std::uint8_t kr = 0; // key-scale rate
    std::uint8_t kl = 0; // key-scale level, 2 bits
    std::uint8_t am = 0; // tremolo
    std::uint8_t pm = 0; // vibrato
    std::uint8_t wf = 0; // 1 = half sine
    bool operator==(const OpllPatch&) const = default;
};

struct OpllSlot {
    std::uint8_t patch = 0; // index into OpllState::patches
    std::uint8_t type = 0;  // 0 modulator; 1 carrier-like: attenuation from the channel volume
    std::int32_t feedback = 0;
    std::array<std::int32_t, 2> output{}; // current and previous
    std::uint32_t waveform = 0;         // offset of its table in OpllTables::sine: 0 full, 512 half
    const std::int16_t* wave = nullptr; // that table, set with waveform
    std::uint32_t phase = 0;            // 18 bits
    std::uint32_t phase_step = 0;
    std::uint32_t phase_output = 0; // 9 bits
    std::uint32_t fnum = 0;         // 9 bits
    std::uint32_t block = 0;        // 3 bits
    std::uint32_t volume = 0;       // 0-60: the 4-bit volume x 4
    std::uint8_t sustain = 0;
    std::uint32_t total_level = 0; // envelope units
    std::uint32_t key_scale_rate = 0;
    OpllEnvelopeState eg_state = kOpllEgIdle;
    std::uint32_t eg_phase = kOpllEgPhaseEnd; // 22 bits; envelope units in bits 15-21
    std::uint32_t eg_step = 0;
    // Attenuation in dB units, 0-254, or kOpllMuted: 255 and more are silence. Added to a sine
    // entry, kOpllMuted always lands on a zero entry of the linear table.
    std::uint32_t eg_output = 0;

    // Copies of what the generator reads from the patch every sample, refreshed whenever the
    // patch, its bits or the envelope state change, so the sample loop stays in the slot.
    std::uint32_t am_mask = 0;  // all ones when the patch's AM bit is set
    std::uint8_t pm = 0;        // the patch's PM bit
    std::uint8_t fb_shift = 0;  // 8 - FB: the modulator's self-modulation scale
    std::uint32_t fb_mask = 0;  // all ones when FB is not 0
    std::uint32_t eg_limit = 0; // envelope phase at which the current state needs a look
    std::uint32_t eg_curve = 0; // envelope curve: 0 the phase, 128 attack, 256 constant 127
    // Per-sample values folded from slow-changing ones, refreshed at every change of their
    // inputs and whenever the vibrato or tremolo value moves.
    std::uint32_t phase_inc = 0; // phase step, through the vibrato value when PM is set
    std::uint32_t att_base = 0;  // total level x 2, plus the tremolo value when AM is set
    // A slot whose envelope stands still (step 0: idle, finished, held, or a rate of 0) has
    // these instead of an envelope step each sample; kOpllEgMoving otherwise.
    std::uint32_t eg_fixed_level = kOpllEgMoving;  // envelope units
    std::uint32_t eg_fixed_output = kOpllEgMoving; // its attenuation, as eg_output
};

struct OpllChannel {
    std::uint8_t instrument = 0; // 0-18
    std::uint8_t key = 0;        // key status
    std::uint8_t modulator = 0;  // slot index
    std::uint8_t carrier = 0;    // slot index
};

// Tables that do not depend on the clock or rate: computed once, shared by every chip.
struct OpllTables {
    std::array<std::int32_t, 256> vibrato;       // frequency factor x 256 (253..258)
    std::array<std::int32_t, 256> tremolo;       // added attenuation, dB units (0..12)
    std::array<std::int16_t, 1024> linear;       // dB units (512+ negative) to amplitude
    std::array<std::uint16_t, 128> attack_curve; // envelope units
    // Envelope units by curve and envelope phase >> 15: 0-127 the phase as is, 128-255 the
    // attack curve, 256-511 a constant 127 for idle and finished slots.
    std::array<std::uint16_t, 512> envelope_curve;
    std::array<std::int16_t, 1024> sine;          // full sine at 0, half sine at 512; dB units
    std::array<std::int32_t, 16> key_scale_level; // dB units x 2, by F-number bits 5-8
    std::uint32_t total_level[16][8][64][4];      // [F >> 5][block][level][KSL]; envelope units
    std::array<std::uint32_t, 16> sustain_level;  // envelope phase of each SL
    std::array<std::int32_t, 16> multiplier;      // twice the multiple; 1 stands for 1/2
    std::uint8_t key_scale_rate[2][8][2];         // [F-number bit 8][block][KSR]
};

// Steps that depend on the clock and output rate; built by opll_set_clock.
struct OpllRateTables {
    std::vector<std::uint32_t> phase;  // [512][8][16]: [F-number][block][MULTI]
    std::vector<std::uint32_t> noise;  // [512][8]: [F-number][block]
    std::uint32_t attack[16][16] = {}; // [AR][key-scale rate]
    std::uint32_t decay[16][16] = {};  // [DR or RR][key-scale rate]
    std::uint32_t vibrato_step = 0;
    std::uint32_t tremolo_step = 0;

    std::uint32_t phase_step(std::uint32_t fnum, std::uint32_t block, std::uint32_t ml) const {
        return phase[((fnum & 511) << 7) | ((block & 7) << 4) | (ml & 15)];
    }
    std::uint32_t noise_step(std::uint32_t fnum, std::uint32_t block) const {
        return noise[((fnum & 511) << 3) | (block & 7)];
    }
};

// Make one with opll_create: a default-constructed record has no tables yet.
struct OpllState {
    const OpllTables* tables = nullptr; // opll_tables()
    OpllRateTables rate_tables;
    std::uint32_t clock = 0; // chip clock in Hz
    std::uint32_t rate = 0;  // output sample rate in Hz

    std::array<std::uint8_t, kOpllRegisterCount> registers{};
    std::array<OpllPatch, kOpllPatches> patches{};
    std::array<OpllChannel, kOpllChannels> channels{};
    std::array<OpllSlot, kOpllSlots> slots{};
    std::array<std::uint8_t, kOpllSlots> slot_on{}; // keyed on before the current write
    bool rhythm = false;
    // Bit c clear: melody channel c is at rest (phases and envelopes still, outputs and
    // feedback 0), so computing it would change nothing and add nothing. Every register write,
    // reset and LFO refresh of its slots sets the bit again; the generator looks for channels
    // at rest every kOpllRestCheck samples.
    std::uint32_t active = (1u << kOpllChannels) - 1;
    std::uint32_t rest_countdown = 0;

    std::uint32_t vibrato_phase = 0; // 16 bits
    std::uint32_t tremolo_phase = 0; // 16 bits
    std::int32_t vibrato_value = 0;
    std::int32_t tremolo_value = 0;

    std::uint32_t noise_shift = 0xFFFF; // 17-bit shift register
    std::uint32_t white_noise = 0;      // dB-unit offset: 32 or 544
    std::uint32_t noise_a_phase = 0;
    std::uint32_t noise_b_phase = 0;
    std::uint32_t noise_a_step = 0;
    std::uint32_t noise_b_step = 0;
    std::uint32_t noise_a = 0;
    std::uint32_t noise_b = 0;
};

// The instrument ROM: 8 bytes per instrument in the layout of registers 0-7.
extern const std::uint8_t kOpllInstrumentRom[kOpllInstruments][8];

const OpllTables& opll_tables();
// Splits 8 instrument bytes into the modulator and carrier patches.
void opll_decode_instrument(const std::uint8_t bytes[8], OpllPatch& modulator, OpllPatch& carrier);

// Builds the clock- and rate-dependent steps and refreshes the derived values of every slot.
void opll_set_clock(OpllState& chip, std::uint32_t clock, std::uint32_t rate);
// A chip for that clock and rate, reset and with the instrument ROM loaded.
OpllState opll_create(std::uint32_t clock, std::uint32_t rate);
// Copies the decoded instrument ROM into the patches (the user instrument becomes all zero);
// derived slot values are left as they are.
void opll_load_instruments(OpllState& chip);
void opll_reset(OpllState& chip);
// Only the low 6 bits of reg count.
void opll_write(OpllState& chip, unsigned reg, std::uint8_t value);
// Advances the chip by one output sample.
std::int16_t opll_calc(OpllState& chip);
// The chip's output stage: clamps the summed channels to the signed 16-bit range.
std::int16_t opll_saturate(std::int32_t sum);
