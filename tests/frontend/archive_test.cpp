// Zip archives: the entry that names a ROM found and read whole up to the cartridge limit, a
// damaged entry refused, a game loaded out of an archive.
#include <unistd.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "common/selector_script.h"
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

TEST_F(ZipTest, FindsTheFirstEntryNamingARom) {
    const std::vector<uint8_t> text = bytes("read me\n");
    const struct {
        Entries entries;
        bool found;
        const char* name;
    } cases[] = {
        // Every entry is tested against all three words.
        {{{"readme.txt", text}, {"GAME.MX2", text}, {"other.rom", text}}, true, "GAME.MX2"},
        {{{"a.txt", text}, {"b.Mx1", text}}, true, "b.Mx1"},
        // A substring test: a text named after a romance comes first and is taken.
        {{{"Romance.txt", text}, {"game.rom", text}}, true, "Romance.txt"},
        {{{"games/", {}}, {"games/knight.ROM", text}}, true, "games/knight.ROM"},
        {{{"readme.txt", text}, {"music.mp3", text}}, false, ""},
        {{}, false, ""},
    };
    int k = 0;
    for (const auto& c : cases) {
        const std::string path = "case" + std::to_string(k++) + ".zip";
        ASSERT_TRUE(make_zip(path, c.entries));
        ZipEntry entry;
        EXPECT_EQ(find_rom_in_zip(path.c_str(), entry), c.found) << path;
        if (c.found) {
            EXPECT_EQ(entry.name, c.name) << path;
        }
    }
    ZipEntry entry;
    EXPECT_FALSE(find_rom_in_zip("missing.zip", entry));
    // Not an archive at all.
    testutil::write_file("plain.zip", {'t', 'e', 'x', 't', '\n'});
    EXPECT_FALSE(find_rom_in_zip("plain.zip", entry));
    // An archive named without its ".zip" is found with it.
    EXPECT_TRUE(find_rom_in_zip("case0", entry));
    EXPECT_EQ(entry.name, "GAME.MX2");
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
    ASSERT_TRUE(find_rom_in_zip("long.zip", entry));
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

// The ROM of an archive (the second entry here) restarts the machine through a temporary file
// that is gone afterwards; the game is named after the archive.
TEST_F(ZipTest, LoadRomFromArchive) {
    provide_system_roms();
    const std::vector<uint8_t> rom = read_whole(kPlainRom);
    ASSERT_TRUE(testutil::make_dirs({"roms"}));
    ASSERT_TRUE(
        make_zip("roms/Knight.zip", {{"manual.txt", bytes("how to play")}, {"knight.mx2", rom}}));
    Machine& m = f->machine;
    ASSERT_TRUE(load_rom_file(*f, "./roms/Knight.zip", true));
    EXPECT_EQ(f->GameName, "Knight");
    EXPECT_EQ(m.config.cartridge[0], "./unzip.tmp");
    ASSERT_NE(m.mem.rom_data[0], nullptr);
    EXPECT_EQ(std::vector<uint8_t>(m.mem.rom_data[0], m.mem.rom_data[0] + rom.size()), rom);
    EXPECT_NE(access("unzip.tmp", F_OK), 0);

    // Failures: no ROM inside, an oversized entry, no place for the temporary file.
    ASSERT_TRUE(make_zip("roms/docs.zip", {{"readme.txt", bytes("nothing here")}}));
    EXPECT_FALSE(load_rom_file(*f, "./roms/docs.zip", true));
    ASSERT_TRUE(make_zip("roms/huge.zip",
                         {{"huge.rom", std::vector<uint8_t>(MAX_ZIP_ENTRY_SIZE + 8192, 0)}}));
    EXPECT_FALSE(load_rom_file(*f, "./roms/huge.zip", true));
    f->HomeDir = home + "/no/such/folder";
    EXPECT_FALSE(load_rom_file(*f, "./roms/Knight.zip", true));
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
    // The disk selector does not list archives.
    f->selector.kind = FILE_KIND_DISK;
    list_directory(f->selector, "./disk/");
    EXPECT_EQ(f->selector.entries.size(), 1u);
}

} // namespace
