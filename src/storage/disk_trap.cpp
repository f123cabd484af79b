#include "storage/disk_trap.h"

#include <cstring>

#include "core/memory.h"
#include "storage/bios_trap.h"
#include "storage/drives.h"
#include "storage/trap_registers.h"

using namespace trapcpu;

namespace {

// Parameter block offsets in a boot sector (all little-endian).
namespace bs {
constexpr int OEM_LABEL = 0x03;        // 8 characters
constexpr int BYTES_PER_SECTOR = 0x0B; // 16-bit
constexpr int SECTORS_PER_CLUSTER = 0x0D;
constexpr int RESERVED_SECTORS = 0x0E; // 16-bit: sectors before the first FAT
constexpr int FAT_COUNT = 0x10;
constexpr int ROOT_ENTRIES = 0x11;  // 16-bit
constexpr int TOTAL_SECTORS = 0x13; // 16-bit
constexpr int MEDIA = 0x15;
constexpr int SECTORS_PER_FAT = 0x16;   // 16-bit
constexpr int SECTORS_PER_TRACK = 0x18; // 16-bit
constexpr int SIDES = 0x1A;             // 16-bit
constexpr int HIDDEN_SECTORS = 0x1C;    // 16-bit
} // namespace bs

constexpr char kOemLabel[9] = "Daruzoze";
constexpr int DIR_ENTRY_SIZE = 32;
constexpr int DIR_ENTRIES_PER_SECTOR = SECTOR_SIZE / DIR_ENTRY_SIZE;
constexpr uint32_t ADDRESS_SPACE = 0x10000;

// Primary slot register value with every page in slot 3, and slot 3's secondary register value
// with every page in sub-slot 2, where the RAM is.
constexpr uint8_t ALL_PAGES_SLOT_3 = 0xFF;
constexpr uint8_t ALL_PAGES_SUBSLOT_2 = 0xAA;

constexpr uint8_t kBootProgram[] = {
#include "storage/boot_sector.inc"
};
static_assert(BOOT_PROGRAM_OFFSET + sizeof kBootProgram <= SECTOR_SIZE, "boot program too long");

constexpr void put16(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
constexpr unsigned get16(const uint8_t* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

constexpr std::array<uint8_t, SECTOR_SIZE> build_template() {
    std::array<uint8_t, SECTOR_SIZE> s{};
    s[0] = 0xEB; // JR $ and NOP: a disk that is run as code stops there
    s[1] = 0xFE;
    s[2] = 0x90;
    for (int i = 0; i < 8; ++i)
        s[bs::OEM_LABEL + i] = uint8_t(kOemLabel[i]);
    put16(&s[bs::BYTES_PER_SECTOR], SECTOR_SIZE);
    s[bs::SECTORS_PER_CLUSTER] = 2;
    put16(&s[bs::RESERVED_SECTORS], 1);
    s[bs::FAT_COUNT] = 2;
    put16(&s[bs::ROOT_ENTRIES], 112);
    put16(&s[bs::TOTAL_SECTORS], 1440);
    s[bs::MEDIA] = MEDIA_720K;
    put16(&s[bs::SECTORS_PER_FAT], 3);
    put16(&s[bs::SECTORS_PER_TRACK], 9);
    put16(&s[bs::SIDES], 2);
    put16(&s[bs::HIDDEN_SECTORS], 0);
    for (size_t i = 0; i < sizeof kBootProgram; ++i)
        s[BOOT_PROGRAM_OFFSET + i] = kBootProgram[i];
    return s;
}

// A driver error: A holds the code and F only the carry flag.
void disk_error(CpuState& c, uint8_t code) {
    c.af = uint16_t(code << 8 | FLAG_C);
}
void enable_interrupts(CpuState& c) {
    c.iff |= IFF_1;
}

// Number of consecutive one bits from bit 0.
int low_ones(uint8_t v) {
    int n = 0;
    while (n < 8 && (v >> n) & 1)
        ++n;
    return n;
}

// --- Disk routines ---

// Every page to the RAM in slot 3-2 for a transfer, and back to the caller's slots afterwards.
// The disk ROM does this with the primary slot register (port 0xA8) and slot 3's secondary
// register; the map is switched directly, so the PPI keeps the latch the caller left in it.
class RamSlots {
  public:
    explicit RamSlots(MemoryMap& mem)
        : mem_(mem), primary_(mem.primary_register), secondary_(mem.secondary_register) {
        set_primary_slots(mem, ALL_PAGES_SLOT_3);
        set_secondary_slots(mem, ALL_PAGES_SUBSLOT_2);
    }
    ~RamSlots() {
        set_secondary_slots(mem_, secondary_);
        set_primary_slots(mem_, primary_);
    }
    RamSlots(const RamSlots&) = delete;
    RamSlots& operator=(const RamSlots&) = delete;

  private:
    MemoryMap& mem_;
    uint8_t primary_, secondary_;
};

// In: A drive, B sectors, C media descriptor, DE first sector, HL buffer, carry set to write.
// Out: carry clear and B = sectors not transferred, or an error with B = sectors left.
void dskio(CpuState& c, MemoryMap& mem, Drives& drives) {
    const bool writing = c.af & FLAG_C;
    const int drive = reg_a(c);
    const uint8_t media = reg_c(c);
    enable_interrupts(c);
    if (!drive_ready(drives, drive)) return disk_error(c, diskerr::NOT_READY);
    // Descriptors below the table have no geometry: nothing on such a medium can be found.
    if (media < MEDIA_FIRST) return disk_error(c, diskerr::RECORD_NOT_FOUND);
    const uint32_t count = reg_b(c), first = c.de;
    if (kDiskFormats[media - MEDIA_FIRST].total_sectors < count + first)
        return disk_error(c, diskerr::RECORD_NOT_FOUND);

    uint32_t address = c.hl;
    uint32_t n = count;
    if (count * SECTOR_SIZE + address > ADDRESS_SPACE) n = (ADDRESS_SPACE - address) / SECTOR_SIZE;

    if (writing) {
        // A protected disk takes no write at all; an image shorter than its medium holds no
        // sectors past its end to write (it is not grown).
        if (drives.drive[drive].read_only) return disk_error(c, diskerr::WRITE_PROTECTED);
        if (n > 0 && first + n > image_sectors(drives, drive))
            return disk_error(c, diskerr::RECORD_NOT_FOUND);
    }

    uint8_t buffer[SECTOR_SIZE];
    RamSlots ram(mem);
    for (uint32_t i = 0; i < n; ++i, address += SECTOR_SIZE) {
        if (writing) {
            for (int k = 0; k < SECTOR_SIZE; ++k)
                buffer[k] = memory_read(mem, uint16_t(address + k));
            if (!write_sector(drives, drive, buffer, first + i))
                return disk_error(c, diskerr::WRITE_FAULT);
            set_b(c, uint8_t(reg_b(c) - 1));
        } else {
            if (!read_sector(drives, drive, buffer, first + i))
                return disk_error(c, diskerr::DATA_ERROR);
            set_b(c, uint8_t(reg_b(c) - 1));
            for (int k = 0; k < SECTOR_SIZE; ++k)
                memory_write(mem, nullptr, uint16_t(address + k), buffer[k]);
        }
    }
    clear_carry(c);
}

// In: A drive, HL parameter block. The 18 bytes from HL + 1 describe the disk in the drive, as
// read from its boot sector.
void getdpb(CpuState& c, MemoryMap& mem, Drives& drives) {
    const int drive = reg_a(c);
    if (!drive_ready(drives, drive)) return disk_error(c, diskerr::NOT_READY);
    uint8_t s[SECTOR_SIZE];
    if (!read_sector(drives, drive, s, 0)) return disk_error(c, diskerr::OTHER_ERROR);

    const unsigned sector_size = get16(&s[bs::BYTES_PER_SECTOR]);
    const unsigned cluster = s[bs::SECTORS_PER_CLUSTER];
    // A boot sector that gives no sector or cluster size describes no usable disk.
    if (sector_size == 0 || cluster == 0) return disk_error(c, diskerr::OTHER_ERROR);
    const uint8_t dirmsk = uint8_t(sector_size / DIR_ENTRY_SIZE - 1);
    const uint8_t clusmsk = uint8_t(cluster - 1);
    const unsigned reserved = get16(&s[bs::RESERVED_SECTORS]);
    const unsigned fat_sectors = get16(&s[bs::SECTORS_PER_FAT]);
    const unsigned fats = s[bs::FAT_COUNT];
    const unsigned root_entries = s[bs::ROOT_ENTRIES];
    const unsigned first_dir = fat_sectors * fats + reserved;
    const int first_data = int(root_entries * DIR_ENTRY_SIZE / sector_size + first_dir);
    const int clusters = (int(get16(&s[bs::TOTAL_SECTORS])) - first_data) / int(cluster);

    uint8_t dpb[18];
    dpb[0] = s[bs::MEDIA];
    dpb[1] = s[bs::BYTES_PER_SECTOR];
    dpb[2] = s[bs::BYTES_PER_SECTOR + 1];
    dpb[3] = dirmsk;
    dpb[4] = uint8_t(low_ones(dirmsk));
    dpb[5] = clusmsk;
    dpb[6] = uint8_t(low_ones(clusmsk) + 1);
    dpb[7] = s[bs::RESERVED_SECTORS];
    dpb[8] = s[bs::RESERVED_SECTORS + 1];
    dpb[9] = uint8_t(fats);
    dpb[10] = uint8_t(root_entries);
    put16(&dpb[11], unsigned(first_data));
    put16(&dpb[13], unsigned(clusters));
    dpb[15] = s[bs::SECTORS_PER_FAT];
    put16(&dpb[16], first_dir);
    for (int i = 0; i < 18; ++i)
        memory_write(mem, nullptr, uint16_t(c.hl + 1 + i), dpb[i]);
    clear_carry(c);
}

// In: A drive, HL parameter block. Out: B = 0 (whether the disk changed is not known) and the
// parameter block.
void dskchg(CpuState& c, MemoryMap& mem, Drives& drives) {
    enable_interrupts(c);
    if (!drive_ready(drives, reg_a(c))) return disk_error(c, diskerr::NOT_READY);
    set_b(c, 0);
    clear_carry(c);
    getdpb(c, mem, drives);
}

// In: A the user's choice (1: 720 KB, 2: 360 KB), D drive. Writes the whole disk.
void dskfmt(CpuState& c, Drives& drives) {
    enable_interrupts(c);
    const uint8_t choice = reg_a(c);
    const int drive = reg_d(c);
    if (choice != 1 && choice != 2) return disk_error(c, diskerr::OTHER_ERROR);
    if (!drive_ready(drives, drive)) return disk_error(c, diskerr::NOT_READY);
    const uint8_t media = choice == 1 ? MEDIA_720K : MEDIA_360K;
    const DiskFormat& f = kDiskFormats[media - MEDIA_FIRST];

    // Formatting writes the whole medium: a shorter image (a new, empty file) is made as long
    // as the medium first, so a disk without room for it is found before anything is written.
    if (drives.drive[drive].read_only) return disk_error(c, diskerr::WRITE_PROTECTED);
    if (!extend_image(drives, drive, f.total_sectors)) return disk_error(c, diskerr::WRITE_FAULT);

    const std::array<uint8_t, SECTOR_SIZE> boot = make_boot_sector(media);
    if (!write_sector(drives, drive, boot.data(), 0))
        return disk_error(c, diskerr::WRITE_PROTECTED);

    uint8_t sector[SECTOR_SIZE];
    uint32_t next = 1;
    auto put = [&]() { return write_sector(drives, drive, sector, next++); };
    for (int fat = 0; fat < 2; ++fat) {
        std::memset(sector, 0, sizeof sector);
        sector[0] = media;
        sector[1] = 0xFF;
        sector[2] = 0xFF;
        if (!put()) return disk_error(c, diskerr::WRITE_FAULT);
        sector[0] = sector[1] = sector[2] = 0;
        for (int k = 1; k < f.sectors_per_fat; ++k)
            if (!put()) return disk_error(c, diskerr::WRITE_FAULT);
    }
    for (int k = 0; k < f.root_entries / DIR_ENTRIES_PER_SECTOR; ++k)
        if (!put()) return disk_error(c, diskerr::WRITE_FAULT);
    std::memset(sector, 0xFF, sizeof sector);
    while (next < f.total_sectors)
        if (!put()) return disk_error(c, diskerr::WRITE_FAULT);
    clear_carry(c);
}

} // namespace

const DiskFormat kDiskFormats[8] = {
    {720, 1, 112, 9, 2, 2},  // 0xF8
    {1440, 2, 112, 9, 3, 2}, // 0xF9
    {640, 1, 112, 8, 1, 2},  // 0xFA
    {1280, 2, 112, 8, 2, 2}, // 0xFB
    {360, 1, 64, 9, 2, 1},   // 0xFC
    {720, 2, 112, 9, 2, 2},  // 0xFD
    {320, 1, 64, 8, 1, 1},   // 0xFE
    {640, 2, 112, 8, 1, 2},  // 0xFF
};

constinit const std::array<uint8_t, SECTOR_SIZE> kBootSectorTemplate = build_template();

std::array<uint8_t, SECTOR_SIZE> make_boot_sector(uint8_t media) {
    std::array<uint8_t, SECTOR_SIZE> s = kBootSectorTemplate;
    const DiskFormat& f = kDiskFormats[media & 7]; // descriptors are 0xF8..0xFF
    std::memcpy(&s[bs::OEM_LABEL], kOemLabel, 8);
    s[bs::SECTORS_PER_CLUSTER] = f.sectors_per_cluster;
    put16(&s[bs::ROOT_ENTRIES], f.root_entries);
    put16(&s[bs::TOTAL_SECTORS], f.total_sectors);
    s[bs::MEDIA] = media;
    put16(&s[bs::SECTORS_PER_FAT], f.sectors_per_fat);
    put16(&s[bs::SECTORS_PER_TRACK], f.sectors_per_track);
    put16(&s[bs::SIDES], f.sides);
    return s;
}

void disk_trap(CpuState& c, MemoryMap& mem, Drives& drives, uint16_t routine) {
    switch (routine) {
    case trap::DSKIO: dskio(c, mem, drives); break;
    case trap::DSKCHG: dskchg(c, mem, drives); break;
    case trap::GETDPB: getdpb(c, mem, drives); break;
    case trap::DSKFMT: dskfmt(c, drives); break;
    default: break; // DRVOFF: the drives have no motors; the carry flag stays as it was
    }
}
