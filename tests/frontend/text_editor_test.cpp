// The text editor's screen: the document drawn with its cursor and selection, the buttons and
// the on-screen keyboard editing it, saving on leaving.
#include "common/cheat_editor_script.h"
#include "frontend/text_editor.h"

#include <sys/stat.h>

#include <cstring>

#include "frontend/menu_kit.h"

namespace {

using EditorFile = ScriptedTest;

TEST_F(EditorFile, TabShowsAsADiamondAndTheSelectionInverted) {
    const std::string path = at_home("txt/knight.txt");
    write_file(path, "a\tb\r\n");
    TextEditor& e = f->editor;
    ASSERT_TRUE(load_document(e, path.c_str()));
    e.doc->selecting = true;
    e.doc->selection_start = {0, 2};
    e.doc->selection_end = {0, 3};
    e.doc->cursor = {0, 3};
    draw_editor(*f);
    const Video& v = f->video;
    const uint16_t cyan = rgb(0, 255, 255);
    const Screen s = copy_screen(v);
    // Cell 1 (x = 8) holds glyph 1 in the text colour; cell 2 ("b", selected) is black where
    // the glyph is not.
    for (int r = 0; r < FONT_HEIGHT; ++r)
        for (int c = 0; c < FONT_WIDTH; ++c) {
            const bool ink = (v.font[1][r] >> (FONT_WIDTH - 1 - c)) & 1;
            EXPECT_EQ(s.at(8 + c, r) == cyan, ink) << r << "," << c;
            const bool b_ink = (v.font['b'][r] >> (FONT_WIDTH - 1 - c)) & 1;
            if (b_ink) {
                EXPECT_NE(s.at(14 + c, r), 0);
            } else {
                EXPECT_EQ(s.at(14 + c, r), 0) << r << "," << c;
            }
        }
    EXPECT_TRUE(shows_text(v, s, 2, 0, "a", cyan));
    e.doc->modified = true;
    ASSERT_TRUE(save_document(e, path.c_str()));
    EXPECT_EQ(read_file(path), "a\tb\r\n");
}

struct EditorRun : ScriptedTest {
    std::string path;
    void SetUp() override {
        ScriptedTest::SetUp();
        path = at_home("txt/knight.txt");
    }
    void run() {
        text_editor(*f, path.c_str());
        EXPECT_TRUE(script.done());
    }
    const TextDocument& doc() const { return *f->editor.doc; }
};

TEST_F(EditorRun, EmptiedCommentIsDeleted) {
    write_file(path, "Hi\r\n");
    f->menu.comment_flag = 1;
    script.tap(button::Y).tap(button::Y).tap(button::Y).tap(button::SELECT);
    run();
    EXPECT_FALSE(file_exists(path));
    EXPECT_EQ(f->menu.comment_flag, 0);
    // Opened again: the same document, nothing modified, nothing written.
    script.tap(button::SELECT);
    run();
    EXPECT_FALSE(file_exists(path));
}

TEST_F(EditorRun, CommentTypedOnTheOnScreenKeyboard) {
    ASSERT_FALSE(file_exists(path));
    f->menu.comment_flag = 0;
    // START opens the keyboard; UP+LEFT with Y types "a", with RTRIGGER "A"; the centre's B is
    // a blank; its X is DELETE; START closes it.
    script.tap(button::START)
        .press(button::RTRIGGER | button::UP | button::LEFT)
        .press(button::Y, 30) // the shifted set is held with the cell
        .release(button::RTRIGGER | button::UP | button::LEFT | button::Y, 30)
        .press(button::UP | button::LEFT, 30)
        .press(button::Y, 30)
        .release(button::Y, 30)
        .press(button::Y, 30) // released and pressed again: the next one
        .release(button::UP | button::LEFT | button::Y, 30)
        .tap(button::B)
        .tap(button::X) // DELETE: the blank goes again
        .tap(button::B)
        .tap(button::START)
        .tap(button::SELECT);
    run();
    EXPECT_EQ(read_file(path), "Aaa ");
    EXPECT_EQ(f->menu.comment_flag, 1);
    EXPECT_FALSE(f->editor.keyboard_open);
}

TEST_F(EditorRun, CursorButtons) {
    write_file(path, "first line\r\nab\r\nthird line here\r\n");
    // Line 2 is "ab": DOWN from column 6 clamps to 2, the next DOWN goes back to column 6.
    script.tap(button::RIGHT)
        .tap(button::RIGHT)
        .tap(button::RIGHT)
        .press(button::RIGHT)
        .release(button::RIGHT, 400) // once at once, then at 150 and 300 ms: column 6
        .then([&] {
            EXPECT_EQ(doc().cursor, (TextPosition{0, 6}));
        })
        .tap(button::DOWN)
        .then([&] {
            EXPECT_EQ(doc().cursor, (TextPosition{1, 2}));
        })
        .tap(button::DOWN)
        .then([&] {
            EXPECT_EQ(doc().cursor, (TextPosition{2, 6}));
        })
        .tap(button::LTRIGGER | button::LEFT) // start of the line
        .tap(button::LEFT)                    // end of the line before
        .then([&] {
            EXPECT_EQ(doc().cursor, (TextPosition{1, 2}));
        })
        .tap(button::RIGHT) // start of the next
        .then([&] {
            EXPECT_EQ(doc().cursor, (TextPosition{2, 0}));
        })
        .tap(button::RTRIGGER | button::RIGHT) // next word
        .then([&] {
            EXPECT_EQ(doc().cursor, (TextPosition{2, 6}));
        })
        .tap(button::RTRIGGER | button::LEFT)
        .tap(button::RTRIGGER | button::LEFT) // previous words, across the line end
        .then([&] {
            EXPECT_EQ(doc().cursor, (TextPosition{1, 0}));
        })
        .tap(button::LTRIGGER | button::A) // end of the line
        .then([&] {
            EXPECT_EQ(doc().cursor, (TextPosition{1, 2}));
        })
        .tap(button::LTRIGGER | button::B) // last line, column 0
        .then([&] {
            EXPECT_EQ(doc().cursor, (TextPosition{2, 0}));
        })
        .tap(button::LTRIGGER | button::UP) // start of the document
        .then([&] {
            EXPECT_EQ(doc().cursor, (TextPosition{0, 0}));
        })
        .tap(button::SELECT);
    run();
    EXPECT_FALSE(doc().modified);
    EXPECT_EQ(read_file(path), "first line\r\nab\r\nthird line here\r\n"); // not written
}

TEST_F(EditorRun, LinesSplitAndJoin) {
    write_file(path, "abcd\r\nef");
    script.tap(button::RIGHT)
        .tap(button::RIGHT)
        .tap(button::B) // "ab" / "cd"
        .then([&] {
            EXPECT_EQ(texts(doc()), (Lines{"ab", "cd", "ef"}));
            EXPECT_EQ(doc().cursor, (TextPosition{1, 0}));
        })
        .tap(button::X) // joined back
        .then([&] {
            EXPECT_EQ(texts(doc()), (Lines{"abcd", "ef"}));
        })
        .tap(button::LTRIGGER | button::RIGHT)
        .tap(button::Y) // the next line joins
        .tap(button::A) // a blank
        .tap(button::SELECT);
    run();
    EXPECT_EQ(read_file(path), "abcd ef");
}

TEST_F(EditorRun, SelectionCopyCutAndPaste) {
    write_file(path, "one two\r\nthree");
    script
        .tap(button::RTRIGGER | button::A) // nothing copied: nothing pasted
        .then([&] { EXPECT_FALSE(doc().modified); })
        .tap(button::RTRIGGER | button::SELECT)
        .tap(button::RIGHT)
        .tap(button::RIGHT)
        .tap(button::RIGHT)
        .then([&] {
            TextPosition a, b;
            ASSERT_TRUE(editor_selection_range(f->editor, a, b));
            EXPECT_EQ(a, (TextPosition{0, 0}));
            EXPECT_EQ(b, (TextPosition{0, 3}));
        })
        .tap(button::RTRIGGER | button::X) // copy "one", the selection goes off
        .then([&] {
            EXPECT_EQ(f->editor.clipboard, (Lines{"one"}));
            EXPECT_FALSE(doc().selecting);
        })
        .tap(button::LTRIGGER | button::DOWN)
        .tap(button::LTRIGGER | button::RIGHT)
        .tap(button::RTRIGGER | button::A) // "threeone"
        .tap(button::LTRIGGER | button::UP)
        .tap(button::RIGHT)
        .tap(button::RIGHT)
        .tap(button::RIGHT)
        .tap(button::RTRIGGER | button::SELECT)
        .tap(button::DOWN)
        .tap(button::RTRIGGER | button::B) // cut " two" + line end + "thr"
        .then([&] {
            EXPECT_EQ(f->editor.clipboard, (Lines{" two", "thr"}));
            EXPECT_EQ(texts(doc()), (Lines{"oneeeone"}));
        })
        .tap(button::RTRIGGER | button::A) // and back
        .then([&] {
            EXPECT_EQ(texts(doc()), (Lines{"one two", "threeone"}));
        })
        .tap(button::RTRIGGER | button::SELECT)
        .tap(button::LEFT)
        .tap(button::X) // X with a selection cuts it
        .tap(button::SELECT);
    run();
    EXPECT_EQ(read_file(path), "one two\r\ntheeone");
    EXPECT_EQ(f->editor.clipboard, (Lines{"r"}));
}

TEST_F(EditorRun, PagesAndTheViewFollowTheCursor) {
    std::string text;
    for (int k = 0; k < 60; ++k)
        text += "line " + std::to_string(k) + "\r\n";
    write_file(path, text);
    script.tap(button::RTRIGGER | button::DOWN)
        .tap(button::RTRIGGER | button::DOWN)
        .then([&] {
            EXPECT_EQ(doc().cursor.line, 48);
            EXPECT_EQ(doc().first_line, 48);
            EXPECT_TRUE(shows_text(f->video, 2, 0, "line 48", rgb(0, 255, 255)));
        })
        .tap(button::RTRIGGER | button::UP)
        .then([&] { EXPECT_EQ(doc().cursor.line, 24); })
        .tap(button::SELECT);
    run();
    // The same file again: the document and its cursor stay as they were.
    script.tap(button::SELECT);
    run();
    EXPECT_EQ(doc().cursor.line, 24);
    // Another file replaces it.
    path = at_home("cheat.txt");
    script.tap(button::SELECT);
    run();
    EXPECT_EQ(doc().lines.size(), 1u);
    EXPECT_EQ(doc().cursor.line, 0);
    EXPECT_FALSE(file_exists(path));
}

// A blank typed and taken away again, then leaving: every file comes back byte for byte. What
// the editor cannot hold whole is shown read-only with its message and never written (the file
// is not even replaced); the rest is written with its own line ends and blanks.
TEST_F(EditorRun, FilesComeBackAsTheyWereAfterAnEditAndItsUndo) {
    std::string lines_max, lines_over;
    for (int k = 0; k < EDITOR_MAX_LINES; ++k)
        lines_max += "l\n";
    lines_over = lines_max + "l\n";
    const std::string words = std::string(60, 'a') + "   " + std::string(20, 'b'); // 3 at the wrap
    struct Case {
        const char* name;
        std::string content;
        const char* message; // null: the file may be edited
    } cases[] = {
        {"too many lines", lines_over, "Read only: too many lines !"},
        {"line too long", std::string(EDITOR_READ_LENGTH + 1, 'q') + "\n",
         "Read only: line too long !"},
        {"control byte", "a\001b\n", "Read only: control characters !"},
        {"most lines", lines_max, nullptr},
        {"a line one short of the longest", std::string(EDITOR_READ_LENGTH - 1, 'q') + "\n",
         nullptr},
        {"LF ends", "one\ntwo\n", nullptr},
        {"mixed ends, none at the end", "a\rb\nc\r\nd", nullptr},
        {"word cut at the width", std::string(100, 'x') + "\r\n", nullptr},
        {"blanks at the wrap", words + "\n", nullptr},
    };
    keep_screens_at_delays(MENU_MESSAGE_MS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, c.content);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        f->editor.doc.reset(); // a file of the same name again
        screens.clear();
        script.tap(button::A).tap(button::X).tap(button::SELECT);
        run();
        EXPECT_TRUE(read_file(path) == c.content);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        if (c.message) {
            EXPECT_TRUE(doc().read_only);
            EXPECT_EQ(after.st_ino, before.st_ino);
            // On opening and at each refused edit (A, X).
            ASSERT_EQ(screens.size(), 3u);
            const int x = (SCREEN_WIDTH - FONT_WIDTH * int(std::strlen(c.message))) / 2;
            EXPECT_TRUE(shows_text(f->video, screens[0], x, 115, c.message, rgb(255, 0, 0)));
        } else {
            EXPECT_FALSE(doc().read_only);
            EXPECT_TRUE(screens.empty());
            EXPECT_NE(after.st_ino, before.st_ino); // written: the blank came and went
        }
    }
    // An edit that stays keeps the file's line ends.
    write_file(path, "a\rb\nc");
    f->editor.doc.reset();
    script.tap(button::A).tap(button::DOWN).tap(button::B).tap(button::SELECT);
    run();
    EXPECT_EQ(read_file(path), " a\rb\r\nc"); // new lines take the file's first ending
}

// START with both triggers ends the program at once; the document is left unsaved, as the
// program ends.
TEST_F(EditorRun, StartWithBothTriggersEndsTheProgram) {
    script.tap(button::A).tap(button::START | button::LTRIGGER | button::RTRIGGER);
    text_editor(*f, path.c_str());
    EXPECT_TRUE(program_ending(*f));
    EXPECT_EQ(f->platform.exit_code, 0);
    EXPECT_FALSE(file_exists(path));
}

TEST_F(EditorFile, CursorBlinksEveryHalfSecond) {
    TextEditor& e = f->editor;
    editor_document(e);
    const uint16_t cyan = rgb(0, 255, 255);
    auto shown_at = [&](uint32_t t) {
        script.now = t;
        draw_editor(*f);
        return screen_pixel(2, 10) == cyan; // the bar is 11 pixels high, the glyphs 10
    };
    const bool first = shown_at(10000);
    EXPECT_EQ(shown_at(10300), first);
    EXPECT_NE(shown_at(10600), first);
    EXPECT_EQ(shown_at(11000), !first);
    EXPECT_EQ(shown_at(11200), first);
}

} // namespace
