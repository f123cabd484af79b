/*
 * Runs the text editor's screen on the document held in the front-end's editor state, which
 * outlives each visit. The outer loop of text_editor draws and flips a frame; its inner loop polls
 * the buttons until something calls for another one. A mask goes to keyboard_input and
 * editor_typed while the on-screen keyboard is open, otherwise to editor_button, and both end in
 * the edit and move functions of the document. Refused edits come back through the document's
 * `refused` flag, which the loop shows and clears. A modified document is written when the loop
 * ends, unless the whole program is ending.
 */
#include "frontend/text_editor.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstring>

#include "frontend/draw.h"
#include "frontend/font.h"
#include "frontend/frontend.h"
#include "frontend/menu_kit.h"
#include "frontend/platform.h"
#include "frontend/save_slots.h"
#include "frontend/virtual_keyboard.h"

// Both colour settings index this table. The last entry, 16, is also EDITOR_BACKGROUND_IMAGE, so
// its grey is the fill that lies under the menu image.
const EditorColour kEditorPalette[EDITOR_PALETTE_SIZE] = {
    {255, 255, 255}, {0, 0, 0},     {0, 0, 85},     {0, 170, 0},     {170, 0, 0},     {170, 85, 0},
    {170, 0, 170},   {255, 170, 0}, {255, 255, 85}, {0, 255, 0},     {0, 255, 255},   {85, 85, 255},
    {0, 0, 170},     {255, 0, 255}, {85, 85, 85},   {170, 170, 170}, {128, 128, 128},
};

namespace {

// 66 columns of 6 pixels take 396 of the 400, which leaves 2 on each side.
constexpr int VIEW_X = 2; // the 66 x 24 view centred on the 400 x 240 screen
constexpr int VIEW_Y = 0;
constexpr int CURSOR_HEIGHT = 11;
constexpr uint8_t TAB_GLYPH = 1; // a diamond
constexpr uint32_t IDLE_POLL_MS = 5;
constexpr int READ_ONLY_MESSAGE_Y = 115;

constexpr ButtonMask EXIT_BUTTONS = button::START | button::LTRIGGER | button::RTRIGGER;

// The index is clamped, so a setting outside the table gives its first or last colour instead of
// reading past it.
uint16_t palette_colour(const Video& v, int index) {
    const EditorColour& c = kEditorPalette[std::clamp(index, 0, EDITOR_PALETTE_SIZE - 1)];
    return map_rgb(v, c.r, c.g, c.b);
}

// The pitch is in bytes, so the row offset is added before the cast to 16-bit pixels.
uint16_t* screen_row(SDL_Surface* s, int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch);
}

// One 6 x 10 cell: the glyph in `colour` over what is drawn already, or, selected, the cell
// black with the glyph's pixels left as they were.
void draw_cell(Video& v, int x, int y, uint8_t glyph, uint16_t colour, bool selected) {
    // Nothing is clipped: a cell that would cross an edge of the surface is left out whole, since
    // the loops below write without further checks.
    SDL_Surface* s = v.screen;
    if (!s || !s->pixels || !v.font || x < 0 || y < 0 || x + FONT_WIDTH > s->w ||
        y + FONT_HEIGHT > s->h)
        return;
    const uint8_t* rows = v.font[glyph];
    for (int r = 0; r < FONT_HEIGHT; ++r) {
        uint16_t* dst = screen_row(s, y + r) + x;
        for (int c = 0; c < FONT_WIDTH; ++c) {
            // The leftmost pixel is the highest of the six bits: column 0 reads bit 5, column 5
            // reads bit 0.
            const bool on = (rows[r] >> (FONT_WIDTH - 1 - c)) & 1;
            if (selected && !on) dst[c] = 0;
            if (!selected && on) dst[c] = colour;
        }
    }
}

// Why the document is only shown, over its text for a second.
void show_read_only(Frontend& f) {
    // Blocks for the length of the message. The text is drawn again beneath it, and the caller has
    // to redraw afterwards to take the message off the screen.
    const TextDocument& d = editor_document(f.editor);
    if (!d.read_only_message) return;
    draw_editor(f);
    const int width = FONT_WIDTH * int(std::strlen(d.read_only_message));
    draw_text_opaque(f.video, (SCREEN_WIDTH - width) / 2, READ_ONLY_MESSAGE_Y, d.read_only_message,
                     map_rgb(f.video, 255, 0, 0), map_rgb(f.video, 0, 0, 0));
    flip_screen(f.video);
    f.clock->delay_ms(MENU_MESSAGE_MS);
}

} // namespace

// The command codes all lie below the blank, so the first test cannot take one for text. 0x09
// deletes here although it is the tab in ASCII; the keyboard's tab key is 0x18. Codes without a
// branch do nothing.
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

// One action per call: the first branch that matches wins, so UP with A held only moves. With a
// trigger held the function returns before the plain buttons are looked at, so RTRIGGER with START
// does not open the keyboard.
bool editor_button(Frontend& f, uint32_t mask) {
    TextEditor& e = f.editor;
    // Tested first, because the trigger branches below would otherwise take the combination. All
    // three buttons have to be down; one of them alone must not match.
    if ((mask & EXIT_BUTTONS) == EXIT_BUTTONS) {
        end_program(f, 0);
        return false;
    }
    // With both triggers held and no START, this branch wins over LTRIGGER's.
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

// Paints from back to front: background, text, cursor, keyboard. It also advances the cursor's
// blinking, so the blinking depends on being called regularly.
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
            // Every byte takes exactly one cell, a tab too, so a screen column is a byte index
            // less first_column. Other control bytes show as blanks.
            const uint8_t glyph = ch == '\t' ? TAB_GLYPH : ch < ' ' ? uint8_t(' ') : ch;
            const TextPosition here{line, at};
            const bool selected = selection && from <= here && here < to;
            draw_cell(v, VIEW_X + FONT_WIDTH * column, VIEW_Y + TEXT_LINE_HEIGHT * row, glyph,
                      colour, selected);
        }
    }

    const uint32_t now = f.clock->ticks_ms();
    // The unsigned difference stays right when the tick counter wraps. With idle redraws every 150
    // ms, the first at or past 500 ms is the fourth, at about 600.
    if (now - d.blink_time >= EDITOR_BLINK_MS) {
        d.blink_visible = !d.blink_visible;
        d.blink_time = now;
    }
    const int row = d.cursor.line - d.first_line;
    const int column = d.cursor.column - d.first_column;
    // The column may equal view_columns, so that the cursor can stand after the last character of
    // a full line: column 66 is drawn at x = 2 + 396 = 398, still on the screen.
    if (d.blink_visible && row >= 0 && row < s.view_rows && column >= 0 && column <= s.view_columns)
        fill_rect(v, VIEW_X + FONT_WIDTH * column, VIEW_Y + TEXT_LINE_HEIGHT * row, 0,
                  CURSOR_HEIGHT - 1, colour);

    if (e.keyboard_open) {
        set_keyboard_position(f.vkbd, 0, 0);
        draw_keyboard(f.vkbd, f.video);
    }
}

void text_editor(Frontend& f, const char* path) {
    TextEditor& e = f.editor;
    // The buttons that opened the editor must not act as its first command.
    wait_for_release(f.platform);
    TextDocument& d = editor_document(e);
    // The same path again keeps the document as it is in memory, with its cursor and view, and
    // does not read the file.
    if (d.file_name != path) {
        if (!load_document(e, path) || e.doc->lines.empty()) {
            // The editor needs at least one line. The path is stored as well, since saving on
            // leaving takes the name from the document.
            e.doc->lines.assign(1, TextLine{});
            e.doc->file_name = path;
        }
    }
    e.keyboard_open = false;
    e.last_mask = 0;
    if (e.doc->read_only) show_read_only(f);
    e.doc->refused = false;
    ButtonMask seen = 0; // what the keyboard saw last, to redraw when the cell changes
    for (bool editing = true; editing && !program_ending(f);) {
        draw_editor(f);
        flip_screen(f.video);
        // In microseconds, to be compared with the time of a button reading.
        const uint32_t drawn = f.clock->ticks_ms() * 1000u;
        for (bool redraw = false; !redraw && editing && !program_ending(f);) {
            ButtonReading reading;
            read_buttons(f.platform, reading);
            const uint32_t mask = reading.mask & BUTTON_READ_MASK;
            // Redraws even when nothing is pressed, which keeps the cursor blinking.
            const bool idle_due = reading.time - drawn >= EDITOR_REPEAT_MS * 1000;
            if (e.keyboard_open) {
                // Called at every poll, with an empty mask too, because the keyboard has to see a
                // release before it takes the next press.
                const int typed = keyboard_input(f.vkbd, mask);
                if (typed == KEYBOARD_CLOSED_SELECT || typed == KEYBOARD_CLOSED_START) {
                    e.keyboard_open = false;
                    // Otherwise the SELECT that closed the keyboard would leave the editor at the
                    // next poll, and START would open the keyboard again.
                    wait_for_release(f.platform);
                    e.last_mask = 0;
                    redraw = true;
                } else if (typed > KEYBOARD_CLOSED_START) {
                    editor_typed(f, typed);
                    redraw = true;
                }
                // Held directions and the shift trigger type nothing but move the highlight or
                // change the images, so any change of the mask is drawn.
                redraw = redraw || mask != seen || idle_due;
                seen = mask;
            } else if (mask == 0) {
                // Forgetting the mask on release lets a second quick press of the same button act
                // at once.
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
            if (e.doc->refused) {
                // Told again at each refused edit; the buttons that tried it are let go first.
                e.doc->refused = false;
                show_read_only(f);
                wait_for_release(f.platform);
                e.last_mask = 0;
                redraw = true;
            }
            // Sleeps only when there is nothing to draw, so a press is shown without this delay.
            if (!redraw && editing) f.clock->delay_ms(IDLE_POLL_MS);
        }
    }
    // Ending the program from the editor leaves the file as it was, unsaved.
    if (e.doc->modified && !e.doc->read_only && !program_ending(f)) {
        save_document(e, e.doc->file_name.c_str());
        // The main menu's label follows whether the game's comment file exists now.
        update_comment_flag(f);
    }
    // Keeps the button that left the editor from acting in the caller.
    wait_for_release(f.platform);
}
