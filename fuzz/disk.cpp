// Disk images behind the disk driver's routines: DSKIO, GETDPB, DSKCHG and DSKFMT called as the
// Z80 calls them, with register values from the input, on an image made of the input's bytes.
//
// Input: a 3-byte header, byte 2 x 9 bytes of calls, the image.
//   byte 0: bit 0 the image is a ".dsz" file (gzip or plain bytes through zlib), bit 1 it is
//           read-only, bit 2 drive B holds the same image, bit 3 the image is repeated to
//           byte 1 x 8 KB (else taken as it is)
//   byte 1: size of a repeated image in 8 KB units
//   byte 2: number of calls
//   each call: routine (DSKIO, GETDPB, DSKCHG, DSKFMT by bits 0..1), F, A, C, B, E, D, L, H;
//   E also selects the caller's primary slots, restored after each transfer
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "fuzz_util.h"
#include "storage/bios_trap.h"
#include "storage/drives.h"

namespace {

constexpr uint8_t FLAG_DSZ = 0x01, FLAG_READ_ONLY = 0x02, FLAG_DRIVE_B = 0x04, FLAG_REPEAT = 0x08;
constexpr int HEADER_SIZE = 3, CALL_SIZE = 9;
constexpr uint16_t kRoutines[4] = {trap::DSKIO, trap::GETDPB, trap::DSKCHG, trap::DSKFMT};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_SIZE) return 0;
    const uint8_t flags = data[0];
    const size_t calls_size = size_t(data[2]) * CALL_SIZE;
    if (size < HEADER_SIZE + calls_size) return 0;
    const uint8_t* calls = data + HEADER_SIZE;
    const uint8_t* image = calls + calls_size;
    size_t image_size = size - HEADER_SIZE - calls_size;
    std::vector<uint8_t> repeated;
    if (flags & FLAG_REPEAT) {
        repeated = fuzz::repeat_to(image, image_size, size_t(data[1]) * 8192);
        image = repeated.data();
        image_size = repeated.size();
    }

    // A machine with 64 KB of RAM in slot 3-2, as machine start leaves it.
    Machine m;
    m.mem.ram_block.assign(4 * PAGE_SIZE, 0);
    m.mem.ram_mask = 3;
    memory_reset_slots(m.mem);

    const std::string path = fuzz::scratch_file(flags & FLAG_DSZ ? "disk.dsz" : "disk.dsk");
    fuzz::write_file(path, image, image_size);
    if (!insert_disk(m.drives, 0, path.c_str())) __builtin_trap();
    if (flags & FLAG_DRIVE_B) insert_disk(m.drives, 1, path.c_str());
    if (flags & FLAG_READ_ONLY) m.drives.drive[0].read_only = m.drives.drive[1].read_only = true;

    for (size_t i = 0; i < calls_size; i += CALL_SIZE) {
        const uint8_t* c = calls + i;
        m.cpu.af = uint16_t(c[2] << 8 | c[1]);
        m.cpu.bc = uint16_t(c[4] << 8 | c[3]);
        m.cpu.de = uint16_t(c[6] << 8 | c[5]);
        m.cpu.hl = uint16_t(c[8] << 8 | c[7]);
        set_primary_slots(m.mem, c[5]);
        m.cpu.pc = uint16_t(kRoutines[c[0] & 3] + 2);
        m.bios_trap();
    }
    return 0;
}
