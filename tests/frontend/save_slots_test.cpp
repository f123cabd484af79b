// The game name and the five save-state slots with their thumbnails.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/menu_script.h"
#include "core/savestate.h"
#include "frontend/main_menu.h"

namespace {

using SlotTest = MenuTest;

void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

TEST_F(SlotTest, GameNameRules) {
    const std::string a300(300, 'a');
    const struct {
        const char* label;
        std::string name;
        std::string game;
    } cases[] = {
        {"folders are dropped", "/roms/msx/knight", "knight"},
        {"no folder", "knight", "knight"},
        {"state file of a game", "save/sav_knight_3", "knight"},
        {"digit 5 still counts", "sav_knight_5", "knight"},
        {"digit 6 does not", "sav_knight_6", "sav_knight_6"},
        {"a letter does not", "sav_knight_x", "sav_knight_x"},
        {"nothing after the last _", "sav_knight_", "sav_knight_"},
        {"game with _ in its name", "sav_my_game_0", "my_game"},
        {"prefix only", "sav_", "sav_"},
        {"empty game of a state", "sav__2", "carta"},
        {"empty", "", "carta"},
        {"empty base name", "roms/", "carta"},
        {"cut to 255 bytes", a300, std::string(255, 'a')},
        {"state of a long name", "sav_" + a300 + "_1", std::string(255, 'a')},
        // 254 bytes and a two-byte character: the character would be cut in half.
        {"not inside a character", std::string(254, 'a') + "\xC3\xA9", std::string(254, 'a')},
    };
    for (const auto& c : cases) {
        set_game_name(*f, c.name.c_str());
        EXPECT_EQ(f->GameName, c.game) << c.label;
        EXPECT_LE(f->GameName.size(), GAME_NAME_MAX) << c.label;
    }
    set_game_name(*f, nullptr);
    EXPECT_EQ(f->GameName, "carta");
}

TEST_F(SlotTest, ScanFindsStatesThumbnailsAndComment) {
    const uint16_t blue = rgb(0, 0, 255);
    touch(at_home("save/sav_knight_0.sta"));
    touch(at_home("save/sav_knight_2.sta"));
    ASSERT_TRUE(write_plain_png(*f, at_home("save/sav_knight_2.png"), 160, 120, blue));
    ASSERT_TRUE(write_plain_png(*f, at_home("save/sav_knight_3.png"), 160, 120, blue)); // no state
    touch(at_home("save/sav_knight_4.sta"));
    ASSERT_TRUE(write_plain_png(*f, at_home("save/sav_knight_4.png"), 161, 120, blue)); // too wide
    touch(at_home("save/sav_other_1.sta"));
    touch(at_home("txt/knight.txt"));

    set_game_name(*f, "roms/sav_knight_1"); // a state file's name finds its game's slots
    ASSERT_EQ(f->GameName, "knight");
    const int used[] = {1, 0, 1, 0, 1}, thumb[] = {0, 0, 1, 0, 0};
    for (int k = 0; k < SAVE_SLOT_COUNT; ++k) {
        EXPECT_EQ(f->slots[k].used, used[k]) << k;
        EXPECT_EQ(f->slots[k].has_thumbnail, thumb[k]) << k;
    }
    EXPECT_EQ(pixel(f->slots[2].thumbnail, 159, 119), blue);
    EXPECT_EQ(f->menu.comment_flag, 1);

    set_game_name(*f, "other"); // a new game: every record is scanned afresh
    for (int k = 0; k < SAVE_SLOT_COUNT; ++k) {
        EXPECT_EQ(f->slots[k].used, k == 1) << k;
        EXPECT_EQ(f->slots[k].has_thumbnail, 0) << k;
    }
    EXPECT_EQ(f->menu.comment_flag, 0);
}

TEST_F(SlotTest, SaveAndLoadWithThumbnail) {
    Machine& m = f->machine;
    // A picture whose every pixel differs from its neighbours: the thumbnail takes (2x, 2y).
    for (int y = 0; y < EMULATOR_HEIGHT; ++y)
        for (int x = 0; x < EMULATOR_WIDTH; ++x)
            pixel(f->video.emulator, x, y) = uint16_t(x * 7 + y * 331);
    m.cpu.pc = 0x4321;
    m.mem.ram_block[100] = 0x5A;

    ASSERT_TRUE(save_to_slot(*f, 1));
    EXPECT_TRUE(exists("save/sav_knight_1.sta"));
    EXPECT_TRUE(exists("save/sav_knight_1.png"));
    EXPECT_TRUE(testutil::temporary_files(f->HomeDir + "/save").empty());
    EXPECT_EQ(f->slots[1].used, 1);
    EXPECT_EQ(f->slots[1].has_thumbnail, 1);
    EXPECT_EQ(f->GameName, "knight"); // saving never renames
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {159, 119}, {80, 33}})
        EXPECT_EQ(pixel(f->slots[1].thumbnail, x, y), pixel(f->video.emulator, 2 * x, 2 * y));

    m.cpu.pc = 0;
    m.mem.ram_block[100] = 0;
    ASSERT_TRUE(load_from_slot(*f, 1));
    EXPECT_EQ(m.cpu.pc, 0x4321);
    EXPECT_EQ(m.mem.ram_block[100], 0x5A);
    EXPECT_FALSE(load_from_slot(*f, 2)); // no file

    // The thumbnail file is read back by the next scan.
    SDL_FillRect(f->slots[1].thumbnail, nullptr, 0);
    set_game_name(*f, "knight");
    EXPECT_EQ(f->slots[1].has_thumbnail, 1);
    EXPECT_EQ(pixel(f->slots[1].thumbnail, 80, 33), pixel(f->video.emulator, 160, 66));
}

TEST_F(SlotTest, SlotsOutsideTheFiveGiveOne) {
    for (int slot : {-1, 5, 1000}) {
        EXPECT_FALSE(save_to_slot(*f, slot)) << slot;
        EXPECT_FALSE(load_from_slot(*f, slot)) << slot;
        EXPECT_FALSE(delete_slot(*f, slot)) << slot;
    }
    EXPECT_FALSE(exists("save/sav_knight_5.sta"));
}

TEST_F(SlotTest, DeleteKeepsOnlySlotZerosPicture) {
    for (int slot : {0, 2}) {
        ASSERT_TRUE(save_to_slot(*f, slot));
        const std::string base = "save/sav_knight_" + std::to_string(slot);
        ASSERT_TRUE(exists(base + ".png"));
        EXPECT_TRUE(delete_slot(*f, slot));
        EXPECT_FALSE(exists(base + ".sta")) << slot;
        EXPECT_EQ(exists(base + ".png"), slot == 0) << slot;
        EXPECT_EQ(f->slots[slot].used, 0);
        EXPECT_EQ(f->slots[slot].has_thumbnail, 0);
    }
    // A state that is gone already: the error comes back and the record stays as it was.
    f->slots[3].used = 1;
    EXPECT_FALSE(delete_slot(*f, 3));
    EXPECT_EQ(f->slots[3].used, 1);
}

TEST_F(SlotTest, FailedWritesLeaveTheRecords) {
    // No save folder: nothing is written and the slot keeps its record.
    f->HomeDir = at_home("nowhere");
    f->slots[1] = SaveSlot{f->slots[1].thumbnail, 0, 0};
    EXPECT_FALSE(save_to_slot(*f, 1));
    EXPECT_EQ(f->slots[1].used, 0);

    // The state is written but its picture cannot be: the slot is used without a thumbnail.
    f->HomeDir = home;
    ASSERT_TRUE(std::filesystem::create_directory(at_home("save/sav_knight_4.png")));
    f->slots[4].has_thumbnail = 1;
    EXPECT_TRUE(save_to_slot(*f, 4));
    EXPECT_EQ(f->slots[4].used, 1);
    EXPECT_EQ(f->slots[4].has_thumbnail, 0);

    // A state written over an older one replaces it whole.
    f->machine.cpu.pc = 0x1111;
    ASSERT_TRUE(save_to_slot(*f, 0));
    f->machine.cpu.pc = 0x2222;
    ASSERT_TRUE(save_to_slot(*f, 0));
    f->machine.cpu.pc = 0;
    ASSERT_TRUE(load_from_slot(*f, 0));
    EXPECT_EQ(f->machine.cpu.pc, 0x2222);
}

// A game name too long for one of its file names is cut there and ends in a hash of the whole
// name; a name that fits is used as it is, so the files stored under it are still found.
TEST_F(SlotTest, LongGameNamesAreShortenedInFileNames) {
    const std::string a245(245, 'a'), a246(246, 'a'), a251(251, 'a');
    const struct {
        std::string game;
        size_t around;
        bool as_is;
    } cases[] = {
        {"knight", 10, true},
        {a245, 10, true},
        {a246, 10, false},
        {a246, 4, true},
        {a251, 4, true},
        {a251 + "a", 4, false},
        {std::string(255, 'a'), 10, false},
    };
    for (const auto& c : cases) {
        const std::string name = game_name_in_file(c.game, c.around);
        if (c.as_is) {
            EXPECT_EQ(name, c.game) << c.game.size() << "+" << c.around;
            continue;
        }
        EXPECT_EQ(name.size(), GAME_FILE_NAME_MAX) << c.game.size() << "+" << c.around;
        EXPECT_EQ(name.compare(0, 236, c.game, 0, 236), 0);
        EXPECT_EQ(name[236], '~');
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 237), std::string::npos);
    }
    // Long names that differ only at their ends name files of their own.
    EXPECT_NE(game_name_in_file(a245 + "xyzzy", 10), game_name_in_file(a245 + "xyzzz", 10));
    // The cut is made before a UTF-8 sequence, not inside it.
    const std::string accented = std::string(235, 'a') + "\xC3\xA9" + std::string(20, 'b');
    const std::string cut = game_name_in_file(accented, 10);
    EXPECT_EQ(cut.size(), 244u);
    EXPECT_EQ(cut.substr(0, 236), std::string(235, 'a') + "~");

    // A ROM with a 250-byte name: its states and pictures are saved, found and loaded again;
    // its key-mapping file keeps the whole name (it fits).
    const std::string rom = std::string(250, 'r');
    set_game_name(*f, ("roms/" + rom).c_str());
    f->machine.cpu.pc = 0x4321;
    ASSERT_TRUE(save_to_slot(*f, 1));
    const std::string stored = "save/sav_" + game_name_in_file(rom, 10) + "_1";
    EXPECT_TRUE(exists(stored + ".sta"));
    EXPECT_TRUE(exists(stored + ".png"));
    set_game_name(*f, ("roms/" + rom).c_str());
    EXPECT_EQ(f->slots[1].used, 1);
    EXPECT_EQ(f->slots[1].has_thumbnail, 1);
    f->machine.cpu.pc = 0;
    ASSERT_TRUE(load_from_slot(*f, 1));
    EXPECT_EQ(f->machine.cpu.pc, 0x4321);
    EXPECT_EQ(game_file_path(*f, "kbd", "kbd"), f->HomeDir + "/kbd/" + rom + ".kbd");
}

// Names come from files the user picked: nothing may overflow, whatever their length.
TEST_F(SlotTest, LongNamesStayBounded) {
    // 200 bytes: the state file name still fits the file system.
    set_game_name(*f, std::string(200, 'k').c_str());
    EXPECT_TRUE(save_to_slot(*f, 1));
    set_game_name(*f, std::string(200, 'k').c_str());
    EXPECT_EQ(f->slots[1].used, 1);
    EXPECT_EQ(f->slots[1].has_thumbnail, 1);

    // 255 bytes: "sav_..._1.sta" would be longer than a file name may be; the state goes
    // under the shortened name.
    set_game_name(*f, std::string(4000, 'n').c_str());
    ASSERT_EQ(f->GameName.size(), GAME_NAME_MAX);
    EXPECT_TRUE(save_to_slot(*f, 1));
    EXPECT_TRUE(load_from_slot(*f, 1));
    set_game_name(*f, "knight");

    // A home folder too long for any path buffer: the path is refused, not cut short.
    f->HomeDir = std::string(GAME_PATH_SIZE, 'h');
    char path[GAME_PATH_SIZE];
    EXPECT_FALSE(slot_file_path(*f, 0, "sta", path, sizeof path));
    EXPECT_FALSE(save_to_slot(*f, 0));
    EXPECT_FALSE(delete_slot(*f, 0));
    set_game_name(*f, "knight");
    for (const SaveSlot& s : f->slots)
        EXPECT_EQ(s.used, 0);

    // Drawing the long name: the title is cut to its 29 characters.
    f->HomeDir = home;
    set_game_name(*f, std::string(4000, 'n').c_str());
    draw_main_menu(*f);
    const Screen s = copy_screen(f->video);
    EXPECT_TRUE(shows_text(f->video, s, 360 - 29 * 6, 5, "Game: nnnnnnnnnnnnnnnnnnnnnnn",
                           rgb(255, 255, 255)));
}

} // namespace
