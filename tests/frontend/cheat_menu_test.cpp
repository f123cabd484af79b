// The "Cheats" menu: its lines and messages, the RAM search and the records it fills, the import
// list.
#include <cstring>

#include "common/cheat_editor_script.h"
#include "frontend/cheat_menu.h"
#include "frontend/cheats.h"
#include "frontend/screen_output.h"

namespace {

using CheatMenu = ScriptedTest;
using CheatImport = ScriptedTest;

TEST_F(CheatMenu, ShowsEveryLineWithItsColours) {
    CheatState& s = f->cheats;
    std::vector<uint32_t> twelve;
    for (uint32_t k = 0; k < 12; ++k)
        twelve.push_back(0x100 * (k + 1));
    plant(*f, twelve, 0x00, 0x00); // old 0, new 0: everything matches, twelve planted aside
    std::fill(ram(*f).begin(), ram(*f).end(), 0x55);
    for (uint32_t o : twelve)
        ram(*f)[o] = 0x00;
    s.cheats[0] = {CHEAT_ENABLED, 0xC000, 0xFF, "Lives"};
    s.cheats[1] = {CHEAT_DISABLED, 0x1234, 0x05, "Off"};
    s.selected = 1;
    s.cursor = 2;
    const uint16_t cyan = rgb(0, 255, 255), grey = rgb(128, 128, 128), yellow = rgb(255, 255, 0),
                   pink = rgb(255, 0, 128);
    bool checked = false;
    script.then(
        [&] {
            const Video& v = f->video;
            const char* labels[CHEAT_MENU_LINES] = {
                "Scan Old   :", "Scan New   :", "Poke Value :", "Add Cheat  :", "Save RAM",
                "Enable : ",    "All    : ",    "Value  : ",    "Import : ",    "Edit   : ",
                "Delete : ",    "Load cheat",   "Save cheat",   "Reset cheat",  "Back to Menu"};
            const int ys[CHEAT_MENU_LINES] = {15,  25,  35,  45,  55,  75,  85, 95,
                                              105, 115, 135, 185, 195, 205, 225};
            for (int line = 0; line < CHEAT_MENU_LINES; ++line)
                EXPECT_TRUE(shows_text(v, 50, ys[line], labels[line],
                                       line == 2    ? cyan
                                       : line == 10 ? yellow
                                                    : grey));
            EXPECT_TRUE(shows_text(v, 130, 35, "00", cyan));
            EXPECT_TRUE(shows_text(v, 130, 45, "0100,0200,0300,0400,0500", grey));
            EXPECT_TRUE(shows_text(v, 130, 55, "0600,0700,0800,0900,0A00 ... (12)", grey));
            EXPECT_TRUE(shows_text(v, 130, 65, "[X] C000-FF Lives", grey));
            EXPECT_TRUE(shows_text(v, 130, 75, "[ ] 1234-05 Off", pink));
            EXPECT_TRUE(shows_text(v, 130, 85, "[ ]     -   Empty", grey));
            EXPECT_TRUE(shows_text(v, 130, 155, "[ ]     -   Empty", grey));
            checked = true;
        },
        50);
    script.tap(button::SELECT);
    cheat_menu(*f);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(s.match_count, 12);

    // No match at all.
    s.new_value = 0x77;
    script.then([&] { EXPECT_TRUE(shows_text(f->video, 130, 45, "No match", grey)); }, 50)
        .tap(button::Y);
    cheat_menu(*f);
    EXPECT_TRUE(script.done());
}

TEST_F(CheatMenu, ScanValuesWrapAndSearchAgain) {
    CheatState& s = f->cheats;
    plant(*f, {0x2345}, 0xFF, 0x01);
    s.cursor = 0;
    // Scan Old 0 -> FF (left wraps), Scan New 0 -> 1; a held RIGHT on Poke Value repeats.
    script.tap(button::LEFT)
        .tap(button::DOWN)
        .tap(button::RIGHT)
        .then([&] { EXPECT_EQ(s.match_count, 1); })
        .tap(button::DOWN)
        .press(button::RIGHT, 200)
        .release(button::RIGHT, 400) // acts at once, at 150 and at 300 ms
        .tap(button::SELECT);
    cheat_menu(*f);
    EXPECT_EQ(s.old_value, 0xFF);
    EXPECT_EQ(s.new_value, 0x01);
    EXPECT_EQ(s.poke_value, 3);
    ASSERT_EQ(s.match_count, 1);
    EXPECT_EQ(s.matches[0], 0x2345u);
}

TEST_F(CheatMenu, AddCheatFillsEmptyRecordsThenTheSelectedOne) {
    CheatState& s = f->cheats;
    plant(*f, {0x11, 0x22, 0x33, 0x44, 0x12345}, 0x10, 0x0F);
    s.old_value = 0x10;
    s.new_value = 0x0F;
    s.poke_value = 0x63;
    for (int k = 0; k < CHEAT_COUNT; ++k)
        if (k != 2 && k != 5 && k != 9) s.cheats[k] = {CHEAT_DISABLED, 0x9000u + k, 1, "kept"};
    s.cursor = 3;
    s.selected = 4;
    script.tap(button::A);
    script.tap(button::SELECT);
    cheat_menu(*f);
    // Three empty records take the first three matches.
    EXPECT_EQ(s.cheats[2].address, 0x11u);
    EXPECT_EQ(s.cheats[5].address, 0x22u);
    EXPECT_EQ(s.cheats[9].address, 0x33u);
    EXPECT_EQ(s.cheats[9].status, CHEAT_ENABLED);
    EXPECT_EQ(s.cheats[9].value, 0x63);
    EXPECT_STREQ(s.cheats[9].comment, "Cheat 0033");
    EXPECT_EQ(s.cheats[4].address, 0x9004u);

    // All full: the selected record takes the first match, once.
    script.tap(button::B).tap(button::SELECT);
    cheat_menu(*f);
    EXPECT_EQ(s.cheats[4].address, 0x11u);
    EXPECT_EQ(s.cheats[3].address, 0x9003u);

    // A match past 64 KB keeps its offset, and the frame end writes that very byte.
    clear_cheats(s);
    plant(*f, {0x12345}, 0x10, 0x0F);
    script.tap(button::A).tap(button::SELECT);
    cheat_menu(*f);
    EXPECT_EQ(s.cheats[0].address, 0x12345u);
    EXPECT_STREQ(s.cheats[0].comment, "Cheat 12345");
    ram(*f)[0x12345] = 0;
    apply_cheats(f->cheats, f->machine.mem.ram_block);
    EXPECT_EQ(ram(*f)[0x12345], 0x63);
    EXPECT_EQ(ram(*f)[0x2345], 0);
}

// The message each one-second pause showed.
::testing::AssertionResult message(const Frontend& f, const Screen& s, const char* text,
                                   uint16_t colour) {
    return shows_text(f.video, s, 190, 180, text, colour);
}

TEST_F(CheatMenu, RecordLinesAndTheirMessages) {
    CheatState& s = f->cheats;
    s.cheats[0] = {CHEAT_ENABLED, 0x100, 0x10, "a"};
    s.cheats[2] = {CHEAT_DISABLED, 0x102, 0x20, "c"};
    s.cursor = 5; // Enable
    s.selected = 0;
    keep_screens_at_delays(1000);
    script
        .tap(button::A)     // cheat 0 off
        .tap(button::RIGHT) // select cheat 1
        .tap(button::B)     // empty
        .tap(button::DOWN)  // All: the first one toggles (on), the rest follow
        .tap(button::A)
        .tap(button::DOWN)  // Value
        .tap(button::RIGHT) // select cheat 2
        .tap(button::A)
        .tap(button::A)
        .tap(button::B) // 0x21
        .tap(button::DOWN)
        .tap(button::DOWN)
        .tap(button::DOWN) // Delete
        .tap(button::LEFT) // select cheat 1 (empty)
        .tap(button::A)
        .tap(button::LEFT) // select cheat 0
        .tap(button::A)    // cleared
        .tap(button::SELECT);
    cheat_menu(*f);
    EXPECT_EQ(s.cheats[0].status, CHEAT_EMPTY);
    EXPECT_EQ(s.cheats[2].status, CHEAT_ENABLED);
    EXPECT_EQ(s.cheats[2].value, 0x21);
    EXPECT_EQ(s.selected, 0);
    EXPECT_EQ(s.cursor, 10);
    EXPECT_TRUE(script.done());
    const uint16_t yellow = rgb(255, 255, 0);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_TRUE(message(*f, screens[0], "Cheat is empty !", yellow));
    EXPECT_TRUE(message(*f, screens[1], "Cheat is empty !", yellow));

    clear_cheats(s);
    s.cursor = 6;
    screens.clear();
    script.tap(button::RIGHT).tap(button::SELECT);
    cheat_menu(*f);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(message(*f, screens[0], "Cheats are empty !", yellow));
}

TEST_F(CheatMenu, SaveResetAndTheirMessages) {
    CheatState& s = f->cheats;
    s.cheats[0] = {CHEAT_ENABLED, 0xC000, 0x03, "Lives"};
    s.cursor = 12; // Save cheat
    keep_screens_at_delays(1000);
    std::string saved;
    script.tap(button::A)
        .then([&] {
            saved = read_file(at_home("cht/knight.cht"));
            f->HomeDir = at_home("missing");
        })
        .tap(button::A)
        .tap(button::RTRIGGER); // reset
    for (int k = 0; k < 12; ++k)
        script.tap(button::UP); // 12 -> 0
    script
        .tap(button::UP)   // 0 -> 14
        .tap(button::DOWN) // 14 -> 0
        .tap(button::UP)
        .tap(button::A); // Back to Menu
    cheat_menu(*f);
    EXPECT_EQ(saved, "1,c000,3,Lives\n");
    EXPECT_EQ(s.cheats[0].status, CHEAT_EMPTY);
    EXPECT_EQ(s.cursor, 14);
    EXPECT_TRUE(script.done());
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_TRUE(message(*f, screens[0], "File saved !", rgb(255, 255, 0)));
    EXPECT_TRUE(message(*f, screens[1], "Can't save file !", rgb(255, 0, 0)));
    EXPECT_TRUE(message(*f, screens[2], "Reset cheat !", rgb(255, 255, 0)));
    // Leaving clears the screen.
    EXPECT_EQ(screen_pixel(200, 120), 0);
}

TEST_F(CheatMenu, SaveRamTakesANewSnapshot) {
    CheatState& s = f->cheats;
    ram(*f)[0x500] = 0x10;
    s.cursor = 4;
    s.old_value = 0x10;
    s.new_value = 0x0F;
    keep_screens_at_delays(1000);
    script.then([&] { ram(*f)[0x500] = 0x0F; }, 10).tap(button::A).tap(button::SELECT);
    cheat_menu(*f); // the first opening snapshots RAM with 0x10 at 0x500
    EXPECT_EQ(s.snapshot.size(), CHEAT_SNAPSHOT_MIN);
    EXPECT_EQ(s.snapshot[0x500], 0x0F);
    EXPECT_EQ(s.match_count, 0);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(message(*f, screens[0], "Ram saved !", rgb(255, 255, 0)));
}

// What the search is for: snapshot, play, search for the byte that went from 5 to 4, add it
// with the value wanted, and the frame end holds it there.
TEST_F(CheatMenu, FoundByteIsHeldAtEveryFrame) {
    CheatState& s = f->cheats;
    ram(*f)[0x0777] = 5; // lives
    ram(*f)[0x1777] = 5; // another byte that happens to hold 5 too
    script.tap(button::SELECT);
    cheat_menu(*f); // the first opening takes the snapshot
    ram(*f)[0x0777] = 4;
    auto taps = [&](ButtonMask b, int n) {
        for (int k = 0; k < n; ++k)
            script.tap(b);
    };
    taps(button::RIGHT, 5);
    script.tap(button::DOWN);
    taps(button::RIGHT, 4);
    script.tap(button::DOWN);
    taps(button::RIGHT, 9);
    script.tap(button::DOWN).then([&] {
        EXPECT_TRUE(shows_text(f->video, 130, 45, "0777", rgb(0, 255, 255)));
    });
    script.tap(button::A).tap(button::SELECT);
    cheat_menu(*f);
    EXPECT_TRUE(script.done());
    ASSERT_EQ(s.match_count, 1);
    ASSERT_EQ(s.cheats[0].status, CHEAT_ENABLED);
    EXPECT_EQ(s.cheats[0].address, 0x777u);
    for (int frame = 0; frame < 5; ++frame) {
        ram(*f)[0x0777] = uint8_t(3 - frame); // the game takes a life at every frame
        present_frame(*f);
        EXPECT_EQ(ram(*f)[0x0777], 9);
    }
    EXPECT_EQ(ram(*f)[0x1777], 5);
}

// START with both triggers ends the program at once, from the menu and from the import list.
TEST_F(CheatMenu, StartWithBothTriggersEndsTheProgram) {
    const ButtonMask all = button::START | button::LTRIGGER | button::RTRIGGER;
    script.tap(all);
    cheat_menu(*f); // a menu waiting on would fail: the script has nothing more
    EXPECT_TRUE(program_ending(*f));
    EXPECT_EQ(f->platform.exit_code, 0);
    f->platform.ending = false;
    script.tap(all);
    EXPECT_FALSE(import_cheat(*f, 0));
    EXPECT_TRUE(program_ending(*f));
    EXPECT_EQ(f->platform.exit_code, 0);
}

TEST_F(CheatImport, ListFromTheSharedFile) {
    write_file(at_home("cheat.txt"), "Knight lore\r\n"
                                     "   \n"
                                     "\n"
                                     "1234-56 Infinite lives for everyone here\n"
                                     "zz-1 not a cheat\n"
                                     "40000-1ff   far\n"
                                     "c0c0-7\n");
    const uint16_t pink = rgb(255, 0, 128), grey = rgb(128, 128, 128);
    script.then(
        [&] {
            EXPECT_TRUE(shows_text(f->video, 40, 5, "Knight lore", pink));
            EXPECT_TRUE(
                shows_text(f->video, 40, 15, "1234-56 Infinite lives for everyone here", grey));
            EXPECT_TRUE(shows_text(f->video, 40, 25, "zz-1 not a cheat", grey));
        },
        50);
    script
        .tap(button::A) // the title does not parse
        .tap(button::DOWN)
        .tap(button::A);
    EXPECT_TRUE(import_cheat(*f, 4));
    const Cheat& c = f->cheats.cheats[4];
    EXPECT_EQ(c.status, CHEAT_ENABLED);
    EXPECT_EQ(c.address, 0x1234u);
    EXPECT_EQ(c.value, 0x56);
    EXPECT_STREQ(c.comment, "Infinite lives for every");
    ASSERT_EQ(f->cheats.import_lines.size(), 5u);

    // Modulo the RAM size and the low byte; a line without a comment. RIGHT goes to the last.
    script.tap(button::RIGHT).tap(button::UP).tap(button::B);
    EXPECT_TRUE(import_cheat(*f, 0));
    EXPECT_EQ(f->cheats.cheats[0].address, 0x40000u % 0x20000u);
    EXPECT_EQ(f->cheats.cheats[0].value, 0xFF);
    EXPECT_STREQ(f->cheats.cheats[0].comment, "far");
    script.tap(button::RIGHT).tap(button::A);
    EXPECT_TRUE(import_cheat(*f, 1));
    EXPECT_STREQ(f->cheats.cheats[1].comment, "");
    EXPECT_EQ(f->cheats.cheats[1].value, 7);

    // The list stays for the run; SELECT takes nothing.
    write_file(at_home("cheat.txt"), "");
    script.tap(button::SELECT);
    EXPECT_FALSE(import_cheat(*f, 2));
    EXPECT_EQ(f->cheats.import_lines.size(), 5u);
}

TEST_F(CheatImport, MissingFileAndPaging) {
    script.then(
        [&] {
            EXPECT_TRUE(shows_text(f->video, 40, 5, "no cheat file found !", rgb(255, 0, 128)));
        },
        50);
    script.tap(button::A).tap(button::SELECT);
    EXPECT_FALSE(import_cheat(*f, 0));
    EXPECT_EQ(f->cheats.cheats[0].status, CHEAT_EMPTY);

    // Fifty lines: RIGHT pages by 22, the view follows; LEFT pages back.
    CheatState& s = f->cheats;
    s.import_loaded = false;
    std::string text;
    for (int k = 0; k < 50; ++k)
        text +=
            std::to_string(100 + k) + "-" + std::to_string(k) + " line " + std::to_string(k) + "\n";
    write_file(at_home("cheat.txt"), text);
    script.tap(button::RIGHT)
        .tap(button::RIGHT)
        .then([&] {
            // Line 44 is the cursor, the last of the 22 shown from line 23.
            EXPECT_TRUE(shows_text(f->video, 40, 5, "123-23 line 23", rgb(128, 128, 128)));
            EXPECT_TRUE(shows_text(f->video, 40, 5 + 21 * 10, "144-44 line 44", rgb(255, 0, 128)));
        })
        .tap(button::RIGHT)
        .tap(button::LEFT)
        .tap(button::A);
    EXPECT_TRUE(import_cheat(*f, 0));
    EXPECT_STREQ(s.cheats[0].comment, "line 27"); // 44 -> 49 (the last) -> 27
}

// A "cheat.txt" that holds no line at all (only blank lines, or lines that start with a NUL
// byte): paging and taking a line find nothing and touch no line.
TEST_F(CheatImport, PagingAndTakingOnAnEmptyListTakeNothing) {
    // Blank lines, and a line that starts with NUL bytes (read as an empty line).
    const char text[] = "   \r\n\n\0\0\0"
                        "00l a0\n";
    write_file(at_home("cheat.txt"), std::string(text, sizeof text - 1));
    script.tap(button::RIGHT).tap(button::A).tap(button::DOWN).tap(button::B).tap(button::SELECT);
    EXPECT_FALSE(import_cheat(*f, 3));
    EXPECT_TRUE(f->cheats.import_lines.empty());
    EXPECT_EQ(f->cheats.cheats[3].status, CHEAT_EMPTY);
}

} // namespace
