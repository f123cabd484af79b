#include "cheat_script.h"
#include "frontend/text_editor.h"

namespace {

using EditorWrap = ::testing::Test;
using EditorFile = ScriptedTest;
using EditorKeys = ScriptedTest;

std::vector<std::string> texts(const TextDocument& d) {
    std::vector<std::string> out;
    for (const TextLine& l : d.lines)
        out.push_back(l.text);
    return out;
}

std::vector<int> soft_flags(const TextDocument& d) {
    std::vector<int> out;
    for (const TextLine& l : d.lines)
        out.push_back(l.soft());
    return out;
}

using Lines = std::vector<std::string>;

TEST(EditorWrap, BreaksAfterTheLastBlankWithinTheWidth) {
    const std::string a66(66, 'a'), b34(34, 'b');
    struct Case {
        std::string text;
        Lines pieces;
    } cases[] = {
        {"", {""}},
        {a66, {a66}},
        {a66 + b34, {a66, b34}},       // no blank: at the width
        {a66 + " " + b34, {a66, b34}}, // the blank just past it
        {std::string(60, 'a') + " bbbbbbbbbb", {std::string(60, 'a'), "bbbbbbbbbb"}},
        {"one two   " + std::string(60, 'c'), {"one two", std::string(60, 'c')}},
        {std::string(64, 'a') + "\tbbbbbb", {std::string(64, 'a') + "\t", "bbbbbb"}},
        {"   " + std::string(70, 'x'), {"   " + std::string(63, 'x'), std::string(7, 'x')}},
        {std::string(140, 'z'), {std::string(66, 'z'), std::string(66, 'z'), "zzzzzzzz"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrap_text(c.text, 66), c.pieces) << c.text;
}

TEST_F(EditorFile, WrapsOnLoadAndJoinsOnSave) {
    const std::string path = at_home("txt/knight.txt");
    const std::string x100(100, 'x');
    const std::string words = "The knight walks through the castle and finds the key under "
                              "the stairs near the door.";
    write_file(path, x100 + "\r\n" + words + "\r\nTab\there\r\n\r\nlast");
    TextEditor& e = f->editor;
    ASSERT_TRUE(load_document(e, path.c_str()));
    const TextDocument& d = *e.doc;
    EXPECT_EQ(texts(d), (Lines{std::string(66, 'x'), std::string(34, 'x'),
                               "The knight walks through the castle and finds the key under the",
                               "stairs near the door.", "Tab\there", "", "last"}));
    EXPECT_EQ(soft_flags(d), (std::vector<int>{1, 0, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(d.modified);

    ASSERT_TRUE(save_document(e, path.c_str()));
    EXPECT_EQ(read_file(path), std::string(66, 'x') + " " + std::string(34, 'x') + "\r\n" + words +
                                   "\r\nTab\there\r\n\r\nlast");
    // An empty last line keeps its line end.
    e.doc->lines.push_back({});
    ASSERT_TRUE(save_document(e, path.c_str()));
    EXPECT_TRUE(load_document(e, path.c_str()));
    EXPECT_EQ(e.doc->lines.back().text, "");
    EXPECT_EQ(e.doc->lines.size(), 8u);

    EXPECT_FALSE(load_document(e, at_home("txt/none.txt").c_str()));
    EXPECT_TRUE(e.doc->lines.empty());
    e.doc->lines.push_back({"text", 0});
    EXPECT_FALSE(save_document(e, at_home("missing/txt/x.txt").c_str()));
}

TEST_F(EditorFile, FilesOfAnyShapeLoadSafely) {
    const std::string path = at_home("txt/odd.txt");
    TextEditor& e = f->editor;
    // CR-only line ends, NUL and other control bytes, a 3000-byte line without a line end.
    write_file(path, std::string("one\rtwo\r\rt") + '\0' +
                         "h\x01r\x1b\x7f"
                         "ee\r" +
                         std::string(3000, 'q'));
    ASSERT_TRUE(load_document(e, path.c_str()));
    const TextDocument& d = *e.doc;
    ASSERT_GE(d.lines.size(), 5u);
    EXPECT_EQ(d.lines[0].text, "one");
    EXPECT_EQ(d.lines[1].text, "two");
    EXPECT_EQ(d.lines[2].text, "");
    EXPECT_EQ(d.lines[3].text, std::string("t h r \x7f"
                                           "ee"));
    // 2047 bytes, then the rest as a line of its own, each wrapped at 66.
    size_t q = 0;
    for (size_t k = 4; k < d.lines.size(); ++k) {
        EXPECT_LE(d.lines[k].text.size(), 66u);
        q += d.lines[k].text.size();
    }
    EXPECT_EQ(q, 3000u);
    EXPECT_FALSE(d.lines[4 + 31].soft()); // 2047 = 31 x 66 + 1: the first line's last piece

    // At most 50000 lines.
    std::string many;
    for (int k = 0; k < 50010; ++k)
        many += "l\n";
    write_file(path, many);
    ASSERT_TRUE(load_document(e, path.c_str()));
    EXPECT_EQ(e.doc->lines.size(), size_t(EDITOR_MAX_LINES));
    e.doc->cursor = {EDITOR_MAX_LINES - 1, 1};
    editor_new_line(e);
    EXPECT_EQ(e.doc->lines.size(), size_t(EDITOR_MAX_LINES));
}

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
    EXPECT_EQ(read_file(path), "a\tb");
}

// Typing into the middle of a wrapped paragraph moves the words on; deleting brings them back.
TEST_F(EditorFile, EditsRewrapTheParagraph) {
    TextEditor& e = f->editor;
    TextDocument& d = editor_document(e);
    const std::string first = "aaaa " + std::string(55, 'b') + " cccc"; // 65 columns
    d.lines = {{first, 0}};
    d.cursor = {0, 65};
    editor_insert_text(e, "x ddd");
    EXPECT_EQ(texts(d), (Lines{"aaaa " + std::string(55, 'b') + " ccccx", "ddd"}));
    EXPECT_EQ(d.cursor, (TextPosition{1, 3}));
    d.cursor = {0, 0};
    editor_insert_text(e, "zz");
    EXPECT_EQ(texts(d), (Lines{"zzaaaa " + std::string(55, 'b'), "ccccx ddd"}));
    EXPECT_EQ(soft_flags(d), (std::vector<int>{1, 0}));
    EXPECT_EQ(d.cursor, (TextPosition{0, 2}));
    editor_delete_before(e);
    editor_delete_before(e);
    EXPECT_EQ(texts(d), (Lines{"aaaa " + std::string(55, 'b') + " ccccx", "ddd"}));
    // At column 0 of a wrapped piece X takes the blank of the wrap away.
    d.cursor = {1, 0};
    editor_delete_before(e);
    EXPECT_EQ(texts(d), (Lines{"aaaa " + std::string(55, 'b'), "ccccxddd"}));
    EXPECT_TRUE(d.modified);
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
