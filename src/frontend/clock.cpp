#include "frontend/clock.h"

#include <SDL/SDL.h>

uint32_t SdlClock::ticks_ms() {
    return SDL_GetTicks();
}

void SdlClock::delay_ms(uint32_t ms) {
    SDL_Delay(ms);
}
