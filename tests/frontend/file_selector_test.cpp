// The file selector's browser: the cursor and its repeat, folders up and down, deleting, the
// letter jumps, the preview and comment of an entry, what a browse comes to.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "common/selector_script.h"
#include "frontend/file_selector.h"
#include "frontend/png_files.h"

namespace {

using selector_test::SelectorTest;

std::vector<std::string> names_of(const FileSelector& s) {
    std::vector<std::string> names;
    for (const DirEntry& e : s.entries)
        names.push_back(e.name);
    return names;
}

const std::string kPlainRom = MSX_TEST_DATA "/roms/msxgl-target-plain16k.rom";

// UP, DOWN, exactly LEFT / RIGHT by ten, clamped; the list scrolls to keep the cursor shown.
TEST_F(SelectorTest, CursorMovesAndScrolls) {
    for (int k = 0; k < 30; ++k)
        touch("roms/g" + std::to_string(100 + k) + ".rom");
    FileSelector& s = f->selector;
    s.kind = FILE_KIND_ROM;
    s.cursor = 0;
    std::string path, dir = "./roms/";
    // 31 entries with "..": DOWN 1, RIGHT 11, 21, 30 (clamped), UP 29, LEFT 19. With DOWN
    // held, LEFT is not exactly LEFT: every change of the mask is DOWN again (20, 21, 22).
    script.press(button::DOWN).repeat(button::RIGHT, 3).press(button::UP).press(button::LEFT);
    script.down(button::DOWN).down(button::LEFT).up(button::LEFT).up(button::DOWN);
    script.press(button::SELECT);
    EXPECT_FALSE(browse(path, dir));
    EXPECT_EQ(s.cursor, 22);
    EXPECT_EQ(s.first_visible, 11); // 30 - 19, then kept while the cursor stays in view
    EXPECT_EQ(dir, "./roms/");      // cancelled: not written back
    // The drawn list: row 11 (entry 22) in cyan, the rows around it grey.
    const uint16_t cyan = map_rgb(f->video, 0, 255, 255), grey = map_rgb(f->video, 128, 128, 128);
    EXPECT_TRUE(has_colour(0, 15 + 10 * 11, 168, 10, cyan));
    EXPECT_FALSE(has_colour(0, 15 + 10 * 10, 168, 10, cyan));
    EXPECT_TRUE(has_colour(0, 15 + 10 * 10, 168, 10, grey));
    EXPECT_TRUE(has_colour(0, 15 + 10 * 19, 168, 10, grey));

    // UP at the top stays at 0; a cursor beyond a shorter list starts at 0.
    s.cursor = 40;
    script.press(button::UP).press(button::UP).press(button::Y);
    EXPECT_FALSE(browse(path, dir));
    EXPECT_EQ(s.cursor, 0);
}

TEST_F(SelectorTest, HeldButtonRepeatsEvery150ms) {
    for (int k = 0; k < 10; ++k)
        touch("roms/g" + std::to_string(k) + ".rom");
    FileSelector& s = f->selector;
    s.kind = FILE_KIND_ROM;
    std::string path, dir = "./roms/";
    // Held for about 400 ms: the press and two repeats.
    script.down(button::DOWN).wait(400).up(button::DOWN).press(button::SELECT);
    browse(path, dir);
    EXPECT_EQ(s.cursor, 3);
}

// Folders are entered with A, left with B on ".." or with X, the cursor back on the folder.
TEST_F(SelectorTest, FoldersUpAndDown) {
    touch("roms/a.rom");
    touch("roms/b/inner/deep.rom");
    touch("roms/c/x.rom");
    FileSelector& s = f->selector;
    s.kind = FILE_KIND_ROM;
    std::string path, dir = "./roms/";
    // ".." b/ c/ a.rom: into c/, back with B on "..", into b/ and inner/, then X twice.
    script.repeat(button::DOWN, 2).press(button::A); // c/
    script.press(button::B);                         // ".." -> ./roms/ on c/
    script.press(button::UP).press(button::A);       // b/
    script.press(button::DOWN).press(button::A);     // inner/
    script.press(button::X);                         // ./roms/b/ on inner/
    script.press(button::SELECT);
    EXPECT_FALSE(browse(path, dir));
    EXPECT_EQ(dir, "./roms/");
    EXPECT_EQ(names_of(s), (std::vector<std::string>{"..", "inner/"}));
    EXPECT_EQ(s.cursor, 1);

    // From the ROM folder X goes to "./" with the cursor on roms/; there X does nothing.
    script.press(button::X).press(button::X).press(button::A).repeat(button::DOWN, 3);
    script.press(button::A);
    EXPECT_TRUE(browse(path, dir));
    EXPECT_EQ(path, "./roms/a.rom");
    EXPECT_EQ(dir, "./roms/");
}

TEST_F(SelectorTest, DeleteAsksForB) {
    touch("roms/a.rom");
    touch("roms/b.rom");
    touch("roms/c.rom");
    FileSelector& s = f->selector;
    s.kind = FILE_KIND_ROM;
    std::string path, dir = "./roms/";
    // The last file, confirmed with B: gone, the cursor on the new last entry.
    const uint16_t red = map_rgb(f->video, 255, 0, 0);
    bool title_shown = false, prompt_shown = false;
    s.cursor = 3;
    script.press(button::RTRIGGER).then([&] {
        title_shown = has_colour(190, 70, 13 * 6, 10, red);
        prompt_shown = has_colour(170, 80, 20 * 6, 10, red);
    });
    script.press(button::B).press(button::SELECT);
    EXPECT_FALSE(browse(path, dir));
    EXPECT_TRUE(title_shown);
    EXPECT_TRUE(prompt_shown);
    EXPECT_NE(access("roms/c.rom", F_OK), 0);
    EXPECT_EQ(names_of(s), (std::vector<std::string>{"..", "a.rom", "b.rom"}));
    EXPECT_EQ(s.cursor, 2);

    // Any other button cancels; RTRIGGER on ".." does nothing.
    s.cursor = 1;
    script.press(button::RTRIGGER).press(button::A).press(button::UP).press(button::RTRIGGER);
    script.press(button::SELECT);
    EXPECT_FALSE(browse(path, dir));
    EXPECT_EQ(access("roms/a.rom", F_OK), 0);
    EXPECT_EQ(names_of(s).size(), 3u);

    // A delete stores the folder it happened in as the start folder, even when cancelled.
    touch("roms/sub/e.rom");
    s.cursor = 1; // ".." sub/ a.rom b.rom
    script.press(button::A).press(button::DOWN).press(button::RTRIGGER).press(button::B);
    script.press(button::SELECT);
    EXPECT_FALSE(browse(path, dir));
    EXPECT_EQ(dir, "./roms/sub/");
    EXPECT_NE(access("roms/sub/e.rom", F_OK), 0);
}

// The on-screen keyboard's letters jump to names with that initial and step through them.
TEST_F(SelectorTest, LetterJumps) {
    for (const char* name : {"apple.rom", "Apricot.rom", "avocado.rom", "banana.rom", "cherry.rom"})
        touch(std::string("roms/") + name);
    touch("roms/zoo/z.rom");
    FileSelector& s = f->selector;
    s.kind = FILE_KIND_ROM;
    std::string path, dir = "./roms/";
    // ".." zoo/ apple Apricot avocado banana cherry. Letters: a = UP+LEFT Y, b = UP+LEFT B,
    // z = DOWN+RIGHT A, blank = centre B.
    const ButtonMask ul = button::UP | button::LEFT;
    script.press(button::START);
    script.type(ul, button::Y).type(ul, button::Y).type(ul, button::Y).type(ul, button::Y);
    script.press(button::SELECT); // closes the keyboard
    script.press(button::SELECT); // cancels
    EXPECT_FALSE(browse(path, dir));
    EXPECT_EQ(s.cursor, 2); // a, a, a and then back to the first a
    EXPECT_FALSE(s.keyboard_open);

    // z: the folder "zoo/"; b: banana; another z after b; then a blank chooses like B.
    script.press(button::START);
    script.type(button::DOWN | button::RIGHT, button::A);
    script.type(ul, button::B);
    script.type(button::DOWN | button::RIGHT, button::A);
    script.type(ul, button::Y).type(ul, button::Y).press(button::B);
    EXPECT_TRUE(browse(path, dir));
    EXPECT_EQ(path, "./roms/Apricot.rom");
}

TEST_F(SelectorTest, PreviewAndCommentOfTheEntry) {
    touch("roms/Knight_Lore.rom");
    touch("roms/other.rom");
    touch("roms/pic/x.rom");
    // The game's slot thumbnail (a name with "_" of its own) and its comment.
    ASSERT_TRUE(testutil::make_dirs({"save", "txt"}));
    SDL_Surface* thumb = f->video.thumbnails[0];
    const uint16_t green = map_rgb(f->video, 0, 255, 0);
    for (int y = 0; y < thumb->h; ++y)
        for (int x = 0; x < thumb->w; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(thumb->pixels) +
                                        y * thumb->pitch)[x] = green;
    ASSERT_TRUE(write_png(thumb, "save/sav_knight_lore_2.png"));
    touch("save/sav_other.png"); // no slot number: not an index entry
    {
        std::ofstream txt("txt/Knight_Lore.txt");
        txt << "A castle, a werewolf and a cauldron to fill before forty days are over\nmore\n";
    }
    {
        std::ofstream txt("txt/other.txt");
        txt << "short\r\n";
    }
    build_file_indexes(f->selector, f->HomeDir);
    ASSERT_EQ(f->selector.thumbnails.size(), 1u);
    EXPECT_EQ(f->selector.thumbnails[0].game, "knight_lore");

    FileSelector& s = f->selector;
    s.kind = FILE_KIND_ROM;
    s.cursor = 2; // ".." pic/ Knight_Lore.rom other.rom
    std::string path, dir = "./roms/";
    script.press(button::SELECT);
    browse(path, dir);
    EXPECT_TRUE(s.preview_loaded);
    EXPECT_EQ(pixel(170, 115), green);
    EXPECT_EQ(pixel(329, 234), green);
    // The first line cut to 59 characters, framed by blanks, cut after 50 and a blank.
    EXPECT_STREQ(s.comment, " A castle, a werewolf and a cauldron to fill befor ");
    const uint16_t yellow = map_rgb(f->video, 255, 255, 0);
    EXPECT_TRUE(has_colour(10, 230, 300, 10, yellow));

    s.cursor = 3;
    script.press(button::SELECT);
    browse(path, dir);
    EXPECT_FALSE(s.preview_loaded);
    EXPECT_STREQ(s.comment, " short ");
    EXPECT_NE(pixel(170, 115), green);

    // A folder has neither.
    s.cursor = 1;
    script.press(button::SELECT);
    browse(path, dir);
    EXPECT_FALSE(s.preview_loaded);
    EXPECT_STREQ(s.comment, "");
    EXPECT_FALSE(has_colour(10, 230, 300, 10, yellow));
}

// A game whose name is shortened in its state files still shows its picture.
TEST_F(SelectorTest, PreviewOfAGameWithALongName) {
    const std::string game(250, 'g');
    touch("roms/" + game + ".rom");
    ASSERT_TRUE(testutil::make_dirs({"save"}));
    ASSERT_TRUE(write_png(
        f->video.thumbnails[0],
        ("save/sav_" + game_name_in_file(game, GAME_FILE_AROUND_SLOT) + "_0.png").c_str()));
    build_file_indexes(f->selector, f->HomeDir);
    FileSelector& s = f->selector;
    s.kind = FILE_KIND_ROM;
    s.cursor = 1;
    std::string path, dir = "./roms/";
    script.press(button::SELECT);
    browse(path, dir);
    EXPECT_TRUE(s.preview_loaded);
}

TEST_F(SelectorTest, SelectorResultsAndStartFolders) {
    provide_system_roms();
    touch("roms/sub/keep.txt");
    ASSERT_TRUE(testutil::copy_tree(kPlainRom, "roms/sub/plain.rom"));
    ASSERT_EQ(symlink("nowhere.rom", "roms/sub/gone.rom"), 0);
    FileSelector& s = f->selector;

    // Cancelled: 0, the start folder unchanged.
    script.press(button::SELECT);
    EXPECT_EQ(file_selector(*f, FILE_KIND_ROM, 0), SelectorResult::Cancelled);
    EXPECT_EQ(s.start_dir[start_dir_index(FILE_KIND_ROM)], "./roms/");

    // A file that no longer exists: -1. ".." gone.rom plain.rom
    s.cursor = 0;
    script.press(button::DOWN).press(button::A).press(button::DOWN).press(button::A);
    EXPECT_EQ(file_selector(*f, FILE_KIND_ROM, 0), SelectorResult::Failed);
    EXPECT_EQ(s.start_dir[start_dir_index(FILE_KIND_ROM)], "./roms/sub/");

    // A ROM: loaded, and the next browse of that kind starts in its folder.
    script.press(button::DOWN).press(button::A);
    EXPECT_EQ(file_selector(*f, FILE_KIND_ROM, 0), SelectorResult::Loaded);
    EXPECT_EQ(f->machine.config.cartridge[0], "./roms/sub/plain.rom");
    EXPECT_EQ(f->GameName, "plain");
    EXPECT_EQ(s.cursor, 2);

    // The cursor is shared: the disk selector opens on entry 2 when it has one.
    touch("disk/a.dsk");
    touch("disk/b.dsk");
    script.press(button::SELECT);
    EXPECT_EQ(file_selector(*f, FILE_KIND_DISK, 1), SelectorResult::Cancelled);
    EXPECT_EQ(s.cursor, 2);
    EXPECT_EQ(s.start_dir[start_dir_index(FILE_KIND_DISK)], "./disk/");
    script.press(button::A);
    EXPECT_EQ(file_selector(*f, FILE_KIND_DISK, 1), SelectorResult::Loaded);
    EXPECT_TRUE(drive_ready(f->machine.drives, 1));
    EXPECT_EQ(f->GameName, "b");
}

} // namespace
