// The ".kbd" file: what it writes, how it reads any text back over the defaults.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/key_mapping_fixture.h"
#include "common/test_files.h"
#include "input/key_file.h"

namespace {

using KbdFile = KeyMappingTest;

TEST_F(KbdFile, WritesEverySlotInOrderThenTheKeyCount) {
    testutil::TempDir dir;
    keys.current.slot[LAYER_RIGHT][SLOT_Y] = -1;
    const std::string path = dir.file("out.kbd");
    ASSERT_TRUE(save_key_mapping(keys, path.c_str()));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0], "UP=87");
    EXPECT_EQ(lines[8], "SELECT=-1");
    EXPECT_EQ(lines[10], "LTRIGGER=-2");
    EXPECT_EQ(lines[16], "JOY_LEFT=125");
    EXPECT_EQ(lines[17 + 4], "L_X=132");
    EXPECT_EQ(lines[17 + 13], "L_JOY_UP=10");
    EXPECT_EQ(lines[34 + 7], "R_Y=-1");
    EXPECT_EQ(lines[50], "R_JOY_LEFT=86");
    EXPECT_EQ(lines[51], "KEYS=141");
    // Reading it back gives the same mapping.
    reset_key_mapping(keys);
    ASSERT_TRUE(load_key_mapping(keys, path.c_str()));
    EXPECT_EQ(keys.current.slot[LAYER_RIGHT][SLOT_Y], -1);
    EXPECT_EQ(std::memcmp(keys.current.slot[LAYER_STANDARD], kDefaultKeyLayers.slot[0],
                          sizeof kDefaultKeyLayers.slot[0]),
              0);
    EXPECT_FALSE(save_key_mapping(keys, dir.file("no/such/folder.kbd").c_str()));
}

// A file from before fast-forward and rewind (no KEYS line) gets them in the slots that still
// hold the old defaults there; a slot the user changed, and any slot of a newer file, stays.
TEST_F(KbdFile, OlderFilesGetFastForwardAndRewind) {
    testutil::TempDir dir;
    const std::string old_file = dir.file("old.kbd");
    std::ofstream(old_file) << "L_RIGHT=88\nL_LEFT=86\nL_JOY_RIGHT=2\nL_JOY_LEFT=7\nL_X=132\n";
    ASSERT_TRUE(load_key_mapping(keys, old_file.c_str()));
    EXPECT_EQ(keys.current.slot[LAYER_LEFT][SLOT_RIGHT], C_FASTFWD);
    EXPECT_EQ(keys.current.slot[LAYER_LEFT][SLOT_LEFT], C_REWIND);
    EXPECT_EQ(keys.current.slot[LAYER_LEFT][SLOT_JOY_RIGHT], C_FASTFWD);
    EXPECT_EQ(keys.current.slot[LAYER_LEFT][SLOT_JOY_LEFT], 7);
    const std::string new_file = dir.file("new.kbd");
    std::ofstream(new_file) << "L_JOY_RIGHT=2\nkeys=141\n";
    ASSERT_TRUE(load_key_mapping(keys, new_file.c_str()));
    EXPECT_EQ(keys.current.slot[LAYER_LEFT][SLOT_JOY_RIGHT], 2);
    EXPECT_EQ(keys.current.slot[LAYER_LEFT][SLOT_JOY_LEFT], C_REWIND); // not named: default
}

TEST_F(KbdFile, ReadsOverTheDefaultsWhateverTheLinesHold) {
    testutil::TempDir dir;
    // The current mapping is not the base: a slot missing from the file gets its default.
    keys.current.slot[LAYER_STANDARD][SLOT_B] = 5;
    keys.left_layer = 1;
    const std::string path = dir.file("knight.kbd");
    {
        std::ofstream out(path, std::ios::binary);
        out << "# comment=1\n"
            << "L_X=85\r\n"
            << "up=10\n"
            << "r_joy_left=+7 trailing\n"
            << "no equals sign\n"
            << "UNKNOWN=3\n"
            << "Y=999\n"
            << "X=-50\n"
            << "JOY_FIRE\n"
            << std::string(1000, 'A') << "=4\n"
            << "START=2";
    }
    ASSERT_TRUE(load_key_mapping(keys, path.c_str()));
    EXPECT_EQ(keys.left_layer, 0);
    KeyLayers expected = kDefaultKeyLayers;
    expected.slot[LAYER_LEFT][SLOT_X] = 85;
    expected.slot[LAYER_STANDARD][SLOT_UP] = 10;
    expected.slot[LAYER_RIGHT][SLOT_JOY_LEFT] = 7;
    expected.slot[LAYER_STANDARD][SLOT_Y] = 999;
    expected.slot[LAYER_STANDARD][SLOT_X] = -50;
    expected.slot[LAYER_STANDARD][SLOT_START] = 2;
    for (int l = 0; l < KEY_LAYER_COUNT; ++l)
        for (int s = 0; s < KEY_SLOT_COUNT; ++s)
            EXPECT_EQ(keys.current.slot[l][s], expected.slot[l][s])
                << "layer " << l << " slot " << kKeySlotNames[s];
    // An out-of-range value presses nothing and shows as a number.
    dispatch_button(input(), SLOT_Y, true);
    EXPECT_TRUE(no_matrix_key_down());
    char text[32];
    key_value_text(999, text, sizeof text);
    EXPECT_STREQ(text, "KEY 999");
    // A missing file changes nothing but the layer flags.
    keys.right_layer = 1;
    EXPECT_FALSE(load_key_mapping(keys, dir.file("none.kbd").c_str()));
    EXPECT_EQ(keys.right_layer, 0);
    EXPECT_EQ(keys.current.slot[LAYER_STANDARD][SLOT_Y], 999);
}

} // namespace
