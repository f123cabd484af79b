// The text editor's document: the wrap, files of any shape read and written, the edits that
// rewrap a paragraph.
#include "common/cheat_editor_script.h"
#include "frontend/text_document.h"

#include <algorithm>

namespace {

using EditorWrap = ::testing::Test;
using EditorFile = ScriptedTest;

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

TEST_F(EditorFile, WrapsOnLoadAndSavesTheFileAsItWas) {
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

    // The word cut at the width goes back together without a blank.
    ASSERT_TRUE(save_document(e, path.c_str()));
    EXPECT_EQ(read_file(path), x100 + "\r\n" + words + "\r\nTab\there\r\n\r\nlast");
    // An empty last line the user made keeps a line end of its own.
    e.doc->cursor = {6, 4};
    editor_new_line(e);
    ASSERT_TRUE(save_document(e, path.c_str()));
    EXPECT_EQ(read_file(path), x100 + "\r\n" + words + "\r\nTab\there\r\n\r\nlast\r\n\r\n");
    EXPECT_TRUE(load_document(e, path.c_str()));
    EXPECT_EQ(e.doc->lines.back().text, "");
    EXPECT_EQ(e.doc->lines.size(), 8u);

    EXPECT_FALSE(load_document(e, at_home("txt/none.txt").c_str()));
    EXPECT_TRUE(e.doc->lines.empty());
    e.doc->lines.push_back({"text", 0});
    EXPECT_FALSE(save_document(e, at_home("missing/txt/x.txt").c_str()));
}

// What the editor cannot hold whole is shown, read-only.
TEST_F(EditorFile, FilesOfAnyShapeLoadSafely) {
    const std::string path = at_home("txt/odd.txt");
    TextEditor& e = f->editor;
    // CR-only line ends, NUL and other control bytes, a 3000-byte line without a line end.
    const std::string odd = std::string("one\rtwo\r\rt") + '\0' +
                            "h\x01r\x1b\x7f"
                            "ee\r" +
                            std::string(3000, 'q');
    write_file(path, odd);
    ASSERT_TRUE(load_document(e, path.c_str()));
    TextDocument& d = *e.doc;
    EXPECT_TRUE(d.read_only);
    EXPECT_STREQ(d.read_only_message, "Read only: control characters !");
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
    // No edit takes, nothing is written.
    editor_insert_char(e, 'z');
    editor_new_line(e);
    EXPECT_FALSE(d.modified);
    EXPECT_TRUE(d.refused);
    d.modified = true;
    EXPECT_FALSE(save_document(e, path.c_str()));
    EXPECT_EQ(read_file(path), odd);

    // At most 50000 lines; a file of exactly that many may be edited.
    std::string many;
    for (int k = 0; k < EDITOR_MAX_LINES; ++k)
        many += "l\n";
    write_file(path, many);
    ASSERT_TRUE(load_document(e, path.c_str()));
    EXPECT_EQ(e.doc->lines.size(), size_t(EDITOR_MAX_LINES));
    EXPECT_FALSE(e.doc->read_only);
    e.doc->cursor = {EDITOR_MAX_LINES - 1, 1};
    editor_new_line(e);
    EXPECT_EQ(e.doc->lines.size(), size_t(EDITOR_MAX_LINES));
    write_file(path, many + "l");
    ASSERT_TRUE(load_document(e, path.c_str()));
    EXPECT_EQ(e.doc->lines.size(), size_t(EDITOR_MAX_LINES));
    EXPECT_STREQ(e.doc->read_only_message, "Read only: too many lines !");

    // Something at the path that cannot be read is not replaced by an empty document.
    const std::string folder = at_home("txt/folder.txt");
    ASSERT_TRUE(testutil::make_dirs({folder}));
    EXPECT_FALSE(load_document(e, folder.c_str()));
    EXPECT_STREQ(e.doc->read_only_message, "Read only: can't read file !");
    EXPECT_FALSE(load_document(e, at_home("txt/none.txt").c_str()));
    EXPECT_FALSE(e.doc->read_only);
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

// No edit makes a line of the file longer than the editor reads back whole: typing into it,
// joining two lines or cutting what lies between them is refused.
TEST_F(EditorFile, NoEditMakesALineTooLongToReadBack) {
    const std::string path = at_home("txt/long.txt");
    const std::string full(EDITOR_READ_LENGTH, 'q');
    write_file(path, full + "\nab\n" + std::string(1500, 'a') + "\n" + std::string(1500, 'b'));
    TextEditor& e = f->editor;
    ASSERT_TRUE(load_document(e, path.c_str()));
    TextDocument& d = *e.doc;
    ASSERT_FALSE(d.read_only);
    const int ab = EDITOR_READ_LENGTH / 66 + 1; // the line after the full one's 32 pieces
    ASSERT_EQ(d.lines[size_t(ab)].text, "ab");
    const std::vector<TextLine> before = d.lines;
    auto unchanged = [&] {
        return d.lines.size() == before.size() && !d.modified &&
               std::equal(d.lines.begin(), d.lines.end(), before.begin(),
                          [](const TextLine& a, const TextLine& b) { return a.text == b.text; });
    };
    d.cursor = {3, 10};
    editor_insert_char(e, 'x');
    EXPECT_TRUE(unchanged()) << "typed into the full line";
    d.cursor = {ab, 0};
    editor_delete_before(e);
    EXPECT_TRUE(unchanged()) << "joined to the full line";
    d.cursor = {ab - 1, int(d.lines[size_t(ab - 1)].text.size())};
    editor_delete_under(e);
    EXPECT_TRUE(unchanged()) << "joined the next line to the full one";
    // The a and b lines: cutting their line end would make 3000 characters, cutting 1000
    // of each leaves 2000.
    const int a0 = ab + 1, b0 = a0 + 1500 / 66 + 1;
    ASSERT_EQ(d.lines[size_t(b0)].text[0], 'b');
    d.cursor = {b0 - 1, int(d.lines[size_t(b0 - 1)].text.size())};
    editor_toggle_selection(e);
    editor_move(e, CursorMove::Right);
    editor_cut(e);
    EXPECT_TRUE(unchanged()) << "cut the line end between the a and b lines";
    d.selecting = false;
    d.cursor = {a0 + 1000 / 66, 1000 % 66};
    editor_toggle_selection(e);
    d.cursor = {b0 + 500 / 66, 500 % 66};
    d.selection_end = d.cursor;
    editor_cut(e);
    EXPECT_TRUE(d.modified);
    ASSERT_TRUE(save_document(e, path.c_str()));
    EXPECT_EQ(read_file(path), full + "\nab\n" + std::string(1000, 'a') + std::string(1000, 'b'));
}

} // namespace
