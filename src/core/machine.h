#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/ports.h"
#include "core/settings.h"
#include "core/z80.h"
#include "storage/bios_trap.h"
#include "storage/drives.h"
#include "storage/printer.h"
#include "video/frame.h"
#include "video/render.h"
#include "video/vdp.h"
#include "video/vdp_command.h"

struct AudioOutput;

// Standard timing of the two video standards.
constexpr int32_t CYCLES_PER_FRAME_NTSC = 59736; // 262 lines of 228 cycles
constexpr int32_t CYCLES_PER_FRAME_PAL = 71364;  // 313 lines of 228 cycles
constexpr int32_t CYCLES_PER_LINE = 228;
constexpr int32_t ACTIVE_CYCLES_TEXT = 160;  // active part of a line in the text modes
constexpr int32_t ACTIVE_CYCLES_OTHER = 170; // and in every other mode
constexpr int32_t Z80_CLOCK_HZ = 3579545;

// Machine-wide run and timing state, plus the configuration machine start works from.
struct MachineState {
    uint8_t draw_percent = 75;
    int32_t cycles_per_frame = CYCLES_PER_FRAME_NTSC;
    int32_t cycles_per_line = CYCLES_PER_LINE;
    int32_t frame_credit = 1;
    int32_t scanline = 0;
    bool drawing_active = false;
    uint8_t irq_pending = 0;
    uint8_t blink_count = 0;
    bool blink_phase = false;

    // Configuration of machine start.
    int vram_pages = 8;
    std::string cartridge_file[2] = {"carta.rom", "cartb.rom"};
    std::string drive_file[2] = {"drivea.dsk", "driveb.dsk"};
    std::string tape_file = "default.cas";
    std::string state_file; // automatic save state, named once at the first start
    bool state_file_named = false;
    std::string rom_dir = "."; // folder of the system and optional ROMs
};

// Services of the program around the machine, called once per frame by the scanline step.
class MachineHost {
  public:
    virtual ~MachineHost() = default;
    // Frame end of a rendered frame (screen output).
    virtual void present_frame() = 0;
    // The once-per-frame front-end poll (buttons, hotkeys, menus) on scanline 192.
    virtual void poll_keys() = 0;
    // The machine was restarted without cartridge and disks (the game name goes back to none).
    virtual void machine_restarted() {}
};

// System and optional ROM images of the current start.
struct SystemRoms {
    std::vector<uint8_t> main, sub, disk, rs232, fmpac;
    std::vector<uint8_t> tape_loader; // shown in slot A when a tape starts the machine
};

// The emulated computer. It is also the Z80's bus.
struct Machine {
    EmulatorSettings* settings = nullptr; // the program's settings (owned by the front-end)
    MachineHost* host = nullptr;          // none: frames are not presented, no poll
    AudioOutput* audio = nullptr;         // none: a machine without sound chips

    MachineState state;
    CpuState cpu{};
    MemoryMap mem;
    VdpState vdp;
    CommandEngine vdp_command;
    RenderState render;
    PixelFormat pixel_format;

    // Port map devices.
    Ppi ppi;
    uint8_t ppi_port_c_copy = 0;
    Rtc rtc;
    RtcTimeCache rtc_time_cache;
    Kanji kanji;
    uint8_t psg_latch = 0;
    uint8_t opll_latch = 0;
    uint8_t key_matrix[16];
    uint8_t joystick_state = 0;
    time_t (*host_time)() = nullptr; // clock of the RTC; none: the host's time()

    SystemRoms roms;
    Drives drives;
    Tape tape;
    Printer printer;

    // Run control: cpu_run returns after the scanline step once `keep_running` is false.
    bool keep_running = true;
    uint64_t frame_count = 0;       // frames started since the machine was built
    uint64_t stop_at_frame = 0;     // non-zero: stop the run when this many frames have started
    uint64_t emulated_cycles = 0;   // cycles granted to the CPU so far
    std::string start_error;        // why the last machine start failed (a missing ROM)
    // Called at the start of every scanline when set (the headless runner renders sound in
    // emulated time through it).
    void (*line_hook)(void* context) = nullptr;
    void* line_hook_context = nullptr;

    explicit Machine(EmulatorSettings* s);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- Z80 bus ---
    uint8_t read(uint16_t a) const {
        if (a == 0xFFFF) [[unlikely]]
            return memory_read_ffff(mem);
        return mem.page_ptr[a >> 13][a & 0x1FFF];
    }
    void write(uint16_t a, uint8_t v) { memory_write(*this, a, v); }
    uint8_t in(uint8_t port) { return port_read(*this, port); }
    void out(uint8_t port, uint8_t v) { port_write(*this, port, v); }
    uint16_t scanline_step();
    void bios_trap() { ::bios_trap(*this); }
    bool running() const { return keep_running; }
};

void set_int_request(Machine& m); // int_request mirrors irq_pending

void clear_machine_state(Machine& m);
int machine_start(Machine& m);
void machine_reset(Machine& m, bool clear_ram);
int restart_machine(Machine& m);
void machine_run(Machine& m);
// Reads `size` bytes (0: the whole file) of `path`; false when missing or shorter.
bool load_file(const std::string& path, size_t size, std::vector<uint8_t>& out);
// Applies the cycles per frame of the video standard in the settings.
void apply_video_standard(Machine& m);
