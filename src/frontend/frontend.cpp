#include "frontend/frontend.h"

#include "frontend/clock.h"

Frontend::Frontend(Clock* c) : clock(c ? c : &sdl_clock_) {
    platform.clock = clock;
}

std::string game_file_path(const Frontend& f, const char* folder, const char* extension) {
    const std::string& game = f.GameName.empty() ? DEFAULT_GAME_NAME : f.GameName;
    return f.HomeDir + "/" + folder + "/" + game + "." + extension;
}

MachineConfig machine_config(const Frontend& f) {
    const EmulatorSettings& s = f.settings;
    MachineConfig c = f.machine.config;
    c.model = s.msx_version;
    c.ram_pages = s.msx_ram_pages;
    c.ntsc = s.msx_ntsc != 0;
    c.fm = s.msx_use_2413 != 0;
    c.msx_audio = s.msx_use_8950 != 0;
    const bool known = s.msx_mapper >= MAPPER_GENERIC8 && s.msx_mapper <= MAPPER_ASCII16;
    c.mapper[0] = known ? uint8_t(s.msx_mapper) : uint8_t(MAPPER_UNKNOWN);
    return c;
}

void apply_machine_settings(Frontend& f) {
    const EmulatorSettings& s = f.settings;
    set_video_standard(f.machine, s.msx_ntsc != 0);
    set_sound_chips(f.machine, s.msx_use_2413 != 0, s.msx_use_8950 != 0);
}

void end_program(Frontend& f, int code) {
    f.platform.ending = true;
    f.platform.exit_code = code;
}
