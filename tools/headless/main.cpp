// msx-headless: the emulated machine without window, menus or pacing, for tests, benchmarks and
// scripted runs. It reads the run folder (system ROMs, carta.rom, ...) like the program does.
#include <algorithm>
#include <bit>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/machine.h"
#include "core/msx_keys.h"
#include "core/savestate.h"
#include "sound/audio_output.h"
#include "video/png_io.h"

namespace {

const char* kUsage =
    "usage: msx-headless [--dir DIR] [--model 0|1|2] [--ram-pages N] [--ntsc] [--rom FILE]\n"
    "                    [--rom-b FILE] [--disk-a FILE] [--disk-b FILE] [--tape FILE]\n"
    "                    [--frames N] [--draw-percent N] [--keys SCRIPT] [--load-state FILE]\n"
    "                    [--save-state FILE] [--fm] [--msx-audio] [--wav FILE.wav]\n"
    "                    [--screenshot FILE.png] [--stats]\n";

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "msx-headless: %s\n", message.c_str());
    std::exit(2);
}

struct KeyPress {
    uint64_t frame;
    MsxKey key;
    uint64_t frames;
};

struct Options {
    std::string dir = ".";
    int model = -1;
    int ram_pages = -1;
    bool ntsc = false;
    std::string rom, rom_b, disk_a, disk_b, tape, load_state, save_state;
    bool rom_given = false, rom_b_given = false, disk_a_given = false, disk_b_given = false,
         tape_given = false;
    uint64_t frames = 300;
    int draw_percent = 100;
    std::vector<KeyPress> keys;
    bool stats = false;
    bool fm = false, msx_audio = false;
    std::string wav, screenshot;
};

long parse_number(const char* opt, const char* text, long lo, long hi) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || errno || v < lo || v > hi)
        die(std::string("bad value for ") + opt + ": \"" + text + "\" (expected " + std::to_string(lo) +
            ".." + std::to_string(hi) + ")");
    return v;
}

// FRAME:KEYNAME:FRAMES, comma separated. Key names are those of the key table; the name may
// itself be ":" or "," only when written as the last field's neighbours allow, so split from
// both ends.
std::vector<KeyPress> parse_keys(const std::string& script) {
    std::vector<KeyPress> out;
    size_t pos = 0;
    while (pos <= script.size()) {
        size_t comma = script.find(',', pos);
        // A comma key (",") appears as "N:,:M": do not split inside such an item.
        while (comma != std::string::npos && comma > 0 && script[comma - 1] == ':' &&
               comma + 1 < script.size() && script[comma + 1] == ':')
            comma = script.find(',', comma + 1);
        std::string item = script.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const size_t first = item.find(':');
        const size_t last = item.rfind(':');
        if (first == std::string::npos || last == first) die("bad key press \"" + item + "\" (expected FRAME:KEY:FRAMES)");
        const std::string name = item.substr(first + 1, last - first - 1);
        const MsxKey key = msx_key_by_name(name.c_str());
        if (key < 0) die("unknown key name \"" + name + "\"");
        KeyPress kp;
        kp.frame = uint64_t(parse_number("--keys", item.substr(0, first).c_str(), 0, LONG_MAX));
        kp.key = key;
        kp.frames = uint64_t(parse_number("--keys", item.substr(last + 1).c_str(), 1, LONG_MAX));
        out.push_back(kp);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) die("cannot read the current folder");
    return std::string(cwd) + "/" + path;
}

Options parse_args(int argc, char** argv) {
    Options o;
    auto need = [&](int& i) -> const char* {
        if (i + 1 >= argc) die(std::string("missing value for ") + argv[i]);
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dir") o.dir = need(i);
        else if (a == "--model") o.model = int(parse_number("--model", need(i), 0, 2));
        else if (a == "--ram-pages") o.ram_pages = int(parse_number("--ram-pages", need(i), 4, 256));
        else if (a == "--ntsc") o.ntsc = true;
        else if (a == "--rom") { o.rom = absolute(need(i)); o.rom_given = true; }
        else if (a == "--rom-b") { o.rom_b = absolute(need(i)); o.rom_b_given = true; }
        else if (a == "--disk-a") { o.disk_a = absolute(need(i)); o.disk_a_given = true; }
        else if (a == "--disk-b") { o.disk_b = absolute(need(i)); o.disk_b_given = true; }
        else if (a == "--tape") { o.tape = absolute(need(i)); o.tape_given = true; }
        else if (a == "--frames") o.frames = uint64_t(parse_number("--frames", need(i), 1, LONG_MAX));
        else if (a == "--draw-percent") o.draw_percent = int(parse_number("--draw-percent", need(i), 1, 100));
        else if (a == "--keys") o.keys = parse_keys(need(i));
        else if (a == "--load-state") o.load_state = absolute(need(i));
        else if (a == "--save-state") o.save_state = absolute(need(i));
        else if (a == "--stats") o.stats = true;
        else if (a == "--fm") o.fm = true;
        else if (a == "--msx-audio") o.msx_audio = true;
        else if (a == "--wav") o.wav = absolute(need(i));
        else if (a == "--screenshot") o.screenshot = absolute(need(i));
        else if (a == "--help" || a == "-h") { std::fputs(kUsage, stdout); std::exit(0); }
        else die("unknown argument \"" + a + "\"\n" + kUsage);
    }
    for (const std::string* f : {&o.rom, &o.rom_b, &o.disk_a, &o.disk_b, &o.tape, &o.load_state})
        if (!f->empty() && access(f->c_str(), R_OK) != 0) die("cannot read \"" + *f + "\"");
    return o;
}

// Frames end without pacing; the key script drives the keyboard matrix and joystick byte.
class HeadlessHost : public MachineHost {
  public:
    HeadlessHost(Machine& m, const std::vector<KeyPress>& keys) : m_(m), keys_(keys) {}
    void present_frame() override {}
    void poll_keys() override {
        const uint64_t frame = m_.frame_count;
        std::memset(m_.key_matrix, 0xFF, sizeof m_.key_matrix);
        uint8_t joy = 0;
        for (const KeyPress& k : keys_) {
            if (frame < k.frame || frame >= k.frame + k.frames) continue;
            const MsxKeyInfo* info = msx_key_info(k.key);
            if (info->kind == MsxKeyKind::Matrix) {
                m_.key_matrix[info->row] &= uint8_t(~info->mask);
                if (info->shift) {
                    const MsxKeyInfo* shift = msx_key_info(KEY_SHIFT);
                    m_.key_matrix[shift->row] &= uint8_t(~shift->mask);
                }
            } else if (info->kind == MsxKeyKind::Joystick) {
                joy |= info->mask;
            }
        }
        m_.joystick_state = joy;
    }

  private:
    Machine& m_;
    const std::vector<KeyPress>& keys_;
};

// Renders the run's sound in emulated time: one output frame per 3,579,545 / 44,100 CPU cycles,
// through the mixer the audio callback uses.
struct SoundRecorder {
    Machine* machine = nullptr;
    AudioOutput* audio = nullptr;
    std::vector<int16_t> samples; // stereo frames; the first `used` entries are the sound
    size_t used = 0;
    uint64_t frames_done = 0;
    // due(c) = c x AUDIO_RATE / SOUND_CLOCK, kept as base_due + (c - base_cycles) x AUDIO_RATE
    // plus base_rest over SOUND_CLOCK, so a scanline's step is a 32-bit division (a 64-bit one
    // is a library call on 32-bit processors).
    uint64_t base_cycles = 0;
    uint64_t base_due = 0;
    uint32_t base_rest = 0;

    static void on_line(void* context) { static_cast<SoundRecorder*>(context)->catch_up(); }
    uint64_t due_frames() {
        const uint64_t c = machine->emulated_cycles;
        if (c < base_cycles || c - base_cycles > (0xFFFFFFFFu - SOUND_CLOCK) / AUDIO_RATE) {
            base_cycles = c;
            base_due = c * AUDIO_RATE / SOUND_CLOCK;
            base_rest = uint32_t(c * AUDIO_RATE % SOUND_CLOCK);
            return base_due;
        }
        const uint32_t scaled = uint32_t(c - base_cycles) * AUDIO_RATE + base_rest;
        base_cycles = c;
        base_due += scaled / SOUND_CLOCK;
        base_rest = scaled % SOUND_CLOCK;
        return base_due;
    }
    void catch_up() {
        const uint64_t due = due_frames();
        if (due <= frames_done) return;
        const size_t n = size_t(due - frames_done);
        const size_t at = used;
        if (samples.size() < at + 2 * n) samples.resize(std::max(at + 2 * n, 2 * samples.size()));
        used = at + 2 * n;
        // No audio device here, so no callback thread shares the chips: no lock.
        mix_frames(*audio, samples.data() + at, int(n));
        frames_done = due;
    }
};

void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool write_wav(const std::string& path, const int16_t* samples, size_t count) {
    std::vector<uint8_t> out;
    const uint32_t data_bytes = uint32_t(count * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put_le(out, 36 + data_bytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(out, 16, 4);
    put_le(out, 1, 2);                 // PCM
    put_le(out, 2, 2);                 // stereo
    put_le(out, AUDIO_RATE, 4);
    put_le(out, AUDIO_RATE * 4, 4);    // bytes per second
    put_le(out, 4, 2);                 // bytes per frame
    put_le(out, 16, 2);                // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_le(out, data_bytes, 4);
    const size_t header = out.size();
    out.resize(header + count * 2);
    if constexpr (std::endian::native == std::endian::little) {
        if (count) std::memcpy(out.data() + header, samples, count * 2);
    } else {
        for (size_t i = 0; i < count; ++i) {
            out[header + 2 * i] = uint8_t(samples[i]);
            out[header + 2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN); // a file-size limit makes writes fail, reported as such
    const Options o = parse_args(argc, argv);
    if (chdir(o.dir.c_str()) != 0) die("cannot enter the folder \"" + o.dir + "\"");

    EmulatorSettings settings;
    if (o.model >= 0) settings.msx_version = o.model;
    if (o.ram_pages >= 0) settings.msx_ram_pages = o.ram_pages;
    settings.msx_ntsc = o.ntsc ? 1 : 0;
    settings.msx_use_2413 = o.fm ? 1 : 0;
    settings.msx_use_8950 = o.msx_audio ? 1 : 0;
    // Full software gain: the WAV holds the mix as the chips produce it.
    const int full_volume = 100;

    auto machine = std::make_unique<Machine>(&settings);
    Machine& m = *machine;
    std::vector<uint16_t> frame(FRAME_WIDTH * FRAME_HEIGHT, 0);
    m.render.frame = FrameTarget{frame.data(), FRAME_WIDTH, FRAME_HEIGHT};
    m.render.reuse_frames = true; // nothing but the renderers draws into this frame
    build_screen_eight_colors(m.render.screen_eight_colors, m.pixel_format);
    HeadlessHost host(m, o.keys);
    m.host = &host;
    auto audio = std::make_unique<AudioOutput>();
    audio->settings = &settings;
    audio->output_volume = &full_volume;
    create_sound_chips(*audio, AUDIO_RATE);
    m.audio = audio.get();
    SoundRecorder recorder;
    if (!o.wav.empty()) {
        recorder.samples.resize(size_t(o.frames + 2) * 2 * AUDIO_RATE / 50);
        recorder.machine = &m;
        recorder.audio = audio.get();
        m.line_hook = &SoundRecorder::on_line;
        m.line_hook_context = &recorder;
    }

    if (o.rom_given) m.state.cartridge_file[0] = o.rom;
    if (o.rom_b_given) m.state.cartridge_file[1] = o.rom_b;
    if (o.disk_a_given) m.state.drive_file[0] = o.disk_a;
    if (o.disk_b_given) m.state.drive_file[1] = o.disk_b;
    if (o.tape_given) m.state.tape_file = o.tape;
    apply_video_standard(m);
    if (!machine_start(m)) die("cannot start the machine: " + m.start_error + " in \"" + o.dir + "\"");
    if (o.rom_given && !m.mem.rom_data[0]) die("cannot load the cartridge \"" + o.rom + "\"");
    if (o.rom_b_given && !m.mem.rom_data[1]) die("cannot load the cartridge \"" + o.rom_b + "\"");
    m.state.draw_percent = uint8_t(o.draw_percent);
    if (!o.load_state.empty() && !load_state(m, o.load_state.c_str()))
        die("cannot load the state \"" + o.load_state + "\"");

    m.stop_at_frame = o.frames;
    const auto t0 = std::chrono::steady_clock::now();
    machine_run(m);
    // In whole microseconds: no floating point, so the handheld build runs this as it is.
    const auto wall = std::chrono::steady_clock::now() - t0;
    const unsigned long long wall_us =
        (unsigned long long)std::chrono::duration_cast<std::chrono::microseconds>(wall).count();
    std::fflush(stdout);

    if (!o.wav.empty()) {
        recorder.catch_up();
        if (!write_wav(o.wav, recorder.samples.data(), recorder.used))
            die("cannot write \"" + o.wav + "\"");
    }
    if (!o.screenshot.empty() &&
        !png_write_565(o.screenshot.c_str(), frame.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH))
        die("cannot write \"" + o.screenshot + "\"");
    if (!o.save_state.empty() && !save_state(m, o.save_state.c_str()))
        die("cannot save the state \"" + o.save_state + "\"");
    if (o.stats) {
        const unsigned long long emulated_us =
            (unsigned long long)(m.emulated_cycles * 1000000ull / Z80_CLOCK_HZ);
        const unsigned long long emulated_ms = (emulated_us + 500) / 1000;
        const unsigned long long wall_ms = (wall_us + 500) / 1000;
        const unsigned long long tenths =
            wall_us > 0 ? (emulated_us * 10 + wall_us / 2) / wall_us : 0;
        std::fprintf(stderr,
                     "frames=%llu emulated_s=%llu.%03llu wall_s=%llu.%03llu speed=%llu.%llux\n",
                     (unsigned long long)m.frame_count, emulated_ms / 1000, emulated_ms % 1000,
                     wall_ms / 1000, wall_ms % 1000, tenths / 10, tenths % 10);
    }
    return 0;
}
