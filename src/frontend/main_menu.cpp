/*
 * Holds the emulation while the main menu is up and runs what the user picks there. Each pass
 * draws the menu, waits for an accepted reading and passes it through handle_buttons to
 * line_action; a true result travels back up and ends the loop. The picture is copied to the
 * emulator surface on entry, before the menu covers the screen, and leaving clears that surface
 * and resumes the sound. The cursor and the chosen save slot live in f.menu and are shared by
 * drawing and actions. Several screens can be replaced through f.menu.calls, which the helpers
 * here look at first.
 */
#include "frontend/main_menu.h"

#include <cstdio>
#include <string>

#include "frontend/audio_device.h"
#include "frontend/cheat_menu.h"
#include "frontend/draw.h"
#include "frontend/file_listing.h"
#include "frontend/file_selector.h"
#include "frontend/frontend.h"
#include "frontend/help_viewer.h"
#include "frontend/joystick_menu.h"
#include "frontend/keyboard_menu.h"
#include "frontend/load_game.h"
#include "frontend/media_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/platform.h"
#include "frontend/png_files.h"
#include "frontend/save_slots.h"
#include "frontend/screen_output.h"
#include "frontend/settings_menu.h"
#include "frontend/text_editor.h"

namespace {

struct LineLayout {
    const char* label;
    int y;
};
// Indexed by the MENU_ line numbers, so the entries must stay in their order. The y values are
// free: gaps of twenty pixels set the groups apart.
constexpr LineLayout kLines[MAIN_MENU_LINE_COUNT] = {
    {"Save Screenshot :", 5},
    {"Volume          :", 15},
    {"Load Slot", 35},
    {"Save Slot", 45},
    {"Delete Slot", 55},
    {"Help", 75},
    {"Load Rom", 95},
    {"Load Disk 0", 105},
    {"Load Disk 1", 115},
    {"Eject ROM", 125},
    {"Media", 135},
    {nullptr, 145}, // the comment line: its label follows the comment flag
    {"Cheats", 155},
    {"Keyboard", 165},
    {"Joystick", 175},
    {"Settings", 185},
    {"Reset MSX", 205},
    {"Back to MSX", 215},
    {"Exit", 225},
};
constexpr int VALUE_WIDTH = 4;

enum class Action { Increase, Decrease, Select };

void draw_value(Frontend& f, int y, int value, uint16_t colour) {
    // Room for any 32-bit value: a sign, ten digits and the terminator take 12 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    pad_text(text, VALUE_WIDTH);
    draw_text(f.video, MENU_VALUE_X, y, text, colour);
}

std::string comment_path(const Frontend& f) {
    return game_file_path(f, "txt", "txt");
}

// The menu with a red notice, then a reset clearing RAM and a second to read it.
void reset_msx(Frontend& f) {
    show_menu_message(
        f.video, f.platform, [&f] { draw_main_menu(f); }, MENU_MESSAGE_X, MENU_MESSAGE_Y,
        "Reset MSX !", MenuColours(f.video).red, [&f] { machine_reset(f.machine, true); });
}

// A reset throws the game's progress away: only after B; true when it was made.
bool confirmed_reset(Frontend& f) {
    if (!ask_confirmation(f)) return false;
    reset_msx(f);
    return true;
}

// Increase and decrease on a slot line pick the next or previous slot, wrapping around.
void step_slot(Frontend& f, Action a) {
    // The comparisons take in values beyond the ends too: increasing from the last slot gives 0,
    // decreasing from 0 gives the last. Select changes nothing.
    int& slot = f.menu.current_slot;
    if (a == Action::Increase) slot = slot >= SAVE_SLOT_COUNT - 1 ? 0 : slot + 1;
    if (a == Action::Decrease) slot = slot <= 0 ? SAVE_SLOT_COUNT - 1 : slot - 1;
}

// The screens, through the test's stand-ins when it set them.
template <class Screen>
void open_screen(Frontend& f, const std::function<void(Frontend&)>& stand_in, Screen screen) {
    // An empty std::function tests false, and then the real screen runs. The screen is a template
    // parameter so that both plain functions and lambdas fit.
    if (stand_in)
        stand_in(f);
    else
        screen(f);
}
void open_help(Frontend& f) {
    open_screen(f, f.menu.calls.help,
                [](Frontend& f) { help_viewer(f.help_ui, f.video, f.platform); });
}
SelectorResult open_file_selector(Frontend& f, FileKind kind, int drive) {
    // Asked for separately because open_screen passes only the frontend and drops the result,
    // while the selector takes a kind and a drive and its result is needed.
    const auto& stand_in = f.menu.calls.file_selector;
    return stand_in ? stand_in(f, kind, drive) : file_selector(f, kind, drive);
}
void open_text_editor(Frontend& f, const char* path) {
    const auto& stand_in = f.menu.calls.text_editor;
    if (stand_in)
        stand_in(f, path);
    else
        text_editor(f, path);
}

// What the file selector came to; true (leave the menu) when a file was loaded.
bool after_file_selector(Frontend& f, SelectorResult result) {
    // Only a loaded file leaves the menu. A failure is reported and the menu stays; any other
    // result stays without a message.
    if (result == SelectorResult::Loaded) {
        show_message(f, "File loaded !", MenuColours(f.video).yellow);
        return true;
    }
    if (result == SelectorResult::Failed)
        show_message(f, "Can't load file !", MenuColours(f.video).red);
    return false;
}

// Runs the cursor line's action; true when the menu is to be left.
bool line_action(Frontend& f, Action a, MenuRepeat& repeat) {
    const int line = f.menu.cursor;
    // LEFT and RIGHT on the three slot lines only choose the slot, so loading, saving and deleting
    // need A or B.
    if ((line == MENU_LOAD_SLOT || line == MENU_SAVE_SLOT || line == MENU_DELETE_SLOT) &&
        a != Action::Select) {
        step_slot(f, a);
        return false;
    }
    const int slot = f.menu.current_slot;
    const MenuColours c(f.video);
    // From here on only the Volume line looks at the action: RIGHT on Reset MSX asks for
    // confirmation just as A does.
    switch (line) {
    // Only starts the countdown and leaves the menu; no picture is taken here.
    case MENU_SCREENSHOT: f.output.screenshot_countdown = SCREENSHOT_DELAY_FRAMES; return true;
    case MENU_VOLUME:
        if (a == Action::Increase) volume_up(f.platform);
        if (a == Action::Decrease) volume_down(f.platform);
        repeat = {}; // a held LEFT or RIGHT steps on every pass
        return false;
    case MENU_LOAD_SLOT:
        // An unused slot is reported without trying to load it. Only a successful load leaves the
        // menu, so the user can pick another slot after a failure.
        if (!f.slots[slot].used) {
            show_message(f, "Slot is empty !", c.yellow);
        } else if (load_from_slot(f, slot)) {
            show_message(f, "File loaded !", c.yellow);
            return true;
        } else {
            show_message(f, "Can't load file !", c.red);
        }
        return false;
    case MENU_SAVE_SLOT:
        // The emulator surface got the picture on entry; the menu now covers the screen.
        if (save_to_slot(f, slot))
            show_message(f, "File saved !", c.yellow);
        else
            show_message(f, "Can't save file !", c.red);
        return false;
    case MENU_DELETE_SLOT:
        // The question comes after the test for an empty slot, so it is asked only when there is
        // something to delete. A refusal returns without a message.
        if (!f.slots[slot].used)
            show_message(f, "Slot is empty !", c.yellow);
        else if (!ask_confirmation(f))
            return false;
        else if (delete_slot(f, slot))
            show_message(f, "File deleted !", c.yellow);
        else
            show_message(f, "Can't delete file !", c.red);
        return false;
    case MENU_HELP: open_help(f); return false;
    case MENU_LOAD_ROM: return after_file_selector(f, open_file_selector(f, FILE_KIND_ROM, 0));
    case MENU_LOAD_DISK_0: return load_disk_from_menu(f, 0);
    case MENU_LOAD_DISK_1: return load_disk_from_menu(f, 1);
    case MENU_EJECT_ROM:
        eject_rom(f);
        show_message(f, "Rom ejected !", c.yellow);
        return false;
    case MENU_MEDIA: return media_menu(f);
    case MENU_COMMENT:
        // The temporary string lives until the end of this statement, so the pointer stays valid
        // for the whole editor session.
        open_text_editor(f, comment_path(f).c_str());
        update_comment_flag(f); // the editor may have written or removed the file
        return false;
    case MENU_CHEATS: open_screen(f, f.menu.calls.cheats, cheat_menu); return false;
    case MENU_KEYBOARD: open_screen(f, f.menu.calls.keyboard, keyboard_menu); return false;
    case MENU_JOYSTICK: open_screen(f, f.menu.calls.joystick, joystick_menu); return false;
    case MENU_SETTINGS: open_screen(f, f.menu.calls.settings, settings_menu); return false;
    case MENU_RESET: return confirmed_reset(f);
    case MENU_BACK: return true;
    // False even after a confirmed exit: the loop in main_menu ends when wait_for_action returns
    // an empty mask.
    case MENU_EXIT: confirm_exit(f); return false;
    default: return false;
    }
}

// One accepted reading; true when the menu is to be left.
bool handle_buttons(Frontend& f, ButtonMask mask, MenuRepeat& repeat) {
    // The triggers are tested by bit and work from any line, also together with other buttons. The
    // directions and A or B must match the whole mask, so RIGHT held with another button does not
    // run the line's action.
    if (mask & button::LTRIGGER) {
        open_screen(f, f.menu.calls.settings, settings_menu);
        repeat = {};
        return false;
    }
    if (mask & button::RTRIGGER) return confirmed_reset(f);
    if (mask == button::RIGHT) return line_action(f, Action::Increase, repeat);
    if (mask == button::LEFT) return line_action(f, Action::Decrease, repeat);
    if (mask == button::A || mask == button::B) return line_action(f, Action::Select, repeat);
    if (move_cursor(mask, f.menu.cursor, MAIN_MENU_LINE_COUNT)) return false;
    // Reached when the cursor did not take the reading: SELECT or Y leaves the menu, other buttons
    // are ignored.
    return (mask & (button::SELECT | button::Y)) != 0;
}

// Back to the emulation: the picture is drawn afresh and the sound goes on.
void leave_main_menu(Frontend& f) {
    leave_menu(f.platform, f.video);
    // The surface still holds the frame copied on entry. Once it is cleared, the renderer must
    // forget its kept frame too, or it could take the old picture as still being there.
    fill_emulator_surface(f.video, 0);
    forget_kept_frame(f.machine.render);
    if (f.machine.audio) resume_audio(*f.machine.audio);
}

} // namespace

void draw_main_menu(Frontend& f) {
    // Draws everything but does not flip the screen, so a caller can add to it first, as
    // ask_confirmation does with its question.
    Video& v = f.video;
    const MenuColours c(v);
    draw_main_background(v);
    draw_game_title(f.video, f.GameName, MENU_TITLE_RIGHT, MENU_TITLE_MAX);
    for (int line = 0; line < MAIN_MENU_LINE_COUNT; ++line) {
        // The cursor's colour is tested first and so wins over the fixed colours of Help and Exit.
        const uint16_t colour = line == f.menu.cursor ? c.cyan
                                : line == MENU_HELP   ? c.green
                                : line == MENU_EXIT   ? c.red
                                                      : c.grey;
        const char* label = kLines[line].label;
        if (line == MENU_COMMENT) label = f.menu.comment_flag ? "View comment" : "New comment";
        draw_text(v, MENU_LABEL_X, kLines[line].y, label, colour);
        if (line == MENU_SCREENSHOT) draw_value(f, kLines[line].y, v.screenshot_number, colour);
        if (line == MENU_VOLUME) draw_value(f, kLines[line].y, output_volume(f.platform), colour);
    }
    for (int k = 0; k < SAVE_SLOT_COUNT; ++k) {
        // One byte more than the width for the terminator; snprintf cuts a longer text to fit.
        char text[MENU_SLOT_TEXT_WIDTH + 1];
        std::snprintf(text, sizeof text, "%d - %s", k,
                      f.GameName.empty() ? "no game"
                      : f.slots[k].used  ? "used"
                                         : "empty");
        pad_text(text, MENU_SLOT_TEXT_WIDTH);
        draw_text(v, MENU_SLOT_X, MENU_SLOT_Y + TEXT_LINE_HEIGHT * k, text,
                  k == f.menu.current_slot ? c.pink : c.grey);
    }
    const SaveSlot& current = f.slots[f.menu.current_slot];
    if (current.has_thumbnail) {
        blit_at(v, MENU_THUMBNAIL_X, MENU_THUMBNAIL_Y, current.thumbnail);
    } else if (current.used) {
        // A state without its picture: not the empty slot's placeholder.
        fill_rect(v, MENU_THUMBNAIL_X, MENU_THUMBNAIL_Y, THUMBNAIL_WIDTH - 1, THUMBNAIL_HEIGHT - 1,
                  map_rgb(v, 0, 0, 0));
        draw_text_opaque(v, MENU_NO_PICTURE_X, MENU_NO_PICTURE_Y, "no picture", c.grey,
                         map_rgb(v, 0, 0, 0));
    } else {
        blit_at(v, MENU_THUMBNAIL_X, MENU_THUMBNAIL_Y, v.thumb_image);
    }
}

void show_message(Frontend& f, const char* text, uint16_t colour) {
    show_menu_message(
        f.video, f.platform, [&f] { draw_main_menu(f); }, MENU_MESSAGE_X, MENU_MESSAGE_Y, text,
        colour);
}

bool ask_confirmation(Frontend& f) {
    draw_main_menu(f);
    draw_text(f.video, MENU_MESSAGE_X, MENU_MESSAGE_Y, "press B to confirm !",
              MenuColours(f.video).red);
    flip_screen(f.video);
    // The press that chose the line may be B itself; without this wait it would confirm the
    // question at once.
    wait_for_release(f.platform);
    ButtonReading r;
    // No button came, which counts as a refusal.
    if (!wait_for_button(f.platform, r)) return false;
    if (r.mask & button::B) return true;
    // The refusing button is let go first, so that the menu does not take it as a new action.
    wait_for_release(f.platform);
    return false;
}

void confirm_exit(Frontend& f) {
    if (!ask_confirmation(f)) return;
    clear_screen(f.video);
    end_program(f, 0);
}

void eject_rom(Frontend& f) {
    restart_machine(f.machine, machine_config(f), Media::Eject);
    // Must follow the restart: the name is chosen from the media the machine still has once the
    // cartridge is out.
    name_game_after_remaining_media(f);
}

void main_menu(Frontend& f) {
    // The machine may have no audio. This pause is matched by the resume in leave_main_menu, under
    // the same test.
    if (f.machine.audio) pause_audio(*f.machine.audio);
    next_screenshot_number(f.video, f.HomeDir); // the line shows the number the next one takes
    // Must come before the first draw_main_menu, which covers the picture that a later save needs.
    copy_frame_to_emulator_surface(f);
    // The button that opened the menu must be up, or it would act as the first choice.
    wait_for_release(f.platform);
    MenuRepeat repeat;
    for (;;) {
        draw_main_menu(f);
        flip_screen(f.video);
        const ButtonMask mask = wait_for_action(f.platform, repeat);
        // Returns past leave_main_menu, so the sound is not resumed on the way out.
        if (!mask) return; // the program ends
        if (handle_buttons(f, mask, repeat)) break;
    }
    leave_main_menu(f);
}
