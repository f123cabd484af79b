/*
 * Lets the user change the emulator's settings on a text screen. settings_menu works on a copy of
 * the frontend's settings: each press steps one value of the copy through step_line, and
 * draw_settings_screen shows the copy through format_value. The copy reaches the frontend and the
 * machine through apply_settings, on leaving, before saving and after a reset by the trigger.
 * Loading a file and resetting change the frontend's settings themselves, so the copy is taken
 * anew after both.
 */
#include "frontend/settings_menu.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/memory.h"

#include "frontend/clock.h"
#include "frontend/draw.h"
#include "frontend/file_listing.h"
#include "frontend/file_selector.h"
#include "frontend/frontend.h"
#include "frontend/menu_kit.h"
#include "frontend/platform.h"
#include "frontend/screen_output.h"
#include "frontend/settings_file.h"

namespace {

// Menu layout.
constexpr int LABEL_X = 50;
constexpr int VALUE_X = 180;
// Messages: the free row between "Reset settings" and "Back to Menu", clear of every value.
constexpr int MESSAGE_X = 50, MESSAGE_Y = 175;
constexpr int LINE_COUNT = 17;
// The value lines have to come first in Line: a line number below this one indexes kValueWidth,
// and the lines from it on are actions without a value.
constexpr int VALUE_LINES = 13; // lines 0..12 show a value

// The order is that of the screen, and the numbers index kLabels and kValueWidth. A new line needs
// both counts above, the tables and line_y changed with it.
enum Line {
    SOUND,
    MUSIC_FMPAC,
    MUSIC_MODULE,
    VOLUME,
    VIDEO_MODE,
    SPEED_LIMITER,
    SKIP_FRAME,
    DISPLAY_FPS,
    MSX_VERSION,
    RAM_SIZE,
    RENDER_MODE,
    CLOCK,
    MAPPER,
    LOAD,
    SAVE,
    RESET,
    BACK,
};

constexpr const char* kLabels[LINE_COUNT] = {
    "Sound enabled      :", "Music FM-PAC       :", "Music Module       :", "Sound Volume       :",
    "Video Mode         :", "Speed limiter      :", "Skip frame         :", "Display fps        :",
    "MSX version        :", "MSX ram size       :", "Render mode        :", "Clock frequency    :",
    "Mapper             :", "Load settings",        "Save settings",        "Reset settings",
    "Back to Menu",
};
// Blanks the value of each line is padded to, so a shorter value covers a longer one.
constexpr int kValueWidth[VALUE_LINES] = {4, 4, 4, 7, 5, 7, 4, 4, 6, 10, 13, 4, 12};
constexpr const char* kModelNames[] = {"MSX1", "MSX2", "MSX2+"};
constexpr const char* kRenderNames[] = {"fast", "normal", "fit"};

constexpr int line_y(int line) {
    return line <= MAPPER ? 15 + 10 * line : 145 + 10 * (line - LOAD) + (line == BACK ? 10 : 0);
}
// Stops the build when a line is added or moved and these rows no longer come out as the layout
// expects.
static_assert(line_y(MAPPER) == 135 && line_y(LOAD) == 145 && line_y(SAVE) == 155 &&
              line_y(RESET) == 165 && line_y(BACK) == 185);

// The "Mapper" line's choices in the order the menu steps through them: the guess, then the
// types by their number.
constexpr int kMapperChoices[] = {MAPPER_UNKNOWN, MAPPER_GENERIC8, MAPPER_GENERIC16, MAPPER_KONAMI5,
                                  MAPPER_KONAMI4, MAPPER_ASCII8,   MAPPER_ASCII16};
constexpr int MAPPER_CHOICES = int(std::size(kMapperChoices));

// Looks the current type up by value, then steps its index in kMapperChoices, so the order of the
// menu does not depend on how the types are numbered.
void step_mapper(int32_t& mapper, bool up) {
    int k = 0;
    while (k < MAPPER_CHOICES && kMapperChoices[k] != mapper)
        ++k;
    if (k == MAPPER_CHOICES) k = 0; // not a choice: as the guess
    // Both directions go round the seven choices: up from the last gives 7 % 7 = 0. The count is
    // added before 1 is taken off so that down from index 0 gives 6 % 7 = 6 and not a negative
    // index.
    k = up ? (k + 1) % MAPPER_CHOICES : (k + MAPPER_CHOICES - 1) % MAPPER_CHOICES;
    mapper = kMapperChoices[k];
}

// Step limits of the menu lines.
constexpr int VOLUME_MIN = 1, VOLUME_MAX = 10;
constexpr int SPEED_MAX = 60;
constexpr int SKIP_MAX = 25;
constexpr int MODEL_MAX = 2;
constexpr int RENDER_MAX = 2;
constexpr int CLOCK_STEP = 10;
// At 16 kB a page these are 128, 256 and 512 kB.
constexpr int RAM_PAGES_SMALL = 8, RAM_PAGES_MEDIUM = 16, RAM_PAGES_LARGE = 32;
constexpr int KB_PER_PAGE = 16;

// Out-of-range values read from a file are shown by number rather than by a table entry.
void name_or_number(char* out, size_t size, int value, const char* const* names, int count) {
    if (value >= 0 && value < count)
        std::snprintf(out, size, "%s", names[value]);
    else
        std::snprintf(out, size, "%d", value);
}

// Writes the text of one value line into `out`, cut to `size`, which must be at least 1. A line
// without a value gives an empty string.
void format_value(const EmulatorSettings& s, int line, char* out, size_t size) {
    auto yes_no = [&](int v) { std::snprintf(out, size, "%s", v ? "yes" : "no"); };
    switch (line) {
    case SOUND: yes_no(s.msx_snd_enable); break;
    case MUSIC_FMPAC: yes_no(s.msx_use_2413); break;
    case MUSIC_MODULE: yes_no(s.msx_use_8950); break;
    case VOLUME: std::snprintf(out, size, "%d", s.psp_sound_volume); break;
    case VIDEO_MODE: std::snprintf(out, size, "%s", s.msx_ntsc ? "NTSC" : "PAL"); break;
    case SPEED_LIMITER:
        if (s.msx_speed_limiter == 0)
            std::snprintf(out, size, "no");
        else
            std::snprintf(out, size, "%d fps", s.msx_speed_limiter);
        break;
    case SKIP_FRAME: std::snprintf(out, size, "%d", s.psp_skip_max_frame); break;
    case DISPLAY_FPS: yes_no(s.msx_view_fps); break;
    case MSX_VERSION: name_or_number(out, size, s.msx_version, kModelNames, 3); break;
    case RAM_SIZE:
        // Widened before the multiplication, so a huge page count read from a file cannot overflow
        // an int. 32 pages give "512 kB".
        std::snprintf(out, size, "%lld kB", static_cast<long long>(s.msx_ram_pages) * KB_PER_PAGE);
        break;
    case RENDER_MODE: name_or_number(out, size, s.msx_render_mode, kRenderNames, 3); break;
    case CLOCK: std::snprintf(out, size, "%d", s.psp_cpu_clock); break;
    case MAPPER:
        // mapper_name is asked only for a number that valid_mapper_setting does not turn into the
        // guess; the rest show as "auto".
        std::snprintf(out, size, "%s",
                      valid_mapper_setting(s.msx_mapper) == MAPPER_UNKNOWN
                          ? "auto"
                          : mapper_name(s.msx_mapper));
        break;
    default: out[0] = 0; break;
    }
}

// Any value but 0 counts as on, so an odd value such as 5 becomes 0 and from then on the setting
// is 0 or 1.
void toggle(int32_t& v) {
    v = v ? 0 : 1;
}

// One step of a value line of the edit copy; `up` is increase, otherwise decrease.
void step_line(EmulatorSettings& e, int line, bool up) {
    switch (line) {
    case SOUND: toggle(e.msx_snd_enable); break;
    case MUSIC_FMPAC: toggle(e.msx_use_2413); break;
    case MUSIC_MODULE: toggle(e.msx_use_8950); break;
    case VIDEO_MODE:
        // The speed limit at the old standard's frame rate moves to the new one's; a limit the
        // user chose otherwise stays.
        if (e.msx_speed_limiter == standard_frame_rate(e.msx_ntsc != 0))
            e.msx_speed_limiter = standard_frame_rate(e.msx_ntsc == 0);
        // Has to come after the limit is moved: both calls above read msx_ntsc as it was, the
        // first for the current standard's rate and the second for the other one's.
        toggle(e.msx_ntsc);
        break;
    case DISPLAY_FPS: toggle(e.msx_view_fps); break;
    case VOLUME: step_around(e.psp_sound_volume, up, VOLUME_MIN, VOLUME_MAX); break;
    case SPEED_LIMITER: step_around(e.msx_speed_limiter, up, 0, SPEED_MAX); break;
    case SKIP_FRAME: step_clamped(e.psp_skip_max_frame, up, 0, SKIP_MAX); break;
    case MSX_VERSION: step_clamped(e.msx_version, up, 0, MODEL_MAX); break;
    case RAM_SIZE:
        // Steps between the three sizes instead of counting pages. A value in between moves on to
        // a listed size: 12 goes up to 32 and down to 8. At 32 an increase changes nothing, nor
        // does a decrease at 8.
        if (up) {
            if (e.msx_ram_pages < RAM_PAGES_SMALL + 1)
                e.msx_ram_pages = RAM_PAGES_MEDIUM;
            else if (e.msx_ram_pages <= RAM_PAGES_MEDIUM)
                e.msx_ram_pages = RAM_PAGES_LARGE;
        } else {
            if (e.msx_ram_pages <= RAM_PAGES_MEDIUM)
                e.msx_ram_pages = RAM_PAGES_SMALL;
            else if (e.msx_ram_pages <= RAM_PAGES_LARGE)
                e.msx_ram_pages = RAM_PAGES_MEDIUM;
        }
        break;
    case RENDER_MODE: step_around(e.msx_render_mode, up, 0, RENDER_MAX); break;
    case CLOCK:
        // A step that would pass a limit lands on it, so both limits can be reached even if they
        // are not a multiple of the step apart.
        if (up)
            e.psp_cpu_clock = std::min(e.psp_cpu_clock + CLOCK_STEP, CPU_CLOCK_MAX_MHZ);
        else
            e.psp_cpu_clock = std::max(e.psp_cpu_clock - CLOCK_STEP, CPU_CLOCK_MIN_MHZ);
        break;
    case MAPPER: step_mapper(e.msx_mapper, up); break;
    default: break;
    }
}

} // namespace

// The values come from `shown` and not from f.settings, which lets the menu show edits that are
// not applied yet.
void draw_settings_screen(Frontend& f, const EmulatorSettings& shown, int cursor) {
    Video& v = f.video;
    draw_menu_background(v);
    draw_game_title(f.video, f.GameName);
    const MenuColours c(v);
    for (int line = 0; line < LINE_COUNT; ++line) {
        const uint16_t colour = line == cursor ? c.cyan : c.grey;
        draw_text(v, LABEL_X, line_y(line), kLabels[line], colour);
        // The action lines stop here; kValueWidth has no entry for them.
        if (line >= VALUE_LINES) continue;
        char value[32];
        format_value(shown, line, value, sizeof value);
        pad_text(value, kValueWidth[line]);
        draw_text(v, VALUE_X, line_y(line), value, colour);
    }
}

// Changes f.settings only, and does not apply it to the machine. A caller that holds a copy has to
// take it again afterwards, or its next apply brings the old values back.
void reset_settings_with_message(Frontend& f, const EmulatorSettings& shown, int cursor) {
    show_menu_message(
        f.video, f.platform, [&] { draw_settings_screen(f, shown, cursor); }, MESSAGE_X, MESSAGE_Y,
        "Reset Settings !", MenuColours(f.video).red,
        [&f] {
            // The model and RAM size stay those of the running machine until an apply restarts
            // it with the defaults, so the settings never name a model the machine does not run.
            const int32_t model = f.settings.msx_version, ram = f.settings.msx_ram_pages;
            reset_settings(f);
            // These two go back after reset_settings, which would otherwise leave its defaults in
            // them.
            f.settings.msx_version = model;
            f.settings.msx_ram_pages = ram;
        });
}

void settings_menu(Frontend& f) {
    // The cursor lives in the frontend, so the menu opens again on the line where it was left.
    SettingsMenuState& ui = f.settings_ui;
    // A button still held from the previous screen would otherwise count as a press here.
    wait_for_release(f.platform);
    EmulatorSettings edit = f.settings;
    MenuRepeat repeat;
    const MenuColours colours(f.video);
    // Captures by reference, so each redraw, also the one under a message, shows the copy and the
    // cursor as they are at that moment.
    auto redraw = [&] { draw_settings_screen(f, edit, ui.cursor); };
    auto message = [&](const char* text, uint16_t colour) {
        show_menu_message(f.video, f.platform, redraw, MESSAGE_X, MESSAGE_Y, text, colour);
    };
    // "Reset settings": the defaults, the model and RAM size among them, into the edit copy.
    auto reset = [&] {
        reset_settings_with_message(f, edit, ui.cursor);
        // f.settings now has the defaults but the running model and RAM size. The copy gets the
        // default ones on top, and the difference between the two is left for the next
        // apply_settings.
        edit = f.settings;
        const EmulatorSettings defaults;
        edit.msx_version = defaults.msx_version;
        edit.msx_ram_pages = defaults.msx_ram_pages;
    };
    for (;;) {
        redraw();
        flip_screen(f.video);
        const ButtonMask mask = wait_for_action(f.platform, repeat);
        // Leaves without an apply: edits made since the last one are dropped.
        if (program_ending(f)) return;
        // Tested as a bit and before the rest, so the trigger wins over other buttons held with
        // it. It resets, applies and leaves in one press, wherever the cursor is.
        if (mask & button::RTRIGGER) {
            reset();
            apply_settings(f, edit);
            leave_menu(f.platform, f.video);
            return;
        }
        // Compared for equality, so two buttons held together are no step and go on to
        // move_or_leave.
        const bool increase = mask == button::RIGHT;
        const bool decrease = mask == button::LEFT || mask == button::A || mask == button::B;
        if (increase || decrease) {
            // On the action lines either direction starts the action; only step_line looks at
            // which one it was.
            switch (ui.cursor) {
            case LOAD: {
                const SelectorResult result = file_selector(f, FILE_KIND_SETTINGS, 0);
                if (result == SelectorResult::Loaded) {
                    message("File loaded !", colours.yellow);
                    // The file was loaded into f.settings. Without this the next apply would put
                    // the old copy over it.
                    edit = f.settings;
                } else if (result == SelectorResult::Failed) {
                    message("Can't load file !", colours.red);
                }
                break;
            }
            case SAVE:
                // write_settings_file is given only the frontend, so the copy has to be applied
                // first to get into the file.
                apply_settings(f, edit);
                if (write_settings_file(f))
                    message("File saved !", colours.yellow);
                else
                    message("Can't save file !", colours.red);
                break;
            case RESET: reset(); break;
            case BACK:
                apply_settings(f, edit);
                leave_menu(f.platform, f.video);
                return;
            default: step_line(edit, ui.cursor, increase); break;
            }
        } else if (move_or_leave(f.platform, f.video, mask, ui.cursor, LINE_COUNT,
                                 [&] { apply_settings(f, edit); })) {
            // Leaving this way keeps the edits as well: move_or_leave is handed the same apply
            // that "Back to Menu" does.
            return;
        }
    }
}
