#pragma once
// Helpers of the storage tests: a machine with RAM for the traps, disk images, and running a
// check without root's right to write anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/test_machine.h"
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

// Every register, flag and budget field of the two records is equal.
inline bool same_registers(const CpuState& x, const CpuState& y) {
    return x.af == y.af && x.bc == y.bc && x.de == y.de && x.hl == y.hl && x.ix == y.ix &&
           x.iy == y.iy && x.pc == y.pc && x.sp == y.sp && x.af_alt == y.af_alt &&
           x.bc_alt == y.bc_alt && x.de_alt == y.de_alt && x.hl_alt == y.hl_alt && x.iff == y.iff &&
           x.i == y.i && x.r == y.r && x.cycles_per_slice == y.cycles_per_slice &&
           x.cycles_left == y.cycles_left && x.cycles_saved == y.cycles_saved &&
           x.int_request == y.int_request && x.auto_clear_request == y.auto_clear_request &&
           x.report_bad_opcodes == y.report_bad_opcodes && x.report_tag == y.report_tag;
}

// Runs a shell command; true when it exits with status 0.
inline bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

inline std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// Standard output of a shell command, with its exit status appended when that is not 0.
inline std::string run(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "popen failed";
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, got);
    const int status = pclose(p);
    return status == 0 ? out : out + " [exit status " + std::to_string(status) + "]";
}

// Runs `body` without the power to write where file permissions forbid it: as root in a child
// process that has changed to the unprivileged user 65534, otherwise directly. Returns the
// body's result (0 when all its checks held, else the number of the first that failed).
inline int without_root(const std::function<int()>& body) {
    if (geteuid() != 0) return body();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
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
