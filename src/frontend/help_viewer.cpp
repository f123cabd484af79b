/*
 * Shows a text file as a page that scrolls by one line or by a screenful. The text is read once,
 * on the first opening, into the state record, which also keeps the top line, so a later opening
 * resumes where the last one stopped. Each pass of the loop redraws the page, waits for one action
 * and then moves the top line.
 */
#include "frontend/help_viewer.h"

#include <cstdio>
#include <cstring>

#include "core/load_file.h"
#include "frontend/draw.h"
#include "frontend/menu_kit.h"
#include "frontend/platform.h"

namespace {

constexpr int LINE_BUFFER_SIZE = 512;
constexpr size_t MAX_LINES = 4096;
constexpr int SHOWN_LINES = 24;
constexpr int LINE_COLUMNS = 53;
constexpr int TEXT_X = 40;
constexpr const char* NO_HELP_TEXT = "no help file found !";

void load_help_text(HelpViewerState& h) {
    // Set before the file is opened, so a missing file is not tried again: its notice stays as the
    // only line.
    h.loaded = true;
    h.lines.clear();
    FILE* file = fopen_regular(h.path.c_str(), "r");
    if (!file) {
        h.lines.emplace_back(NO_HELP_TEXT);
        return;
    }
    char buffer[LINE_BUFFER_SIZE];
    // A line longer than 511 bytes does not fit the buffer and continues in the next entry.
    while (h.lines.size() < MAX_LINES && std::fgets(buffer, sizeof buffer, file)) {
        buffer[std::strcspn(buffer, "\n")] = 0;
        buffer[std::strcspn(buffer, "\r")] = 0;
        h.lines.emplace_back(buffer);
    }
    std::fclose(file);
}

void draw_help(const HelpViewerState& h, Video& v) {
    // The plain background of the sub-menus: the main menu's panels would cut through the text.
    draw_menu_background(v);
    const uint16_t colour = MenuColours(v).cyan;
    for (int row = 0; row < SHOWN_LINES; ++row) {
        char text[LINE_COLUMNS + 1] = "";
        const size_t index = size_t(h.first_line) + size_t(row);
        if (h.first_line >= 0 && index < h.lines.size())
            std::snprintf(text, sizeof text, "%s", h.lines[index].c_str());
        pad_text(text, LINE_COLUMNS);
        draw_text(v, TEXT_X, row * TEXT_LINE_HEIGHT, text, colour);
    }
    flip_screen(v);
}

} // namespace

void help_viewer(HelpViewerState& h, Video& v, PlatformState& p) {
    wait_for_release(p);
    if (!h.loaded) load_help_text(h);
    const int count = int(h.lines.size());
    MenuRepeat repeat;
    for (;;) {
        draw_help(h, v);
        const ButtonMask mask = wait_for_action(p, repeat);
        if (p.ending) return;
        if (mask & button::SELECT) break;
        if (mask & button::UP) {
            if (h.first_line > 0) --h.first_line;
        } else if (mask & button::DOWN) {
            if (h.first_line < count - 1) ++h.first_line;
        } else if (mask & button::LEFT) {
            h.first_line = h.first_line >= SHOWN_LINES + 1 ? h.first_line - SHOWN_LINES : 0;
        } else if (mask & button::RIGHT) {
            // With 60 lines RIGHT goes from 0 to 24 to 48 and stays there, as 60 - 48 is not above
            // 25; DOWN still reaches the last line.
            if (count - h.first_line > SHOWN_LINES + 1) h.first_line += SHOWN_LINES;
        }
    }
    wait_for_release(p);
}
