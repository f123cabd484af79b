// msx-headless: the emulated machine without window, menus or pacing, for tests, benchmarks and
// scripted runs. It reads the run folder (system ROMs, carta.rom, ...) like the program does.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/machine.h"
#include "core/msx_keys.h"
#include "core/replacing_file.h"
#include "core/rewind_ring.h"
#include "core/savestate.h"
#include "sound/audio_output.h"
#include "video/png_io.h"

namespace {

const char* kUsage =
    "usage: msx-headless [--dir DIR] [--model 0|1|2] [--ram-pages N] [--ntsc] [--rom FILE]\n"
    "                    [--rom-b FILE] [--disk-a FILE] [--disk-b FILE] [--tape FILE]\n"
    "                    [--frames N] [--draw-percent N] [--keys SCRIPT] [--load-state FILE]\n"
    "                    [--save-state FILE] [--auto-state] [--fm] [--msx-audio]\n"
    "                    [--wav FILE.wav] [--screenshot FILE.png] [--stats] [--mapper TYPE]\n"
    "                    [--mapper-b TYPE] [--rewind]\n"
    "TYPE: auto, generic8, generic16, konami5, konami4, ascii8, ascii16 (or GENERIC/8kB ...)\n";

// A bad argument or an unreadable file: the one-line reason, printed by main, which then
// returns status 2.
struct Failure {
    std::string message;
};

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
    bool rewind = false; // keeps rewind states in memory as the program does
    bool fm = false, msx_audio = false;
    bool auto_state = false; // load the state named after cartridge A, as the program does
    std::string wav, screenshot;
    uint8_t mapper[2] = {MAPPER_UNKNOWN, MAPPER_UNKNOWN}; // cartridges A and B; unknown: guessed
};

bool parse_mapper(const char* opt, const char* text, uint8_t& out, Failure& fail) {
    const int type = mapper_by_name(text);
    if (type >= 0) {
        out = uint8_t(type);
        return true;
    }
    fail.message = std::string("bad value for ") + opt + ": \"" + text +
                   "\" (expected auto, generic8, generic16, konami5, konami4, ascii8 or ascii16)";
    return false;
}

bool parse_number(const char* opt, const char* text, long lo, long hi, long& out, Failure& fail) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    if (*text && !*end && !errno && out >= lo && out <= hi) return true;
    fail.message = std::string("bad value for ") + opt + ": \"" + text + "\" (expected " + std::to_string(lo) +
                   ".." + std::to_string(hi) + ")";
    return false;
}

// FRAME:KEYNAME:FRAMES, comma separated. Key names are those of the key table; the name may
// itself be ":" or "," only when written as the last field's neighbours allow, so split from
// both ends.
bool parse_keys(const std::string& script, std::vector<KeyPress>& out, Failure& fail) {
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
        if (first == std::string::npos || last == first) {
            fail.message = "bad key press \"" + item + "\" (expected FRAME:KEY:FRAMES)";
            return false;
        }
        const std::string name = item.substr(first + 1, last - first - 1);
        const MsxKey key = msx_key_by_name(name.c_str());
        if (key < 0) {
            fail.message = "unknown key name \"" + name + "\"";
            return false;
        }
        long frame = 0, frames = 0;
        if (!parse_number("--keys", item.substr(0, first).c_str(), 0, LONG_MAX, frame, fail) ||
            !parse_number("--keys", item.substr(last + 1).c_str(), 1, LONG_MAX, frames, fail))
            return false;
        out.push_back(KeyPress{uint64_t(frame), key, uint64_t(frames)});
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// A file that can be written at `path`: its folder can take a new file (each output is written
// beside itself first, then renamed), and what is there already is a file we may replace.
bool writable_path(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return false;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0;
}

enum class Parsed { Run, Help, Bad };

Parsed parse_args(int argc, char** argv, Options& o, Failure& fail) {
    bool ok = true;
    auto need = [&](int& i) -> const char* {
        if (i + 1 >= argc) {
            fail.message = std::string("missing value for ") + argv[i];
            ok = false;
            return nullptr;
        }
        return argv[++i];
    };
    auto number = [&](int& i, const char* opt, long lo, long hi, auto& field) {
        const char* text = need(i);
        long v = 0;
        if (text && parse_number(opt, text, lo, hi, v, fail))
            field = static_cast<std::remove_reference_t<decltype(field)>>(v);
        else
            ok = false;
    };
    auto path = [&](int& i, std::string& field, bool* given = nullptr) {
        if (const char* text = need(i)) {
            field = absolute(text);
            if (given) *given = true;
        }
    };
    auto mapper = [&](int& i, int cart) {
        const char* opt = argv[i];
        if (const char* text = need(i)) ok = parse_mapper(opt, text, o.mapper[cart], fail);
    };
    for (int i = 1; ok && i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dir") { if (const char* t = need(i)) o.dir = t; }
        else if (a == "--model") number(i, "--model", 0, 2, o.model);
        else if (a == "--ram-pages") number(i, "--ram-pages", 4, 256, o.ram_pages);
        else if (a == "--ntsc") o.ntsc = true;
        else if (a == "--rom") path(i, o.rom, &o.rom_given);
        else if (a == "--rom-b") path(i, o.rom_b, &o.rom_b_given);
        else if (a == "--disk-a") path(i, o.disk_a, &o.disk_a_given);
        else if (a == "--disk-b") path(i, o.disk_b, &o.disk_b_given);
        else if (a == "--tape") path(i, o.tape, &o.tape_given);
        else if (a == "--frames") number(i, "--frames", 1, LONG_MAX, o.frames);
        else if (a == "--draw-percent") number(i, "--draw-percent", 1, 100, o.draw_percent);
        else if (a == "--keys") { if (const char* t = need(i)) ok = parse_keys(t, o.keys, fail); }
        else if (a == "--load-state") path(i, o.load_state);
        else if (a == "--save-state") path(i, o.save_state);
        else if (a == "--auto-state") o.auto_state = true;
        else if (a == "--stats") o.stats = true;
        else if (a == "--rewind")
            o.rewind = true;
        else if (a == "--fm") o.fm = true;
        else if (a == "--msx-audio") o.msx_audio = true;
        else if (a == "--wav") path(i, o.wav);
        else if (a == "--screenshot") path(i, o.screenshot);
        else if (a == "--mapper") mapper(i, 0);
        else if (a == "--mapper-b") mapper(i, 1);
        else if (a == "--help" || a == "-h") return Parsed::Help;
        else {
            fail.message = "unknown argument \"" + a + "\"\n" + kUsage;
            ok = false;
        }
    }
    if (!ok) return Parsed::Bad;
    for (const std::string* f : {&o.rom, &o.rom_b, &o.disk_a, &o.disk_b, &o.tape, &o.load_state})
        if (!f->empty() && access(f->c_str(), R_OK) != 0) {
            fail.message = "cannot read \"" + *f + "\"";
            return Parsed::Bad;
        }
    // The outputs are checked now, not after a run of hours.
    for (const std::string* f : {&o.wav, &o.screenshot, &o.save_state})
        if (!f->empty() && !writable_path(*f)) {
            fail.message = "cannot write \"" + *f + "\"";
            return Parsed::Bad;
        }
    return Parsed::Run;
}

// The key script at the poll point of frame `frame`: exactly the keys whose presses cover it
// are down.
void apply_keys(Machine& m, const std::vector<KeyPress>& keys, uint64_t frame) {
    release_all_keys(m);
    for (const KeyPress& k : keys)
        if (frame >= k.frame && frame < k.frame + k.frames) set_msx_key(m, k.key, true);
}

// The run's sound as a 16-bit stereo WAV file, written as it is rendered: into a temporary file
// beside the target, which replaces the target only once the run is over and the header holds
// the sizes. A WAV counts its bytes in 32 bits: a run whose sound would not fit is refused.
class WavStream {
  public:
    static constexpr uint32_t HEADER_BYTES = 44;
    static constexpr uint64_t MAX_FRAMES = (0xFFFFFFFFull - (HEADER_BYTES - 8)) / 4;

    bool open(const std::string& path) {
        file_ = std::make_unique<ReplacingFile>(path);
        return file_->stream() && write_header(0);
    }
    // False once the file cannot take them (a write failed, or the 4 GB are full).
    bool write(const int16_t* mono, size_t frames) {
        if (frames_ + frames > MAX_FRAMES) return false;
        uint8_t bytes[4 * 256];
        while (frames > 0) {
            const size_t n = std::min<size_t>(frames, 256);
            for (size_t i = 0; i < n; ++i) {
                const uint16_t v = uint16_t(mono[i]);
                bytes[4 * i] = bytes[4 * i + 2] = uint8_t(v);
                bytes[4 * i + 1] = bytes[4 * i + 3] = uint8_t(v >> 8);
            }
            if (std::fwrite(bytes, 4, n, file_->stream()) != n) return false;
            frames_ += n;
            mono += n;
            frames -= n;
        }
        return true;
    }
    // The sizes into the header, then the file in place of the old one.
    bool finish() {
        return std::fseek(file_->stream(), 0, SEEK_SET) == 0 && write_header(uint32_t(frames_ * 4)) &&
               file_->commit();
    }

  private:
    bool write_header(uint32_t data_bytes) {
        uint8_t h[HEADER_BYTES];
        auto le = [&h](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) h[at + i] = uint8_t(v >> (8 * i));
        };
        std::memcpy(h, "RIFF", 4);
        le(4, HEADER_BYTES - 8 + data_bytes, 4);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        le(16, 16, 4);
        le(20, 1, 2);              // PCM
        le(22, 2, 2);              // stereo
        le(24, AUDIO_RATE, 4);
        le(28, AUDIO_RATE * 4, 4); // bytes per second
        le(32, 4, 2);              // bytes per frame
        le(34, 16, 2);             // bits per sample
        std::memcpy(h + 36, "data", 4);
        le(40, data_bytes, 4);
        return std::fwrite(h, 1, HEADER_BYTES, file_->stream()) == HEADER_BYTES;
    }

    std::unique_ptr<ReplacingFile> file_;
    uint64_t frames_ = 0;
};

// Sound frames of `frames` emulated frames, rounded up.
uint64_t sound_frames_of(uint64_t frames, bool ntsc) {
    const uint64_t cycles = uint64_t(ntsc ? CYCLES_PER_FRAME_NTSC : CYCLES_PER_FRAME_PAL);
    const uint64_t limit = WavStream::MAX_FRAMES * SOUND_CLOCK / (cycles * AUDIO_RATE);
    if (frames > limit) return WavStream::MAX_FRAMES + 1;
    return (frames * cycles * AUDIO_RATE + SOUND_CLOCK - 1) / SOUND_CLOCK;
}

// The run itself; false with the reason in `fail`.
bool run(const Options& o, Failure& fail) {
    auto fail_with = [&](const std::string& message) {
        fail.message = message;
        return false;
    };
    if (chdir(o.dir.c_str()) != 0) return fail_with("cannot enter the folder \"" + o.dir + "\"");

    MachineConfig config;
    if (o.model >= 0) config.model = o.model;
    if (o.ram_pages >= 0) config.ram_pages = o.ram_pages;
    config.ntsc = o.ntsc;
    config.fm = o.fm;
    config.msx_audio = o.msx_audio;
    if (o.rom_given) config.cartridge[0] = o.rom;
    if (o.rom_b_given) config.cartridge[1] = o.rom_b;
    if (o.disk_a_given) config.disk[0] = o.disk_a;
    if (o.disk_b_given) config.disk[1] = o.disk_b;
    if (o.tape_given) config.tape = o.tape;
    config.mapper[0] = o.mapper[0];
    config.mapper[1] = o.mapper[1];
    // The mixer's own settings: sound on, unit gain, full software volume, so the WAV holds the
    // mix as the chips produce it.
    EmulatorSettings mix_settings;
    const int full_volume = 100;

    // A run is reproducible: the state named after the cartridge is loaded only when asked for.
    config.auto_state = o.auto_state;
    WavStream wav;
    if (!o.wav.empty()) {
        if (sound_frames_of(o.frames, o.ntsc) > WavStream::MAX_FRAMES)
            return fail_with("the sound of " + std::to_string(o.frames) + " frames does not fit a WAV file (4 GB)");
        if (!wav.open(o.wav)) return fail_with("cannot write \"" + o.wav + "\"");
    }

    auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    std::vector<uint16_t> frame(FRAME_WIDTH * FRAME_HEIGHT, 0);
    m.render.frame = FrameTarget{frame.data(), FRAME_WIDTH, FRAME_HEIGHT};
    m.render.reuse_frames = true; // nothing but the renderers draws into this frame
    build_screen_eight_colors(m.render.screen_eight_colors, m.vdp.pixel_format);
    enable_sound(m, AUDIO_RATE);
    m.audio->settings = &mix_settings;
    m.audio->output_volume = &full_volume;
    // The sound is rendered in emulated time only for the WAV, and taken out after each stop.
    set_sound_output(m, !o.wav.empty());
    std::vector<int16_t> sound(AUDIO_RATE);
    bool sound_written = true;
    auto write_sound = [&] {
        for (size_t n; (n = take_sound(m, sound.data(), sound.size())) > 0;)
            sound_written = sound_written && wav.write(sound.data(), n);
    };

    if (!machine_start(m, config))
        return fail_with("cannot start the machine: " + m.start_error + " in \"" + o.dir + "\"");
    if (o.rom_given && !m.mem.rom_data[0]) return fail_with("cannot load the cartridge \"" + o.rom + "\"");
    if (o.rom_b_given && !m.mem.rom_data[1]) return fail_with("cannot load the cartridge \"" + o.rom_b + "\"");
    m.state.draw_percent = uint8_t(o.draw_percent);
    if (!o.load_state.empty() && !load_state(m, o.load_state))
        return fail_with("cannot load the state \"" + o.load_state + "\"");

    RewindRing ring;
    const uint64_t rewind_interval = config.ntsc ? 30 : 25; // half a second
    uint64_t next_rewind_state = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (m.frame_count < o.frames) {
        if (run_until_stop(m) == Stop::Poll) {
            if (o.rewind && m.frame_count >= next_rewind_state) {
                rewind_capture(ring, m);
                next_rewind_state = m.frame_count + rewind_interval;
            }
            apply_keys(m, o.keys, m.frame_count);
        }
        if (!o.wav.empty()) write_sound();
    }
    // In whole microseconds: no floating point, so the handheld build runs this as it is.
    const auto wall = std::chrono::steady_clock::now() - t0;
    const unsigned long long wall_us =
        (unsigned long long)std::chrono::duration_cast<std::chrono::microseconds>(wall).count();
    std::fflush(stdout);

    if (!o.wav.empty() && !(sound_written && wav.finish())) return fail_with("cannot write \"" + o.wav + "\"");
    if (!o.screenshot.empty() &&
        !png_write_565(o.screenshot.c_str(), frame.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH))
        return fail_with("cannot write \"" + o.screenshot + "\"");
    if (!o.save_state.empty() && !save_state(m, o.save_state))
        return fail_with("cannot save the state \"" + o.save_state + "\"");
    if (o.rewind) {
        // The older states' cost per second of rewind: the newest is held whole.
        const size_t states = rewind_states(ring);
        const size_t older = ring.packed_bytes;
        std::fprintf(stderr, "rewind: states=%zu memory=%zu older_bytes=%zu bytes_per_second=%zu\n",
                     states, rewind_memory(ring), older,
                     states > 1 ? older * 2 / (states - 1) : size_t(0));
    }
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
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN); // a file-size limit makes writes fail, reported as such
    Options o;
    Failure fail;
    switch (parse_args(argc, argv, o, fail)) {
    case Parsed::Help: std::fputs(kUsage, stdout); return 0;
    case Parsed::Bad: break;
    case Parsed::Run:
        try {
            if (run(o, fail)) return 0;
        } catch (const std::bad_alloc&) {
            fail.message = "out of memory";
        }
        break;
    }
    std::fprintf(stderr, "msx-headless: %s\n", fail.message.c_str());
    return 2;
}
