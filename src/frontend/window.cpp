/*
 * Scales and titles the SDL window and toggles full screen. The scale travels as environment
 * variables, so it must be set before the screen opens.
 */
#include "frontend/window.h"

#include <SDL/SDL.h>

#include <cstdlib>
#include <string>

#include "frontend/draw.h"
#include "frontend/frontend.h"

void set_window_scale(int scale) {
    // The SDL runtime scales the 400 x 240 window itself, with sharp pixels.
    setenv("SDL12COMPAT_WINDOW_SCALING", std::to_string(scale).c_str(), 1);
    // The final 0 keeps a scaling method already set in the environment, whereas the scale above
    // overwrites any earlier value.
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
}

bool toggle_full_screen(Video& v) {
    return v.screen && SDL_WM_ToggleFullScreen(v.screen) != 0;
}

std::string window_title(const std::string& game) {
    if (game.empty() || game == DEFAULT_GAME_NAME) return WINDOW_TITLE;
    return std::string(WINDOW_TITLE) + " - " + game;
}

void set_window_title(const std::string& game) {
    const std::string title = window_title(game);
    SDL_WM_SetCaption(title.c_str(), title.c_str());
}
