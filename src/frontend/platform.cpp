/*
 * Turns SDL key events into a word of held buttons and writes the processor clock and output
 * volume to the hardware. Each event updates the held word, then the ignored word, and from both
 * the mask that readers get; the waiting functions are loops around a reading that takes one event
 * at a time. Clock changes reach the registers only after platform_init has mapped both register
 * windows; until then a new clock is just recorded. platform_exit undoes this in reverse,
 * restoring the default clock while the windows are still mapped.
 */
#include "frontend/platform.h"

#include <SDL/SDL.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "frontend/clock.h"

namespace {

struct ButtonKey {
    // A hardware scancode or an SDL key symbol, depending on the table. The same number means
    // different keys in each, so a value must be looked up in its own table.
    int key;
    ButtonMask button;
};

// Hardware scancodes of the handheld's buttons (Linux input key codes).
constexpr ButtonKey kScancodes[] = {
    {1, button::SELECT}, {14, button::RTRIGGER}, {15, button::LTRIGGER}, {28, button::START},
    {29, button::A},     {42, button::Y},        {56, button::B},        {57, button::X},
    {103, button::UP},   {105, button::LEFT},    {106, button::RIGHT},   {108, button::DOWN}};

// The same buttons on a desktop keyboard, by key symbol.
constexpr ButtonKey kKeySymbols[] = {
    {SDLK_ESCAPE, button::SELECT}, {SDLK_RETURN, button::START},
    {SDLK_LCTRL, button::A},       {SDLK_LALT, button::B},
    {SDLK_SPACE, button::X},       {SDLK_LSHIFT, button::Y},
    {SDLK_TAB, button::LTRIGGER},  {SDLK_BACKSPACE, button::RTRIGGER},
    {SDLK_UP, button::UP},         {SDLK_DOWN, button::DOWN},
    {SDLK_LEFT, button::LEFT},     {SDLK_RIGHT, button::RIGHT}};

// Linear search of a table whose length is deduced from the array. The 0 for an unknown key has no
// bits, so setting or clearing it leaves the held word unchanged.
template <size_t N> ButtonMask find_button(const ButtonKey (&table)[N], int key) {
    for (const ButtonKey& k : table)
        if (k.key == key) return k.button;
    return 0;
}

// OSS mixer request that sets the master output volume (_IOWR('M', 0, int)).
constexpr unsigned long SOUND_MIXER_WRITE_VOLUME_REQUEST = 0xC0044D00;
constexpr const char* MIXER_DEVICE = "/dev/mixer";
constexpr const char* MEMORY_DEVICE = "/dev/mem";
// Pauses between readings while waiting: for a press, and for every button to be let go.
constexpr uint32_t PRESS_POLL_MS = 100;
constexpr uint32_t RELEASE_POLL_MS = 10;

// The result of the write is dropped: p.volume keeps the new level even when the device refuses
// it.
void write_mixer(PlatformState& p) {
    if (p.mixer) p.mixer->write_volume(volume_word(p.volume));
}

#ifdef MSX_HANDHELD
// MAP_SHARED makes the stores reach the device instead of a private copy. The block does not unmap
// itself when destroyed, so it has to be released through unmap_block.
std::unique_ptr<MappedRegisterBlock> map_block(int fd, uint32_t address, size_t length) {
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(address));
    if (base == MAP_FAILED) return nullptr;
    return std::make_unique<MappedRegisterBlock>(base, length);
}
#endif

// Unmaps before the reset, because the block holds the address and length munmap needs. An empty
// pointer is accepted, which lets callers release a pair of which only one was mapped.
void unmap_block(std::unique_ptr<MappedRegisterBlock>& block) {
    if (block) munmap(block->base(), block->length());
    block.reset();
}

} // namespace

ButtonMask button_for_scancode(int scancode) {
    return find_button(kScancodes, scancode);
}

ButtonMask button_for_key_symbol(int sym) {
    return find_button(kKeySymbols, sym);
}

void MappedRegisterBlock::write32(uint32_t offset, uint32_t value) {
    // The whole word must fit and be aligned: in a block of 128 bytes the last offset accepted is
    // 124.
    if (size_t(offset) + 4 > length_ || (offset & 3)) return;
    *reinterpret_cast<volatile uint32_t*>(base_ + offset) = value;
}

void MappedRegisterBlock::write16(uint32_t offset, uint16_t value) {
    if (size_t(offset) + 2 > length_ || (offset & 1)) return;
    *reinterpret_cast<volatile uint16_t*>(base_ + offset) = value;
}

bool OssMixer::write_volume(uint32_t word) {
    const int fd = open(MIXER_DEVICE, O_WRONLY);
    if (fd < 0) return false;
    // The request takes the level by address and may store a value back, hence a local variable.
    int level = int(word);
    const bool ok = ioctl(fd, SOUND_MIXER_WRITE_VOLUME_REQUEST, &level) >= 0;
    close(fd);
    return ok;
}

namespace {

// One event into the held-buttons word (or the quit handler).
void take_event(PlatformState& p, const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        const bool down = event.type == SDL_KEYDOWN;
        const bool taken = p.on_key && p.on_key(event.key.keysym.sym, event.key.keysym.mod, down);
        const ButtonMask bit = p.button_source == ButtonSource::Scancode
                                   ? button_for_scancode(event.key.keysym.scancode)
                                   : button_for_key_symbol(event.key.keysym.sym);
        // A release clears the bit even if the hook took the event; otherwise a button pressed
        // before the hook began taking keys would stay held.
        if (!down)
            p.held_buttons &= ~bit;
        else if (!taken)
            p.held_buttons |= bit;
    } else if (event.type == SDL_QUIT && p.on_quit) {
        p.on_quit();
    }
    p.ignored &= p.held_buttons; // a button let go counts again from its next press
    p.last_mask = p.held_buttons & ~p.ignored & BUTTON_READ_MASK;
}

} // namespace

bool read_buttons(PlatformState& p, ButtonReading& reading) {
    reading.time = p.clock ? p.clock->ticks_ms() * 1000u : 0;
    SDL_Event event;
    // One event per call, so a press and release queued together show up in two readings instead
    // of cancelling out. With no event the last mask is reported again, which keeps a held button
    // held.
    if (SDL_PollEvent(&event)) take_event(p, event);
    reading.mask = p.last_mask;
    return reading.mask != 0;
}

void drop_pending_buttons(PlatformState& p) {
    SDL_Event event;
    while (!p.ending && SDL_PollEvent(&event))
        take_event(p, event);
    // The mask is otherwise recomputed only when an event arrives, so it must be cleared here too,
    // or the next reading would still report the dropped buttons.
    p.ignored = p.held_buttons;
    p.last_mask = 0;
}

bool wait_for_button(PlatformState& p, ButtonReading& reading) {
    while (!p.ending && !read_buttons(p, reading))
        if (p.clock) p.clock->delay_ms(PRESS_POLL_MS);
    // False once the program is ending, even if the last reading found a button.
    return !p.ending;
}

// Buttons marked as ignored do not count as held here, so they cannot prolong the wait.
void wait_for_release(PlatformState& p) {
    ButtonReading reading;
    while (!p.ending && read_buttons(p, reading))
        if (p.clock) p.clock->delay_ms(RELEASE_POLL_MS);
}

bool platform_init(PlatformState& p) {
    // Past the file-size limit a write fails (and the writer reports it) instead of the signal
    // ending the program with unsaved work.
    std::signal(SIGXFSZ, SIG_IGN);
#ifdef MSX_HANDHELD
    // Installed before the registers are tried, so the volume still works when the function
    // returns false.
    p.own_mixer = std::make_unique<OssMixer>();
    p.mixer = p.own_mixer.get();
    p.mem_fd = open(MEMORY_DEVICE, O_RDWR | O_SYNC);
    if (p.mem_fd < 0) {
        std::fprintf(stderr, "cannot open %s: the processor clock stays as it is\n", MEMORY_DEVICE);
        return false;
    }
    p.clock_mapping = map_block(p.mem_fd, CLOCK_BLOCK_ADDRESS, CLOCK_BLOCK_LENGTH);
    p.memctl_mapping = map_block(p.mem_fd, MEMCTL_BLOCK_ADDRESS, MEMCTL_BLOCK_LENGTH);
    if (!p.clock_mapping || !p.memctl_mapping) {
        std::fprintf(stderr,
                     "cannot map the clock registers: the processor clock stays as it is\n");
        // One of the two may have been mapped. The descriptor stays open until platform_exit
        // closes it.
        unmap_block(p.clock_mapping);
        unmap_block(p.memctl_mapping);
        return false;
    }
    // Set only once both mappings exist; program_clock tests these pointers before it writes.
    p.clock_block = p.clock_mapping.get();
    p.memctl_block = p.memctl_mapping.get();
    return true;
#else
    (void)p;
    (void)MEMORY_DEVICE;
    return false;
#endif
}

// Must run only once, since it closes stdout and stderr, and nothing can be reported after that.
void platform_exit(PlatformState& p) {
    std::fclose(stdout);
    std::fclose(stderr);
    if (p.cpu_clock != CPU_CLOCK_DEFAULT_MHZ) {
        p.cpu_clock = CPU_CLOCK_DEFAULT_MHZ;
        program_clock(p, uint32_t(CPU_CLOCK_DEFAULT_MHZ) * 1000000u);
    }
    // The blocks first, so that nothing can write through a released window.
    p.clock_block = nullptr;
    p.memctl_block = nullptr;
    unmap_block(p.clock_mapping);
    unmap_block(p.memctl_mapping);
    if (p.mem_fd >= 0) close(p.mem_fd);
    p.mem_fd = -1;
    // Closing the streams hands their buffered data to the system, so it has to come before sync.
    fcloseall();
    sync();
}

// The PlatformState must still be alive when the process exits. The exit status is not used.
void platform_exit_handler(int, void* platform_state) {
    platform_exit(*static_cast<PlatformState*>(platform_state));
}

uint16_t memory_refresh_value(uint32_t hz) {
    // Whole nanoseconds, so nearby clocks share a count: 336 MHz gives 2, then 15625 / 2 = 7812,
    // shifted to 122, plus 1 = 123; 432 MHz gives 123 as well. hz must not be 0.
    const uint32_t period_ns = 1000000000u / hz;
    if (period_ns == 0) return 255; // above 1 GHz: the largest count
    uint32_t r = ((15625u / period_ns) >> 6) + 1;
    if (r >= 256) r = 255;
    return uint16_t(r);
}

void program_clock(PlatformState& p, uint32_t hz) {
    // Both windows or nothing: a new PLL setting without the matching refresh count would
    // leave the memory badly refreshed. Below 96 MHz the divider field would wrap around.
    if (!p.clock_block || !p.memctl_block || hz < 96000000u) return;
    // For 336 MHz the bus divider is 336 / 96 - 1 = 2 and the PLL field 336 / 6 - 2 = 54. Both
    // divisions round down, so 224 MHz gets the same PLL field as 222.
    p.clock_block->write32(CLK_BUS_DIVIDER, hz / 96000000u - 1);
    p.clock_block->write32(CLK_DIVIDERS, CLK_DIVIDERS_VALUE);
    p.clock_block->write32(CLK_PLL,
                           ((hz / 6000000u) - 2) << CLK_PLL_MULTIPLIER_SHIFT | CLK_PLL_CONTROL);
    const uint16_t refresh = memory_refresh_value(hz);
    p.memctl_block->write16(MEMC_REFRESH_1, refresh);
    p.memctl_block->write16(MEMC_REFRESH_2, refresh);
}

void set_cpu_clock(PlatformState& p, int mhz) {
    // Values out of range are ignored, not clamped. Asking for the recorded clock writes nothing,
    // which includes 336 MHz at the start.
    if (mhz < CPU_CLOCK_MIN_MHZ || mhz > CPU_CLOCK_MAX_MHZ || mhz == p.cpu_clock) return;
    p.cpu_clock = mhz;
    program_clock(p, uint32_t(mhz) * 1000000u);
}

uint32_t volume_word(int volume) {
    // Clamping first keeps each level within its byte: 50 becomes 0x3232.
    const uint32_t v = uint32_t(volume < 0 ? 0 : volume > 100 ? 100 : volume);
    return v | v << 8;
}

void volume_up(PlatformState& p) {
    p.volume += VOLUME_STEP;
    if (p.volume > 100) p.volume = 100;
    write_mixer(p);
}

void volume_down(PlatformState& p) {
    p.volume -= VOLUME_STEP;
    if (p.volume < 0) p.volume = 0;
    write_mixer(p);
}

// Sends the stored level again without changing it, for when the audio device is opened.
void apply_volume(PlatformState& p) {
    write_mixer(p);
}

int output_volume(const PlatformState& p) {
    return p.volume;
}
