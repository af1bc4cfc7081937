/*
 * Checks the resampler's per-axis filters and its whole-plane resampling. The first test builds
 * filters for downscaling, upscaling and extreme ratios. For each output sample it checks that the
 * taps stay inside the source and that both the float and the fixed-point weights sum to one. The
 * second test resamples planes built by MakePlane. A constant plane must stay exactly constant,
 * and a ridge symmetric about the centre must stay symmetric within one level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>

#include "previews/Resampler.h"

namespace lumarind::test {
namespace {

TEST(ResamplerTest, WeightsStayInsideTheSourceAndSumToOne)
{
    const std::pair<int, int> sizes[] = {{2520, 2048}, {2048, 512}, {1890, 1536}, {4032, 17},
                                         {7, 3},       {3, 7},      {100, 1},     {1, 5}};
    for (const auto& [from, to] : sizes) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to);
        const Resampler::AxisFilter filter = Resampler::MakeAxisFilter(from, to);
        ASSERT_EQ(filter.first.size(), static_cast<std::size_t>(to));
        for (int i = 0; i < to; ++i) {
            const auto at = static_cast<std::size_t>(i);
            ASSERT_GE(filter.first[at], 0);
            // Every taps-wide window must fit in the source, even when upscaling or when the
            // source is a single sample wide.
            ASSERT_LE(filter.first[at] + filter.taps, from);
            // Only taps from skip to skip plus count carry weight; the rest of each window is
            // padding.
            ASSERT_LE(filter.skip[at] + filter.count[at], filter.taps);
            const auto begin = at * static_cast<std::size_t>(filter.taps);
            const auto end = begin + static_cast<std::size_t>(filter.taps);
            // In fixed point the sum must be exactly 1 << kFixedBits, not merely close to it.
            EXPECT_EQ(std::accumulate(filter.fixedWeights.begin() + static_cast<long>(begin),
                                      filter.fixedWeights.begin() + static_cast<long>(end), 0),
                      1 << Resampler::kFixedBits);
            double sum = 0.0;
            for (auto k = begin; k < end; ++k) {
                const auto tap = static_cast<int>(k - begin);
                const bool summed = tap >= filter.skip[at] && tap < filter.skip[at] + filter.count[at];
                if (!summed) {
                    // Padding taps must weigh exactly zero, so they can be read without changing
                    // the result.
                    EXPECT_EQ(filter.weights[k], 0.0f) << "weight outside the summed span";
                }
                sum += filter.weights[k];
            }
            EXPECT_NEAR(sum, 1.0, 1e-5);
        }
    }
}

// Fills a width by height plane from a callback given each position and the plane size; values are
// narrowed to unsigned char, so callbacks keep to 0..255.
Plane MakePlane(int width, int height, int (*value)(int x, int y, int width, int height))
{
    Plane plane;
    plane.Resize({width, height});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane.Row(y)[x] = static_cast<unsigned char>(value(x, y, width, height));
    return plane;
}

TEST(ResamplerTest, FlatStaysFlatAndTheMiddleStaysInTheMiddle)
{
    // A ridge symmetric about the middle on both axes: a filter placed half
    // a sample off would tilt it.
    const auto ridge = [](int x, int y, int width, int height) {
        // Peak 255 at the centre, dropping at most 99 per axis towards the edges, so values never
        // fall below 57.
        return 255 - std::abs(2 * x - (width - 1)) * 100 / width - std::abs(2 * y - (height - 1)) * 100 / height;
    };
    const auto flat = [](int, int, int, int) { return 77; };
    const std::pair<ImageSize, ImageSize> cases[] = {
        {{2520, 90}, {2048, 40}}, {{300, 301}, {75, 76}}, {{40, 30}, {97, 61}}, {{64, 64}, {64, 20}}, {{50, 9}, {21, 9}},
    };
    Resampler resampler;
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(testing::Message() << from.width << "x" << from.height << " -> " << to.width << "x" << to.height);
        Plane target;
        target.Resize(to);
        resampler.Resample(MakePlane(from.width, from.height, flat), target);
        // No tolerance here: a constant 77 must come through exactly, which needs weights that sum
        // exactly to one.
        for (const unsigned char sample : target.samples)
            ASSERT_EQ(sample, 77);
        resampler.Resample(MakePlane(from.width, from.height, ridge), target);
        for (int y = 0; y < to.height; ++y)
            for (int x = 0; x < to.width; ++x) {
                // A tolerance of one level absorbs rounding between mirrored pixels.
                ASSERT_NEAR(target.Row(y)[x], target.Row(y)[to.width - 1 - x], 1) << x << "," << y;
                ASSERT_NEAR(target.Row(y)[x], target.Row(to.height - 1 - y)[x], 1) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace lumarind::test
