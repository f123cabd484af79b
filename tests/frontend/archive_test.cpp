// Zip archives: the entries that name a ROM found and read whole up to the cartridge limit, a
// damaged entry refused, a game loaded out of an archive in memory.
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "common/selector_script.h"
#include "common/unprivileged_access.h"
#include "frontend/archive.h"
#include "frontend/file_selector.h"
#include "frontend/load_game.h"

namespace {

using selector_test::SelectorTest;
using Entries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

std::vector<uint8_t> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> bytes(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// An archive written with minizip, entries in the given order.
bool make_zip(const std::string& path, const Entries& entries) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK;
        if (ok && !data.empty())
            ok = zipWriteInFileInZip(zip, data.data(), unsigned(data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

const std::string kPlainRom = MSX_TEST_DATA "/roms/msxgl-target-plain16k.rom";

class ZipTest : public SelectorTest {};

// The entries by their extension, in the archive's order; a name that merely contains "rom"
// is not one.
TEST_F(ZipTest, FindsTheEntriesByExtension) {
    const std::vector<uint8_t> text = bytes("read me\n");
    const struct {
        Entries entries;
        std::vector<std::string> names;
    } cases[] = {
        {{{"readme.txt", text}, {"GAME.MX2", text}, {"other.rom", text}},
         {"GAME.MX2", "other.rom"}},
        {{{"a.txt", text}, {"b.Mx1", text}, {"c.RI", text}}, {"b.Mx1", "c.RI"}},
        {{{"Romance.txt", text}, {"game.rom", text}}, {"game.rom"}},
        {{{"games/", {}}, {"games/knight.ROM", text}, {"dir.rom/", {}}}, {"games/knight.ROM"}},
        {{{"readme.txt", text}, {"music.mp3", text}, {"rom.bin", text}}, {}},
        {{}, {}},
    };
    int k = 0;
    for (const auto& c : cases) {
        const std::string path = "case" + std::to_string(k++) + ".zip";
        ASSERT_TRUE(make_zip(path, c.entries));
        std::vector<ZipEntry> entries;
        EXPECT_EQ(find_rom_entries(path.c_str(), entries), !c.names.empty()) << path;
        std::vector<std::string> names;
        for (const ZipEntry& e : entries)
            names.push_back(e.name);
        EXPECT_EQ(names, c.names) << path;
    }
    std::vector<ZipEntry> entries;
    EXPECT_FALSE(find_rom_entries("missing.zip", entries));
    // Not an archive at all.
    testutil::write_file("plain.zip", {'t', 'e', 'x', 't', '\n'});
    EXPECT_FALSE(find_rom_entries("plain.zip", entries));
    // An archive named without its ".zip" is found with it.
    EXPECT_TRUE(find_rom_entries("case0", entries));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "GAME.MX2");
}

// Only a regular file is opened as an archive: a FIFO is refused at once, not waited on.
TEST_F(ZipTest, AFifoIsNoArchive) {
    ASSERT_EQ(mkfifo("pipe.zip", 0600), 0);
    std::vector<ZipEntry> entries;
    EXPECT_FALSE(find_rom_entries("pipe.zip", entries));
    std::vector<uint8_t> data;
    EXPECT_FALSE(extract_zip_entry("pipe.zip", ZipEntry{"game.rom"}, data));
}

TEST_F(ZipTest, ExtractsWholeEntriesUpToTheCartridgeLimit) {
    const std::vector<uint8_t> rom = read_whole(kPlainRom);
    ASSERT_EQ(rom.size(), 16384u);
    std::vector<uint8_t> largest(MAX_ZIP_ENTRY_SIZE, 0x5A);
    largest[12345] = 1;
    std::vector<uint8_t> too_large(MAX_ZIP_ENTRY_SIZE + 1, 0x5A);
    const std::string long_name = std::string(300, 'n') + ".rom";
    ASSERT_TRUE(make_zip("set.zip", {{"dir.rom/", {}},
                                     {"game.rom", rom},
                                     {"big.rom", largest},
                                     {"huge.rom", too_large},
                                     {"empty.rom", {}},
                                     {long_name, bytes("long")}}));
    std::vector<uint8_t> data;
    ZipEntry entry{"game.rom"};
    ASSERT_TRUE(extract_zip_entry("set.zip", entry, data));
    EXPECT_EQ(data, rom);
    entry.name = "big.rom";
    ASSERT_TRUE(extract_zip_entry("set.zip", entry, data));
    EXPECT_EQ(data, largest);
    // Larger than 256 blocks of 8 KB: refused without reading it.
    entry.name = "huge.rom";
    EXPECT_FALSE(extract_zip_entry("set.zip", entry, data));
    EXPECT_TRUE(data.empty());
    // A smaller limit applies the same way.
    entry.name = "game.rom";
    EXPECT_FALSE(extract_zip_entry("set.zip", entry, data, 16383));
    // Directory entries and names the archive lacks (the comparison keeps case) give nothing.
    entry.name = "dir.rom/";
    EXPECT_FALSE(extract_zip_entry("set.zip", entry, data));
    entry.name = "dir.rom\\";
    EXPECT_FALSE(extract_zip_entry("set.zip", entry, data));
    entry.name = "GAME.ROM";
    EXPECT_FALSE(extract_zip_entry("set.zip", entry, data));
    entry.name = "empty.rom";
    EXPECT_TRUE(extract_zip_entry("set.zip", entry, data));
    EXPECT_TRUE(data.empty());
    // A name too long to be looked up is reached through its place in the archive.
    ASSERT_TRUE(make_zip("long.zip", {{"notes.txt", bytes("x")}, {long_name, bytes("long")}}));
    std::vector<ZipEntry> found;
    ASSERT_TRUE(find_rom_entries("long.zip", found));
    entry = found[0];
    EXPECT_EQ(entry.name, long_name);
    ASSERT_TRUE(extract_zip_entry("long.zip", entry, data));
    EXPECT_EQ(data, bytes("long"));
}

TEST_F(ZipTest, ADamagedEntryIsRefused) {
    const std::vector<uint8_t> rom = read_whole(kPlainRom);
    ASSERT_TRUE(make_zip("bad.zip", {{"game.rom", rom}}));
    // Flip a byte of the compressed data (after the 30-byte local header and the name).
    std::vector<uint8_t> archive = read_whole("bad.zip");
    archive[30 + 8 + 100] ^= 0xFF;
    std::ofstream("bad.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    std::vector<uint8_t> data;
    EXPECT_FALSE(extract_zip_entry("bad.zip", ZipEntry{"game.rom"}, data));
    EXPECT_TRUE(data.empty());
}

// The ROM of an archive (the second entry here) restarts the machine from memory: no file is
// written beside the game, so an archive loads in a read-only folder and a file of the user's
// named unzip.tmp stays as it is. The game is named after the archive.
TEST_F(ZipTest, LoadRomFromArchive) {
    provide_system_roms();
    const std::vector<uint8_t> rom = read_whole(kPlainRom);
    ASSERT_TRUE(testutil::make_dirs({"roms"}));
    ASSERT_TRUE(
        make_zip("roms/Knight.zip", {{"manual.txt", bytes("how to play")}, {"knight.mx2", rom}}));
    testutil::write_file("unzip.tmp", {'m', 'i', 'n', 'e'});
    ASSERT_EQ(chmod(home.c_str(), 0555), 0);
    Machine& m = f->machine;
    bool loaded;
    {
        UnprivilegedAccess as_a_user;
        loaded = load_rom_file(*f, "./roms/Knight.zip", true);
    }
    chmod(home.c_str(), 0755);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(f->GameName, "Knight");
    EXPECT_EQ(m.config.cartridge[0], "./roms/Knight.zip");
    ASSERT_NE(m.mem.rom_data[0], nullptr);
    EXPECT_EQ(std::vector<uint8_t>(m.mem.rom_data[0], m.mem.rom_data[0] + rom.size()), rom);
    EXPECT_EQ(read_whole("unzip.tmp"), bytes("mine"));

    // Entries that cannot be a cartridge are passed over for the next one.
    std::vector<uint8_t> other = rom;
    other[100] ^= 0x55;
    ASSERT_TRUE(make_zip(
        "roms/pick.zip",
        {{"empty.rom", {}}, {"notes.rom", bytes("not a cartridge at all")}, {"game.ri", other}}));
    ASSERT_TRUE(load_rom_file(*f, "./roms/pick.zip", true));
    EXPECT_EQ(std::vector<uint8_t>(m.mem.rom_data[0], m.mem.rom_data[0] + other.size()), other);

    // Failures leave the running game: no ROM inside, none that can be a cartridge, an
    // oversized entry.
    ASSERT_TRUE(make_zip("roms/docs.zip", {{"readme.txt", bytes("nothing here")}}));
    ASSERT_TRUE(make_zip("roms/text.zip", {{"text.rom", bytes("hello\n")}}));
    ASSERT_TRUE(make_zip("roms/huge.zip",
                         {{"huge.rom", std::vector<uint8_t>(MAX_ZIP_ENTRY_SIZE + 8192, 0)}}));
    for (const char* bad : {"./roms/docs.zip", "./roms/text.zip", "./roms/huge.zip"}) {
        EXPECT_FALSE(load_rom_file(*f, bad, true)) << bad;
        EXPECT_EQ(f->GameName, "pick") << bad;
        EXPECT_EQ(m.config.cartridge[0], "./roms/pick.zip") << bad;
    }
}

// Through the selector, with the game's own settings asking for another model: the restart on
// that model still finds the cartridge.
TEST_F(ZipTest, SelectorLoadsArchiveWithItsSettings) {
    provide_system_roms();
    const std::vector<uint8_t> rom = read_whole(kPlainRom);
    ASSERT_TRUE(testutil::make_dirs({"roms", "set", "disk"}));
    ASSERT_TRUE(make_zip("roms/plus.zip", {{"plus.rom", rom}}));
    ASSERT_TRUE(make_zip("disk/plus.zip", {{"plus.rom", rom}}));
    {
        std::ofstream set("set/plus.set");
        set << "msx_version=2\n";
    }
    f->settings.msx_version = 1;
    script.press(button::DOWN).press(button::A);
    ASSERT_EQ(file_selector(*f, FILE_KIND_ROM, 0), SelectorResult::Loaded);
    Machine& m = f->machine;
    EXPECT_EQ(f->settings.msx_version, 2);
    EXPECT_EQ(m.vdp.Status[1] & 0x04, 0x04); // the MSX2+ VDP answers
    ASSERT_NE(m.mem.rom_data[0], nullptr);
    EXPECT_EQ(std::vector<uint8_t>(m.mem.rom_data[0], m.mem.rom_data[0] + rom.size()), rom);
    EXPECT_NE(access("unzip.tmp", F_OK), 0);
    EXPECT_EQ(m.config.cartridge_image[0]->size(), rom.size());
    // The disk selector does not list archives.
    f->selector.kind = FILE_KIND_DISK;
    list_directory(f->selector, "./disk/");
    EXPECT_EQ(f->selector.entries.size(), 1u);
}

} // namespace
