#pragma once
#include <cstdint>

// Time and waiting of the front-end: a millisecond tick count since start and a sleep. Every
// wait and time stamp of the menus, the button reader and the frame pacing goes through it, so
// tests run on a fake clock without sleeping.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint32_t ticks_ms() = 0;
    virtual void delay_ms(uint32_t ms) = 0;
};

// The SDL timer (SDL_GetTicks / SDL_Delay).
class SdlClock final : public Clock {
  public:
    uint32_t ticks_ms() override;
    void delay_ms(uint32_t ms) override;
};

// A clock that never sleeps: a delay advances it at once, and each reading advances it by
// `step_per_read` after returning the time, so busy waits on it end.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(uint32_t start = 0, uint32_t step = 0) : now(start), step_per_read(step) {}
    uint32_t ticks_ms() override {
        const uint32_t t = now;
        now += step_per_read;
        ++reads;
        return t;
    }
    void delay_ms(uint32_t ms) override {
        now += ms;
        slept_ms += ms;
    }

    uint32_t now;
    uint32_t step_per_read;
    uint64_t reads = 0;
    uint64_t slept_ms = 0;
};
