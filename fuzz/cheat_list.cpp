// "cheat.txt", the shared list of importable cheats: the import screen reads and lists it,
// buttons from the input move through it and take a line into a record, which is then applied
// to 128 KB of RAM.
//
// Input: byte 0 the record to fill (modulo 10), byte 1 the number of buttons (modulo 32), that
// many button bytes (see ButtonFeed), then the file.
#include <cstddef>
#include <cstdint>

#include "frontend/cheat_menu.h"
#include "frontend_bench.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size < 2 + size_t(data[1] % 32)) return 0;
    const int index = data[0] % CHEAT_COUNT;
    const size_t buttons = data[1] % 32;
    fuzz::FrontendBench bench(false);
    Frontend& f = *bench.f;
    f.machine.mem.ram_block.assign(8 * PAGE_SIZE, 0);
    fuzz::write_file(bench.file("cheat.txt"), data + 2 + buttons, size - 2 - buttons);
    bench.clock.add_from_bytes(data + 2, buttons);
    // SELECT leaves the list when the buttons did not.
    bench.clock.add(button::SELECT);
    try {
        import_cheat(f, index);
    } catch (const fuzz::ButtonsOver&) {
    }
    const Cheat& c = f.cheats.cheats[index];
    if (c.status != CHEAT_EMPTY && c.address >= f.machine.mem.ram_block.size()) __builtin_trap();
    apply_cheats(f.cheats, f.machine.mem.ram_block);
    return 0;
}
