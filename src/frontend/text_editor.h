#pragma once
// The text editor's screen: the document drawn with its cursor and selection, the buttons and
// the on-screen keyboard editing it, the loop of `text_editor`.
#include <cstdint>

#include "frontend/text_document.h"

struct Frontend;

constexpr uint32_t EDITOR_REPEAT_MS = 150;  // a held mask acts again; idle redraw period
constexpr uint32_t EDITOR_BLINK_MS = 500;

// Characters the on-screen keyboard types that are commands here.
constexpr int KEY_CHAR_DELETE = 0x09;
constexpr int KEY_CHAR_TAB = 0x18;
constexpr int KEY_CHAR_HOME = 0x1C;

struct EditorColour {
    uint8_t r, g, b;
};
extern const EditorColour kEditorPalette[EDITOR_PALETTE_SIZE];

// What a button mask does without the on-screen keyboard. Returns false when the editor is
// left (SELECT).
bool editor_button(Frontend& f, uint32_t mask);
// What a character typed on the on-screen keyboard does.
void editor_typed(Frontend& f, int typed);
// Background, text, selection, cursor and the on-screen keyboard; no flip.
void draw_editor(Frontend& f);
// Edits `path` until the user leaves; saves a modified document on leaving.
void text_editor(Frontend& f, const char* path);
