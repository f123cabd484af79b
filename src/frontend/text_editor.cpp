#include "frontend/text_editor.h"

#include "core/load_file.h"
#include "core/replacing_file.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "frontend/frontend.h"
#include "frontend/virtual_keyboard.h"

const EditorColour kEditorPalette[EDITOR_PALETTE_SIZE] = {
    {255, 255, 255}, {0, 0, 0},     {0, 0, 85},     {0, 170, 0},     {170, 0, 0},     {170, 85, 0},
    {170, 0, 170},   {255, 170, 0}, {255, 255, 85}, {0, 255, 0},     {0, 255, 255},   {85, 85, 255},
    {0, 0, 170},     {255, 0, 255}, {85, 85, 85},   {170, 170, 170}, {128, 128, 128},
};

namespace {

constexpr int VIEW_X = 2; // the 66 x 24 view centred on the 400 x 240 screen
constexpr int VIEW_Y = 0;
constexpr int CURSOR_HEIGHT = 11;
constexpr uint8_t TAB_GLYPH = 1; // a diamond
constexpr uint32_t IDLE_POLL_MS = 5;

constexpr ButtonMask EXIT_BUTTONS = button::START | button::LTRIGGER | button::RTRIGGER;

bool is_break(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

struct Piece {
    size_t start, end; // [start, end) of the wrapped text
};

// Where the wrap splits `text`: pieces of at most `width` columns, each broken after the last
// blank or tab that leaves it non-empty (or at the width when there is none); the blanks at
// the break are dropped from both sides.
std::vector<Piece> wrap_pieces(const std::string& text, int width) {
    std::vector<Piece> pieces;
    const size_t w = size_t(std::max(width, 1));
    size_t pos = 0;
    while (text.size() - pos > w) {
        size_t end = pos;
        for (size_t i = pos + w; i > pos; --i) {
            if (!is_break(text[i])) continue;
            end = i + 1;
            while (end > pos && text[end - 1] == ' ')
                --end;
            if (end > pos) break;
        }
        if (end == pos) end = pos + w;
        pieces.push_back({pos, end});
        pos = end;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    }
    pieces.push_back({pos, text.size()});
    return pieces;
}

int line_length(const TextDocument& d, int line) {
    return int(d.lines[size_t(line)].text.size());
}

TextDocument& doc_of(TextEditor& e) {
    return editor_document(e);
}

// Rewraps the paragraph (lines joined by soft wraps) around `line`, keeping the cursor and the
// selection anchor on their characters. Returns the index of the paragraph's last line.
int rewrap_paragraph(TextEditor& e, int line) {
    TextDocument& d = doc_of(e);
    if (!e.settings.word_wrap || d.lines.empty()) return line;
    int first = line, last = line;
    while (first > 0 && d.lines[size_t(first - 1)].soft())
        --first;
    while (last + 1 < int(d.lines.size()) && d.lines[size_t(last)].soft())
        ++last;

    std::string joined;
    TextPosition* tracked[2] = {&d.cursor, d.selecting ? &d.selection_start : nullptr};
    size_t offsets[2] = {};
    bool inside[2] = {};
    for (int k = first; k <= last; ++k) {
        for (int t = 0; t < 2; ++t) {
            if (tracked[t] && tracked[t]->line == k) {
                offsets[t] =
                    joined.size() + size_t(std::min(tracked[t]->column, line_length(d, k)));
                inside[t] = true;
            }
        }
        joined += d.lines[size_t(k)].text;
        if (k < last && d.lines[size_t(k)].soft()) joined += ' ';
    }

    const std::vector<Piece> pieces = wrap_pieces(joined, e.settings.wrap_width);
    const int old_count = last - first + 1;
    const int delta = int(pieces.size()) - old_count;
    if (int(d.lines.size()) + delta > EDITOR_MAX_LINES) return last;

    std::vector<TextLine> replaced(pieces.size());
    for (size_t p = 0; p < pieces.size(); ++p) {
        replaced[p].text = joined.substr(pieces[p].start, pieces[p].end - pieces[p].start);
        replaced[p].flags = p + 1 < pieces.size() ? LINE_SOFT_WRAP : 0;
    }
    bool changed = delta != 0;
    for (int p = 0; !changed && p < old_count; ++p)
        changed = replaced[size_t(p)].text != d.lines[size_t(first + p)].text ||
                  replaced[size_t(p)].flags != d.lines[size_t(first + p)].flags;
    if (!changed) return last;

    d.lines.erase(d.lines.begin() + first, d.lines.begin() + last + 1);
    d.lines.insert(d.lines.begin() + first, replaced.begin(), replaced.end());
    for (int t = 0; t < 2; ++t) {
        if (!tracked[t]) continue;
        if (inside[t]) {
            size_t p = 0;
            while (p + 1 < pieces.size() && pieces[p + 1].start <= offsets[t])
                ++p;
            const size_t column = offsets[t] - std::min(offsets[t], pieces[p].start);
            tracked[t]->line = first + int(p);
            tracked[t]->column = int(std::min(column, pieces[p].end - pieces[p].start));
        } else if (tracked[t]->line > last) {
            tracked[t]->line += delta;
        }
    }
    return last + delta;
}

// After an edit: the selection follows the cursor and the view keeps it visible.
void after_edit(TextEditor& e) {
    TextDocument& d = doc_of(e);
    d.modified = true;
    d.wanted_column = d.cursor.column;
    d.cursor_at_end = false;
    if (d.selecting) d.selection_end = d.cursor;
    editor_scroll_to_cursor(e);
}

void delete_range(TextEditor& e, TextPosition from, TextPosition to) {
    TextDocument& d = doc_of(e);
    TextLine& head = d.lines[size_t(from.line)];
    const TextLine& tail = d.lines[size_t(to.line)];
    std::string text =
        head.text.substr(0, size_t(from.column)) + tail.text.substr(size_t(to.column));
    const uint8_t flags = tail.flags;
    head.text = std::move(text);
    head.flags = flags;
    d.lines.erase(d.lines.begin() + from.line + 1, d.lines.begin() + to.line + 1);
    d.cursor = from;
    rewrap_paragraph(e, from.line);
}

// Joins line `line + 1` to `line`; false when the result would be too long.
bool join_lines(TextEditor& e, int line) {
    TextDocument& d = doc_of(e);
    if (line + 1 >= int(d.lines.size())) return false;
    TextLine& head = d.lines[size_t(line)];
    const TextLine& tail = d.lines[size_t(line + 1)];
    if (head.text.size() + tail.text.size() > size_t(d.max_line_length)) return false;
    d.cursor = {line, int(head.text.size())};
    head.text += tail.text;
    head.flags = tail.flags;
    d.lines.erase(d.lines.begin() + line + 1);
    rewrap_paragraph(e, line);
    return true;
}

void clamp_cursor(TextDocument& d) {
    d.cursor.line = std::clamp(d.cursor.line, 0, int(d.lines.size()) - 1);
    d.cursor.column = std::clamp(d.cursor.column, 0, line_length(d, d.cursor.line));
}

void vertical_column(TextEditor& e) {
    TextDocument& d = doc_of(e);
    const int length = line_length(d, d.cursor.line);
    if (d.cursor_at_end)
        d.cursor.column = length;
    else
        d.cursor.column =
            std::min(e.settings.keep_column ? d.wanted_column : d.cursor.column, length);
}

bool blank_at(const TextDocument& d, TextPosition p) {
    const std::string& t = d.lines[size_t(p.line)].text;
    return p.column < int(t.size()) && (t[size_t(p.column)] == ' ' || t[size_t(p.column)] == '\t');
}

void word_right(TextDocument& d) {
    TextPosition& c = d.cursor;
    while (c.column < line_length(d, c.line) && !blank_at(d, c))
        ++c.column;
    while (c.column < line_length(d, c.line) && blank_at(d, c))
        ++c.column;
    if (c.column >= line_length(d, c.line) && c.line + 1 < int(d.lines.size())) {
        ++c.line;
        c.column = 0;
        while (c.column < line_length(d, c.line) && blank_at(d, c))
            ++c.column;
    }
}

void word_left(TextDocument& d) {
    TextPosition& c = d.cursor;
    if (c.column == 0) {
        if (c.line == 0) return;
        --c.line;
        c.column = line_length(d, c.line);
    }
    while (c.column > 0 && blank_at(d, {c.line, c.column - 1}))
        --c.column;
    while (c.column > 0 && !blank_at(d, {c.line, c.column - 1}))
        --c.column;
}

uint16_t palette_colour(const Video& v, int index) {
    const EditorColour& c = kEditorPalette[std::clamp(index, 0, EDITOR_PALETTE_SIZE - 1)];
    return map_rgb(v, c.r, c.g, c.b);
}

uint16_t* screen_row(SDL_Surface* s, int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch);
}

// One 6 x 10 cell: the glyph in `colour` over what is drawn already, or, selected, the cell
// black with the glyph's pixels left as they were.
void draw_cell(Video& v, int x, int y, uint8_t glyph, uint16_t colour, bool selected) {
    SDL_Surface* s = v.screen;
    if (!s || !s->pixels || !v.font || x < 0 || y < 0 || x + FONT_WIDTH > s->w ||
        y + FONT_HEIGHT > s->h)
        return;
    const uint8_t* rows = v.font[glyph];
    for (int r = 0; r < FONT_HEIGHT; ++r) {
        uint16_t* dst = screen_row(s, y + r) + x;
        for (int c = 0; c < FONT_WIDTH; ++c) {
            const bool on = (rows[r] >> (FONT_WIDTH - 1 - c)) & 1;
            if (selected && !on) dst[c] = 0;
            if (!selected && on) dst[c] = colour;
        }
    }
}

std::string comment_path(const Frontend& f) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/txt/%s.txt", f.HomeDir.c_str(), f.GameName.c_str());
    return path;
}

} // namespace

int read_text_line(std::FILE* file, char* buffer, size_t size, bool& complete) {
    complete = true;
    if (size == 0) return -1;
    buffer[0] = 0;
    int c = std::getc(file);
    if (c == EOF) return -1;
    size_t length = 0;
    for (; c != EOF; c = std::getc(file)) {
        if (c == '\n') break;
        if (c == '\r') {
            const int next = std::getc(file);
            if (next != '\n' && next != EOF) std::ungetc(next, file);
            break;
        }
        buffer[length++] = char(c);
        if (length + 1 >= size) {
            // Full: a line end that follows at once still ends this line.
            const int next = std::getc(file);
            if (next == '\r') {
                const int lf = std::getc(file);
                if (lf != '\n' && lf != EOF) std::ungetc(lf, file);
            } else if (next != '\n' && next != EOF) {
                std::ungetc(next, file);
                complete = false;
            }
            break;
        }
    }
    buffer[length] = 0;
    return int(length);
}

void skip_text_line(std::FILE* file) {
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        if (c == '\n') return;
        if (c == '\r') {
            const int next = std::getc(file);
            if (next != '\n' && next != EOF) std::ungetc(next, file);
            return;
        }
    }
}

TextDocument& editor_document(TextEditor& e) {
    if (!e.doc) {
        e.doc = std::make_unique<TextDocument>();
        e.doc->lines.emplace_back();
    }
    return *e.doc;
}

std::vector<std::string> wrap_text(const std::string& text, int width) {
    std::vector<std::string> out;
    for (const Piece& p : wrap_pieces(text, width))
        out.push_back(text.substr(p.start, p.end - p.start));
    return out;
}

bool load_document(TextEditor& e, const char* path) {
    TextDocument& d = editor_document(e);
    const std::string name = path;
    d = TextDocument{};
    d.file_name = name;
    std::FILE* file = fopen_regular(path, "rb");
    if (!file) return false;
    char buffer[EDITOR_READ_LENGTH + 1];
    bool complete = true;
    int length;
    while (int(d.lines.size()) < EDITOR_MAX_LINES &&
           (length = read_text_line(file, buffer, sizeof buffer, complete)) >= 0) {
        std::string text(buffer, size_t(length));
        for (char& c : text) {
            const auto u = uint8_t(c);
            if (u < ' ' && (u != '\t' || e.settings.expand_tabs)) c = ' ';
        }
        if (!e.settings.word_wrap) {
            d.lines.push_back({std::move(text), 0});
            continue;
        }
        const std::vector<std::string> pieces = wrap_text(text, e.settings.wrap_width);
        for (size_t p = 0; p < pieces.size() && int(d.lines.size()) < EDITOR_MAX_LINES; ++p)
            d.lines.push_back({pieces[p], uint8_t(p + 1 < pieces.size() ? LINE_SOFT_WRAP : 0)});
    }
    std::fclose(file);
    if (!d.lines.empty()) d.lines.back().flags &= uint8_t(~LINE_SOFT_WRAP);
    d.modified = false;
    return true;
}

bool save_document(TextEditor& e, const char* path) {
    TextDocument& d = editor_document(e);
    if (d.lines.empty() || (d.lines.size() == 1 && d.lines[0].text.empty())) {
        std::remove(path);
        d.modified = false;
        return true;
    }
    ReplacingFile out(path);
    std::FILE* file = out.stream();
    if (!file) return false;
    const char* end = e.settings.crlf ? "\r\n" : "\n";
    const size_t count = d.lines.size();
    for (size_t k = 0; k < count; ++k) {
        const TextLine& line = d.lines[k];
        std::fwrite(line.text.data(), 1, line.text.size(), file);
        if (k + 1 == count) break;
        std::fputs(line.soft() ? " " : end, file);
    }
    // The last line gets a line end only when it is empty (the line the user opened).
    if (d.lines.back().text.empty()) std::fputs(end, file);
    if (!out.commit()) return false;
    d.modified = false;
    return true;
}

void editor_insert_text(TextEditor& e, const std::string& text) {
    TextDocument& d = editor_document(e);
    clamp_cursor(d);
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '\n')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (int(d.lines.size()) + int(parts.size()) - 1 > EDITOR_MAX_LINES) return;
    TextLine& line = d.lines[size_t(d.cursor.line)];
    const std::string before = line.text.substr(0, size_t(d.cursor.column));
    const std::string after = line.text.substr(size_t(d.cursor.column));
    // Without the wrap every line must stay within the longest line allowed.
    const size_t limit = size_t(d.max_line_length);
    if (parts.size() == 1) {
        if (before.size() + parts[0].size() + after.size() > limit) return;
    } else if (before.size() + parts[0].size() > limit ||
               parts.back().size() + after.size() > limit) {
        return;
    }
    if (!e.settings.word_wrap)
        for (const std::string& p : parts)
            if (p.size() > limit) return;

    const uint8_t flags = line.flags;
    std::vector<TextLine> made(parts.size());
    for (size_t k = 0; k < parts.size(); ++k)
        made[k].text = parts[k];
    made.front().text = before + made.front().text;
    made.back().text += after;
    made.back().flags = flags;
    const int at = d.cursor.line;
    d.lines.erase(d.lines.begin() + at);
    d.lines.insert(d.lines.begin() + at, made.begin(), made.end());
    d.cursor.line = at + int(parts.size()) - 1;
    d.cursor.column = int(made.back().text.size() - after.size());
    // Each new line is a paragraph end except the last, which goes on as the old line did.
    int line_index = at;
    for (size_t k = 0; k < parts.size(); ++k)
        line_index = rewrap_paragraph(e, line_index) + 1;
    after_edit(e);
}

void editor_insert_char(TextEditor& e, char c) {
    editor_insert_text(e, std::string(1, c));
}

void editor_new_line(TextEditor& e) {
    TextDocument& d = editor_document(e);
    if (int(d.lines.size()) >= EDITOR_MAX_LINES) return;
    clamp_cursor(d);
    TextLine& line = d.lines[size_t(d.cursor.line)];
    TextLine tail{line.text.substr(size_t(d.cursor.column)), line.flags};
    line.text.erase(size_t(d.cursor.column));
    line.flags &= uint8_t(~LINE_SOFT_WRAP);
    d.lines.insert(d.lines.begin() + d.cursor.line + 1, std::move(tail));
    d.cursor = {d.cursor.line + 1, 0};
    rewrap_paragraph(e, d.cursor.line);
    after_edit(e);
}

bool editor_selection_range(const TextEditor& e, TextPosition& from, TextPosition& to) {
    if (!e.doc || !e.doc->selecting) return false;
    from = std::min(e.doc->selection_start, e.doc->selection_end);
    to = std::max(e.doc->selection_start, e.doc->selection_end);
    return from != to;
}

void editor_copy(TextEditor& e) {
    TextDocument& d = editor_document(e);
    TextPosition from, to;
    if (editor_selection_range(e, from, to)) {
        e.clipboard.assign(1, std::string());
        for (int l = from.line; l <= to.line; ++l) {
            const std::string& t = d.lines[size_t(l)].text;
            const size_t a = l == from.line ? size_t(from.column) : 0;
            const size_t b = l == to.line ? std::min(size_t(to.column), t.size()) : t.size();
            if (a < b) e.clipboard.back() += t.substr(a, b - a);
            if (l == to.line) break;
            // A wrapped line goes on in the same clipboard line, as it is saved.
            if (d.lines[size_t(l)].soft())
                e.clipboard.back() += ' ';
            else
                e.clipboard.emplace_back();
        }
    }
    d.selecting = false;
}

void editor_cut(TextEditor& e) {
    TextPosition from, to;
    const bool any = editor_selection_range(e, from, to);
    editor_copy(e);
    if (!any) return;
    delete_range(e, from, to);
    after_edit(e);
}

void editor_paste(TextEditor& e) {
    TextDocument& d = editor_document(e);
    if (d.selecting || e.clipboard.empty()) return;
    std::string text;
    for (size_t k = 0; k < e.clipboard.size(); ++k) {
        if (k) text += '\n';
        text += e.clipboard[k];
    }
    editor_insert_text(e, text);
}

void editor_toggle_selection(TextEditor& e) {
    TextDocument& d = editor_document(e);
    d.selecting = !d.selecting;
    d.selection_start = d.selection_end = d.cursor;
}

void editor_delete_before(TextEditor& e) {
    TextDocument& d = editor_document(e);
    TextPosition from, to;
    if (editor_selection_range(e, from, to)) return editor_cut(e);
    clamp_cursor(d);
    if (d.cursor.column > 0) {
        d.lines[size_t(d.cursor.line)].text.erase(size_t(d.cursor.column - 1), 1);
        --d.cursor.column;
        rewrap_paragraph(e, d.cursor.line);
    } else if (d.cursor.line == 0 || !join_lines(e, d.cursor.line - 1)) {
        return;
    }
    after_edit(e);
}

void editor_delete_under(TextEditor& e) {
    TextDocument& d = editor_document(e);
    TextPosition from, to;
    if (editor_selection_range(e, from, to)) return editor_cut(e);
    clamp_cursor(d);
    if (d.cursor.column < line_length(d, d.cursor.line)) {
        d.lines[size_t(d.cursor.line)].text.erase(size_t(d.cursor.column), 1);
        rewrap_paragraph(e, d.cursor.line);
    } else if (!join_lines(e, d.cursor.line)) {
        return;
    }
    after_edit(e);
}

void editor_rewrap(TextEditor& e) {
    TextDocument& d = editor_document(e);
    const std::vector<TextLine> before = d.lines;
    rewrap_paragraph(e, d.cursor.line);
    if (d.lines.size() != before.size() ||
        !std::equal(d.lines.begin(), d.lines.end(), before.begin(),
                    [](const TextLine& a, const TextLine& b) {
                        return a.text == b.text && a.flags == b.flags;
                    }))
        after_edit(e);
}

void editor_move(TextEditor& e, CursorMove move) {
    TextDocument& d = editor_document(e);
    clamp_cursor(d);
    TextPosition& c = d.cursor;
    const int last = int(d.lines.size()) - 1;
    const int page = e.settings.view_rows;
    bool vertical = false;
    switch (move) {
    case CursorMove::Up:
        if (c.line > 0) --c.line;
        vertical = true;
        break;
    case CursorMove::Down:
        if (c.line < last) ++c.line;
        vertical = true;
        break;
    case CursorMove::PageUp:
        c.line = std::max(c.line - page, 0);
        d.first_line = std::max(d.first_line - page, 0);
        vertical = true;
        break;
    case CursorMove::PageDown:
        c.line = std::min(c.line + page, last);
        d.first_line = std::min(d.first_line + page, last);
        vertical = true;
        break;
    case CursorMove::Left:
        if (c.column > 0) {
            --c.column;
        } else if (c.line > 0) {
            --c.line;
            c.column = line_length(d, c.line);
        }
        break;
    case CursorMove::Right:
        if (c.column < line_length(d, c.line)) {
            ++c.column;
        } else if (c.line < last) {
            ++c.line;
            c.column = 0;
        }
        break;
    case CursorMove::WordLeft: word_left(d); break;
    case CursorMove::WordRight: word_right(d); break;
    case CursorMove::DocumentStart: c = {0, 0}; break;
    case CursorMove::DocumentEnd: c = {last, 0}; break;
    case CursorMove::LineStart: c.column = 0; break;
    case CursorMove::LineEnd: c.column = line_length(d, c.line); break;
    }
    if (vertical) {
        vertical_column(e);
    } else {
        d.wanted_column = c.column;
        d.cursor_at_end = move == CursorMove::LineEnd;
    }
    if (d.selecting) d.selection_end = c;
    editor_scroll_to_cursor(e);
}

void editor_scroll_to_cursor(TextEditor& e) {
    TextDocument& d = editor_document(e);
    const int rows = std::max(e.settings.view_rows, 1);
    const int columns = std::max(e.settings.view_columns, 1);
    d.first_line = std::clamp(d.first_line, 0, std::max(int(d.lines.size()) - 1, 0));
    if (d.cursor.line < d.first_line) d.first_line = d.cursor.line;
    if (d.cursor.line >= d.first_line + rows) d.first_line = d.cursor.line - rows + 1;
    while (d.cursor.column < d.first_column)
        d.first_column = std::max(d.first_column - std::max(columns / 3, 1), 0);
    // The cursor bar may stand just right of the last cell (the end of a full line).
    if (d.cursor.column > d.first_column + columns) d.first_column = d.cursor.column - columns;
}

void editor_typed(Frontend& f, int typed) {
    TextEditor& e = f.editor;
    if (typed >= ' ' && typed <= 0xFF) {
        editor_insert_char(e, char(typed));
    } else if (typed == KEY_CHAR_DELETE) {
        editor_delete_before(e);
    } else if (typed == KEY_CHAR_TAB) {
        if (e.settings.expand_tabs)
            editor_insert_text(e, std::string(size_t(e.settings.tab_width), ' '));
        else
            editor_insert_char(e, '\t');
    } else if (typed == KEY_CHAR_HOME) {
        editor_move(e, CursorMove::DocumentStart);
    }
}

bool editor_button(Frontend& f, uint32_t mask) {
    TextEditor& e = f.editor;
    if ((mask & EXIT_BUTTONS) == EXIT_BUTTONS) {
        end_program(f, 0);
        return false;
    }
    if (mask & button::RTRIGGER) {
        if (mask & button::UP)
            editor_move(e, CursorMove::PageUp);
        else if (mask & button::DOWN)
            editor_move(e, CursorMove::PageDown);
        else if (mask & button::LEFT)
            editor_move(e, CursorMove::WordLeft);
        else if (mask & button::RIGHT)
            editor_move(e, CursorMove::WordRight);
        else if (mask & button::SELECT)
            editor_toggle_selection(e);
        else if (mask & button::X)
            editor_copy(e);
        else if (mask & button::B)
            editor_cut(e);
        else if (mask & button::A)
            editor_paste(e);
        else if (mask & button::Y)
            editor_rewrap(e);
        return true;
    }
    if (mask & button::LTRIGGER) {
        if (mask & (button::UP | button::X))
            editor_move(e, CursorMove::DocumentStart);
        else if (mask & (button::DOWN | button::B))
            editor_move(e, CursorMove::DocumentEnd);
        else if (mask & (button::RIGHT | button::A))
            editor_move(e, CursorMove::LineEnd);
        else if (mask & (button::LEFT | button::Y))
            editor_move(e, CursorMove::LineStart);
        return true;
    }
    if (mask & button::START) {
        e.keyboard_open = true;
        // The START press that opened the keyboard must not reach it.
        wait_for_release(f.platform);
    } else if (mask & button::UP) {
        editor_move(e, CursorMove::Up);
    } else if (mask & button::DOWN) {
        editor_move(e, CursorMove::Down);
    } else if (mask & button::LEFT) {
        editor_move(e, CursorMove::Left);
    } else if (mask & button::RIGHT) {
        editor_move(e, CursorMove::Right);
    } else if (mask & button::A) {
        editor_insert_char(e, ' ');
    } else if (mask & button::B) {
        editor_new_line(e);
    } else if (mask & button::X) {
        editor_delete_before(e);
    } else if (mask & button::Y) {
        editor_delete_under(e);
    } else if (mask & button::SELECT) {
        return false;
    }
    return true;
}

void draw_editor(Frontend& f) {
    Video& v = f.video;
    TextEditor& e = f.editor;
    TextDocument& d = editor_document(e);
    const EditorSettings& s = e.settings;
    fill_screen(v, palette_colour(v, s.background_colour));
    if (s.background_colour == EDITOR_BACKGROUND_IMAGE) draw_menu_background(v);
    const uint16_t colour = palette_colour(v, s.text_colour);

    TextPosition from, to;
    const bool selection = editor_selection_range(e, from, to);
    for (int row = 0; row < s.view_rows; ++row) {
        const int line = d.first_line + row;
        if (line >= int(d.lines.size())) break;
        const std::string& text = d.lines[size_t(line)].text;
        for (int column = 0; column < s.view_columns; ++column) {
            const int at = d.first_column + column;
            if (at >= int(text.size())) break;
            const auto ch = uint8_t(text[size_t(at)]);
            const uint8_t glyph = ch == '\t' ? TAB_GLYPH : ch < ' ' ? uint8_t(' ') : ch;
            const TextPosition here{line, at};
            const bool selected = selection && from <= here && here < to;
            draw_cell(v, VIEW_X + FONT_WIDTH * column, VIEW_Y + TEXT_LINE_HEIGHT * row, glyph,
                      colour, selected);
        }
    }

    const uint32_t now = f.clock->ticks_ms();
    if (now - d.blink_time >= EDITOR_BLINK_MS) {
        d.blink_visible = !d.blink_visible;
        d.blink_time = now;
    }
    const int row = d.cursor.line - d.first_line;
    const int column = d.cursor.column - d.first_column;
    if (d.blink_visible && row >= 0 && row < s.view_rows && column >= 0 && column <= s.view_columns)
        fill_rect(v, VIEW_X + FONT_WIDTH * column, VIEW_Y + TEXT_LINE_HEIGHT * row, 0,
                  CURSOR_HEIGHT - 1, colour);

    if (e.keyboard_open) {
        set_keyboard_position(f, 0, 0);
        draw_keyboard(f);
    }
}

void text_editor(Frontend& f, const char* path) {
    TextEditor& e = f.editor;
    wait_for_release(f.platform);
    TextDocument& d = editor_document(e);
    if (d.file_name != path) {
        if (!load_document(e, path) || e.doc->lines.empty()) {
            e.doc->lines.assign(1, TextLine{});
            e.doc->file_name = path;
        }
    }
    e.keyboard_open = false;
    e.last_mask = 0;
    ButtonMask seen = 0; // what the keyboard saw last, to redraw when the cell changes
    for (bool editing = true; editing && !program_ending(f);) {
        draw_editor(f);
        flip_screen(f.video);
        const uint32_t drawn = f.clock->ticks_ms() * 1000u;
        for (bool redraw = false; !redraw && editing && !program_ending(f);) {
            ButtonReading reading;
            read_buttons(f.platform, reading);
            const uint32_t mask = reading.mask & BUTTON_READ_MASK;
            const bool idle_due = reading.time - drawn >= EDITOR_REPEAT_MS * 1000;
            if (e.keyboard_open) {
                const int typed = keyboard_input(f, mask, reading.time);
                if (typed == KEYBOARD_CLOSED_SELECT || typed == KEYBOARD_CLOSED_START) {
                    e.keyboard_open = false;
                    wait_for_release(f.platform);
                    e.last_mask = 0;
                    redraw = true;
                } else if (typed > KEYBOARD_CLOSED_START) {
                    editor_typed(f, typed);
                    redraw = true;
                }
                redraw = redraw || mask != seen || idle_due;
                seen = mask;
            } else if (mask == 0) {
                e.last_mask = 0;
                redraw = idle_due;
            } else if (mask != e.last_mask ||
                       reading.time - e.last_action_us >= EDITOR_REPEAT_MS * 1000) {
                e.last_mask = mask;
                e.last_action_us = reading.time;
                editing = editor_button(f, mask);
                seen = 0;
                redraw = true;
            }
            if (!redraw && editing) f.clock->delay_ms(IDLE_POLL_MS);
        }
    }
    // Ending the program from the editor leaves the file as it was, unsaved.
    if (e.doc->modified && !program_ending(f)) {
        save_document(e, e.doc->file_name.c_str());
        // The main menu's label follows whether the game's comment file exists now.
        struct stat st;
        f.menu.comment_flag = stat(comment_path(f).c_str(), &st) == 0 ? 1 : 0;
    }
    wait_for_release(f.platform);
}
