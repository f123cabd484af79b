#pragma once
// The emulated computer as a library: build it from a MachineConfig, run it from stop to stop
// (each frame's poll point and each frame's end), set its keys and joystick between, restart it,
// save and load its state. The program, the headless runner, the tests and the fuzzers all drive
// it through these calls.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/models.h"
#include "core/msx_keys.h"
#include "core/ports.h"
#include "core/z80.h"
#include "sound/audio_output.h"
#include "storage/bios_trap.h"
#include "storage/drives.h"
#include "storage/printer.h"
#include "storage/tape.h"
#include "video/frame.h"
#include "video/render.h"
#include "video/vdp.h"

// Standard timing of the two video standards.
constexpr int32_t CYCLES_PER_FRAME_NTSC = 59736; // 262 lines of 228 cycles
constexpr int32_t CYCLES_PER_FRAME_PAL = 71364;  // 313 lines of 228 cycles
constexpr int32_t CYCLES_PER_LINE = 228;
constexpr int32_t ACTIVE_CYCLES_TEXT = 160;  // active part of a line in the text modes
constexpr int32_t ACTIVE_CYCLES_OTHER = 170; // and in every other mode
constexpr int32_t Z80_CLOCK_HZ = 3579545;
constexpr int POLL_LINE = 192; // the scanline of each frame's poll point

// What machine start builds the machine from. The caller keeps its own value: machine start
// copies it into Machine::config, with the model and the memory sizes as it clamped them.
struct MachineConfig {
    int model = MODEL_MSX2;   // MODEL_MSX, MODEL_MSX2 or MODEL_MSX2_PLUS; others: MSX2+
    int ram_pages = 16;       // RAM in 16 KB pages (ModelInfo gives the range)
    int vram_pages = 8;       // VRAM in 16 KB pages
    bool ntsc = false;        // 60 Hz NTSC timing; otherwise 50 Hz PAL
    bool fm = false;          // the FM-PAC's OPLL is heard
    bool msx_audio = false;   // the MSX-AUDIO (Y8950) answers at its ports and is heard
    // Cartridges in slot 1 (A) and slot 2 (B), disk images in drives A and B, the tape; an
    // empty name leaves the place empty.
    std::string cartridge[2] = {"carta.rom", "cartb.rom"};
    // An image in memory placed as cartridge k instead of the file cartridge[k] names, which
    // then only names it (a cartridge read out of an archive). Shared: a config is copied at
    // every start.
    std::shared_ptr<const std::vector<uint8_t>> cartridge_image[2];
    // Mapper of each cartridge (MAPPER_GENERIC8 ...); MAPPER_UNKNOWN guesses it from the image.
    uint8_t mapper[2] = {MAPPER_UNKNOWN, MAPPER_UNKNOWN};
    std::string disk[2] = {"drivea.dsk", "driveb.dsk"};
    std::string tape = "default.cas";
    std::string rom_dir = "."; // folder of the system and optional ROMs
    // The save state tried at the end of the start. Empty: cartridge A's name with ".sta" in
    // place of its extension, formed at the machine's first start and kept for its later ones,
    // tried only while `auto_state` is set.
    std::string state_file;
    bool auto_state = true;
};

// Machine-wide run and timing state.
struct MachineState {
    uint8_t draw_percent = 75;
    int32_t cycles_per_frame = CYCLES_PER_FRAME_NTSC;
    int32_t cycles_per_line = CYCLES_PER_LINE;
    int32_t frame_credit = 1;
    int32_t scanline = 0;
    bool drawing_active = false;
    uint8_t blink_count = 0;
    bool blink_phase = false;
};

// Where run_until_stop returned.
enum class Stop : uint8_t {
    Poll,         // scanline 192: the frame's poll point (inputs, hotkeys, menus)
    FrameDrawn,   // a frame ended (scanline 0 of the next) and was drawn: present it now
    FrameSkipped, // a frame ended without being drawn (frame skipping); the last picture stays
};

// System and optional ROM images of the current start.
struct SystemRoms {
    std::vector<uint8_t> main, sub, disk, rs232, fmpac;
    std::vector<uint8_t> tape_loader; // shown in slot A when a tape starts the machine
};

// The emulated computer. It is also the Z80's bus.
struct Machine {
    MachineConfig config; // of the last start, clamped
    MachineState state;
    CpuState cpu{};
    MemoryMap mem;
    Vdp vdp;
    RenderState render;

    // Port map devices.
    Ppi ppi;
    uint8_t ppi_port_c_copy = 0;
    Rtc rtc;
    RtcClock rtc_clock;
    Kanji kanji;
    uint8_t psg_latch = 0;
    uint8_t opll_latch = 0;
    uint8_t key_matrix[16];
    uint8_t joystick_state = 0;
    time_t (*host_time)() = nullptr; // the host's time for the clock chip; none: the system clock

    SystemRoms roms;
    Drives drives;
    Tape tape;
    Printer printer;
    std::unique_ptr<AudioOutput> audio; // the sound chips (enable_sound); none: no sound

    uint64_t frame_count = 0;     // frames started since the machine was built
    uint64_t emulated_cycles = 0; // cycles granted to the CPU so far
    std::string start_error;      // why the last machine start failed (a missing ROM)
    // The config's cartridge k is placed (not an empty slot, nor a system ROM put there).
    bool cartridge_present[2] = {};
    std::string auto_state_file;  // the automatic state's name, formed at the first start

    // Run control (run_until_stop): the Z80 leaves its loop after the scanline step that ends
    // with `keep_running` false. `resume` is what of that step's end is still to be done.
    enum class Resume : uint8_t { None, AfterPoll, AfterFrame };
    bool keep_running = true;
    Resume resume = Resume::None;
    Stop stop = Stop::Poll;

    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // --- Z80 bus ---
    uint8_t read(uint16_t a) const { return memory_read(mem, a); }
    void write(uint16_t a, uint8_t v) { memory_write(mem, audio.get(), a, v); }
    // The VDP's status port, which programs poll, goes to the VDP directly; every other port
    // through the port map.
    uint8_t in(uint8_t port) {
        if (port == 0x99) return vdp_in(port);
        return port_read(*this, port);
    }
    void out(uint8_t port, uint8_t v) { port_write(*this, port, v); }
    // A status register of the VDP (as the fast path of read_vdp_port reads it) that the read
    // would leave as it is, with the interrupt request already showing the VDP's output: within
    // a period nothing else changes it.
    bool quiet_in(uint8_t port, uint8_t& value) const {
        const int r = vdp.Regs[15] & 0x0F;
        if (port != 0x99 || r < 2 || r == 7 || !vdp.ControlFirstByte) return false;
        if (cpu.int_request != (vdp.irq_pending ? REQ_IRQ : REQ_NONE)) return false;
        value = vdp.Status[r];
        return true;
    }
    uint16_t scanline_step();
    void bios_trap() { ::bios_trap(cpu, mem, drives, tape); }
    bool running() const { return keep_running; }

  private:
    inline uint8_t vdp_in(uint8_t port);
};

// --- Building and restarting ---

// Builds the machine from `config`: ROMs, trap bytes, cartridges, disks, tape, memory map, VDP,
// CPU, then the automatic save state. False when a system ROM is missing (start_error says
// which); the machine then runs without one, reading 0xFF everywhere.
bool machine_start(Machine& m, const MachineConfig& config);
// The reset of a running machine (the reset button); `clear_ram` fills all RAM with 0xFF.
void machine_reset(Machine& m, bool clear_ram);

// What a restart does with the cartridges and disks.
enum class Media : uint8_t {
    Keep,  // the cartridges and disk images now inserted stay, exactly as they are placed
    Eject, // cartridge A (file and image) and both disks are taken out (B stays in its slot)
};
// Machine start from `config` (the media as `media` says), then a reset clearing RAM.
bool restart_machine(Machine& m, const MachineConfig& config, Media media);

// Puts a disk image into drive 0 or 1 of the running machine ("" takes it out); the machine's
// config names it from then on. False when the image cannot be opened (the drive is empty).
bool change_disk(Machine& m, int drive, const std::string& path);

// The video standard and the sound chips of the running machine.
void set_video_standard(Machine& m, bool ntsc);
void set_sound_chips(Machine& m, bool fm, bool msx_audio);
// Creates the sound chips for `rate`; returns the rate used, 0 when none were made.
int enable_sound(Machine& m, int rate);

// --- Running ---

// Runs the machine to its next stop. The stops come in this order in every frame: the poll
// point (scanline 192), then the frame's end (the start of the next frame), where the frame is
// complete. Between two runs the caller may change anything (keys, state, a restart): the run
// then continues as it would have from that point.
Stop run_until_stop(Machine& m);
// Runs to the next frame end, passing a poll point with the inputs as they are. True when the
// frame was drawn.
bool run_frame(Machine& m);
// Runs `frames` frames (run_frame).
void run_frames(Machine& m, uint64_t frames);

// --- Inputs ---

// Presses or releases one MsxKey: a keyboard key (with SHIFT around a shifted one) or a
// joystick input. False, changing nothing, for any other code (front-end commands, values
// outside the key table).
bool set_msx_key(Machine& m, MsxKey key, bool pressed);
// Presses or releases joystick bits (joybit::UP ...).
void set_joystick(Machine& m, uint8_t bits, bool pressed);
// Every key and joystick input up.
void release_all_keys(Machine& m);

// --- Sound in emulated time ---

// Starts or stops rendering the sound chips into the output's ring as the emulated time goes
// on (needs enable_sound): at the start of every eighth scanline and before every register
// write.
// While stopped the chips do not advance. The audio device's callback plays the ring; the
// headless runner and the tests take the frames out with take_sound.
void set_sound_output(Machine& m, bool on);
// Renders the sound up to this moment (the scanline step does it every eighth line).
void catch_up_sound(Machine& m);
// Renders up to this moment, then takes up to `max` mono frames out of the ring into `out`;
// returns how many. Take them at least once a frame: the ring holds less than a second.
size_t take_sound(Machine& m, int16_t* out, size_t max);

// int_request mirrors the VDP's interrupt output.
inline void set_int_request(Machine& m) {
    m.cpu.int_request = m.vdp.irq_pending ? REQ_IRQ : REQ_NONE;
}

// Port 0x99 as port_read reads it.
inline uint8_t Machine::vdp_in(uint8_t port) {
    const uint8_t value = read_vdp_port(vdp, port);
    set_int_request(*this); // a status read acknowledges the interrupt
    return value;
}
