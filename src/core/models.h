#pragma once
// What differs between the three models: their system ROMs, their VDP, the memory they may have
// and which optional ROMs they take.
#include <cstdint>

#include "video/vdp.h"

constexpr int MODEL_MSX = 0, MODEL_MSX2 = 1, MODEL_MSX2_PLUS = 2;
constexpr int MODEL_COUNT = 3;

struct ModelInfo {
    const char* main_rom; // 32 KB in slot 0 from 0x0000
    const char* sub_rom;  // 16 KB in slot 3-1 from 0x0000; none on an MSX
    // The VDP's identification bits in S#1: 0 for the V9938 (which also stands in for the
    // MSX's TMS9918A), S1_ID_V9958 for the MSX2+'s V9958.
    uint8_t vdp_id;
    // RAM and VRAM in 16 KB pages: a count outside min..max becomes min, then it is rounded up
    // to a power of two.
    int min_ram_pages, max_ram_pages;
    int min_vram_pages, max_vram_pages;
    // "msxdos2.rom" (with a disk ROM) and "painter.rom" go into a free cartridge slot.
    bool cartridge_slot_extras;
};

constexpr ModelInfo kModels[MODEL_COUNT] = {
    {"msx.rom", nullptr, 0, 4, 256, 2, 8, false},
    {"msx2.rom", "msx2ext.rom", 0, 8, 256, 8, 8, true},
    {"msx2p.rom", "msx2pext.rom", vdpbit::S1_ID_V9958, 8, 256, 8, 8, true},
};

// A model number as machine start takes it: anything outside 0..2 is an MSX2+.
constexpr int clamp_model(int model) {
    return model >= 0 && model < MODEL_COUNT ? model : MODEL_MSX2_PLUS;
}
