// Listing a folder for the file selector: the kinds by extension, the start folders, the order
// of the names and the limit of the listing.
#include <cstdio>
#include <string>
#include <vector>

#include "common/selector_script.h"
#include "frontend/file_listing.h"

namespace {

using selector_test::SelectorTest;

std::vector<std::string> names_of(const FileSelector& s) {
    std::vector<std::string> names;
    for (const DirEntry& e : s.entries)
        names.push_back(e.name);
    return names;
}

TEST(SelectorKinds, ExtensionTable) {
    const struct {
        const char* name;
        FileKind kind;
    } cases[] = {
        {"game.rom", FILE_KIND_ROM},      {"GAME.ROM", FILE_KIND_ROM},
        {"a.Mx1", FILE_KIND_ROM},         {"b.mx2", FILE_KIND_ROM},
        {"x.sta", FILE_KIND_STATE},       {"keys.KBD", FILE_KIND_KEYS},
        {"pad.joy", FILE_KIND_JOYSTICK},  {"c.cht", FILE_KIND_CHEATS},
        {"d.dsk", FILE_KIND_DISK},        {"d.DSZ", FILE_KIND_DISK},
        {"all.zip", FILE_KIND_ZIP},       {"s.set", FILE_KIND_SETTINGS},
        {"rom", FILE_KIND_NONE},          {"game.rom.txt", FILE_KIND_NONE},
        {"game.txt.rom", FILE_KIND_ROM},  {"game.roms", FILE_KIND_NONE},
        {"game.", FILE_KIND_NONE},        {".rom", FILE_KIND_ROM},
        {"dir.rom/name", FILE_KIND_NONE}, {"./roms/knight.mx2", FILE_KIND_ROM},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_kind_of(c.name), c.kind) << c.name;
}

TEST(SelectorKinds, StartFolderPerKind) {
    EXPECT_EQ(start_dir_index(FILE_KIND_ROM), start_dir_index(FILE_KIND_ZIP));
    EXPECT_EQ(start_dir_index(FILE_KIND_ROM), start_dir_index(FILE_KIND_NONE));
    const int own[] = {FILE_KIND_KEYS, FILE_KIND_JOYSTICK, FILE_KIND_CHEATS, FILE_KIND_DISK,
                       FILE_KIND_SETTINGS};
    for (int a : own) {
        EXPECT_NE(start_dir_index(a), start_dir_index(FILE_KIND_ROM));
        for (int b : own) {
            if (a != b) {
                EXPECT_NE(start_dir_index(a), start_dir_index(b));
            }
        }
    }
}

// Hidden names skipped, ".." first, folders with "/" before files, other kinds left out, names
// sorted upper-cased as signed bytes with both bytes of a Shift-JIS character kept.
TEST_F(SelectorTest, ListingOrder) {
    for (const char* name :
         {"roms/b.rom", "roms/A.rom", "roms/c.ROM", "roms/x.mx2", "roms/game.zip", "roms/notes.txt",
          "roms/.hidden.rom", "roms/\x83\x61.rom", "roms/\x83\x42.rom", "roms/\x83\x41.rom",
          "roms/zdir/f", "roms/Sub/f", "roms/.hiddendir/f", "roms/state.sta"})
        touch(name);
    FileSelector& s = f->selector;
    s.kind = FILE_KIND_ROM;
    list_directory(s, "./roms/");
    const std::vector<std::string> expected = {
        "..",    "Sub/",  "zdir/", "\x83\x41.rom", "\x83\x42.rom", "\x83\x61.rom",
        "A.rom", "b.rom", "c.ROM", "game.zip",     "x.mx2"};
    EXPECT_EQ(names_of(s), expected);
    EXPECT_TRUE(s.entries[1].is_dir);
    EXPECT_FALSE(s.entries[3].is_dir);

    // Zip archives belong to the ROM selector only; "./" has no "..".
    s.kind = FILE_KIND_DISK;
    touch("disk/b.dsk");
    touch("disk/A.DSZ");
    touch("disk/pack.zip");
    list_directory(s, "./disk/");
    EXPECT_EQ(names_of(s), (std::vector<std::string>{"..", "A.DSZ", "b.dsk"}));
    list_directory(s, "./");
    EXPECT_EQ(names_of(s), (std::vector<std::string>{"disk/", "graphics/", "roms/"}));

    // A folder that does not open leaves only "..".
    list_directory(s, "./missing/");
    EXPECT_EQ(names_of(s), (std::vector<std::string>{".."}));
}

// 3,000 games in one folder: every one is listed, in order.
TEST_F(SelectorTest, EveryEntryIsListed) {
    ASSERT_TRUE(testutil::make_dirs({"many"}));
    for (int i = 1; i <= 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "many/g%04d.rom", i);
        testutil::write_file(name, {});
    }
    FileSelector& s = f->selector;
    s.kind = FILE_KIND_ROM;
    list_directory(s, "./many/");
    ASSERT_EQ(s.entries.size(), 3001u);
    EXPECT_FALSE(s.more_entries);
    EXPECT_EQ(s.entries[0].name, "..");
    for (size_t i = 2; i < s.entries.size(); ++i)
        EXPECT_LT(s.entries[i - 1].name, s.entries[i].name);
}

// Beyond the limit the first names of the sorted listing are kept, whatever order the folder
// returns them in, and the browser says that the folder holds more.
TEST_F(SelectorTest, ListingIsSortedBeforeItsLimit) {
    // Made last-first, so that a folder returning them as made would give the last ones.
    for (int i = 19; i >= 0; --i)
        touch("few/" + std::string(1, char('a' + i)) + ".rom");
    touch("few/zdir/f");
    FileSelector& s = f->selector;
    s.kind = FILE_KIND_ROM;
    s.max_entries = 3;
    list_directory(s, "./few/");
    EXPECT_EQ(names_of(s), (std::vector<std::string>{"..", "zdir/", "a.rom", "b.rom"}));
    EXPECT_TRUE(s.more_entries);
    s.max_entries = 21;
    list_directory(s, "./few/");
    EXPECT_EQ(s.entries.size(), 22u);
    EXPECT_FALSE(s.more_entries);

    s.max_entries = 3;
    std::string path, dir = "./few/";
    script.press(button::SELECT);
    EXPECT_FALSE(browse(path, dir));
    EXPECT_TRUE(
        shows_text(f->video, 0, 3, "Only the first 3 listed !", map_rgb(f->video, 255, 0, 0)));
    dir = "./";
    script.press(button::SELECT);
    EXPECT_FALSE(browse(path, dir));
    EXPECT_FALSE(shows_text(f->video, 0, 3, "Only", map_rgb(f->video, 255, 0, 0)));
}

} // namespace
