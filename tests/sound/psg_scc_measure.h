// Signal measurements on generated samples, shared by the PSG and SCC tests.
#pragma once

#include <cstddef>
#include <vector>

namespace sound_measure {

constexpr double kClock = 3579545.0;
constexpr unsigned kRate = 44100;

template <typename Chip, typename Calc>
std::vector<int> render(Chip& chip, Calc calc, std::size_t count) {
    std::vector<int> out(count);
    for (auto& s : out)
        s = calc(chip);
    return out;
}

// Frequency from the rising crossings of a threshold: whole cycles between the first and the
// last crossing, so the result is exact to a fraction of a sample per measured span.
inline double frequency(const std::vector<int>& samples, int threshold, double rate) {
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < threshold && samples[i] >= threshold) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

inline bool constant(const std::vector<int>& samples) {
    for (int s : samples)
        if (s != samples.front()) return false;
    return true;
}

} // namespace sound_measure
