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
    "                    [--screenshot FILE.png] [--stats] [--mapper TYPE] [--mapper-b TYPE]\n"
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
    bool fm = false, msx_audio = false;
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
        else if (a == "--stats") o.stats = true;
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
    return Parsed::Run;
}

// The key script at the poll point of frame `frame`: exactly the keys whose presses cover it
// are down.
void apply_keys(Machine& m, const std::vector<KeyPress>& keys, uint64_t frame) {
    release_all_keys(m);
    for (const KeyPress& k : keys)
        if (frame >= k.frame && frame < k.frame + k.frames) set_msx_key(m, k.key, true);
}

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

    auto machine = std::make_unique<Machine>();
    Machine& m = *machine;
    std::vector<uint16_t> frame(FRAME_WIDTH * FRAME_HEIGHT, 0);
    m.render.frame = FrameTarget{frame.data(), FRAME_WIDTH, FRAME_HEIGHT};
    m.render.reuse_frames = true; // nothing but the renderers draws into this frame
    build_screen_eight_colors(m.render.screen_eight_colors, m.vdp.pixel_format);
    enable_sound(m, AUDIO_RATE);
    m.audio->settings = &mix_settings;
    m.audio->output_volume = &full_volume;
    if (!o.wav.empty()) {
        m.sound_capture.samples.resize(size_t(o.frames + 2) * 2 * AUDIO_RATE / 50);
        capture_sound(m, true);
    }

    if (!machine_start(m, config))
        return fail_with("cannot start the machine: " + m.start_error + " in \"" + o.dir + "\"");
    if (o.rom_given && !m.mem.rom_data[0]) return fail_with("cannot load the cartridge \"" + o.rom + "\"");
    if (o.rom_b_given && !m.mem.rom_data[1]) return fail_with("cannot load the cartridge \"" + o.rom_b + "\"");
    m.state.draw_percent = uint8_t(o.draw_percent);
    if (!o.load_state.empty() && !load_state(m, o.load_state))
        return fail_with("cannot load the state \"" + o.load_state + "\"");

    const auto t0 = std::chrono::steady_clock::now();
    while (m.frame_count < o.frames) {
        if (run_until_stop(m) == Stop::Poll) apply_keys(m, o.keys, m.frame_count);
    }
    // In whole microseconds: no floating point, so the handheld build runs this as it is.
    const auto wall = std::chrono::steady_clock::now() - t0;
    const unsigned long long wall_us =
        (unsigned long long)std::chrono::duration_cast<std::chrono::microseconds>(wall).count();
    std::fflush(stdout);

    if (!o.wav.empty()) {
        const std::vector<int16_t> sound = take_captured_sound(m);
        if (!write_wav(o.wav, sound.data(), sound.size()))
            return fail_with("cannot write \"" + o.wav + "\"");
    }
    if (!o.screenshot.empty() &&
        !png_write_565(o.screenshot.c_str(), frame.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH))
        return fail_with("cannot write \"" + o.screenshot + "\"");
    if (!o.save_state.empty() && !save_state(m, o.save_state))
        return fail_with("cannot save the state \"" + o.save_state + "\"");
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
        if (run(o, fail)) return 0;
        break;
    }
    std::fprintf(stderr, "msx-headless: %s\n", fail.message.c_str());
    return 2;
}
