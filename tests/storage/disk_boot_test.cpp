// Disks and tapes that start on C-BIOS: our disk boot ROM starting boot sectors, our tape loader
// starting binary tape files, and the run folder's disk ROM (ours, or the user's own) with the
// disk traps behind it. The machines run in the headless runner; its screenshot gives the
// backdrop colour and its final save state, loaded into a machine here, the screen's text.
#include <filesystem>
#include <string>
#include <vector>

#include "core/savestate.h"
#include "storage/storage_test.h"
#include "video/png_io.h"

namespace {

using testutil::quoted;
using testutil::run;
using testutil::shell;
using testutil::TempDir;

const std::string kSource = MSX_SOURCE_DIR;
const std::string kBootRom = std::string(MSX_BUILD_DIR) + "/src/storage/diskboot.rom";
constexpr int RAM_PAGES = 8;
constexpr int FRAMES = 600; // C-BIOS's logo, the slot scan and some time for the program
constexpr uint32_t SECTORS_720K = 1440;

std::vector<uint8_t> assemble(const TempDir& dir, const std::string& source) {
    const std::string out = dir.file("assembled.bin");
    if (!shell("z80asm -o " + quoted(out) + " " + quoted(kSource + "/tests/storage/" + source)))
        return {};
    return testutil::read_file(out);
}

// A folder with the C-BIOS ROMs and our disk boot ROM as disk.rom.
void boot_rom_folder(const TempDir& dir) {
    testutil::install_cbios(dir.path());
    std::filesystem::copy_file(kBootRom, dir.file("disk.rom"));
}

struct Screen {
    std::string text;  // the name table of the final screen
    uint16_t backdrop; // a border pixel of the final frame (RGB 5-6-5)
};

// Runs the headless runner on `dir` with the media arguments and reads the final screen.
Screen run_machine(const TempDir& dir, int model, const std::string& media) {
    const std::string shot = dir.file("shot.png"), state = dir.file("end.sta");
    std::filesystem::remove(shot);
    std::filesystem::remove(state);
    const std::string cmd = quoted(MSX_HEADLESS) + " --dir " + quoted(dir.path()) + " --model " +
                            std::to_string(model) + " --ram-pages " + std::to_string(RAM_PAGES) +
                            " --frames " + std::to_string(FRAMES) + " --screenshot " +
                            quoted(shot) + " --save-state " + quoted(state) + " " + media +
                            " >/dev/null";
    Screen s{"", 0};
    if (!shell(cmd)) {
        ADD_FAILURE() << cmd;
        return s;
    }
    std::vector<uint16_t> frame(FRAME_WIDTH * FRAME_HEIGHT);
    int w = 0, h = 0;
    EXPECT_TRUE(
        png_read_565(shot.c_str(), frame.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH, &w, &h));
    s.backdrop = frame[5 * FRAME_WIDTH + 5];

    MachineConfig config = testutil::bare_config(dir.path(), model);
    config.ram_pages = RAM_PAGES;
    auto m = std::make_unique<Machine>();
    EXPECT_TRUE(machine_start(*m, config));
    EXPECT_TRUE(load_state(*m, state));
    s.text = testutil::vram_text(*m, m->vdp.ChrTab, 40 * 24);
    return s;
}

// Dark red (colour 6) against C-BIOS's blue (colour 4).
bool red(uint16_t p) {
    return (p >> 11) > 2 * (p & 0x1F);
}

std::vector<uint8_t> blank_720k() {
    return std::vector<uint8_t>(size_t(SECTORS_720K) * SECTOR_SIZE, 0);
}

struct MediaCase {
    const char* name;
    std::string file;               // the image, written into the folder; none: no medium
    std::vector<std::string> shows; // texts on the final screen
    bool red;                       // the program ran and turned the backdrop dark red
};

void expect_screens(const TempDir& dir, const std::vector<MediaCase>& cases, const char* option) {
    for (const MediaCase& c : cases)
        for (int model : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << c.name << " on model " << model);
            const Screen s = run_machine(
                dir, model, c.file.empty() ? "" : std::string(option) + " " + quoted(c.file));
            for (const std::string& text : c.shows)
                EXPECT_NE(s.text.find(text), std::string::npos) << text << " in: " << s.text;
            EXPECT_EQ(red(s.backdrop), c.red) << std::hex << s.backdrop;
        }
}

TEST(DiskBootRom, StartsBootSectorsOnEveryModel) {
    TempDir dir;
    boot_rom_folder(dir);

    // Our boot program: it checks the registers of both calls, reads sectors 1 and 2 through
    // PHYDIO and prints the text they hold.
    std::vector<uint8_t> phydio = assemble(dir, "boot_disk.asm");
    ASSERT_EQ(phydio.size(), 3u * SECTOR_SIZE) << "needs Debian's z80asm";
    phydio.resize(size_t(SECTORS_720K) * SECTOR_SIZE, 0);
    testutil::write_file(dir.file("phydio.dsk"), phydio);

    // A boot program that takes the way out the ROM passes in DE.
    std::vector<uint8_t> give_up = blank_720k();
    const uint8_t jump[] = {0xEB, 0xFE, 0x90}, ret_nc_ex_de_hl_jp_hl[] = {0xD0, 0xEB, 0xE9};
    std::copy(std::begin(jump), std::end(jump), give_up.begin());
    std::copy(std::begin(ret_nc_ex_de_hl_jp_hl), std::end(ret_nc_ex_de_hl_jp_hl),
              give_up.begin() + 0x1E);
    testutil::write_file(dir.file("give-up.dsk"), give_up);

    // The sector 0 the format routine writes: it looks for MSXDOS.SYS through the function
    // entry, which has no file system here, and says so.
    std::vector<uint8_t> formatted = blank_720k();
    const auto boot = make_boot_sector(MEDIA_720K);
    std::copy(boot.begin(), boot.end(), formatted.begin());
    testutil::write_file(dir.file("formatted.dsk"), formatted);

    // A PC-formatted disk: a jump, but x86 code behind it.
    ASSERT_TRUE(shell("mformat -C -i " + quoted(dir.file("mtools.dsk")) + " -f 720 ::"));

    expect_screens(
        dir,
        {{"PHYDIO boot program", dir.file("phydio.dsk"), {"Booted from disk"}, true},
         {"boot program giving up", dir.file("give-up.dsk"), {"No cartridge found."}, false},
         {"formatted disk",
          dir.file("formatted.dsk"),
          {"Boot error", "Press any key for retry"},
          false},
         {"PC disk", dir.file("mtools.dsk"), {"No cartridge found."}, false},
         {"no disk", "", {"No cartridge found."}, false}},
        "--disk-a");
}

// Block header, then the file header block: ten type bytes and the name.
std::vector<uint8_t> tape_header(uint8_t type, const char (&name)[7]) {
    std::vector<uint8_t> cas(kTapeHeader, kTapeHeader + 8);
    cas.insert(cas.end(), 10, type);
    cas.insert(cas.end(), name, name + 6);
    return cas;
}

// A binary file: the header block, then begin, end and start address and the bytes.
std::vector<uint8_t> binary_tape(const char (&name)[7], uint16_t begin,
                                 const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> cas = tape_header(0xD0, name);
    cas.insert(cas.end(), kTapeHeader, kTapeHeader + 8);
    const uint16_t end = uint16_t(begin + bytes.size() - 1);
    cas.insert(cas.end(), {uint8_t(begin), uint8_t(begin >> 8), uint8_t(end), uint8_t(end >> 8),
                           uint8_t(begin), uint8_t(begin >> 8)});
    cas.insert(cas.end(), bytes.begin(), bytes.end());
    return cas;
}

TEST(TapeLoader, StartsBinaryFilesAndNamesTheOthersOnEveryModel) {
    TempDir dir;
    testutil::install_cbios(dir.path());
    const std::vector<uint8_t> program = assemble(dir, "tape_program.asm");
    ASSERT_FALSE(program.empty()) << "needs Debian's z80asm";
    testutil::write_file(dir.file("binary.cas"), binary_tape("TESTBN", 0x9000, program));
    testutil::write_file(dir.file("low.cas"), binary_tape("LOWBIN", 0x7000, program));
    std::vector<uint8_t> basic = tape_header(0xD3, "BASPRG"), ascii = tape_header(0xEA, "ASCTXT");
    for (auto* t : {&basic, &ascii}) {
        t->insert(t->end(), kTapeHeader, kTapeHeader + 8);
        t->insert(t->end(), {0xFF, 0x00, 0x80, 0x00});
    }
    testutil::write_file(dir.file("basic.cas"), basic);
    testutil::write_file(dir.file("ascii.cas"), ascii);

    // "Loading TESTBN" stays above the program's own text.
    expect_screens(
        dir,
        {{"binary file", dir.file("binary.cas"), {"Loading TESTBN", "Loaded from tape"}, true},
         {"BASIC file", dir.file("basic.cas"), {"BASIC file BASPRG needs MSX-BASIC"}, false},
         {"ASCII file", dir.file("ascii.cas"), {"ASCII file ASCTXT needs MSX-BASIC"}, false},
         {"binary file below 8000h", dir.file("low.cas"), {"Can't load below 8000h"}, false}},
        "--tape");
}

TEST(TapeLoader, TakesSlotAOnlyForATapeWithoutCartridge) {
    TempDir dir;
    testutil::install_cbios(dir.path());
    const std::string cas = dir.file("t.cas"), cart = dir.file("cart.rom");
    testutil::write_file(cas, tape_header(0xD0, "NAME  "));
    testutil::write_file(cart, testutil::numbered_rom(2));
    struct {
        bool tape, cartridge, placed;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tape " << c.tape << ", cartridge " << c.cartridge);
        MachineConfig config = testutil::bare_config(dir.path());
        if (c.tape) config.tape = cas;
        if (c.cartridge) config.cartridge[0] = cart;
        auto m = std::make_unique<Machine>();
        ASSERT_TRUE(machine_start(*m, config));
        const uint8_t* page1 = m->mem.slot_blocks[1][0][2];
        const bool header = page1[0] == 'A' && page1[1] == 'B';
        EXPECT_EQ(header, c.placed || c.cartridge);
        EXPECT_EQ(!m->roms.tape_loader.empty(), c.placed);
        if (c.placed) {
            EXPECT_EQ(page1, m->roms.tape_loader.data());
        }
    }
}

// The run folder script puts our disk ROM where there is none and leaves the user's alone; the
// traps answer the same through either ROM.
TEST(RunFolder, InstallsOurDiskRomOnlyWhereTheUserHasNone) {
    TempDir dir;
    const std::string script =
        quoted(kSource + "/scripts/prepare_run.sh") + " " + quoted(MSX_BUILD_DIR);
    const std::string ours = dir.file("ours"), users = dir.file("users");
    std::filesystem::create_directory(users);
    const std::string standin = users + "/disk.rom";
    ASSERT_TRUE(shell("z80asm -o " + quoted(standin) + " " +
                      quoted(kSource + "/tests/storage/disk_rom.asm")))
        << "needs Debian's z80asm";
    const std::vector<uint8_t> standin_bytes = testutil::read_file(standin);
    const std::vector<uint8_t> boot_rom = testutil::read_file(kBootRom);
    ASSERT_EQ(boot_rom.size(), size_t(PAGE_SIZE));
    for (int pass = 0; pass < 2; ++pass) { // a second run finds the folders as the first left them
        ASSERT_TRUE(shell(script + " " + quoted(ours) + " && " + script + " " + quoted(users)));
        EXPECT_EQ(testutil::read_file(ours + "/disk.rom"), boot_rom);
        EXPECT_EQ(testutil::read_file(standin), standin_bytes);
    }

    const std::string probe = dir.file("probe.rom"), disk = dir.file("a.dsk");
    ASSERT_TRUE(shell("z80asm -o " + quoted(probe) + " " +
                      quoted(kSource + "/tests/storage/trap_probe.asm")));
    ASSERT_TRUE(shell("mformat -C -i " + quoted(disk) + " -f 720 ::"));
    const std::string args =
        " --model 1 --frames 400 --rom " + quoted(probe) + " --disk-a " + quoted(disk);
    const std::string answers = run(quoted(MSX_HEADLESS) + " --dir " + quoted(ours) + args);
    EXPECT_EQ(run(quoted(MSX_HEADLESS) + " --dir " + quoted(users) + args), answers);
    // GETDPB and DSKCHG: the parameter block of a 720 KB disk (DSKCHG gives B = 0); DSKIO reads
    // sectors 1 and 2, the first FAT (media byte, FF FF, free clusters); drive B is not ready
    // (error 2).
    const std::string dpb = "F900020F040102010002700E00C902030700";
    EXPECT_EQ(answers, "-0001" + dpb + "\n-0000" + dpb + "\n-0000F9FFFF0000000000\nC0201\nC0201\n");
}

} // namespace
