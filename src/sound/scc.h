// Konami SCC wave-table sound chip: five channels, each playing a 32-byte signed waveform at a
// 12-bit period with a 4-bit volume, rendered one sample per call at the output rate. The
// registers sit in cartridge memory: the compatible window at 0x9800 and the enhanced window at
// 0xB800.
#pragma once

#include <array>
#include <cstdint>

constexpr unsigned kSccChannels = 5;
constexpr unsigned kSccWaveLength = 32;

// Compatible window 0x9800-0x98FF (channels 4 and 5 share one waveform there).
constexpr unsigned kSccCompatBase = 0x9800;
constexpr unsigned kSccCompatWave = 0x9800; // 0x9800-0x987F: waveforms of channels 1-4
constexpr unsigned kSccCompatWaveEnd = 0x987F;
constexpr unsigned kSccCompatPeriod = 0x9880; // 0x9880-0x9889: periods, low byte then high
constexpr unsigned kSccCompatVolume = 0x988A; // 0x988A-0x988E: volumes of channels 1-5
constexpr unsigned kSccCompatEnable = 0x988F; // channel enable bits 0-4
constexpr unsigned kSccCompatDeform = 0x98C0; // 0x98C0-0x98FE: deformation register
constexpr unsigned kSccCompatDeformEnd = 0x98FE;

// Enhanced window 0xB800-0xB8FF (every channel has its own waveform).
constexpr unsigned kSccEnhancedBase = 0xB800;
constexpr unsigned kSccEnhancedWave = 0xB800; // 0xB800-0xB89F: waveforms of channels 1-5
constexpr unsigned kSccEnhancedWaveEnd = 0xB89F;
constexpr unsigned kSccEnhancedPeriod = 0xB8A0; // 0xB8A0-0xB8A9: periods, low byte then high
constexpr unsigned kSccEnhancedVolume = 0xB8AA; // 0xB8AA-0xB8AE: volumes of channels 1-5
constexpr unsigned kSccEnhancedEnable = 0xB8AF; // channel enable bits 0-4
constexpr unsigned kSccEnhancedDeform = 0xB8C0; // 0xB8C0-0xB8DE: deformation register
constexpr unsigned kSccEnhancedDeformEnd = 0xB8DE;

constexpr unsigned kSccWindowSize = 0x100;

// Deformation register bits.
constexpr std::uint8_t kSccDeformHighNibbleOnly = 0x01; // periods use only bits 8-11
constexpr std::uint8_t kSccDeformLowByteOnly = 0x02;    // periods use only bits 0-7
constexpr std::uint8_t kSccDeformRestart = 0x20;        // a period write restarts the phase
constexpr std::uint8_t kSccDeformRotateAll = 0x40;      // all waveforms rotate, writes ignored
constexpr std::uint8_t kSccDeformRotateLast = 0x80;     // channels 4 and 5 rotate likewise

struct SccState {
    // Timing, set by scc_set_clock.
    std::uint32_t clock = 0;     // master clock in Hz
    std::uint32_t rate = 0;      // output sample rate in Hz
    std::uint32_t base_step = 0; // clock x 2^22 / rate

    std::array<std::array<std::int8_t, kSccWaveLength>, kSccChannels> waveform{};
    std::array<std::uint32_t, kSccChannels> period{};   // 12 bits as written
    std::array<std::uint32_t, kSccChannels> step{};     // phase increment per output sample
    std::array<std::uint32_t, kSccChannels> phase{};    // 27 bits; bits 22-26 index the wave
    std::array<std::uint32_t, kSccChannels> offset{};   // rotation added to the wave index
    std::array<std::uint32_t, kSccChannels> rotate{};   // 31 while rotating, else 0
    std::array<std::uint32_t, kSccChannels> position{}; // wave index of the last sample
    std::array<std::uint32_t, kSccChannels> volume{};   // 0..15
    // waveform x volume, arithmetically shifted right by 4 (-120..119); kept in step with
    // every waveform and volume write so that a sample costs one look-up per channel.
    std::array<std::array<std::int16_t, kSccWaveLength>, kSccChannels> scaled_wave{};
    std::uint32_t enable = 0; // bit c: channel c sounds
    bool high_nibble_only = false;
    bool low_byte_only = false;
    bool restart_on_period_write = false;
    bool compatible_mode = false; // channel 4's waveform writes also reach channel 5

    bool operator==(const SccState&) const = default;
};

// Stores the clock and output rate; a rate of 0 keeps the previous base step.
void scc_set_clock(SccState& chip, std::uint32_t clock, std::uint32_t rate);
// A fresh chip with every phase increment 0; reset it before use.
SccState scc_create();
void scc_reset(SccState& chip);
// A write anywhere in memory; only the two register windows have an effect.
void scc_write(SccState& chip, unsigned address, std::uint8_t value);
// Advances the chip by one output sample; returns -9600..9520.
std::int16_t scc_calc(SccState& chip);
