/*
 * Runs a cursor menu for the tape, cartridge B and the disks: each round redraws from the
 * machine's state, waits for a button and acts on the line under the cursor. Loading goes through
 * the file selector and reports by a message; a successful load ends the menu with true, while a
 * failed load or an eject keeps it open. Loading a disk from the main menu shares that selector
 * step but has its own way of showing messages.
 */
#include "frontend/media_menu.h"

#include <cstdio>
#include <string>

#include "frontend/draw.h"
#include "frontend/file_listing.h"
#include "frontend/file_selector.h"
#include "frontend/frontend.h"
#include "frontend/load_game.h"
#include "frontend/main_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/platform.h"

namespace {

constexpr int LABEL_X = 50;
constexpr int VALUE_X = 170;
constexpr int FIRST_LINE_Y = 15;
constexpr int MESSAGE_X = 210, MESSAGE_Y = 110;
constexpr int VALUE_COLUMNS = 38; // to the screen's right edge

// The values index kLabels and give the drawing order. BACK has to stay last: its extra gap puts
// it on row 7, where a line numbered 7 would be drawn too.
enum Line {
    LOAD_TAPE,
    LOAD_ROM_B,
    SWAP_DISK_0,
    EJECT_DISK_0,
    EJECT_DISK_1,
    EJECT_TAPE,
    BACK,
    LINE_COUNT
};

constexpr const char* kLabels[LINE_COUNT] = {
    "Load Tape",    "Load Rom B", "Swap Disk 0",  "Eject Disk 0",
    "Eject Disk 1", "Eject Tape", "Back to Menu",
};

// "Back to Menu" stands apart from the media lines.
constexpr int line_y(int line) {
    return FIRST_LINE_Y + TEXT_LINE_HEIGHT * line + (line == BACK ? TEXT_LINE_HEIGHT : 0);
}

// What a line acts on now: the file's name, or "none".
std::string medium_of(const Frontend& f, int line) {
    const Machine& m = f.machine;
    std::string path;
    switch (line) {
    case LOAD_TAPE:
    case EJECT_TAPE:
        // The configured path counts only while a tape stream is open; without one the line shows
        // "none".
        if (m.tape.tape_stream) path = m.config.tape;
        break;
    case LOAD_ROM_B:
        if (cartridge_inserted(f, 1)) path = m.config.cartridge[1];
        break;
    case SWAP_DISK_0:
    case EJECT_DISK_0:
        if (drive_ready(m.drives, 0)) path = m.config.disk[0];
        break;
    case EJECT_DISK_1:
        if (drive_ready(m.drives, 1)) path = m.config.disk[1];
        break;
    default: return "";
    }
    return path.empty() ? "none" : base_name(path.c_str());
}

void draw_media_menu(Frontend& f, int cursor) {
    Video& v = f.video;
    const MenuColours c(v);
    draw_menu_background(v);
    draw_game_title(v, f.GameName);
    for (int line = 0; line < LINE_COUNT; ++line) {
        const uint16_t colour = line == cursor ? c.cyan : c.grey;
        draw_text(v, LABEL_X, line_y(line), kLabels[line], colour);
        char value[VALUE_COLUMNS + 1];
        // A longer name is cut at 38 characters, the buffer's last byte being kept for the
        // terminator.
        std::snprintf(value, sizeof value, "%s", medium_of(f, line).c_str());
        pad_text(value, VALUE_COLUMNS);
        if (line != BACK) draw_text(v, VALUE_X, line_y(line), value, colour);
    }
}

SelectorResult open_file_selector(Frontend& f, FileKind kind, int drive) {
    // A selector set here replaces the real one, with the same arguments and result.
    const auto& stand_in = f.menu.calls.file_selector;
    return stand_in ? stand_in(f, kind, drive) : file_selector(f, kind, drive);
}

// The selector for `kind` with the outcome as a message over `redraw`; true when loaded.
template <class Message>
bool select_and_load(Frontend& f, FileKind kind, int drive, Message message) {
    const MenuColours c(f.video);
    const SelectorResult result = open_file_selector(f, kind, drive);
    if (result == SelectorResult::Loaded) message("File loaded !", c.yellow);
    // Any other result comes back as false without a message.
    if (result == SelectorResult::Failed) message("Can't load file !", c.red);
    return result == SelectorResult::Loaded;
}

} // namespace

bool load_disk_from_menu(Frontend& f, int drive) {
    // Tested before the selector opens, so without a disk ROM no file can be picked at all.
    if (!disk_rom_available(f)) {
        show_message(f, "No disk ROM (disk.rom) !", MenuColours(f.video).red);
        return false;
    }
    return select_and_load(f, FILE_KIND_DISK, drive, [&f](const char* text, uint16_t colour) {
        show_message(f, text, colour);
    });
}

bool media_menu(Frontend& f) {
    static_assert(line_y(BACK) + TEXT_LINE_HEIGHT <= MESSAGE_Y);
    int cursor = 0;
    MenuRepeat repeat;
    const MenuColours c(f.video);
    // The button that opened this menu may still be down and would act on the first line at once,
    // as `repeat` starts empty.
    wait_for_release(f.platform);
    auto message = [&](const char* text, uint16_t colour) {
        show_menu_message(
            f.video, f.platform, [&] { draw_media_menu(f, cursor); }, MESSAGE_X, MESSAGE_Y, text,
            colour);
    };
    for (;;) {
        draw_media_menu(f, cursor);
        flip_screen(f.video);
        const ButtonMask mask = wait_for_action(f.platform, repeat);
        if (!mask) return false; // the program ends
        // The mask must be A or B alone; with UP or DOWN held as well, the cursor moves instead.
        if (mask == button::A || mask == button::B) {
            bool loaded = false;
            switch (cursor) {
            case LOAD_TAPE: loaded = select_and_load(f, FILE_KIND_TAPE, 0, message); break;
            case LOAD_ROM_B: loaded = select_and_load(f, FILE_KIND_ROM, 1, message); break;
            case SWAP_DISK_0:
                if (!disk_rom_available(f))
                    message("No disk ROM (disk.rom) !", c.red);
                else
                    loaded = select_and_load(f, FILE_KIND_DISK, DISK_SWAP_DRIVE, message);
                break;
            case EJECT_DISK_0:
            case EJECT_DISK_1:
                eject_disk(f, cursor == EJECT_DISK_0 ? 0 : 1);
                message("Disk ejected !", c.yellow);
                break;
            case EJECT_TAPE:
                eject_tape(f);
                message("Tape ejected !", c.yellow);
                break;
            case BACK: break;
            }
            // Ejecting leaves `loaded` false, so the loop goes on; BACK returns that same false,
            // which keeps the main menu open.
            if (loaded || cursor == BACK) {
                wait_for_release(f.platform);
                return loaded;
            }
        } else if (move_cursor(mask, cursor, LINE_COUNT)) {
            continue;
        } else if (mask & (button::SELECT | button::Y)) {
            wait_for_release(f.platform);
            return false;
        }
    }
}
