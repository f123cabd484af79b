#include "frontend/clock.h"

#include <SDL/SDL.h>

#include <cerrno>
#include <ctime>

namespace {

uint64_t monotonic_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

} // namespace

uint32_t SdlClock::ticks_ms() {
    return SDL_GetTicks();
}

void SdlClock::delay_ms(uint32_t ms) {
    SDL_Delay(ms);
}

uint64_t SdlClock::ticks_us() {
    static const uint64_t start = monotonic_us();
    return monotonic_us() - start;
}

void SdlClock::delay_us(uint32_t us) {
    timespec left{time_t(us / 1000000u), long(us % 1000000u) * 1000};
    // A signal (the audio device's, a debugger's) cuts the sleep short: sleep the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
