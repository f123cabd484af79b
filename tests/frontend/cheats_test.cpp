// The cheat list: the ".cht" file read and written, the bytes poked at every frame end, the
// RAM search.
#include <cstring>

#include "common/cheat_editor_script.h"
#include "frontend/cheats.h"
#include "frontend/screen_output.h"

namespace {

using CheatFile = ScriptedTest;

// A line becomes a cheat only with status 1 or 2, a hex address, a hex value and a third comma;
// the comment after it may be empty. Rejected lines take no slot, so the accepted ones fill the
// list from slot 0 without gaps, and reading stops mattering once CHEAT_COUNT slots are full.
TEST_F(CheatFile, ReadsTheLinesThatAreCheats) {
    const std::string path = at_home("cht/knight.cht");
    const std::string long_comment(600, 'c'); // past the 512-byte line buffer
    // Only the first three commas split a line, so "x,y,z" stays whole as a comment. LF, CR LF and
    // a lone CR all end a line: "1,30,7," is found right behind a CR.
    write_file(path, "# lives and power\n"
                     "1,c000,ff,Infinite lives\r\n"
                     "2,1234,5,Switched off\n"
                     "0,100,1,status zero is no cheat\n"
                     "x,100,1,no status\n"
                     "1,zz,1,no address\n"
                     "1,100,,no value\n"
                     "1,100,2 two commas only\n"
                     "3,100,2,unknown status\n"
                     "1,ABCD,EF,A comment longer than twenty-four characters\n"
                     "1,10,ff," +
                         long_comment +
                         "\n"
                         "2,20,1,x,y,z\rno line end: CR only\r"
                         "1,30,7,\n"
                         "1,40,8,seventh\n"
                         "1,50,9,eighth\n"
                         "1,60,a,ninth\n"
                         "1,70,b,tenth\n"
                         "1,80,c,eleventh is ignored\n");
    // Rejected lines do not make the read fail.
    EXPECT_TRUE(read_cheat_file(f->cheats, path.c_str()));
    const Cheat* c = f->cheats.cheats;
    struct Expect {
        uint8_t status;
        uint32_t address;
        uint8_t value;
        const char* comment;
    } expected[CHEAT_COUNT] = {
        {1, 0xC000, 0xFF, "Infinite lives"},
        {2, 0x1234, 0x05, "Switched off"},
        {1, 0xABCD, 0xEF, "A comment longer than tw"},
        {1, 0x10, 0xFF, "cccccccccccccccccccccccc"}, // the rest of the long line is dropped
        {2, 0x20, 0x01, "x,y,z"},
        {1, 0x30, 0x07, ""},
        {1, 0x40, 0x08, "seventh"},
        {1, 0x50, 0x09, "eighth"},
        {1, 0x60, 0x0A, "ninth"},
        {1, 0x70, 0x0B, "tenth"},
    };
    for (int k = 0; k < CHEAT_COUNT; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(c[k].status, expected[k].status);
        EXPECT_EQ(c[k].address, expected[k].address);
        EXPECT_EQ(c[k].value, expected[k].value);
        EXPECT_STREQ(c[k].comment, expected[k].comment);
    }
}

// Slots 3 and 7 are filled on purpose: the file holds no trace of empty slots, so the two cheats
// come back in slots 0 and 1.
TEST_F(CheatFile, MissingFileLeavesNoCheatAndWriteReadsBack) {
    Cheat& c = f->cheats.cheats[3];
    c.status = CHEAT_DISABLED;
    c.address = 0x1A2B3; // past 64 KB: kept whole
    c.value = 0x42;
    set_cheat_comment(c, "far away");
    f->cheats.cheats[7] = {CHEAT_ENABLED, 0xC001, 0x09, "second"};
    ASSERT_TRUE(write_cheat_file(f->cheats, game_file_path(*f, "cht", "cht").c_str()));
    // Address and value are written as lowercase hex without padding, so 0x09 becomes "9".
    EXPECT_EQ(read_file(at_home("cht/knight.cht")), "2,1a2b3,42,far away\n1,c001,9,second\n");

    // Slots 3 and 7 are still filled here, so this also shows that a failed read empties the list
    // rather than keeping the old cheats.
    EXPECT_FALSE(read_cheat_file(f->cheats, at_home("cht/none.cht").c_str()));
    for (const Cheat& k : f->cheats.cheats)
        EXPECT_EQ(k.status, CHEAT_EMPTY);

    read_cheat_file(f->cheats, at_home("cht/knight.cht").c_str());
    EXPECT_EQ(f->cheats.cheats[0].address, 0x1A2B3u);
    EXPECT_EQ(f->cheats.cheats[0].status, CHEAT_DISABLED);
    EXPECT_STREQ(f->cheats.cheats[1].comment, "second");

    // The write does not create missing folders; it reports failure.
    f->HomeDir = at_home("no such folder");
    EXPECT_FALSE(write_cheat_file(f->cheats, game_file_path(*f, "cht", "cht").c_str()));
}

TEST_F(CheatFile, OnlyEnabledCheatsAreWrittenAtEveryFrameEnd) {
    CheatState& s = f->cheats;
    s.cheats[0] = {CHEAT_ENABLED, 0x100, 0x63, ""};
    s.cheats[1] = {CHEAT_DISABLED, 0x101, 0x64, ""};
    s.cheats[2] = {CHEAT_ENABLED, 0x20000 + 0x102, 0x65, ""}; // RAM is 128 KB: wraps to 0x102
    for (int frame = 0; frame < 3; ++frame) {
        // Zeroed before each frame, so a value left from the frame before cannot pass for a new
        // write.
        ram(*f)[0x100] = ram(*f)[0x101] = ram(*f)[0x102] = 0;
        present_frame(*f);
        EXPECT_EQ(ram(*f)[0x100], 0x63);
        EXPECT_EQ(ram(*f)[0x101], 0);
        EXPECT_EQ(ram(*f)[0x102], 0x65);
    }
    // An empty block has no byte an address could wrap to; returning normally is the whole check.
    ram(*f).clear(); // no machine yet: nothing to write
    apply_cheats(f->cheats, f->machine.mem.ram_block);
}

// A match needs both halves: the snapshot holds old_value and RAM holds new_value. 0x20 fails the
// second, 0x30 the first, and 0x1FFFF is the last byte of the 128 KB.
TEST_F(CheatFile, SearchNarrowsToBytesThatChangedFromOldToNew) {
    CheatState& s = f->cheats;
    plant(*f, {0x10, 0x4000, 0x1FFFF}, 0x10, 0x0F);
    s.snapshot[0x20] = 0x10; // held 0x10, still does
    ram(*f)[0x20] = 0x10;
    ram(*f)[0x30] = 0x0F; // holds 0x0F, held something else
    s.old_value = 0x10;
    s.new_value = 0x0F;
    ram_search(f->cheats, f->machine.mem.ram_block);
    // Asserted, since the entries read below count only if three were found; they come in rising
    // address order.
    ASSERT_EQ(s.match_count, 3);
    EXPECT_EQ(s.matches[0], 0x10u);
    EXPECT_EQ(s.matches[1], 0x4000u);
    EXPECT_EQ(s.matches[2], 0x1FFFFu);
    // The byte moves on: the next search with the new values narrows further.
    ram(*f)[0x4000] = 0x0E;
    // old_value is not set again. 0x10 and 0x1FFFF still hold 0x0F, so they drop out.
    s.new_value = 0x0E;
    ram_search(f->cheats, f->machine.mem.ram_block);
    ASSERT_EQ(s.match_count, 1);
    EXPECT_EQ(s.matches[0], 0x4000u);
}

} // namespace
