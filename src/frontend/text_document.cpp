/*
 * Keeps a text as a list of lines and edits, wraps, loads and saves it. With word wrap on, one
 * line of the file may be a paragraph of several TextLines: each but the last is soft, and its
 * `gap` counts the blanks dropped at the break, so that saving and copying can put them back. An
 * edit is refused on a read-only document; otherwise it changes the lines, has rewrap_paragraph
 * flow the paragraph again with the cursor kept on its character, and ends in after_edit. Loading
 * makes a document read-only when it does not hold the file's exact contents.
 */
#include "frontend/text_document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "core/load_file.h"
#include "core/replacing_file.h"
#include "frontend/text_files.h"

namespace {

// Why a file is only shown.
constexpr const char* TOO_MANY_LINES = "Read only: too many lines !";
constexpr const char* LINE_TOO_LONG = "Read only: line too long !";
constexpr const char* CONTROL_BYTES = "Read only: control characters !";
constexpr const char* UNREADABLE = "Read only: can't read file !";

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
    // At least one column, so that each round of the loop below moves forward.
    const size_t w = size_t(std::max(width, 1));
    size_t pos = 0;
    // A text of exactly `w` characters is not split, and an empty one gives a single empty piece,
    // so callers can count on at least one piece.
    while (text.size() - pos > w) {
        size_t end = pos;
        // Starts one past the last column, since a blank there can be dropped. "hello world" at
        // width 5 finds the blank at 5 and gives [0, 5) and [6, 11).
        for (size_t i = pos + w; i > pos; --i) {
            if (!is_break(text[i])) continue;
            end = i + 1;
            // Only blanks are trimmed. A tab stays in its piece, because the gap is a mere count
            // and is written back as blanks.
            while (end > pos && text[end - 1] == ' ')
                --end;
            if (end > pos) break;
        }
        // A word longer than the width is cut: "abcdefgh" at width 3 becomes "abc", "def" and
        // "gh", with no gap between them.
        if (end == pos) end = pos + w;
        pieces.push_back({pos, end});
        pos = end;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    }
    // May be empty: "abc" and three blanks at width 3 gives [0, 3) and [6, 6), and the blanks live
    // on as a gap of 3.
    pieces.push_back({pos, text.size()});
    return pieces;
}

int line_length(const TextDocument& d, int line) {
    return int(d.lines[size_t(line)].text.size());
}

TextDocument& doc_of(TextEditor& e) {
    return editor_document(e);
}

// True when the document may not be edited; the screen then says why.
bool refuse_edit(TextDocument& d) {
    // The mark is set only by an attempt to edit, so merely looking at a read-only document does
    // not set it.
    if (d.read_only) d.refused = true;
    return d.read_only;
}

// The wrapped pieces of `text` as lines: each but the last soft with its gap, the last with
// the ending `end`.
std::vector<TextLine> wrapped_lines(const std::string& text, int width, LineEnd end) {
    const std::vector<Piece> pieces = wrap_pieces(text, width);
    std::vector<TextLine> lines(pieces.size());
    for (size_t p = 0; p < pieces.size(); ++p) {
        TextLine& l = lines[p];
        l.text = text.substr(pieces[p].start, pieces[p].end - pieces[p].start);
        if (p + 1 < pieces.size()) {
            l.flags = LINE_SOFT_WRAP;
            // The blanks dropped between the two pieces: for [0, 5) and [6, 11) it is 1.
            l.gap = uint16_t(pieces[p + 1].start - pieces[p].end);
        } else {
            l.end = end;
        }
    }
    return lines;
}

// The characters of the file's line that the paragraph around `p` stands for, before and
// after `p` (the gaps of the wrap included).
struct Around {
    size_t before = 0, after = 0;
};
Around paragraph_around(const TextDocument& d, TextPosition p) {
    // A soft line goes on in the next one. The paragraph therefore reaches up while the line above
    // is soft, and down while the line itself is.
    int first = p.line, last = p.line;
    while (first > 0 && d.lines[size_t(first - 1)].soft())
        --first;
    while (last + 1 < int(d.lines.size()) && d.lines[size_t(last)].soft())
        ++last;
    Around a;
    for (int k = first; k <= last; ++k) {
        const TextLine& l = d.lines[size_t(k)];
        const size_t length = l.text.size() + (l.soft() ? l.gap : 0);
        if (k < p.line) {
            a.before += length;
        } else if (k > p.line) {
            a.after += length;
        } else {
            // The rest of the position's own line, its gap included, counts as after. For "hello"
            // with gap 1 and then "world", column 2 of the first line has 2 before and 3 + 1 + 5 =
            // 9 after.
            const size_t at = std::min(size_t(std::max(p.column, 0)), l.text.size());
            a.before += at;
            a.after += length - at;
        }
    }
    return a;
}

size_t paragraph_length(const TextDocument& d, int line) {
    // The sum is the same for every column, so column 0 will do.
    const Around a = paragraph_around(d, {line, 0});
    return a.before + a.after;
}

// The gap and the ending count too: a change in them alone changes what is saved.
bool same_line(const TextLine& a, const TextLine& b) {
    return a.text == b.text && a.flags == b.flags && a.gap == b.gap && a.end == b.end;
}

// Rewraps the paragraph (lines joined by soft wraps) around `line`, keeping the cursor and the
// selection anchor on their characters. Returns the index of the paragraph's last line.
int rewrap_paragraph(TextEditor& e, int line) {
    TextDocument& d = doc_of(e);
    // Without word wrap each line stands for itself. Returning `line` still lets a caller go on at
    // the next line with + 1.
    if (!e.settings.word_wrap || d.lines.empty()) return line;
    int first = line, last = line;
    while (first > 0 && d.lines[size_t(first - 1)].soft())
        --first;
    while (last + 1 < int(d.lines.size()) && d.lines[size_t(last)].soft())
        ++last;

    std::string joined;
    // The anchor matters only during a selection. Its other end is not tracked, since after_edit
    // sets it to the cursor.
    TextPosition* tracked[2] = {&d.cursor, d.selecting ? &d.selection_start : nullptr};
    size_t offsets[2] = {};
    bool inside[2] = {};
    for (int k = first; k <= last; ++k) {
        for (int t = 0; t < 2; ++t) {
            // A position becomes an offset into the joined text: column 2 of "world", after
            // "hello" and a gap of 1, is 6 + 2 = 8. The new pieces are offsets into the same text,
            // so it can be found again in them.
            if (tracked[t] && tracked[t]->line == k) {
                offsets[t] =
                    joined.size() + size_t(std::min(tracked[t]->column, line_length(d, k)));
                inside[t] = true;
            }
        }
        joined += d.lines[size_t(k)].text;
        // With the gaps back in, the joined text is the file's line again. Without them the words
        // on either side of a break would run together.
        if (k < last && d.lines[size_t(k)].soft()) joined.append(d.lines[size_t(k)].gap, ' ');
    }

    const std::vector<Piece> pieces = wrap_pieces(joined, e.settings.wrap_width);
    const int old_count = last - first + 1;
    const int delta = int(pieces.size()) - old_count;
    // No room for more lines: the paragraph stays as it is, even if a line is now wider than the
    // wrap.
    if (int(d.lines.size()) + delta > EDITOR_MAX_LINES) return last;

    const std::vector<TextLine> replaced =
        wrapped_lines(joined, e.settings.wrap_width, d.lines[size_t(last)].end);
    bool changed = delta != 0;
    for (int p = 0; !changed && p < old_count; ++p)
        changed = !same_line(replaced[size_t(p)], d.lines[size_t(first + p)]);
    // Leaving here also keeps the cursor at the end of a line whose word was cut. With no gap that
    // offset is the start of the next piece too, and the search below would move the cursor there.
    if (!changed) return last;

    d.lines.erase(d.lines.begin() + first, d.lines.begin() + last + 1);
    d.lines.insert(d.lines.begin() + first, replaced.begin(), replaced.end());
    for (int t = 0; t < 2; ++t) {
        if (!tracked[t]) continue;
        if (inside[t]) {
            size_t p = 0;
            // Finds the last piece that starts at or before the offset. With pieces [0, 5) and [6,
            // 11), offset 5 stays at the end of the first and 6 is column 0 of the second.
            while (p + 1 < pieces.size() && pieces[p + 1].start <= offsets[t])
                ++p;
            const size_t column = offsets[t] - std::min(offsets[t], pieces[p].start);
            tracked[t]->line = first + int(p);
            // An offset inside a dropped gap has no column of its own and goes to the end of the
            // piece before it.
            tracked[t]->column = int(std::min(column, pieces[p].end - pieces[p].start));
        } else if (tracked[t]->line > last) {
            // Lines below the paragraph move by as many lines as it grew or shrank; positions
            // above it keep theirs.
            tracked[t]->line += delta;
        }
    }
    return last + delta;
}

// After an edit: the selection follows the cursor and the view keeps it visible.
void after_edit(TextEditor& e) {
    TextDocument& d = doc_of(e);
    d.modified = true;
    // The next move up or down starts from the column of the edit, not from one remembered before
    // it.
    d.wanted_column = d.cursor.column;
    d.cursor_at_end = false;
    if (d.selecting) d.selection_end = d.cursor;
    editor_scroll_to_cursor(e);
}

// Needs `from` at or before `to`, both inside the document. "abcd" and "efgh" from column 2 of the
// first to column 1 of the second leave "abfgh", and the cursor between b and f.
void delete_range(TextEditor& e, TextPosition from, TextPosition to) {
    TextDocument& d = doc_of(e);
    TextLine& head = d.lines[size_t(from.line)];
    const TextLine& tail = d.lines[size_t(to.line)];
    std::string text =
        head.text.substr(0, size_t(from.column)) + tail.text.substr(size_t(to.column));
    // What follows the joined line is what followed the tail, so its flags, gap and ending are
    // taken over. They are copied first because head and tail are the same line when the range
    // lies within one.
    const uint8_t flags = tail.flags;
    const uint16_t gap = tail.gap;
    const LineEnd end = tail.end;
    head.text = std::move(text);
    head.flags = flags;
    head.gap = gap;
    head.end = end;
    d.lines.erase(d.lines.begin() + from.line + 1, d.lines.begin() + to.line + 1);
    // Set before the rewrap, which then carries the cursor to its new place.
    d.cursor = from;
    rewrap_paragraph(e, from.line);
}

// Takes out what separates line `line` from the next: the line's ending (the two lines
// become one), or, inside a wrapped paragraph, one character at the break of the text the
// paragraph stands for: a blank of the gap, else the character before the break (`backward`,
// X) or after it (Y). The cursor stays where it was in that text. False when nothing could be
// taken out.
bool join_lines(TextEditor& e, int line, bool backward) {
    TextDocument& d = doc_of(e);
    if (line + 1 >= int(d.lines.size())) return false;
    TextLine& head = d.lines[size_t(line)];
    TextLine& tail = d.lines[size_t(line + 1)];
    // The text that gives up a character when the gap has no blank left to take.
    std::string& neighbour = backward ? head.text : tail.text;
    if (head.soft() && (head.gap > 0 || !neighbour.empty())) {
        // "hello" with gap 1 and "world" becomes "helloworld" once the gap is 0. In a cut word,
        // "abc" and "def" with no gap, backward takes the c and forward the d.
        if (head.gap > 0)
            --head.gap;
        else if (backward)
            head.text.pop_back();
        else
            tail.text.erase(0, 1);
        if (d.cursor.line == line) d.cursor.column = int(head.text.size());
        rewrap_paragraph(e, line);
        return true;
    }
    // Two lines of the file become one, and it must not get longer than the document's limit. Both
    // are measured with all their wrapped lines and gaps.
    if (paragraph_length(d, line) + paragraph_length(d, line + 1) > size_t(d.max_line_length))
        return false;
    // The seam is the old end of head, so it has to be noted before tail is appended.
    d.cursor = {line, int(head.text.size())};
    head.text += tail.text;
    head.flags = tail.flags;
    head.gap = tail.gap;
    head.end = tail.end;
    d.lines.erase(d.lines.begin() + line + 1);
    rewrap_paragraph(e, line);
    return true;
}

// Needs at least one line: with none the upper bound would be -1, below the lower one.
void clamp_cursor(TextDocument& d) {
    d.cursor.line = std::clamp(d.cursor.line, 0, int(d.lines.size()) - 1);
    d.cursor.column = std::clamp(d.cursor.column, 0, line_length(d, d.cursor.line));
}

// Picks the column after a move to another line. With 10 wanted, a line of 3 shows column 3, and a
// line of 12 after it gives 10 again with keep_column and 3 without. After a move to the line's
// end the cursor stays at the end, however long the lines are.
void vertical_column(TextEditor& e) {
    TextDocument& d = doc_of(e);
    const int length = line_length(d, d.cursor.line);
    if (d.cursor_at_end)
        d.cursor.column = length;
    else
        d.cursor.column =
            std::min(e.settings.keep_column ? d.wanted_column : d.cursor.column, length);
}

// False at the end of the line, so the loops that go right also have to check the length.
bool blank_at(const TextDocument& d, TextPosition p) {
    const std::string& t = d.lines[size_t(p.line)].text;
    return p.column < int(t.size()) && (t[size_t(p.column)] == ' ' || t[size_t(p.column)] == '\t');
}

// Passes the rest of the word and the blanks after it: in "ab cd" column 0 goes to 3. At the end
// of the line it goes on to the first character of the next line that is no blank, but never past
// that one line.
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

// Goes back over blanks and then to the start of the word: in "ab cd" column 5 goes to 3. From
// column 0 it first moves to the end of the line above; if that is empty, it stops there.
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

} // namespace

TextDocument& editor_document(TextEditor& e) {
    if (!e.doc) {
        e.doc = std::make_unique<TextDocument>();
        // A new document starts with one empty line, so the cursor has a line to stand on.
        e.doc->lines.emplace_back();
    }
    return *e.doc;
}

// For text that is only shown: the blanks dropped at the breaks are not recorded, so the original
// cannot be put together again from the result.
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
    // Holds until the first line ending found in the file takes its place.
    d.new_line_end = e.settings.crlf ? LineEnd::CrLf : LineEnd::Lf;
    std::FILE* file = fopen_regular(path, "rb");
    if (!file) {
        // Something is there that cannot be read: the empty document must not replace it.
        struct stat st;
        if (stat(path, &st) == 0) {
            d.read_only = true;
            d.read_only_message = UNREADABLE;
        }
        return false;
    }
    auto only_shown = [&d](const char* why) {
        // Only the first reason is kept; later ones do not replace the message.
        if (!d.read_only) d.read_only_message = why;
        d.read_only = true;
    };
    bool first_end = true;
    char buffer[EDITOR_READ_LENGTH + 1];
    bool complete = true;
    LineEnd end;
    int length;
    // A negative length ends the reading. Length 0 is an empty line and still makes a line of the
    // document.
    while ((length = read_text_line(file, buffer, sizeof buffer, complete, &end)) >= 0) {
        if (!complete) only_shown(LINE_TOO_LONG);
        if (first_end && end != LineEnd::None) {
            // Lines the user adds get the same ending as the file's first line, so a CR LF file
            // goes on as one.
            d.new_line_end = end;
            first_end = false;
        }
        std::string text(buffer, size_t(length));
        for (char& c : text) {
            const auto u = uint8_t(c);
            // Compared as unsigned: bytes from 0x80 up would be negative as signed chars and be
            // taken for control characters.
            if (u >= ' ' || (u == '\t' && !e.settings.expand_tabs)) continue;
            // Shown as blanks; written back they would not be the file's bytes.
            if (u != '\t') only_shown(CONTROL_BYTES);
            // A tab gets here only with expand_tabs on. It becomes a single blank, and the
            // document can still be edited.
            c = ' ';
        }
        std::vector<TextLine> made;
        if (e.settings.word_wrap)
            made = wrapped_lines(text, e.settings.wrap_width, end);
        else
            made.push_back({std::move(text), 0, 0, end});
        const size_t room = size_t(EDITOR_MAX_LINES) - d.lines.size();
        if (made.size() > room) {
            only_shown(TOO_MANY_LINES);
            // The cut may fall inside a paragraph and leave a soft line at the end; that is put
            // right after the loop.
            made.resize(room);
        }
        d.lines.insert(d.lines.end(), made.begin(), made.end());
        if (int(d.lines.size()) >= EDITOR_MAX_LINES) {
            // Full, but only too long if another byte follows. A file that fits exactly can still
            // be edited.
            if (std::getc(file) != EOF) only_shown(TOO_MANY_LINES);
            break;
        }
    }
    // A read error ends the loop just as the end of the file does, so it has to be asked for here;
    // saving the part that was read would lose the rest.
    if (std::ferror(file)) only_shown(UNREADABLE);
    std::fclose(file);
    // Soft means that the next line goes on with this one, and the last line has no next.
    if (!d.lines.empty() && d.lines.back().soft()) {
        d.lines.back().flags &= uint8_t(~LINE_SOFT_WRAP);
        d.lines.back().gap = 0;
    }
    d.modified = false;
    return true;
}

// `modified` is cleared only on the paths that return true, so after a failure the text still
// counts as unsaved.
bool save_document(TextEditor& e, const char* path) {
    TextDocument& d = editor_document(e);
    if (d.read_only) return false;
    // A document without text is kept as no file at all, not as an empty one.
    if (d.lines.empty() || (d.lines.size() == 1 && d.lines[0].text.empty())) {
        std::remove(path);
        d.modified = false;
        return true;
    }
    ReplacingFile out(path);
    std::FILE* file = out.stream();
    if (!file) return false;
    const size_t count = d.lines.size();
    for (size_t k = 0; k < count; ++k) {
        const TextLine& line = d.lines[k];
        std::fwrite(line.text.data(), 1, line.text.size(), file);
        LineEnd end = line.end;
        // A soft line writes its gap and no ending, so "hello" with gap 1 and "world" go out as
        // the one line "hello world".
        if (line.soft()) {
            for (int b = 0; b < line.gap; ++b)
                std::fputc(' ', file);
            continue;
        }
        // An empty last line the user made is kept by a line end of its own (the file's last
        // line without an ending would be no line at all).
        if (k + 1 == count && end == LineEnd::None && line.text.empty()) end = d.new_line_end;
        if (end == LineEnd::Cr || end == LineEnd::CrLf) std::fputc('\r', file);
        if (end == LineEnd::Lf || end == LineEnd::CrLf) std::fputc('\n', file);
    }
    if (!out.commit()) return false;
    d.modified = false;
    return true;
}

// Puts `text` in at the cursor, with '\n' starting a new line. The limits are all checked before
// the first change, so text that does not fit is left out whole and the document stays as it was.
void editor_insert_text(TextEditor& e, const std::string& text) {
    TextDocument& d = editor_document(e);
    if (refuse_edit(d)) return;
    clamp_cursor(d);
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '\n')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    // The parts replace the cursor's line, hence the - 1.
    if (int(d.lines.size()) + int(parts.size()) - 1 > EDITOR_MAX_LINES) return;
    TextLine& line = d.lines[size_t(d.cursor.line)];
    const std::string before = line.text.substr(0, size_t(d.cursor.column));
    const std::string after = line.text.substr(size_t(d.cursor.column));
    // Every line of the file stays within the longest line the editor reads back whole.
    const size_t limit = size_t(d.max_line_length);
    const Around around = paragraph_around(d, d.cursor);
    // A single part joins both sides of the cursor into one line of the file. With more, the first
    // part joins only what is before the cursor and the last only what is after it.
    if (parts.size() == 1) {
        if (around.before + parts[0].size() + around.after > limit) return;
    } else if (around.before + parts[0].size() > limit ||
               parts.back().size() + around.after > limit) {
        return;
    }
    for (const std::string& p : parts)
        if (p.size() > limit) return;

    // A copy, because `line` refers into the vector and is gone after the erase below.
    const TextLine old = line;
    std::vector<TextLine> made(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        made[k].text = parts[k];
        made[k].end = d.new_line_end;
    }
    made.front().text = before + made.front().text;
    made.back().text += after;
    // The last part now comes before whatever followed the old line, so it takes over how that
    // line ended, a soft wrap included.
    made.back().flags = old.flags;
    made.back().gap = old.gap;
    made.back().end = old.end;
    const int at = d.cursor.line;
    d.lines.erase(d.lines.begin() + at);
    d.lines.insert(d.lines.begin() + at, made.begin(), made.end());
    d.cursor.line = at + int(parts.size()) - 1;
    // Just after the inserted text: "x\ny" at column 2 of "abcd" gives "abx" and "ycd", with the
    // cursor at column 3 - 2 = 1 of the second.
    d.cursor.column = int(made.back().text.size() - after.size());
    // Each new line is a paragraph end except the last, which goes on as the old line did.
    int line_index = at;
    // A rewrap may change the number of lines, so the next part is found from the index it returns
    // and not by counting from `at`.
    for (size_t k = 0; k < parts.size(); ++k)
        line_index = rewrap_paragraph(e, line_index) + 1;
    after_edit(e);
}

void editor_insert_char(TextEditor& e, char c) {
    editor_insert_text(e, std::string(1, c));
}

void editor_new_line(TextEditor& e) {
    TextDocument& d = editor_document(e);
    if (refuse_edit(d) || int(d.lines.size()) >= EDITOR_MAX_LINES) return;
    clamp_cursor(d);
    TextLine& line = d.lines[size_t(d.cursor.line)];
    // The second half keeps the old line's wrap and ending; the first half becomes the end of a
    // paragraph with the ending for new lines.
    TextLine tail{line.text.substr(size_t(d.cursor.column)), line.flags, line.gap, line.end};
    line.text.erase(size_t(d.cursor.column));
    line.flags &= uint8_t(~LINE_SOFT_WRAP);
    line.gap = 0;
    line.end = d.new_line_end;
    d.lines.insert(d.lines.begin() + d.cursor.line + 1, std::move(tail));
    d.cursor = {d.cursor.line + 1, 0};
    // The second half starts a paragraph now. If it is soft, the lines below may flow up into it.
    rewrap_paragraph(e, d.cursor.line);
    after_edit(e);
}

bool editor_selection_range(const TextEditor& e, TextPosition& from, TextPosition& to) {
    if (!e.doc || !e.doc->selecting) return false;
    // The cursor may have moved to before the anchor, so the two ends are put in order. False for
    // an empty range, and `from` and `to` are left alone when nothing is being selected.
    from = std::min(e.doc->selection_start, e.doc->selection_end);
    to = std::max(e.doc->selection_start, e.doc->selection_end);
    return from != to;
}

void editor_copy(TextEditor& e) {
    TextDocument& d = editor_document(e);
    TextPosition from, to;
    if (editor_selection_range(e, from, to)) {
        // Starts with one empty line for back() to append to. An empty selection does not get here
        // and leaves the clipboard as it was.
        e.clipboard.assign(1, std::string());
        for (int l = from.line; l <= to.line; ++l) {
            const std::string& t = d.lines[size_t(l)].text;
            const size_t a = l == from.line ? size_t(from.column) : 0;
            const size_t b = l == to.line ? std::min(size_t(to.column), t.size()) : t.size();
            if (a < b) e.clipboard.back() += t.substr(a, b - a);
            // Leaves before a gap or a new clipboard line is added for the last line. From column
            // 1 of "abc" to column 0 of the next line gives "bc" and an empty line, which pastes
            // as "bc" and a line break.
            if (l == to.line) break;
            // A wrapped line goes on in the same clipboard line, as it is saved.
            if (d.lines[size_t(l)].soft())
                e.clipboard.back().append(d.lines[size_t(l)].gap, ' ');
            else
                e.clipboard.emplace_back();
        }
    }
    // Copying ends the selection, also when it was empty.
    d.selecting = false;
}

void editor_cut(TextEditor& e) {
    TextDocument& d = editor_document(e);
    if (refuse_edit(d)) return;
    TextPosition from, to;
    const bool any = editor_selection_range(e, from, to);
    // The lines left joined must stay within the longest line.
    if (any && paragraph_around(d, from).before + paragraph_around(d, to).after >
                   size_t(d.max_line_length))
        return;
    // Ends the selection, so `any` and the range have to be taken before it.
    editor_copy(e);
    if (!any) return;
    delete_range(e, from, to);
    after_edit(e);
}

void editor_paste(TextEditor& e) {
    TextDocument& d = editor_document(e);
    // A paste does not replace a selection: while one is being made nothing happens.
    if (refuse_edit(d) || d.selecting || e.clipboard.empty()) return;
    std::string text;
    for (size_t k = 0; k < e.clipboard.size(); ++k) {
        // Breaks go between the clipboard's lines only, so one line pastes without a break.
        if (k) text += '\n';
        text += e.clipboard[k];
    }
    editor_insert_text(e, text);
}

void editor_toggle_selection(TextEditor& e) {
    TextDocument& d = editor_document(e);
    d.selecting = !d.selecting;
    // Both ends start at the cursor; the selection is empty until the cursor moves.
    d.selection_start = d.selection_end = d.cursor;
}

void editor_delete_before(TextEditor& e) {
    TextDocument& d = editor_document(e);
    if (refuse_edit(d)) return;
    TextPosition from, to;
    // Deleting a selection is a cut, so the text also replaces what was in the clipboard.
    if (editor_selection_range(e, from, to)) return editor_cut(e);
    clamp_cursor(d);
    if (d.cursor.column > 0) {
        d.lines[size_t(d.cursor.line)].text.erase(size_t(d.cursor.column - 1), 1);
        --d.cursor.column;
        rewrap_paragraph(e, d.cursor.line);
    } else if (d.cursor.line == 0 || !join_lines(e, d.cursor.line - 1, true)) {
        // At the start of the document, or when the joined line would be too long, nothing has
        // changed and the document is not marked modified.
        return;
    }
    after_edit(e);
}

void editor_delete_under(TextEditor& e) {
    TextDocument& d = editor_document(e);
    if (refuse_edit(d)) return;
    TextPosition from, to;
    if (editor_selection_range(e, from, to)) return editor_cut(e);
    clamp_cursor(d);
    if (d.cursor.column < line_length(d, d.cursor.line)) {
        d.lines[size_t(d.cursor.line)].text.erase(size_t(d.cursor.column), 1);
        rewrap_paragraph(e, d.cursor.line);
    } else if (!join_lines(e, d.cursor.line, false)) {
        return;
    }
    after_edit(e);
}

void editor_rewrap(TextEditor& e) {
    TextDocument& d = editor_document(e);
    if (refuse_edit(d)) return;
    const std::vector<TextLine> before = d.lines;
    rewrap_paragraph(e, d.cursor.line);
    if (d.lines.size() != before.size() ||
        !std::equal(d.lines.begin(), d.lines.end(), before.begin(), same_line))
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
        // The view moves by a page along with the cursor, so the cursor keeps its row on the
        // screen until an end of the text stops one of them.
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
    // The start of the last line, not its end.
    case CursorMove::DocumentEnd: c = {last, 0}; break;
    case CursorMove::LineStart: c.column = 0; break;
    case CursorMove::LineEnd: c.column = line_length(d, c.line); break;
    }
    if (vertical) {
        vertical_column(e);
    } else {
        // Moves within the text set the column that later moves up and down aim for; those moves
        // leave it alone. Only LineEnd makes the cursor stick to the ends of lines.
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
    // Goes left by a third of the width at a time, so that typing or moving back does not scroll
    // at each column: with 60 columns and first column 40, a cursor at 39 gives 20.
    while (d.cursor.column < d.first_column)
        d.first_column = std::max(d.first_column - std::max(columns / 3, 1), 0);
    // The cursor bar may stand just right of the last cell (the end of a full line).
    if (d.cursor.column > d.first_column + columns) d.first_column = d.cursor.column - columns;
}
