#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "input/buttons.h"

class Clock;

// Which field of a key event names the button. The handheld's frame-buffer console reports
// the buttons by their hardware scancodes; a desktop video driver reports other scancodes (X11
// shifts them by 8 and gives the arrows none), so there the key symbols are used. Chosen at
// build time; the platform record holds it so both tables can be exercised.
enum class ButtonSource { Scancode, KeySymbol };
#ifdef MSX_HANDHELD
constexpr ButtonSource kDefaultButtonSource = ButtonSource::Scancode;
#else
constexpr ButtonSource kDefaultButtonSource = ButtonSource::KeySymbol;
#endif

ButtonMask button_for_scancode(int scancode); // 0: not a button
ButtonMask button_for_key_symbol(int sym);    // SDLKey value; 0: not a button

// A window of 32-bit and 16-bit device registers.
class RegisterBlock {
  public:
    virtual ~RegisterBlock() = default;
    virtual void write32(uint32_t offset, uint32_t value) = 0;
    virtual void write16(uint32_t offset, uint16_t value) = 0;
};

// Registers mapped from the physical-memory device. Writes outside the mapped length are
// dropped.
class MappedRegisterBlock final : public RegisterBlock {
  public:
    MappedRegisterBlock(void* base, size_t length)
        : base_(static_cast<volatile uint8_t*>(base)), length_(length) {}
    void write32(uint32_t offset, uint32_t value) override;
    void write16(uint32_t offset, uint16_t value) override;
    void* base() const { return const_cast<uint8_t*>(base_); }
    size_t length() const { return length_; }

  private:
    volatile uint8_t* base_;
    size_t length_;
};

// The hardware output volume.
class VolumeMixer {
  public:
    virtual ~VolumeMixer() = default;
    // Writes the left (low byte) / right (second byte) level word; false when it failed.
    virtual bool write_volume(uint32_t word) = 0;
};

// The OSS mixer device, opened for each write and closed again.
class OssMixer final : public VolumeMixer {
  public:
    bool write_volume(uint32_t word) override;
};

// Physical windows of the system-on-chip registers that set the processor clock.
constexpr uint32_t CLOCK_BLOCK_ADDRESS = 0x10000000; // clock control
constexpr size_t CLOCK_BLOCK_LENGTH = 128;
constexpr uint32_t MEMCTL_BLOCK_ADDRESS = 0x13010000; // memory controller
constexpr size_t MEMCTL_BLOCK_LENGTH = 144;
// Registers of the clock block (32-bit).
constexpr uint32_t CLK_BUS_DIVIDER = 0x6C; // hz / 96 MHz - 1
constexpr uint32_t CLK_DIVIDERS = 0x00;    // divider word, always CLK_DIVIDERS_VALUE
constexpr uint32_t CLK_PLL = 0x10;         // PLL control: multiplier field and control bits
constexpr uint32_t CLK_DIVIDERS_VALUE = 0x40022220;
constexpr int CLK_PLL_MULTIPLIER_SHIFT = 23; // field = hz / 6 MHz - 2
constexpr uint32_t CLK_PLL_CONTROL = 0x120;  // bits written with every multiplier
// Registers of the memory-controller block (16-bit): the SDRAM refresh count, written twice.
constexpr uint32_t MEMC_REFRESH_1 = 0x8C;
constexpr uint32_t MEMC_REFRESH_2 = 0x88;

constexpr int CPU_CLOCK_DEFAULT_MHZ = 336;
constexpr int CPU_CLOCK_MIN_MHZ = 224;
constexpr int CPU_CLOCK_MAX_MHZ = 432;
constexpr int VOLUME_DEFAULT = 50;
constexpr int VOLUME_STEP = 2;

// The platform services: the button reader's memory, the clock registers and the volume.
struct PlatformState {
    Clock* clock = nullptr; // time stamps and the waits of wait_for_button
    ButtonSource button_source = kDefaultButtonSource;
    uint32_t held_buttons = 0; // key-down seen, key-up not yet
    uint32_t last_mask = 0;    // what read_buttons returned last
    uint32_t ignored = 0;      // held buttons that count as released until their key-up
    // Called when the desktop window is closed (the handheld has no such event).
    std::function<void()> on_quit;
    // Sees every key event first (SDL key symbol, modifiers, down or up); true: the event was
    // taken and presses no button (a release still lets go of its button).
    std::function<bool(int sym, int mod, bool down)> on_key;
    // The program is ending with `exit_code`: the waits below return at once.
    bool ending = false;
    int exit_code = 0;

    // Processor clock. The blocks are null when the registers are not mapped: nothing is
    // written then and the clock value is only recorded.
    int mem_fd = -1;
    std::unique_ptr<MappedRegisterBlock> clock_mapping, memctl_mapping;
    RegisterBlock* clock_block = nullptr;
    RegisterBlock* memctl_block = nullptr;
    int cpu_clock = CPU_CLOCK_DEFAULT_MHZ; // MHz, the clock applied last

    // Output volume 0..100; also the audio mixer's software gain. No mixer: nothing written.
    int volume = VOLUME_DEFAULT;
    std::unique_ptr<VolumeMixer> own_mixer;
    VolumeMixer* mixer = nullptr;
};

// Takes at most one pending event and returns whether any button is held.
bool read_buttons(PlatformState& p, ButtonReading& reading);
// Returns as soon as some button is held (also one held before the call): true; false at once
// when the program is ending.
bool wait_for_button(PlatformState& p, ButtonReading& reading);
// Returns once no button is held, reading again every 10 ms, or when the program is ending.
void wait_for_release(PlatformState& p);
// Takes every pending event and lets the buttons held now count as released until they are let
// go: what was pressed while nothing read the buttons (a one-second message) is dropped whole,
// never half.
void drop_pending_buttons(PlatformState& p);

// Maps the clock registers (handheld build only) and installs the hardware mixer. True when
// the registers can be written.
bool platform_init(PlatformState& p);
// The exit handler: closes the standard streams, puts the clock back to 336 MHz, releases the
// register windows, closes every stream and flushes the file systems.
void platform_exit(PlatformState& p);
// The same in the shape of the C library's on_exit(), with the PlatformState as argument.
void platform_exit_handler(int status, void* platform_state);

void set_cpu_clock(PlatformState& p, int mhz);
void program_clock(PlatformState& p, uint32_t hz);
// The memory-controller refresh count for a processor clock.
uint16_t memory_refresh_value(uint32_t hz);

void volume_up(PlatformState& p);
void volume_down(PlatformState& p);
void apply_volume(PlatformState& p);
int output_volume(const PlatformState& p);
// The mixer word of a volume: the level clamped to 0..100 for both channels.
uint32_t volume_word(int volume);
