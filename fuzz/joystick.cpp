// ".joy" joystick files: the reader, then auto-fire and every button at the period read, the
// joystick menu showing the values, and the file written and read back.
#include <cstddef>
#include <cstdint>

#include "frontend/button_poll.h"
#include "frontend/joystick_menu.h"
#include "frontend/settings_file.h"
#include "frontend_bench.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FrontendBench bench(false);
    Frontend& f = *bench.f;
    const std::string path = bench.file("joy/carta.joy");
    fuzz::write_file(path, data, size);
    if (!read_joystick_file(f, path.c_str())) __builtin_trap();

    set_auto_fire(f.keys, f.machine, 1);
    for (int frame = 0; frame < 8; ++frame) {
        f.clock->delay_ms(20);
        poll_keys(f);
    }
    for (int s = 0; s < KEY_SLOT_COUNT; ++s) {
        if (s == SLOT_SELECT || s == SLOT_START) continue;
        dispatch_button(key_input(f), s, 1);
        dispatch_button(key_input(f), s, 0);
    }
    set_auto_fire(f.keys, f.machine, 0);
    try {
        joystick_menu(f);
    } catch (const fuzz::ButtonsOver&) {
    }

    const EmulatorSettings read = f.settings;
    if (write_joystick_file(f)) {
        read_joystick_file(f, game_file_path(f, "joy", "joy").c_str());
        if (f.settings.psp_reverse_analog != read.psp_reverse_analog ||
            f.settings.msx_auto_fire_period != read.msx_auto_fire_period)
            __builtin_trap();
    }
    return 0;
}
