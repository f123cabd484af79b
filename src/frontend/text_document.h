#pragma once
// The text editor's document: lines wrapped at a width, the cursor and its moves, the
// selection and clipboard, the edits each button makes, reading and writing the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/text_files.h"

constexpr int EDITOR_MAX_LINES = 50000;
// The longest line of a file the editor holds; a file with a longer one is only shown, and no
// edit makes a longer one, so that whatever is written is read back whole.
constexpr int EDITOR_READ_LENGTH = 2047;
constexpr int EDITOR_PALETTE_SIZE = 17;
constexpr int EDITOR_BACKGROUND_IMAGE = 16; // background index: the menu background image

// Line flag bits.
constexpr uint8_t LINE_SOFT_WRAP = 0x01; // the line goes on in the next one (split by the wrap)

// Fixed at the first use.
struct EditorSettings {
    bool word_wrap = true;
    int wrap_width = 66;
    int view_columns = 66;
    int view_rows = 24;
    int tab_width = 4;
    bool expand_tabs = false; // a typed tab stays a tab character
    bool crlf = true;         // line ends written as CR LF (else LF)
    bool keep_column = true;  // vertical moves go back to the remembered column
    int text_colour = 10;     // editor palette indexes
    int background_colour = EDITOR_BACKGROUND_IMAGE;
};

// One line of the document. A wrapped piece (soft) goes on in the next line after `gap`
// blanks, the blanks the wrap took out at the break (none when it broke a word at the width);
// any other line ends with `end`, the ending it had in the file. Writing the pieces with their
// gaps and the lines with their endings gives back the file's own bytes.
struct TextLine {
    std::string text;
    uint8_t flags = 0;
    uint16_t gap = 0;
    LineEnd end = LineEnd::None;
    bool soft() const { return flags & LINE_SOFT_WRAP; }
};

struct TextPosition {
    int line = 0, column = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
    friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// The document in memory. The cursor and the view survive between uses of the same file.
struct TextDocument {
    std::vector<TextLine> lines;
    int max_line_length = EDITOR_READ_LENGTH; // of a line of the file: a whole paragraph
    TextPosition cursor;
    int first_line = 0, first_column = 0; // the view's top-left character
    int wanted_column = 0;                // where vertical moves go back to
    bool cursor_at_end = false;           // vertical moves keep the cursor at line ends
    bool selecting = false;
    TextPosition selection_start, selection_end; // the anchor and the cursor's end
    bool modified = false;
    // A file the editor cannot hold whole (too many lines, a line too long, control bytes, a
    // read error) is only shown: every edit is refused and the file is never written.
    bool read_only = false;
    const char* read_only_message = nullptr; // why, as the screen shows it
    bool refused = false;                    // an edit was refused since the screen last looked
    LineEnd new_line_end = LineEnd::CrLf;    // the ending of the lines the user makes
    std::string file_name;                   // the file the document belongs to
    uint32_t blink_time = 0;
    bool blink_visible = true;
};

// The editor of the run: the document, the clipboard and the settings.
struct TextEditor {
    std::unique_ptr<TextDocument> doc; // made at the first use
    EditorSettings settings;
    std::vector<std::string> clipboard; // one entry per line
    bool keyboard_open = false;
    uint32_t last_mask = 0; // mask of the last action and its button time (us)
    uint32_t last_action_us = 0;
};

// Makes the document (one empty line) when there is none yet.
TextDocument& editor_document(TextEditor& e);
// Reads a file into the document (wrapped); false when it cannot be opened (the document is
// then left cleared, without lines, and read-only when something is at the path).
bool load_document(TextEditor& e, const char* path);
// Writes the document; an empty document deletes the file. False when it cannot be created or
// the document is read-only.
bool save_document(TextEditor& e, const char* path);
// Splits `text` into pieces of at most `width` columns at its last blank or tab; the blanks
// at a break are not in the pieces (the lines keep their number).
std::vector<std::string> wrap_text(const std::string& text, int width);

// Editing at the cursor, each as its button does it.
void editor_insert_text(TextEditor& e, const std::string& text); // may hold line breaks
void editor_insert_char(TextEditor& e, char c);
void editor_new_line(TextEditor& e);
void editor_delete_before(TextEditor& e); // X
void editor_delete_under(TextEditor& e);  // Y
void editor_rewrap(TextEditor& e);        // the paragraph around the cursor line
void editor_copy(TextEditor& e);
void editor_cut(TextEditor& e);
void editor_paste(TextEditor& e);
void editor_toggle_selection(TextEditor& e);
// The selection in document order; false when it is off or empty.
bool editor_selection_range(const TextEditor& e, TextPosition& from, TextPosition& to);

enum class CursorMove {
    Up,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    WordLeft,
    WordRight,
    DocumentStart,
    DocumentEnd,
    LineStart,
    LineEnd
};
void editor_move(TextEditor& e, CursorMove move);
// Moves the view so that the cursor is inside it.
void editor_scroll_to_cursor(TextEditor& e);
