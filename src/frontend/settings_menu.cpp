#include "frontend/settings_menu.h"

#include "core/load_file.h"
#include "core/replacing_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "frontend/draw.h"
#include "frontend/file_selector.h"
#include "frontend/frontend.h"
#include "frontend/key_mapping.h"
#include "frontend/screen_output.h"

namespace {

constexpr int LINE_BUFFER_SIZE = 512;
constexpr int AUTO_FIRE_PERIOD_RESET = 6; // "Reset settings"; the joystick defaults use 10
constexpr uint32_t REPEAT_US = 150000;    // a held button acts again after more than this
constexpr uint32_t MESSAGE_MS = 1000;

// Menu layout.
constexpr int LABEL_X = 50;
constexpr int VALUE_X = 180;
constexpr int MESSAGE_X = 210, MESSAGE_Y = 110;
constexpr int LINE_COUNT = 16;
constexpr int VALUE_LINES = 12; // lines 0..11 show a value

enum Line {
    SOUND,
    MUSIC_FMPAC,
    MUSIC_MODULE,
    VOLUME,
    VIDEO_MODE,
    SPEED_LIMITER,
    SKIP_FRAME,
    DISPLAY_FPS,
    MSX_VERSION,
    RAM_SIZE,
    RENDER_MODE,
    CLOCK,
    LOAD,
    SAVE,
    RESET,
    BACK,
};

constexpr const char* kLabels[LINE_COUNT] = {
    "Sound enabled      :", "Music FM-PAC       :", "Music Module       :", "Sound Volume       :",
    "Video Mode         :", "Speed limiter      :", "Skip frame         :", "Display fps        :",
    "MSX version        :", "MSX ram size       :", "Render mode        :", "Clock frequency    :",
    "Load settings",        "Save settings",        "Reset settings",       "Back to Menu",
};
// Blanks the value of each line is padded to, so a shorter value covers a longer one.
constexpr int kValueWidth[VALUE_LINES] = {4, 4, 4, 7, 5, 7, 4, 4, 6, 10, 13, 4};
constexpr const char* kModelNames[] = {"MSX1", "MSX2", "MSX2+"};
constexpr const char* kRenderNames[] = {"fast", "normal", "fit"};

constexpr int line_y(int line) {
    return line <= 11 ? 15 + 10 * line : 145 + 10 * (line - 12) + (line == BACK ? 10 : 0);
}
static_assert(line_y(12) == 145 && line_y(13) == 155 && line_y(14) == 165 && line_y(15) == 185);

// Step limits of the menu lines.
constexpr int VOLUME_MIN = 1, VOLUME_MAX = 10;
constexpr int SPEED_MAX = 60;
constexpr int SKIP_MAX = 25;
constexpr int MODEL_MAX = 2;
constexpr int RENDER_MAX = 2;
constexpr int CLOCK_STEP = 10;
constexpr int RAM_PAGES_SMALL = 8, RAM_PAGES_MEDIUM = 16, RAM_PAGES_LARGE = 32;
constexpr int KB_PER_PAGE = 16;

// The settings file, in the order it is written. msx_version and msx_ram_pages come last and
// are only wanted by the reader: they take effect through a restart.
struct FileKey {
    const char* key;
    int32_t EmulatorSettings::*field;
};
constexpr FileKey kFileKeys[] = {
    {"psp_cpu_clock", &EmulatorSettings::psp_cpu_clock},
    {"psp_reverse_analog", &EmulatorSettings::psp_reverse_analog},
    {"psp_skip_max_frame", &EmulatorSettings::psp_skip_max_frame},
    {"psp_sound_volume", &EmulatorSettings::psp_sound_volume},
    {"msx_snd_enable", &EmulatorSettings::msx_snd_enable},
    {"msx_use_2413", &EmulatorSettings::msx_use_2413},
    {"msx_use_8950", &EmulatorSettings::msx_use_8950},
    {"msx_render_mode", &EmulatorSettings::msx_render_mode},
    {"msx_vsync", &EmulatorSettings::msx_vsync},
    {"msx_speed_limiter", &EmulatorSettings::msx_speed_limiter},
    {"msx_auto_fire_period", &EmulatorSettings::msx_auto_fire_period},
    {"msx_view_fps", &EmulatorSettings::msx_view_fps},
    {"msx_ntsc", &EmulatorSettings::msx_ntsc},
    {"msx_version", &EmulatorSettings::msx_version},
    {"msx_ram_pages", &EmulatorSettings::msx_ram_pages},
};

uint16_t cyan(Frontend& f) {
    return map_rgb(f.video, 0, 255, 255);
}
uint16_t grey(Frontend& f) {
    return map_rgb(f.video, 128, 128, 128);
}
uint16_t yellow(Frontend& f) {
    return map_rgb(f.video, 255, 255, 0);
}
uint16_t red(Frontend& f) {
    return map_rgb(f.video, 255, 0, 0);
}

// Out-of-range values read from a file are shown by number rather than by a table entry.
void name_or_number(char* out, size_t size, int value, const char* const* names, int count) {
    if (value >= 0 && value < count)
        std::snprintf(out, size, "%s", names[value]);
    else
        std::snprintf(out, size, "%d", value);
}

void format_value(const EmulatorSettings& s, int line, char* out, size_t size) {
    auto yes_no = [&](int v) { std::snprintf(out, size, "%s", v ? "yes" : "no"); };
    switch (line) {
    case SOUND: yes_no(s.msx_snd_enable); break;
    case MUSIC_FMPAC: yes_no(s.msx_use_2413); break;
    case MUSIC_MODULE: yes_no(s.msx_use_8950); break;
    case VOLUME: std::snprintf(out, size, "%d", s.psp_sound_volume); break;
    case VIDEO_MODE: std::snprintf(out, size, "%s", s.msx_ntsc ? "NTSC" : "PAL"); break;
    case SPEED_LIMITER:
        if (s.msx_speed_limiter == 0)
            std::snprintf(out, size, "no");
        else
            std::snprintf(out, size, "%d fps", s.msx_speed_limiter);
        break;
    case SKIP_FRAME: std::snprintf(out, size, "%d", s.psp_skip_max_frame); break;
    case DISPLAY_FPS: yes_no(s.msx_view_fps); break;
    case MSX_VERSION: name_or_number(out, size, s.msx_version, kModelNames, 3); break;
    case RAM_SIZE:
        std::snprintf(out, size, "%lld kB", static_cast<long long>(s.msx_ram_pages) * KB_PER_PAGE);
        break;
    case RENDER_MODE: name_or_number(out, size, s.msx_render_mode, kRenderNames, 3); break;
    case CLOCK: std::snprintf(out, size, "%d", s.psp_cpu_clock); break;
    default: out[0] = 0; break;
    }
}

void toggle(int32_t& v) {
    v = v ? 0 : 1;
}

// One step of a value that goes around from `max` to `min` and back.
void step_around(int32_t& v, bool up, int min, int max) {
    if (up)
        v = v >= max ? min : v + 1;
    else
        v = v <= min ? max : v - 1;
}

// One step of a value line of the edit copy; `up` is increase, otherwise decrease.
void step_line(EmulatorSettings& e, int line, bool up) {
    switch (line) {
    case SOUND: toggle(e.msx_snd_enable); break;
    case MUSIC_FMPAC: toggle(e.msx_use_2413); break;
    case MUSIC_MODULE: toggle(e.msx_use_8950); break;
    case VIDEO_MODE: toggle(e.msx_ntsc); break;
    case DISPLAY_FPS: toggle(e.msx_view_fps); break;
    case VOLUME: step_around(e.psp_sound_volume, up, VOLUME_MIN, VOLUME_MAX); break;
    case SPEED_LIMITER: step_around(e.msx_speed_limiter, up, 0, SPEED_MAX); break;
    case SKIP_FRAME: option_menus::step_clamped(e.psp_skip_max_frame, up, 0, SKIP_MAX); break;
    case MSX_VERSION: option_menus::step_clamped(e.msx_version, up, 0, MODEL_MAX); break;
    case RAM_SIZE:
        if (up) {
            if (e.msx_ram_pages < RAM_PAGES_SMALL + 1)
                e.msx_ram_pages = RAM_PAGES_MEDIUM;
            else if (e.msx_ram_pages <= RAM_PAGES_MEDIUM)
                e.msx_ram_pages = RAM_PAGES_LARGE;
        } else {
            if (e.msx_ram_pages <= RAM_PAGES_MEDIUM)
                e.msx_ram_pages = RAM_PAGES_SMALL;
            else if (e.msx_ram_pages <= RAM_PAGES_LARGE)
                e.msx_ram_pages = RAM_PAGES_MEDIUM;
        }
        break;
    case RENDER_MODE: step_around(e.msx_render_mode, up, 0, RENDER_MAX); break;
    case CLOCK:
        if (up)
            e.psp_cpu_clock = std::min(e.psp_cpu_clock + CLOCK_STEP, CPU_CLOCK_MAX_MHZ);
        else
            e.psp_cpu_clock = std::max(e.psp_cpu_clock - CLOCK_STEP, CPU_CLOCK_MIN_MHZ);
        break;
    default: break;
    }
}

// The processor clock of the settings, programmed when it is not the one asked for last.
void apply_clock(Frontend& f) {
    if (f.settings.psp_cpu_clock == f.settings_ui.applied_clock) return;
    set_cpu_clock(f.platform, f.settings.psp_cpu_clock);
    f.settings_ui.applied_clock = f.settings.psp_cpu_clock;
}

// The machine was never started: its start takes the model from the settings.
bool machine_started(const Frontend& f) {
    return !f.machine.mem.ram_block.empty();
}

void restart_for_model(Frontend& f, SettingsRestart restart) {
    if (!machine_started(f)) return;
    if (restart == SettingsRestart::KeepGame) {
        restart_machine_keeping_game(f);
    } else {
        restart_machine(f.machine, machine_config(f), Media::Eject);
        set_game_name(f, "");
    }
}

} // namespace

namespace option_menus {

bool read_key_value_file(const char* path,
                         const std::function<void(const char* key, int value)>& line) {
    FILE* file = path ? fopen_regular(path, "r") : nullptr;
    if (!file) return false;
    char buffer[LINE_BUFFER_SIZE];
    while (std::fgets(buffer, sizeof buffer, file)) {
        buffer[std::strcspn(buffer, "\n")] = 0;
        buffer[std::strcspn(buffer, "\r")] = 0;
        if (buffer[0] == '#') continue;
        char* equals = std::strchr(buffer, '=');
        if (!equals) continue;
        *equals = 0;
        // atoi's reading (leading blanks, sign, digits), saturated instead of undefined.
        const long value = std::strtol(equals + 1, nullptr, 10);
        line(buffer, int(std::clamp<long>(value, INT_MIN, INT_MAX)));
    }
    std::fclose(file);
    return true;
}

uint32_t wait_for_action(Frontend& f, MenuRepeat& repeat) {
    ButtonReading reading;
    for (;;) {
        if (!wait_for_button(f.platform, reading)) return 0; // the program ends
        const uint32_t mask = reading.mask & BUTTON_READ_MASK;
        if (!mask) continue;
        if (mask == repeat.last_mask && reading.time - repeat.last_time <= REPEAT_US) continue;
        repeat.last_mask = mask;
        repeat.last_time = reading.time;
        return mask;
    }
}

void show_menu_message(Frontend& f, const std::function<void()>& redraw, int x, int y,
                       const char* text, uint16_t colour) {
    redraw();
    draw_text(f.video, x, y, text, colour);
    flip_screen(f.video);
    f.clock->delay_ms(MESSAGE_MS);
}

void leave_menu(Frontend& f) {
    wait_for_release(f.platform);
    clear_screen(f.video);
}

bool move_or_leave(Frontend& f, uint32_t mask, int& cursor, int line_count,
                   const std::function<void()>& apply) {
    if (mask & button::UP) {
        cursor = cursor == 0 ? line_count - 1 : cursor - 1;
        return false;
    }
    if (mask & button::DOWN) {
        cursor = cursor == line_count - 1 ? 0 : cursor + 1;
        return false;
    }
    if (!(mask & (button::Y | button::SELECT))) return false;
    if (!(mask & button::Y)) apply();
    leave_menu(f);
    return true;
}

void step_clamped(int32_t& value, bool up, int min, int max) {
    if (up && value < max) ++value;
    if (!up && value > min) --value;
}

} // namespace option_menus

void reset_settings(Frontend& f) {
    EmulatorSettings& s = f.settings;
    const int32_t skip = s.psp_skip_max_frame;
    s = EmulatorSettings{};
    s.psp_skip_max_frame = skip;
    s.msx_auto_fire_period = AUTO_FIRE_PERIOD_RESET;
    apply_machine_settings(f); // PAL, no FM-PAC or MSX-AUDIO
    f.video.screenshot_number = 0;
    set_auto_fire(f, 0); // also lets go of the fire button auto-fire may hold
    set_render_mode(f, RENDER_FIT);
    apply_clock(f);
}

bool read_settings_file(Frontend& f, const char* path, SettingsRestart restart) {
    EmulatorSettings& s = f.settings;
    int wanted_model = s.msx_version;
    int wanted_ram = s.msx_ram_pages;
    const bool read = option_menus::read_key_value_file(path, [&](const char* key, int value) {
        for (const FileKey& k : kFileKeys) {
            if (strcasecmp(key, k.key) != 0) continue;
            if (k.field == &EmulatorSettings::msx_version)
                wanted_model = value;
            else if (k.field == &EmulatorSettings::msx_ram_pages)
                wanted_ram = value;
            else if (k.field == &EmulatorSettings::msx_auto_fire_period)
                s.msx_auto_fire_period = clamp_auto_fire_period(value);
            else
                s.*k.field = value;
            return;
        }
    });
    if (!read) return false;
    apply_machine_settings(f);
    set_render_mode(f, s.msx_render_mode);
    apply_clock(f);
    if (wanted_model != s.msx_version || wanted_ram != s.msx_ram_pages) {
        s.msx_version = wanted_model;
        s.msx_ram_pages = wanted_ram;
        restart_for_model(f, restart);
    }
    return true;
}

bool read_game_settings_file(Frontend& f, const char* path) {
    return read_settings_file(f, path, SettingsRestart::KeepGame);
}

bool write_settings_file(Frontend& f) {
    const std::string path = game_file_path(f, "set", "set");
    ReplacingFile out(path);
    FILE* file = out.stream();
    if (!file) return false;
    for (const FileKey& k : kFileKeys) std::fprintf(file, "%s=%d\n", k.key, int(f.settings.*k.field));
    return out.commit();
}

void restart_machine_keeping_game(Frontend& f) {
    Machine& m = f.machine;
    if (!restart_machine(m, machine_config(f), Media::Keep))
        std::fprintf(stderr, "machine start: %s\n", m.start_error.c_str());
}

void apply_settings(Frontend& f, const EmulatorSettings& e) {
    EmulatorSettings& s = f.settings;
    s.msx_snd_enable = e.msx_snd_enable;
    s.msx_use_2413 = e.msx_use_2413;
    s.msx_use_8950 = e.msx_use_8950;
    s.psp_cpu_clock = e.psp_cpu_clock;
    s.msx_speed_limiter = e.msx_speed_limiter;
    s.msx_render_mode = e.msx_render_mode;
    s.msx_ntsc = e.msx_ntsc;
    apply_machine_settings(f);
    set_render_mode(f, s.msx_render_mode);
    if (e.msx_version != s.msx_version || e.msx_ram_pages != s.msx_ram_pages) {
        s.msx_version = e.msx_version;
        s.msx_ram_pages = e.msx_ram_pages;
        restart_for_model(f, SettingsRestart::WithoutGame);
    }
    s.psp_skip_max_frame = e.psp_skip_max_frame;
    s.msx_view_fps = e.msx_view_fps;
    s.psp_sound_volume = e.psp_sound_volume;
    f.output.shown_frame_skip = 0;
    apply_clock(f);
}

void draw_settings_screen(Frontend& f, const EmulatorSettings& shown, int cursor) {
    Video& v = f.video;
    draw_menu_background(v);
    draw_game_title(f);
    const uint16_t selected = cyan(f), normal = grey(f);
    for (int line = 0; line < LINE_COUNT; ++line) {
        const uint16_t colour = line == cursor ? selected : normal;
        draw_text(v, LABEL_X, line_y(line), kLabels[line], colour);
        if (line >= VALUE_LINES) continue;
        char value[32];
        format_value(shown, line, value, sizeof value);
        pad_text(value, kValueWidth[line]);
        draw_text(v, VALUE_X, line_y(line), value, colour);
    }
}

void reset_settings_with_message(Frontend& f, const EmulatorSettings& shown, int cursor) {
    draw_settings_screen(f, shown, cursor);
    draw_text(f.video, MESSAGE_X, MESSAGE_Y, "Reset Settings !", red(f));
    flip_screen(f.video);
    // The model and RAM size stay those of the running machine until an apply restarts it
    // with the defaults, so the settings never name a model the machine does not run.
    const int32_t model = f.settings.msx_version, ram = f.settings.msx_ram_pages;
    reset_settings(f);
    f.settings.msx_version = model;
    f.settings.msx_ram_pages = ram;
    f.clock->delay_ms(MESSAGE_MS);
}

void settings_menu(Frontend& f) {
    SettingsMenuState& ui = f.settings_ui;
    wait_for_release(f.platform);
    EmulatorSettings edit = f.settings;
    option_menus::MenuRepeat repeat;
    auto redraw = [&] { draw_settings_screen(f, edit, ui.cursor); };
    auto message = [&](const char* text, uint16_t colour) {
        option_menus::show_menu_message(f, redraw, MESSAGE_X, MESSAGE_Y, text, colour);
    };
    // "Reset settings": the defaults, the model and RAM size among them, into the edit copy.
    auto reset = [&] {
        reset_settings_with_message(f, edit, ui.cursor);
        edit = f.settings;
        const EmulatorSettings defaults;
        edit.msx_version = defaults.msx_version;
        edit.msx_ram_pages = defaults.msx_ram_pages;
    };
    for (;;) {
        redraw();
        flip_screen(f.video);
        const uint32_t mask = option_menus::wait_for_action(f, repeat);
        if (program_ending(f)) return;
        if (mask & button::RTRIGGER) {
            reset();
            apply_settings(f, edit);
            option_menus::leave_menu(f);
            return;
        }
        const bool increase = mask == button::RIGHT;
        const bool decrease = mask == button::LEFT || mask == button::A || mask == button::B;
        if (increase || decrease) {
            switch (ui.cursor) {
            case LOAD: {
                const int result = file_selector(f, FILE_KIND_SETTINGS, 0);
                if (result == 1) {
                    message("File loaded !", yellow(f));
                    edit = f.settings;
                } else if (result == -1) {
                    message("Can't load file !", red(f));
                }
                break;
            }
            case SAVE:
                apply_settings(f, edit);
                if (write_settings_file(f))
                    message("File saved !", yellow(f));
                else
                    message("Can't save file !", red(f));
                break;
            case RESET: reset(); break;
            case BACK:
                apply_settings(f, edit);
                option_menus::leave_menu(f);
                return;
            default: step_line(edit, ui.cursor, increase); break;
            }
        } else if (option_menus::move_or_leave(f, mask, ui.cursor, LINE_COUNT,
                                               [&] { apply_settings(f, edit); })) {
            return;
        }
    }
}
