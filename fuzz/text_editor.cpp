// Text files through the text editor's loader: the document read (wrapped or not, tabs kept or
// expanded), shown, walked with the cursor moves, rewrapped, written and read back.
//
// Input: byte 0 bit 0 no word wrap, bit 1 tabs expanded, bit 2 LF line ends; then the file.
#include <cstddef>
#include <cstdint>

#include "frontend/text_editor.h"
#include "frontend_bench.h"
#include "fuzz_util.h"

namespace {

constexpr CursorMove kMoves[] = {
    CursorMove::DocumentEnd, CursorMove::PageUp,   CursorMove::WordLeft,
    CursorMove::Up,          CursorMove::LineEnd,  CursorMove::Down,
    CursorMove::WordRight,   CursorMove::PageDown, CursorMove::Left,
    CursorMove::LineStart,   CursorMove::Right,    CursorMove::DocumentStart};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::FrontendBench bench(false);
    Frontend& f = *bench.f;
    TextEditor& e = f.editor;
    e.settings.word_wrap = !(data[0] & 1);
    e.settings.expand_tabs = data[0] & 2;
    e.settings.crlf = !(data[0] & 4);
    const std::string path = bench.file("txt/carta.txt");
    fuzz::write_file(path, data + 1, size - 1);
    if (!load_document(e, path.c_str())) __builtin_trap();
    TextDocument& d = *e.doc;
    if (d.lines.size() > size_t(EDITOR_MAX_LINES)) __builtin_trap();
    draw_editor(f);
    // As the editor does: an empty file is edited as one empty line.
    if (d.lines.empty()) d.lines.assign(1, TextLine{});

    for (CursorMove m : kMoves) {
        editor_move(e, m);
        editor_scroll_to_cursor(e);
        if (m == CursorMove::LineEnd) draw_editor(f);
    }
    editor_move(e, CursorMove::DocumentEnd);
    editor_rewrap(e);

    const std::string copy = bench.file("txt/copy.txt");
    // A document the editor cannot hold whole is read-only and never written.
    if (save_document(e, copy.c_str()) == d.read_only) __builtin_trap();
    load_document(e, copy.c_str());
    draw_editor(f);
    return 0;
}
