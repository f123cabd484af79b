// The help viewer: its text, the scrolling rules, and only SELECT closing it.
#include "common/settings_script.h"

namespace {

using namespace settings_test;
using HelpViewer = OptionsTest;

constexpr int TEXT_X = 40;

// A help file of `count` lines "line 0", "line 1", ...
std::string numbered_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST_F(HelpViewer, MissingFileShowsOneLineAndOnlySelectCloses) {
    f->help_ui.path = home + "/none.txt";
    bool select_sent = false;
    std::string first, second;
    script.then([&] {
        first = text(TEXT_X, 0, 53, cyan());
        second = text(TEXT_X, 10, 53, cyan());
    });
    for (ButtonMask b : {button::A, button::B, button::X, button::Y, button::START,
                         button::LTRIGGER, button::RTRIGGER, button::UP | button::DOWN})
        script.tap(b);
    script.then([&] { select_sent = true; }).tap(button::SELECT);
    help_viewer(f->help_ui, f->video, f->platform);
    EXPECT_TRUE(select_sent);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(first, "no help file found !" + std::string(33, ' '));
    EXPECT_EQ(second, std::string(53, ' '));
}

TEST_F(HelpViewer, ScrollsByLinesAndPages) {
    f->help_ui.path = home + "/help.txt";
    write_file(f->help_ui.path, numbered_lines(100));
    std::vector<int> first_lines;
    auto look = [&] { first_lines.push_back(f->help_ui.first_line); };
    const ButtonMask moves[] = {button::DOWN,  button::UP,    button::UP,    button::RIGHT,
                                button::RIGHT, button::RIGHT, button::RIGHT, button::RIGHT,
                                button::LEFT,  button::LEFT,  button::LEFT,  button::LEFT,
                                button::LEFT};
    for (ButtonMask b : moves)
        script.tap(b).then(look);
    script.tap(button::SELECT);
    help_viewer(f->help_ui, f->video, f->platform);
    // RIGHT moves only while more than 25 lines follow (96 has 4); LEFT goes to 0 once fewer
    // than 25 lines lie above.
    EXPECT_EQ(first_lines, (std::vector<int>{1, 0, 0, 24, 48, 72, 96, 96, 72, 48, 24, 0, 0}));
}

// The page rules at their edges: from 24 of 49 lines exactly 25 follow, too few for RIGHT;
// from 25, LEFT steps a full page to 1.
TEST_F(HelpViewer, PageStepsAtTheirEdges) {
    f->help_ui.path = home + "/help.txt";
    write_file(f->help_ui.path, numbered_lines(49));
    std::vector<int> first_lines;
    auto look = [&] { first_lines.push_back(f->help_ui.first_line); };
    for (ButtonMask b : {button::RIGHT, button::RIGHT, button::DOWN, button::LEFT, button::LEFT})
        script.tap(b).then(look);
    script.tap(button::SELECT);
    help_viewer(f->help_ui, f->video, f->platform);
    EXPECT_EQ(first_lines, (std::vector<int>{24, 24, 25, 1, 0}));
}

TEST_F(HelpViewer, DownStopsAtTheLastLineAndTheRestIsBlank) {
    f->help_ui.path = home + "/help.txt";
    write_file(f->help_ui.path, numbered_lines(3));
    std::vector<std::string> top, under;
    auto look = [&] {
        top.push_back(text(TEXT_X, 0, 7, cyan()));
        under.push_back(text(TEXT_X, 10, 7, cyan()));
    };
    script.then(look);
    for (int i = 0; i < 3; ++i)
        script.tap(button::DOWN).then(look);
    script.tap(button::SELECT);
    help_viewer(f->help_ui, f->video, f->platform);
    EXPECT_EQ(top, (std::vector<std::string>{"line 0 ", "line 1 ", "line 2 ", "line 2 "}));
    EXPECT_EQ(under, (std::vector<std::string>{"line 1 ", "line 2 ", "       ", "       "}));
    EXPECT_EQ(text(TEXT_X, 230, 7, cyan()), "       "); // 24th row: nothing there
}

// Lines are cut to 53 characters; the text is read once, and the scroll position kept.
TEST_F(HelpViewer, TextAndPositionLastForTheRun) {
    f->help_ui.path = home + "/help.txt";
    const std::string long_line(60, 'w');
    write_file(f->help_ui.path, "first\r\n" + long_line + "\nthird\n");
    std::string shown;
    script.tap(button::DOWN).then([&] { shown = text(TEXT_X, 0, 54, cyan()); });
    script.tap(button::SELECT);
    help_viewer(f->help_ui, f->video, f->platform);
    EXPECT_EQ(shown, std::string(53, 'w') + " "); // the 54th cell is not drawn
    EXPECT_EQ(f->help_ui.lines.size(), 3u);
    EXPECT_EQ(f->help_ui.lines[0], "first");

    write_file(f->help_ui.path, "changed\n");
    std::string again;
    script.then([&] { again = text(TEXT_X, 0, 5, cyan()); }).tap(button::SELECT);
    help_viewer(f->help_ui, f->video, f->platform);
    EXPECT_EQ(again, "wwwww");
    EXPECT_EQ(f->help_ui.first_line, 1);
}

TEST_F(HelpViewer, AtMost4096LinesAreRead) {
    f->help_ui.path = home + "/help.txt";
    write_file(f->help_ui.path, numbered_lines(5000));
    script.tap(button::SELECT);
    help_viewer(f->help_ui, f->video, f->platform);
    ASSERT_EQ(f->help_ui.lines.size(), 4096u);
    EXPECT_EQ(f->help_ui.lines.back(), "line 4095");
}

// The project's own help text fits the viewer: no line longer than the 53 columns shown.
TEST(HelpText, EveryLineFitsTheViewer) {
    std::ifstream in(MSX_SOURCE_DIR "/assets/help.txt");
    ASSERT_TRUE(in);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        EXPECT_LE(line.size(), 53u) << "line " << count << ": " << line;
        for (unsigned char c : line)
            EXPECT_TRUE(c >= 32 && c < 127) << "line " << count;
    }
    EXPECT_GT(count, 24); // more than one page: the scrolling matters
}

} // namespace
