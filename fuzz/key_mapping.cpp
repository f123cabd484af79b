// ".kbd" key-mapping files: the reader, then every slot of every layer pressed and let go as
// the buttons do it, and the keyboard menu showing the values.
#include <cstddef>
#include <cstdint>

#include "frontend/button_poll.h"
#include "frontend/keyboard_menu.h"
#include "frontend_bench.h"
#include "fuzz_util.h"
#include "input/key_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FrontendBench bench(false);
    Frontend& f = *bench.f;
    const std::string path = bench.file("kbd/carta.kbd");
    fuzz::write_file(path, data, size);
    if (!load_key_mapping(f.keys, path.c_str())) __builtin_trap();

    char text[64];
    for (const auto& layer : f.keys.current.slot)
        for (int value : layer)
            key_value_text(value, text, sizeof text);
    // SELECT and START open the menu and the on-screen keyboard whatever the file says.
    for (int held : {-1, SLOT_LTRIGGER, SLOT_RTRIGGER}) {
        if (held >= 0) dispatch_button(key_input(f), held, 1);
        for (int s = 0; s < KEY_SLOT_COUNT; ++s) {
            if (s == SLOT_SELECT || s == SLOT_START || s == held) continue;
            dispatch_button(key_input(f), s, 1);
            dispatch_button(key_input(f), s, 0);
        }
        if (held >= 0) dispatch_button(key_input(f), held, 0);
    }
    try {
        keyboard_menu(f);
    } catch (const fuzz::ButtonsOver&) {
    }
    return 0;
}
