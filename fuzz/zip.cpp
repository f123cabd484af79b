// Zip archives through the ROM loader: the entry search, its extraction, and the machine
// started with the cartridge it holds (C-BIOS, the mapper guess, the game's own files).
#include <cstddef>
#include <cstdint>

#include "frontend/load_game.h"
#include "frontend_bench.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FrontendBench bench(true);
    Frontend& f = *bench.f;
    const std::string path = bench.file("game.zip");
    fuzz::write_file(path, data, size);
    // A ROM that loads runs: the machine reaches its frame ends with it.
    if (load_rom_file(f, path.c_str(), true)) bench.run_frames(1);
    return 0;
}
