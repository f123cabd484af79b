// Compares what an optimised chip and its reference generator produce, value for value, and
// keeps the first difference: the sample index and both values.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

struct StreamCompare {
    std::int64_t samples = 0; // samples that matched so far
    std::string first;        // the first difference; empty while they agree

    bool differs() const { return !first.empty(); }

    // One output sample of both.
    void sample(int chip, int reference) {
        if (differs()) return;
        if (chip != reference) {
            std::ostringstream s;
            s << "sample " << samples << ": chip " << chip << ", reference " << reference;
            first = s.str();
            return;
        }
        ++samples;
    }

    // A value both return between samples (a status read, a register write's result).
    void value(const char* what, int chip, int reference) {
        if (differs() || chip == reference) return;
        std::ostringstream s;
        s << what << " before sample " << samples << ": chip " << chip << ", reference "
          << reference;
        first = s.str();
    }
};
