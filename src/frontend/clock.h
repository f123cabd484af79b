#pragma once
#include <cstdint>

// Time and waiting of the front-end: a millisecond tick count since start and a sleep, with
// microsecond forms for the frame pacing. Every wait and time stamp of the menus, the button
// reader and the frame pacing goes through it, so tests run on a fake clock without sleeping.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint32_t ticks_ms() = 0;
    virtual void delay_ms(uint32_t ms) = 0;
    // Microseconds since start, without wrapping; by default the millisecond count's.
    virtual uint64_t ticks_us() { return uint64_t(ticks_ms()) * 1000u; }
    // Sleeps at least `us` microseconds; by default whole milliseconds, rounded up.
    virtual void delay_us(uint32_t us) { delay_ms((us + 999u) / 1000u); }
};

// The SDL timer (SDL_GetTicks / SDL_Delay); the microsecond forms use the monotonic clock,
// which SDL 1.2 does not offer.
class SdlClock final : public Clock {
  public:
    uint32_t ticks_ms() override;
    void delay_ms(uint32_t ms) override;
    uint64_t ticks_us() override;
    void delay_us(uint32_t us) override;
};

// A clock that never sleeps: a delay advances it at once, and each reading advances it by
// `step_per_read` ms (plus `us_per_read` us) after returning the time, so busy waits on it end.
// `now` counts milliseconds; the microsecond forms keep the part below the millisecond, so
// microsecond sleeps add up exactly.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(uint32_t start = 0, uint32_t step = 0) : now(start), step_per_read(step) {}
    uint32_t ticks_ms() override {
        const uint32_t t = now;
        ++reads;
        advance_us(uint64_t(step_per_read) * 1000u + us_per_read);
        return t;
    }
    void delay_ms(uint32_t ms) override {
        now += ms;
        slept_ms += ms;
        slept_us += uint64_t(ms) * 1000u;
    }
    uint64_t ticks_us() override {
        const uint64_t t = uint64_t(now) * 1000u + sub_ms_us;
        ++reads;
        advance_us(uint64_t(step_per_read) * 1000u + us_per_read);
        return t;
    }
    void delay_us(uint32_t us) override {
        slept_us += us;
        advance_us(us);
    }

    uint32_t now;
    uint32_t step_per_read;
    uint32_t us_per_read = 0;
    uint64_t reads = 0;
    uint64_t slept_ms = 0;
    uint64_t slept_us = 0;  // every sleep, the millisecond ones too
    uint32_t sub_ms_us = 0; // microseconds past `now`

  private:
    void advance_us(uint64_t us) {
        const uint64_t total = uint64_t(sub_ms_us) + us;
        now += uint32_t(total / 1000u);
        sub_ms_us = uint32_t(total % 1000u);
    }
};
