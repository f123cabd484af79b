// The machine as a libretro core: the front-end loads this library, hands it a game and calls
// retro_run once per emulated frame; the core polls the joypad and keyboard at the frame's
// poll point, runs to the frame's end, and hands over the picture and the frame's sound.
//
// The API is a C singleton: the front-end holds one core per library, so the one machine and
// the callbacks live in one object made at retro_init.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <minizip/unzip.h>

#include "core/machine.h"
#include "core/savestate.h"
#include "core/settings.h"
#include "core/version.h"
#include "input/key_mapping.h"
#include "libretro/retro_api.h"
#include "libretro/retro_keyboard.h"
#include "sound/audio_output.h"

#define RETRO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Picture sizes: the renderers' whole 320 x 240 frame, or the part of it around the 256-pixel
// picture: 272 keeps the picture whole at any horizontal adjust (R#18 moves it by -8..7).
struct RenderSize {
    const char* name;
    int width;
};
constexpr RenderSize kRenderSizes[] = {{"320x240", 320}, {"272x240", 272}, {"256x240", 256}};
constexpr int kRenderSizeCount = 3;

// Options: key, "description; first value (default)|...".
constexpr retro_variable kVariables[] = {
    {"msx_model", "Model; MSX2|MSX|MSX2+"},
    {"msx_ram", "RAM; 256 KB|64 KB|128 KB|512 KB|1024 KB|2048 KB|4096 KB"},
    {"msx_video_standard", "Video standard; PAL (50 Hz)|NTSC (60 Hz)"},
    {"msx_fm", "FM music (FM-PAC); off|on"},
    {"msx_audio", "MSX-AUDIO; off|on"},
    {"msx_mapper", "Cartridge mapper; auto|generic8|generic16|konami5|konami4|ascii8|ascii16"},
    {"msx_render_size", "Picture size; 320x240|272x240|256x240"},
    {nullptr, nullptr},
};

// What the options ask for.
struct Options {
    int model = MODEL_MSX2;
    int ram_pages = 16;
    bool ntsc = false;
    bool fm = false, msx_audio = false;
    uint8_t mapper = MAPPER_UNKNOWN;
    int render_size = 0;
};

// A key event of the front-end's keyboard, applied at the next poll point.
struct KeyEvent {
    MatrixPlace place;
    bool down;
};
constexpr size_t kKeyQueueSize = 128;

// The RetroPad buttons that are the handheld's buttons, by our button bits.
constexpr struct {
    unsigned id;
    ButtonMask button;
} kPadButtons[] = {
    {RETRO_DEVICE_ID_JOYPAD_UP, button::UP},         {RETRO_DEVICE_ID_JOYPAD_RIGHT, button::RIGHT},
    {RETRO_DEVICE_ID_JOYPAD_DOWN, button::DOWN},     {RETRO_DEVICE_ID_JOYPAD_LEFT, button::LEFT},
    {RETRO_DEVICE_ID_JOYPAD_X, button::X},           {RETRO_DEVICE_ID_JOYPAD_A, button::A},
    {RETRO_DEVICE_ID_JOYPAD_B, button::B},           {RETRO_DEVICE_ID_JOYPAD_Y, button::Y},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, button::SELECT}, {RETRO_DEVICE_ID_JOYPAD_START, button::START},
    {RETRO_DEVICE_ID_JOYPAD_L, button::LTRIGGER},    {RETRO_DEVICE_ID_JOYPAD_R, button::RTRIGGER},
};
constexpr MsxKey KEY_JOY_FIRE2 = 128;

struct Core {
    retro_environment_t environ = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_batch_t audio_batch = nullptr;
    retro_input_poll_t input_poll = nullptr;
    retro_input_state_t input_state = nullptr;
    retro_log_printf_t log = nullptr;

    std::unique_ptr<Machine> machine;
    MachineConfig config;
    Options options;
    bool loaded = false;
    std::string system_dir = ".";
    std::string temp_dir; // what a zip archive held, extracted for the machine to read

    std::vector<uint16_t> frame = std::vector<uint16_t>(FRAME_WIDTH * FRAME_HEIGHT, 0);
    std::vector<int16_t> mono = std::vector<int16_t>(AUDIO_RATE / 10);
    std::vector<int16_t> stereo = std::vector<int16_t>(2 * AUDIO_RATE / 10);
    std::vector<uint8_t> state; // the save state last made, its memory reused
    size_t state_size = 0;      // fixed per machine: the largest state it can make

    // The mixer's inputs: sound on, unit gain, full volume (the front-end has its own).
    EmulatorSettings settings;
    const int full_volume = 100;
    KeyMapping keys;
    bool pad_started = false;
    bool space_held = false; // L2, a button the handheld does not have
    KeyEvent key_queue[kKeyQueueSize];
    size_t key_count = 0;
    std::unique_ptr<KeyInput> key_input;

    retro_memory_descriptor ram_descriptor{};
};

std::unique_ptr<Core> g_core;

// The core's record, made at the first call that needs it (the front-end calls
// retro_set_environment first, but nothing forces it to).
Core& core() {
    if (!g_core) g_core = std::make_unique<Core>();
    return *g_core;
}

void log_message(retro_log_level level, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_core && g_core->log)
        g_core->log(level, "%s\n", text);
    else
        std::fprintf(stderr, "msx: %s\n", text);
}

const char* variable(const char* key) {
    retro_variable v{key, nullptr};
    if (g_core->environ && g_core->environ(RETRO_ENVIRONMENT_GET_VARIABLE, &v) && v.value)
        return v.value;
    return nullptr;
}

Options read_options() {
    Options o;
    if (const char* v = variable("msx_model"))
        o.model = !std::strcmp(v, "MSX")     ? MODEL_MSX
                  : !std::strcmp(v, "MSX2+") ? MODEL_MSX2_PLUS
                                             : MODEL_MSX2;
    if (const char* v = variable("msx_ram")) {
        const int kb = std::atoi(v);
        if (kb >= 64 && kb <= 4096) o.ram_pages = kb / 16;
    }
    if (const char* v = variable("msx_video_standard")) o.ntsc = !std::strncmp(v, "NTSC", 4);
    if (const char* v = variable("msx_fm")) o.fm = !std::strcmp(v, "on");
    if (const char* v = variable("msx_audio")) o.msx_audio = !std::strcmp(v, "on");
    if (const char* v = variable("msx_mapper")) {
        const int type = mapper_by_name(v);
        if (type >= 0) o.mapper = uint8_t(type);
    }
    if (const char* v = variable("msx_render_size"))
        for (int i = 0; i < kRenderSizeCount; ++i)
            if (!std::strcmp(v, kRenderSizes[i].name)) o.render_size = i;
    return o;
}

void apply_options_to_config(Core& c) {
    c.config.model = c.options.model;
    c.config.ram_pages = c.options.ram_pages;
    c.config.ntsc = c.options.ntsc;
    c.config.fm = c.options.fm;
    c.config.msx_audio = c.options.msx_audio;
    c.config.mapper[0] = c.options.mapper;
}

// A frame is 313 (PAL) or 262 (NTSC) lines of 228 cycles.
double frames_per_second(bool ntsc) {
    return double(Z80_CLOCK_HZ) / double(ntsc ? CYCLES_PER_FRAME_NTSC : CYCLES_PER_FRAME_PAL);
}

retro_game_geometry geometry(const Core& c) {
    const int w = kRenderSizes[c.options.render_size].width;
    return retro_game_geometry{unsigned(w), FRAME_HEIGHT, FRAME_WIDTH, FRAME_HEIGHT,
                               float(4.0 / 3.0 * w / FRAME_WIDTH)};
}

// The RAM block as the front-end's cheats and achievements see it; it moves with each start.
void publish_memory_map(Core& c) {
    Machine& m = *c.machine;
    c.ram_descriptor = retro_memory_descriptor{};
    c.ram_descriptor.flags = RETRO_MEMDESC_SYSTEM_RAM;
    c.ram_descriptor.ptr = m.mem.ram_block.data();
    c.ram_descriptor.len = m.mem.ram_block.size();
    c.ram_descriptor.addrspace = "RAM";
    retro_memory_map map{&c.ram_descriptor, 1};
    if (c.environ) c.environ(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}

// Machine start from the config; the sizes that follow from it.
bool start_machine(Core& c) {
    Machine& m = *c.machine;
    const bool started = machine_start(m, c.config);
    if (!started)
        log_message(RETRO_LOG_ERROR, "cannot start the machine: %s in \"%s\"",
                    m.start_error.c_str(), c.system_dir.c_str());
    m.state.draw_percent = 100; // the front-end skips frames itself when it must
    c.state_size = max_state_size(m);
    release_all_keys(m);
    c.pad_started = false;
    c.space_held = false;
    c.key_count = 0;
    c.keys = KeyMapping{};
    c.keys.current.slot[LAYER_STANDARD][SLOT_B] = KEY_JOY_FIRE2;
    publish_memory_map(c);
    return started;
}

void on_command(Core& c, MsxKey code) {
    Machine& m = *c.machine;
    switch (code) {
    case C_JOY: c.settings.psp_reverse_analog ^= 1; break;
    case C_RESET: machine_reset(m, true); break;
    case C_AUTOFIRE: set_auto_fire(c.keys, m, !c.keys.auto_fire); break;
    case C_INCFIRE:
    case C_DECFIRE: {
        const int p =
            clamp_auto_fire_period(c.settings.msx_auto_fire_period) + (code == C_INCFIRE ? 1 : -1);
        c.settings.msx_auto_fire_period = clamp_auto_fire_period(p);
        break;
    }
    case C_RENDER: {
        c.options.render_size = (c.options.render_size + 1) % kRenderSizeCount;
        retro_game_geometry g = geometry(c);
        if (c.environ) c.environ(RETRO_ENVIRONMENT_SET_GEOMETRY, &g);
        break;
    }
    default: break; // frames per second, save slots, screenshots: the front-end's own
    }
}

// The poll point: the keyboard events since the last one, then the joypad through the key
// mapping, with the emulated time as the buttons' time stamp (auto-fire is paced by it).
void poll_inputs(Core& c) {
    Machine& m = *c.machine;
    for (size_t i = 0; i < c.key_count; ++i) {
        const KeyEvent& e = c.key_queue[i];
        if (e.down)
            m.key_matrix[e.place.row] &= uint8_t(~e.place.mask);
        else
            m.key_matrix[e.place.row] |= e.place.mask;
    }
    c.key_count = 0;
    if (!c.input_state) return;
    ButtonReading now;
    now.time = uint32_t(m.emulated_cycles * 1000000ull / Z80_CLOCK_HZ);
    for (const auto& b : kPadButtons)
        if (c.input_state(0, RETRO_DEVICE_JOYPAD, 0, b.id)) now.mask |= b.button;
    if (!c.pad_started) {
        start_key_poll(c.keys, ButtonReading{0, now.time});
        c.pad_started = true;
    }
    poll_key_mapping(*c.key_input, now);
    const bool space = c.input_state(0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L2) != 0;
    if (space != c.space_held) set_msx_key(m, KEY_SPACE, space);
    c.space_held = space;
}

void keyboard_event(bool down, unsigned keycode, uint32_t, uint16_t) {
    if (!g_core) return;
    Core& c = *g_core;
    const MatrixPlace place = msx_place_of_retro_key(keycode);
    if (!place.mask || c.key_count == kKeyQueueSize) return;
    c.key_queue[c.key_count++] = KeyEvent{place, down};
}

std::string lower_extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    for (char& ch : e)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return e;
}

enum class Kind { None, Cartridge, Disk, Tape };

Kind kind_of(const std::string& ext) {
    if (ext == "rom" || ext == "ri" || ext == "mx1" || ext == "mx2") return Kind::Cartridge;
    if (ext == "dsk" || ext == "dsz") return Kind::Disk;
    if (ext == "cas") return Kind::Tape;
    return Kind::None;
}

void remove_temp_dir(Core& c) {
    if (c.temp_dir.empty()) return;
    const std::string file = c.temp_dir + "/content";
    for (const char* ext : {".rom", ".dsk", ".dsz", ".cas"})
        unlink((file + ext).c_str());
    rmdir(c.temp_dir.c_str());
    c.temp_dir.clear();
}

// No image the machine takes is larger (the largest cartridges have 8 MB): an entry that
// unpacks to more is no such image, and must not fill the temporary folder.
constexpr size_t kMaxExtracted = 32u << 20;

// The first file of a kind the machine takes out of a zip archive, into a folder of its own;
// its path, empty when there is none.
std::string extract_from_zip(Core& c, const std::string& archive) {
    unzFile zip = unzOpen(archive.c_str());
    if (!zip) return "";
    std::string out;
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK && out.empty(); r = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            continue;
        const std::string ext = lower_extension(name);
        const Kind kind = kind_of(ext);
        if (kind == Kind::None) continue;
        if (c.temp_dir.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/msx_libretro.XXXXXX";
            if (!mkdtemp(pattern.data())) break;
            c.temp_dir = pattern;
        }
        const std::string path =
            c.temp_dir + "/content." + (kind == Kind::Cartridge ? std::string("rom") : ext);
        if (unzOpenCurrentFile(zip) != UNZ_OK) continue;
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f != nullptr;
        char buf[16384];
        size_t written = 0;
        for (int n; ok && (n = unzReadCurrentFile(zip, buf, sizeof buf)) != 0;) {
            written += size_t(n > 0 ? n : 0);
            ok =
                n > 0 && written <= kMaxExtracted && std::fwrite(buf, 1, size_t(n), f) == size_t(n);
        }
        if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
        if (f && std::fclose(f) != 0) ok = false;
        if (ok)
            out = path;
        else
            unlink(path.c_str());
    }
    unzClose(zip);
    return out;
}

// The content into the config by its kind; false when it is of no kind the machine takes.
bool place_content(Core& c, const std::string& path) {
    std::string file = path;
    std::string ext = lower_extension(path);
    if (ext == "zip") {
        file = extract_from_zip(c, path);
        if (file.empty()) {
            log_message(RETRO_LOG_ERROR, "no cartridge, disk or tape image in \"%s\"",
                        path.c_str());
            return false;
        }
        ext = lower_extension(file);
    }
    switch (kind_of(ext)) {
    case Kind::Cartridge: c.config.cartridge[0] = file; return true;
    case Kind::Disk: c.config.disk[0] = file; return true;
    case Kind::Tape: c.config.tape = file; return true;
    case Kind::None: break;
    }
    log_message(RETRO_LOG_ERROR, "\"%s\" is no cartridge, disk or tape image", path.c_str());
    return false;
}

// Options changed while running: the model, RAM and mapper start the machine anew (the
// content stays); the video standard, sound chips and picture size change in place.
void update_options(Core& c) {
    const Options before = c.options;
    c.options = read_options();
    Machine& m = *c.machine;
    apply_options_to_config(c);
    if (c.options.model != before.model || c.options.ram_pages != before.ram_pages ||
        c.options.mapper != before.mapper) {
        start_machine(c);
    } else {
        if (c.options.fm != before.fm || c.options.msx_audio != before.msx_audio)
            set_sound_chips(m, c.options.fm, c.options.msx_audio);
        if (c.options.ntsc != before.ntsc) set_video_standard(m, c.options.ntsc);
    }
    if (c.options.ntsc != before.ntsc || c.options.render_size != before.render_size) {
        retro_system_av_info av{geometry(c),
                                {frames_per_second(m.config.ntsc), double(AUDIO_RATE)}};
        if (c.environ) c.environ(RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO, &av);
    }
}

} // namespace

RETRO_EXPORT unsigned retro_api_version(void) {
    return RETRO_API_VERSION;
}

RETRO_EXPORT void retro_set_environment(retro_environment_t cb) {
    core().environ = cb;
    cb(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(kVariables));
    bool yes = true;
    cb(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &yes);
}
RETRO_EXPORT void retro_set_video_refresh(retro_video_refresh_t cb) {
    core().video = cb;
}
RETRO_EXPORT void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_EXPORT void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) {
    core().audio_batch = cb;
}
RETRO_EXPORT void retro_set_input_poll(retro_input_poll_t cb) {
    core().input_poll = cb;
}
RETRO_EXPORT void retro_set_input_state(retro_input_state_t cb) {
    core().input_state = cb;
}

RETRO_EXPORT void retro_init(void) {
    Core& c = core();
    retro_log_callback logging{};
    if (c.environ && c.environ(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging)) c.log = logging.log;
}

RETRO_EXPORT void retro_deinit(void) {
    if (g_core) remove_temp_dir(*g_core);
    g_core.reset();
}

RETRO_EXPORT void retro_get_system_info(retro_system_info* info) {
    *info = retro_system_info{};
    info->library_name = "MSX";
    info->library_version = kEmulatorVersion;
    info->valid_extensions = "rom|ri|mx1|mx2|dsk|dsz|cas|zip";
    info->need_fullpath = true; // the machine reads its content from files
    info->block_extract = true; // zip archives are opened here
}

RETRO_EXPORT void retro_get_system_av_info(retro_system_av_info* info) {
    Core& c = core();
    const double fps = frames_per_second(c.machine ? c.machine->config.ntsc : c.options.ntsc);
    *info = retro_system_av_info{geometry(c), {fps, double(AUDIO_RATE)}};
}

RETRO_EXPORT void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_EXPORT bool retro_load_game(const retro_game_info* game) {
    Core& c = core();
    retro_pixel_format format = RETRO_PIXEL_FORMAT_RGB565;
    if (!c.environ || !c.environ(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        log_message(RETRO_LOG_ERROR, "the front-end cannot take RGB565 pictures");
        return false;
    }
    const char* dir = nullptr;
    if (c.environ(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &dir) && dir && *dir) c.system_dir = dir;

    c.options = read_options();
    c.config = MachineConfig{};
    for (int i = 0; i < 2; ++i) {
        c.config.cartridge[i].clear();
        c.config.disk[i].clear();
    }
    c.config.tape.clear();
    c.config.rom_dir = c.system_dir;
    c.config.auto_state = false; // the front-end keeps the states
    apply_options_to_config(c);
    if (game && game->path && !place_content(c, game->path)) return false;

    c.machine = std::make_unique<Machine>();
    Machine& m = *c.machine;
    m.render.frame = FrameTarget{c.frame.data(), FRAME_WIDTH, FRAME_HEIGHT};
    m.render.reuse_frames = true; // nothing but the renderers draws into this frame
    build_screen_eight_colors(m.render.screen_eight_colors, m.vdp.pixel_format);
    enable_sound(m, AUDIO_RATE);
    m.audio->settings = &c.settings;
    m.audio->output_volume = &c.full_volume;
    set_sound_output(m, true);
    c.key_input = std::make_unique<KeyInput>(
        KeyInput{c.keys, m, c.settings, [&c](MsxKey code) { on_command(c, code); }, {}, {}});
    if (!start_machine(c)) return false;
    if (!c.config.cartridge[0].empty() && !m.mem.rom_data[0]) {
        log_message(RETRO_LOG_ERROR, "cannot load the cartridge \"%s\"",
                    c.config.cartridge[0].c_str());
        return false;
    }

    retro_keyboard_callback keyboard{keyboard_event};
    c.environ(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
    static const retro_input_descriptor kDescriptors[] = {
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Joystick up"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Joystick down"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Joystick left"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Joystick right"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Trigger A"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Trigger B"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "RETURN"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "DELETE"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L, "Left layer"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R, "Right layer"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L2, "SPACE"},
        {0, 0, 0, 0, nullptr},
    };
    c.environ(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS,
              const_cast<retro_input_descriptor*>(kDescriptors));
    bool achievements = true;
    c.environ(RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS, &achievements);
    c.loaded = true;
    return true;
}

RETRO_EXPORT bool retro_load_game_special(unsigned, const retro_game_info*, size_t) {
    return false;
}

RETRO_EXPORT void retro_unload_game(void) {
    Core& c = core();
    c.key_input.reset();
    c.machine.reset();
    c.loaded = false;
    remove_temp_dir(c);
}

RETRO_EXPORT unsigned retro_get_region(void) {
    return g_core && g_core->options.ntsc ? RETRO_REGION_NTSC : RETRO_REGION_PAL;
}

RETRO_EXPORT void retro_reset(void) {
    if (g_core && g_core->machine) machine_reset(*g_core->machine, true);
}

RETRO_EXPORT void retro_run(void) {
    Core& c = core();
    if (!c.machine) return;
    bool updated = false;
    if (c.environ && c.environ(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated)
        update_options(c);
    Machine& m = *c.machine;
    if (c.input_poll) c.input_poll();
    for (;;) {
        const Stop stop = run_until_stop(m);
        if (stop == Stop::Poll)
            poll_inputs(c);
        else
            break;
    }
    const int width = kRenderSizes[c.options.render_size].width;
    const int left = (FRAME_WIDTH - width) / 2;
    if (c.video)
        c.video(c.frame.data() + left, unsigned(width), FRAME_HEIGHT,
                FRAME_WIDTH * sizeof(uint16_t));
    for (size_t n; (n = take_sound(m, c.mono.data(), c.mono.size())) > 0;) {
        for (size_t i = 0; i < n; ++i)
            c.stereo[2 * i] = c.stereo[2 * i + 1] = c.mono[i];
        if (c.audio_batch) c.audio_batch(c.stereo.data(), n);
    }
}

RETRO_EXPORT size_t retro_serialize_size(void) {
    return g_core && g_core->machine ? g_core->state_size : 0;
}

RETRO_EXPORT bool retro_serialize(void* data, size_t size) {
    Core& c = core();
    if (!c.machine) return false;
    save_state(*c.machine, c.state);
    if (c.state.size() > size) return false;
    std::memcpy(data, c.state.data(), c.state.size());
    // Zero bytes after the state: a loader passes them over as empty blocks.
    std::memset(static_cast<uint8_t*>(data) + c.state.size(), 0, size - c.state.size());
    return true;
}

RETRO_EXPORT bool retro_unserialize(const void* data, size_t size) {
    Core& c = core();
    if (!c.machine) return false;
    return load_state(*c.machine, static_cast<const uint8_t*>(data), size);
}

RETRO_EXPORT void retro_cheat_reset(void) {}
RETRO_EXPORT void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_EXPORT void* retro_get_memory_data(unsigned id) {
    if (!g_core || !g_core->machine) return nullptr;
    Machine& m = *g_core->machine;
    if (id == RETRO_MEMORY_SYSTEM_RAM) return m.mem.ram_block.data();
    if (id == RETRO_MEMORY_VIDEO_RAM) return m.vdp.Vram.data();
    return nullptr;
}

RETRO_EXPORT size_t retro_get_memory_size(unsigned id) {
    if (!g_core || !g_core->machine) return 0;
    Machine& m = *g_core->machine;
    if (id == RETRO_MEMORY_SYSTEM_RAM) return m.mem.ram_block.size();
    if (id == RETRO_MEMORY_VIDEO_RAM) return m.vdp.Vram.size();
    return 0;
}
