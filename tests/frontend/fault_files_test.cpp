// The program's own files gone bad: menu images, keyboard skins and the help text that are
// missing, are no PNG, are cut short or cannot be read. Images behave as if missing (black
// main background, no placeholder, sub-menus over the previous screen, text cells black), a
// broken skin ends the program with its message and status 1, and the help viewer shows its
// one line.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "common/settings_script.h"
#include "common/unprivileged_access.h"
#include "frontend/main_menu.h"
#include "frontend/settings_menu.h"
#include "video/png_io.h"

namespace {

using namespace settings_test;

constexpr const char* kImages[] = {"splash.png", "background.png", "thumb.png", "help.png"};
constexpr uint16_t kFill = 0x1234; // the screen before a drawing

enum class Damage { Missing, NotPng, CutShort, Unreadable };
struct DamageCase {
    Damage damage;
    const char* what;
};
constexpr DamageCase kDamages[] = {{Damage::Missing, "missing"},
                                   {Damage::NotPng, "not a PNG"},
                                   {Damage::CutShort, "cut short"},
                                   {Damage::Unreadable, "unreadable"}};

class FileFaults : public OptionsTest {
  protected:
    // A plain w x h PNG, then damaged as asked.
    static void write_damaged(const std::string& path, Damage damage, int w, int h) {
        std::filesystem::remove(path);
        if (damage == Damage::Missing) return;
        if (damage == Damage::NotPng) {
            write_file(path, "GIF89a, or any other thing but a PNG\n");
            return;
        }
        std::vector<uint16_t> pixels(size_t(w) * h, 0x07E0);
        ASSERT_TRUE(png_write_565(path.c_str(), pixels.data(), w, h, w));
        if (damage == Damage::CutShort) {
            ASSERT_EQ(truncate(path.c_str(), 100), 0);
        } else {
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
        }
    }
    uint16_t& pixel(int x, int y) {
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(f->video.screen->pixels) +
                                           y * f->video.screen->pitch)[x];
    }
    // Pixels of the rectangle that are not `value`.
    int pixels_not(uint16_t value, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += pixel(x, y) != value;
        return n;
    }
    // Whether the cells of `text` at (x, y) hold its glyphs in `colour` on `back`.
    bool cells_show(int x, int y, const char* text, uint16_t colour, uint16_t back) {
        for (int i = 0; text[i]; ++i)
            for (int r = 0; r < FONT_HEIGHT; ++r)
                for (int c = 0; c < FONT_WIDTH; ++c) {
                    const bool ink = (f->video.font[uint8_t(text[i])][r] >> (5 - c)) & 1;
                    if (pixel(x + 6 * i + c, y + r) != (ink ? colour : back)) return false;
                }
        return true;
    }
};

TEST_F(FileFaults, DamagedImagesActAsMissingOnes) {
    ASSERT_NO_FATAL_FAILURE(enter_home());
    Video& v = f->video;
    for (const DamageCase& d : kDamages) {
        SCOPED_TRACE(d.what);
        for (const char* image : kImages)
            ASSERT_NO_FATAL_FAILURE(write_damaged(home + "/" + image, d.damage, 400, 240));
        std::optional<UnprivilegedAccess> unprivileged;
        if (d.damage == Damage::Unreadable) unprivileged.emplace();
        v.splash_loaded = v.main_images_loaded = v.menu_background_loaded = false;

        // The splash screen: only the version text, over whatever the screen held.
        fill_screen(v, kFill);
        show_splash(f->video, f->platform);
        EXPECT_EQ(v.splash_image, nullptr);
        const uint16_t grey = rgb(160, 160, 160);
        int version_pixels = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                version_pixels += pixel(x, y) == grey;
                if (pixel(x, y) != grey) {
                    ASSERT_EQ(pixel(x, y), kFill) << x << "," << y;
                }
            }
        EXPECT_GT(version_pixels, 20);
        EXPECT_EQ(pixels_not(kFill, 180, 224, 180 + 6 * 5, 234), version_pixels);

        // The main menu: a black background, no placeholder where the slot's picture goes.
        fill_screen(v, kFill);
        f->slots[f->menu.current_slot].has_thumbnail = 0;
        draw_main_menu(*f);
        EXPECT_EQ(v.main_background, nullptr);
        EXPECT_EQ(v.thumb_image, nullptr);
        EXPECT_EQ(pixels_not(0, MENU_THUMBNAIL_X, MENU_THUMBNAIL_Y, SCREEN_WIDTH, SCREEN_HEIGHT),
                  0);
        EXPECT_TRUE(cells_show(50, 225, "Exit", red(), 0));

        // A sub-menu: the previous screen stays where nothing is written, text cells are black.
        fill_screen(v, kFill);
        draw_settings_screen(*f, f->settings, 0);
        EXPECT_EQ(v.menu_background, nullptr);
        EXPECT_EQ(pixel(0, 0), kFill);
        EXPECT_EQ(pixel(399, 239), kFill);
        EXPECT_TRUE(cells_show(50, 15, "Sound enabled", cyan(), 0));
    }
}

// A skin folder with a damaged image fails to load as a missing one does (and the program
// ends alike); so does a skin folder that cannot be listed, as one without skins.
TEST_F(FileFaults, DamagedSkinFailsAsAMissingOne) {
    const std::string skin = home + "/graphics/default";
    std::filesystem::create_directories(home + "/graphics");
    std::filesystem::copy(MSX_BUILD_DIR "/tests/graphics/default", skin,
                          std::filesystem::copy_options::recursive);
    f->HomeDir = home;
    auto load_fails = [&](const std::string& message, bool unprivileged_access) {
        free_keyboard_skin(f->vkbd);
        f->vkbd.rescan = true;
        f->vkbd.skin = -1;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool loaded;
        {
            std::optional<UnprivilegedAccess> unprivileged;
            if (unprivileged_access) unprivileged.emplace();
            loaded = load_keyboard_skin(f->vkbd, f->HomeDir);
        }
        const std::string said =
            testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(f->vkbd.loaded);
        EXPECT_NE(said.find(message + "\n"), std::string::npos) << said; // and what libpng says
    };
    for (const DamageCase& d : kDamages) {
        if (d.damage == Damage::Missing) continue; // the keyboard's own tests have it
        SCOPED_TRACE(d.what);
        ASSERT_NO_FATAL_FAILURE(write_damaged(skin + "/keys_s_c.png", d.damage, 192, 192));
        load_fails("can't load image " + skin + "//keys_s_c.png", d.damage == Damage::Unreadable);
    }
    ASSERT_EQ(chmod((home + "/graphics").c_str(), 0), 0);
    load_fails("no keyboard skin in " + home + "/graphics/ directory !", true);
    chmod((home + "/graphics").c_str(), 0755);
}

TEST_F(FileFaults, UnreadableHelpTextShowsItsOneLine) {
    f->help_ui.path = home + "/help.txt";
    write_file(f->help_ui.path, "the help\n");
    ASSERT_EQ(chmod(f->help_ui.path.c_str(), 0), 0);
    std::string first, second;
    script.then([&] {
        first = text(40, 0, 20, cyan());
        second = text(40, 10, 53, cyan());
    });
    script.tap(button::SELECT);
    {
        UnprivilegedAccess unprivileged;
        help_viewer(f->help_ui, f->video, f->platform);
    }
    EXPECT_TRUE(script.done());
    EXPECT_EQ(first, "no help file found !");
    EXPECT_EQ(second, std::string(53, ' '));
}

} // namespace
