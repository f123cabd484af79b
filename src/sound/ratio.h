// Exact integer ratios for the chips' clock-to-output-rate steps: floor(a x b / c) with a
// 128-bit intermediate product, so a step is the same on every processor and no floating point
// is needed (the handheld has no FPU). Used when a chip is created or its rate changes.
#pragma once

#include <cstdint>

struct RatioResult {
    std::uint64_t quotient;  // UINT64_MAX when it does not fit (or c is 0)
    std::uint64_t remainder; // a x b - quotient x c
};

inline RatioResult mul_div(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    std::uint64_t lo = (p00 & 0xFFFFFFFFu) | (mid << 32);
    std::uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    if (hi >= c) return {UINT64_MAX, 0};
    if (hi == 0) return {lo / c, lo % c};
    std::uint64_t q = 0;
    for (int i = 0; i < 64; ++i) { // long division; the partial remainder hi stays below c
        const bool carry = hi >> 63;
        hi = (hi << 1) | (lo >> 63);
        lo <<= 1;
        q <<= 1;
        if (carry || hi >= c) {
            hi -= c;
            q |= 1;
        }
    }
    return {q, hi};
}

// floor(a x b / c), saturated to 32 bits.
inline std::uint32_t ratio_floor(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    const RatioResult r = mul_div(a, b, c);
    return r.quotient > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(r.quotient);
}

// a x b / c rounded to the nearest integer (halves up), saturated to 32 bits.
inline std::uint32_t ratio_round(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    RatioResult r = mul_div(a, b, c);
    if (r.quotient != UINT64_MAX && r.remainder >= c - r.remainder) ++r.quotient;
    return r.quotient > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(r.quotient);
}

// round(x x c / d) (halves up) for x = x0, x0 + step, x0 + 2 step, ...: two divisions to set
// up, then one addition per value. For tables of many evenly spaced entries.
class RoundedRatioSeries {
  public:
    RoundedRatioSeries(std::uint64_t x0, std::uint64_t step, std::uint64_t c, std::uint64_t d)
        : divisor_(2 * d) {
        const RatioResult start = mul_div(x0, 2 * c, divisor_);
        const RatioResult delta = mul_div(step, 2 * c, divisor_);
        quotient_ = start.quotient;
        remainder_ = start.remainder + d; // 2 x c + d over 2 d
        if (remainder_ >= divisor_) {
            remainder_ -= divisor_;
            ++quotient_;
        }
        step_quotient_ = delta.quotient;
        step_remainder_ = delta.remainder;
        saturated_ = start.quotient == UINT64_MAX || delta.quotient == UINT64_MAX;
    }
    std::uint32_t next() {
        const std::uint32_t v =
            saturated_ || quotient_ > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(quotient_);
        quotient_ += step_quotient_;
        remainder_ += step_remainder_;
        if (remainder_ >= divisor_) {
            remainder_ -= divisor_;
            ++quotient_;
        }
        if (quotient_ > 0xFFFFFFFFu) saturated_ = true; // stays saturated, as x only grows
        return v;
    }

  private:
    std::uint64_t divisor_;
    std::uint64_t quotient_ = 0, remainder_ = 0;
    std::uint64_t step_quotient_ = 0, step_remainder_ = 0;
    bool saturated_ = false;
};
