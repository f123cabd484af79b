// ".cht" cheat files: the reader on a front-end whose machine runs C-BIOS, the cheats applied
// to the RAM at a frame end, the cheat menu showing them, and the file written and read back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frontend/cheat_menu.h"
#include "frontend_bench.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FrontendBench bench(true);
    Frontend& f = *bench.f;
    const std::string path = bench.file("cht/carta.cht");
    fuzz::write_file(path, data, size);
    if (!read_cheat_file(f.cheats, path.c_str())) __builtin_trap();
    for (const Cheat& c : f.cheats.cheats)
        if (c.status > CHEAT_DISABLED || std::strlen(c.comment) > size_t(CHEAT_COMMENT_MAX))
            __builtin_trap();
    apply_cheats(f.cheats, f.machine.mem.ram_block);
    bench.run_frames(1);
    try {
        cheat_menu(f);
    } catch (const fuzz::ButtonsOver&) {
    }

    Cheat read[CHEAT_COUNT];
    std::memcpy(read, f.cheats.cheats, sizeof read);
    if (write_cheat_file(f.cheats, game_file_path(f, "cht", "cht").c_str())) {
        read_cheat_file(f.cheats, game_file_path(f, "cht", "cht").c_str());
        apply_cheats(f.cheats, f.machine.mem.ram_block);
    }
    return 0;
}
