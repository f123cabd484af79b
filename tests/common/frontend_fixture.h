#pragma once
// The front-end tests' base: a front-end on a fake clock with SDL on its dummy drivers, key
// events pushed as the keyboard would send them, and fresh folders under the test's temporary
// directory.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "frontend/frontend.h"
#include "frontend/program.h"

// A front-end on the fake clock with SDL started on its dummy drivers.
class FrontendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ctest sets the dummy drivers; a run by hand gets them too.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        f = std::make_unique<Frontend>(&clock);
        ASSERT_TRUE(video_init(*f)) << SDL_GetError();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    void TearDown() override {
        SDL_CloseAudio();
        video_release(f->video);
        SDL_Quit();
        f.reset();
    }

    uint16_t& screen_pixel(int x, int y) { return pixel(f->video.screen, x, y); }
    static uint16_t& pixel(SDL_Surface* s, int x, int y) {
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
    }

    FakeClock clock{0, 1};
    std::unique_ptr<Frontend> f;
};

inline void push_key(bool down, int scancode, int sym) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = uint8_t(scancode);
    e.key.keysym.sym = SDLKey(sym);
    SDL_PushEvent(&e);
}

// A fresh folder under the test's temporary directory.
inline std::string temp_folder(const char* name) {
    std::string dir = ::testing::TempDir() + "frontend_" + name + "_" +
                      std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!testutil::remove_all(dir) || !testutil::make_dirs({dir})) return "";
    return dir;
}
