#include "frontend/settings_file.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/models.h"
#include "core/replacing_file.h"
#include "frontend/frontend.h"
#include "frontend/platform.h"
#include "frontend/save_slots.h"
#include "frontend/screen_output.h"
#include "frontend/text_files.h"
#include "input/key_mapping.h"

namespace {

constexpr int AUTO_FIRE_PERIOD_RESET = 6;    // "Reset settings"
constexpr int AUTO_FIRE_PERIOD_DEFAULT = 10; // the joystick defaults

// How a value read from a file is brought into its setting's range, so that nothing that
// steps, multiplies or indexes with it later can overflow.
enum class Range {
    Any,     // stored only (msx_vsync)
    Flag,    // 0 or 1: any other number counts as 1, as it did when tested for zero
    Limits,  // within [min, max]
    Model,   // a model number; another one means the last model, as the machine reads it
    RamSize, // pages; outside the model's range the model's smallest size, as the machine
             // reads it (the range needs the model, so this comes after the whole file)
};

// The settings file, in the order it is written. msx_version and msx_ram_pages come last and
// are only wanted by the reader: they take effect through a restart.
struct FileKey {
    const char* key;
    int32_t EmulatorSettings::*field;
    Range range;
    int min = 0, max = 0;
};
constexpr FileKey kFileKeys[] = {
    {"psp_cpu_clock", &EmulatorSettings::psp_cpu_clock, Range::Limits, CPU_CLOCK_MIN_MHZ,
     CPU_CLOCK_MAX_MHZ},
    {"psp_reverse_analog", &EmulatorSettings::psp_reverse_analog, Range::Flag},
    {"psp_skip_max_frame", &EmulatorSettings::psp_skip_max_frame, Range::Limits, 0,
     SETTINGS_SKIP_MAX},
    {"psp_sound_volume", &EmulatorSettings::psp_sound_volume, Range::Limits, SETTINGS_VOLUME_MIN,
     SETTINGS_VOLUME_MAX},
    {"msx_snd_enable", &EmulatorSettings::msx_snd_enable, Range::Flag},
    {"msx_use_2413", &EmulatorSettings::msx_use_2413, Range::Flag},
    {"msx_use_8950", &EmulatorSettings::msx_use_8950, Range::Flag},
    {"msx_render_mode", &EmulatorSettings::msx_render_mode, Range::Limits, RENDER_FAST, RENDER_FIT},
    {"msx_vsync", &EmulatorSettings::msx_vsync, Range::Any},
    {"msx_speed_limiter", &EmulatorSettings::msx_speed_limiter, Range::Limits, 0,
     SETTINGS_SPEED_MAX},
    {"msx_auto_fire_period", &EmulatorSettings::msx_auto_fire_period, Range::Limits, 0,
     AUTO_FIRE_PERIOD_MAX},
    {"msx_view_fps", &EmulatorSettings::msx_view_fps, Range::Flag},
    {"msx_ntsc", &EmulatorSettings::msx_ntsc, Range::Flag},
    {"msx_version", &EmulatorSettings::msx_version, Range::Model},
    {"msx_ram_pages", &EmulatorSettings::msx_ram_pages, Range::RamSize},
};

int in_range(const FileKey& k, int value) {
    switch (k.range) {
    case Range::Flag: return value != 0 ? 1 : 0;
    case Range::Limits: return std::clamp(value, k.min, k.max);
    case Range::Model: return clamp_model(value);
    default: return value;
    }
}

int ram_pages_for(int model, int pages) {
    const ModelInfo& m = kModels[clamp_model(model)];
    return pages < m.min_ram_pages || pages > m.max_ram_pages ? m.min_ram_pages : pages;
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

void reset_settings(Frontend& f) {
    EmulatorSettings& s = f.settings;
    const int32_t skip = s.psp_skip_max_frame;
    s = EmulatorSettings{};
    s.psp_skip_max_frame = skip;
    s.msx_auto_fire_period = AUTO_FIRE_PERIOD_RESET;
    apply_machine_settings(f); // PAL, no FM-PAC or MSX-AUDIO
    f.video.screenshot_number = 0;
    set_auto_fire(f.keys, f.machine, false); // also lets go of the fire button auto-fire may hold
    set_render_mode(f, RENDER_FIT);
    apply_clock(f);
}

bool read_settings_file(Frontend& f, const char* path, SettingsRestart restart) {
    EmulatorSettings& s = f.settings;
    int wanted_model = s.msx_version;
    int wanted_ram = s.msx_ram_pages;
    bool ram_read = false;
    const bool read = read_key_value_file(path, [&](const char* key, int value) {
        for (const FileKey& k : kFileKeys) {
            if (strcasecmp(key, k.key) != 0) continue;
            value = in_range(k, value);
            if (k.field == &EmulatorSettings::msx_version) {
                wanted_model = value;
            } else if (k.field == &EmulatorSettings::msx_ram_pages) {
                wanted_ram = value;
                ram_read = true;
            } else {
                s.*k.field = value;
            }
            return;
        }
    });
    if (!read) return false;
    if (ram_read) wanted_ram = ram_pages_for(wanted_model, wanted_ram);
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
    for (const FileKey& k : kFileKeys)
        std::fprintf(file, "%s=%d\n", k.key, int(f.settings.*k.field));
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

void reset_joystick_settings(Frontend& f) {
    f.settings.msx_auto_fire_period = AUTO_FIRE_PERIOD_DEFAULT;
    f.settings.psp_reverse_analog = 0;
    // Switching auto-fire off also lets go of the fire button it may hold.
    set_auto_fire(f.keys, f.machine, false);
}

bool read_joystick_file(Frontend& f, const char* path) {
    EmulatorSettings& s = f.settings;
    const bool read = read_key_value_file(path, [&](const char* key, int value) {
        if (strcasecmp(key, "psp_reverse_analog") == 0)
            s.psp_reverse_analog = value != 0 ? 1 : 0;
        else if (strcasecmp(key, "msx_auto_fire_period") == 0)
            s.msx_auto_fire_period = clamp_auto_fire_period(value);
    });
    return read;
}

bool write_joystick_file(Frontend& f) {
    const std::string path = game_file_path(f, "joy", "joy");
    ReplacingFile out(path);
    FILE* file = out.stream();
    if (!file) return false;
    std::fprintf(file, "psp_reverse_analog=%d\n", int(f.settings.psp_reverse_analog));
    std::fprintf(file, "msx_auto_fire_period=%d\n", int(f.settings.msx_auto_fire_period));
    return out.commit();
}
