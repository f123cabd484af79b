#pragma once
// Helpers of the storage tests: a machine with RAM for the traps and disk images.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/test_machine.h"
#include "common/test_process.h"
#include "core/machine.h"
#include "storage/bios_trap.h"
#include "storage/disk_trap.h"
#include "storage/tape.h"

namespace storagetest {

// Byte k of sector s in the test images: every sector differs from every other.
inline uint8_t pattern(uint32_t s, uint32_t k) {
    return uint8_t(s * 37 + k * 11 + (s >> 8));
}

inline std::vector<uint8_t> pattern_image(uint32_t sectors) {
    std::vector<uint8_t> img(size_t(sectors) * SECTOR_SIZE);
    for (uint32_t s = 0; s < sectors; ++s)
        for (uint32_t k = 0; k < SECTOR_SIZE; ++k)
            img[size_t(s) * SECTOR_SIZE + k] = pattern(s, k);
    return img;
}

// A machine with 64 KB of RAM in slot 3-2 and every page in slot 0, as machine start leaves it;
// the routines are called as the Z80 calls them after their trap opcode.
class TrapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m.mem.ram_block.assign(4 * PAGE_SIZE, 0);
        m.mem.ram_mask = 3;
        memory_reset_slots(m.mem);
        chmod(dir.path().c_str(), 0755);
    }

    void call(uint16_t routine) {
        m.cpu.pc = uint16_t(routine + 2);
        m.bios_trap();
    }

    // RAM behind Z80 address a when every page shows slot 3-2.
    uint8_t& ram(uint16_t a) { return m.mem.slot_blocks[3][2][a >> 13][a & 0x1FFF]; }

    uint8_t a() const { return uint8_t(m.cpu.af >> 8); }
    uint8_t f() const { return uint8_t(m.cpu.af); }
    uint8_t b() const { return uint8_t(m.cpu.bc >> 8); }
    bool carry() const { return m.cpu.af & FLAG_C; }

    // Sets the registers of a DSKIO call.
    void dskio_args(int drive, uint8_t count, uint8_t media, uint16_t first, uint16_t buffer,
                    bool write) {
        m.cpu.af = uint16_t(drive << 8 | (write ? FLAG_C : 0));
        m.cpu.bc = uint16_t(count << 8 | media);
        m.cpu.de = first;
        m.cpu.hl = buffer;
    }

    std::string image(const std::string& name, const std::vector<uint8_t>& data) {
        const std::string path = dir.file(name);
        testutil::write_file(path, data);
        return path;
    }

    Machine m;
    testutil::TempDir dir;
};

} // namespace storagetest
