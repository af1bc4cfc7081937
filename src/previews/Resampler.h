#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "previews/Plane.h"

namespace lumarind {

// Lanczos-3 resampling of one plane to another size, in two separable
// passes (columns, then rows) with weights computed once per pair of sizes.
// One object per thread: it keeps its weights and its buffer between calls.
class Resampler {
public:
    // Fills `target`, already sized, from `source`; the padding of either
    // is neither read nor written.
    void Resample(const Plane& source, Plane& target);

    // The weights of one axis, for `from` samples to `to`: each output sample
    // sums `taps` input samples from `first[i]` on.
    struct AxisFilter {
        int taps = 0;
        std::vector<int> first;
        // Of each output's taps, the span with weights other than zero: the
        // column pass sums only those.
        std::vector<int> skip;
        std::vector<int> count;
        std::vector<float> weights;         // the column pass: exact
        std::vector<std::int16_t> fixedWeights;  // the row pass: sums of 1 << kFixedBits
    };
    static constexpr int kFixedBits = 14;
    static AxisFilter MakeAxisFilter(int from, int to);

private:
    const AxisFilter& Filter(int from, int to);

    std::map<std::pair<int, int>, AxisFilter> filters_;
    Plane between_;
};

}  // namespace lumarind
