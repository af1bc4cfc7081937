/*
 * Resamples one 8-bit plane to another size with a Lanczos-3 kernel: a column pass with float
 * weights, then a row pass with kFixedBits fixed-point weights. MakeAxisFilter works out each
 * output sample's window start, non-zero span and normalised weights for one axis. Filter caches
 * these by size pair. Resample copies when the sizes match, runs a single pass when only one axis
 * changes, and otherwise passes through between_.
 */
#include "previews/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// The two loops below are most of a preview's cost besides decoding and
// encoding: built for AVX2 too where the processor has it.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define LUMARIND_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LUMARIND_VECTOR_CLONES
#endif

namespace lumarind {

namespace {

constexpr double kLobes = 3.0;
// Sums of this many samples are kept in registers in the column pass.
constexpr int kBlock = 32;
// A few sizes recur (every photo of one camera); more are a sign of a
// mixed album, where the table starts over.
constexpr std::size_t kMaxFilters = 32;

double Sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double Lanczos3(double x)
{
    x = std::fabs(x);
    return x < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0;
}

// Adding 0.5 before truncating rounds to nearest; Lanczos lobes go negative, so a sum can fall
// below 0 or rise above 255 and is clamped.
inline unsigned char FloatToSample(float value)
{
    return static_cast<unsigned char>(static_cast<int>(std::clamp(value + 0.5f, 0.0f, 255.0f)));
}

// Turns a sum scaled by 1 << kFixedBits back into a sample: adding 8192 before shifting right by
// 14 rounds to nearest, then the result is clamped to 0..255.
inline unsigned char FixedToSample(int value)
{
    return static_cast<unsigned char>(std::clamp((value + (1 << (Resampler::kFixedBits - 1))) >> Resampler::kFixedBits, 0, 255));
}

LUMARIND_VECTOR_CLONES
void ResampleColumns(const unsigned char* source, int sourceStride, int width, const Resampler::AxisFilter& filter,
                     unsigned char* target, int targetStride, int targetHeight)
{
    const auto stride = static_cast<std::size_t>(sourceStride);
    for (int y = 0; y < targetHeight; ++y) {
        const auto index = static_cast<std::size_t>(y);
        const int taps = filter.count[index];
        const int skip = filter.skip[index];
        // Starting at the first non-zero tap means the zero weights padding the aligned window are
        // never read in this pass.
        const unsigned char* top = source + static_cast<std::size_t>(filter.first[index] + skip) * stride;
        const float* w = filter.weights.data() + index * static_cast<std::size_t>(filter.taps) + skip;
        unsigned char* out = target + static_cast<std::size_t>(y) * static_cast<std::size_t>(targetStride);
        int x = 0;
        // Each block keeps kBlock running sums while every tap's source row is read once across
        // those columns; the columns left over at the row's end are done one at a time.
        for (; x + kBlock <= width; x += kBlock) {
            float sums[kBlock] = {};
            for (int k = 0; k < taps; ++k) {
                const unsigned char* in = top + static_cast<std::size_t>(k) * stride + x;
                const float weight = w[k];
                for (int j = 0; j < kBlock; ++j)
                    sums[j] += weight * static_cast<float>(in[j]);
            }
            for (int j = 0; j < kBlock; ++j)
                out[x + j] = FloatToSample(sums[j]);
        }
        for (; x < width; ++x) {
            float sum = 0.0f;
            for (int k = 0; k < taps; ++k)
                sum += w[k] * static_cast<float>(top[static_cast<std::size_t>(k) * stride + x]);
            out[x] = FloatToSample(sum);
        }
    }
}

LUMARIND_VECTOR_CLONES
void ResampleRows(const unsigned char* source, int sourceStride, int height, const int* first,
                  const std::int16_t* weights, int taps, unsigned char* target, int targetStride, int targetWidth)
{
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = source + static_cast<std::size_t>(y) * static_cast<std::size_t>(sourceStride);
        unsigned char* out = target + static_cast<std::size_t>(y) * static_cast<std::size_t>(targetStride);
        // Each output sums all `taps` weights of its window, the zero ones included.
        for (int x = 0; x < targetWidth; ++x) {
            const unsigned char* samples = in + first[x];
            const std::int16_t* w = weights + static_cast<std::size_t>(x) * static_cast<std::size_t>(taps);
            int sum = 0;
            for (int k = 0; k < taps; ++k)
                sum += w[k] * samples[k];
            out[x] = FixedToSample(sum);
        }
    }
}

}  // namespace

Resampler::AxisFilter Resampler::MakeAxisFilter(int from, int to)
{
    AxisFilter filter;
    // Source samples per output sample: from 4000 to 1000 gives 4, so the kernel reaches 3 * 4 =
    // 12 source samples to each side.
    const double scale = static_cast<double>(from) / to;
    // Shrinking widens the kernel over the source, so that every source
    // sample counts; enlarging keeps its width.
    const double stretch = std::max(scale, 1.0);
    const double support = kLobes * stretch;
    // Whole multiples of 16 weights let the row pass run without a tail.
    constexpr int kTapAlign = 16;
    // The window is twice the support plus 2, rounded up to a multiple of 16 and capped at the
    // source's length: support 12 gives 26, then 32.
    int taps = static_cast<int>(std::ceil(2.0 * support)) + 2;
    taps = (taps + kTapAlign - 1) / kTapAlign * kTapAlign;
    taps = std::min(taps, from);
    filter.taps = taps;
    filter.first.resize(static_cast<std::size_t>(to));
    filter.skip.resize(static_cast<std::size_t>(to));
    filter.count.resize(static_cast<std::size_t>(to));
    filter.weights.assign(static_cast<std::size_t>(to) * static_cast<std::size_t>(taps), 0.0f);
    filter.fixedWeights.assign(filter.weights.size(), 0);

    std::vector<double> exact(static_cast<std::size_t>(taps));
    for (int i = 0; i < to; ++i) {
        // Sample j covers [j, j + 1): its centre is j + 0.5, on both axes.
        const double centre = (i + 0.5) * scale;
        const int low = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int high = std::min(from, static_cast<int>(std::ceil(centre + support)));
        // The fixed-length window is pulled back inside the source near its edges, so first + taps
        // never passes `from`; skip is where the non-zero weights begin within it.
        const int start = std::clamp(low, 0, from - taps);
        std::fill(exact.begin(), exact.end(), 0.0);
        double total = 0.0;
        for (int j = low; j < high && j - start < taps; ++j) {
            const double weight = Lanczos3((j + 0.5 - centre) / stretch);
            exact[static_cast<std::size_t>(j - start)] = weight;
            total += weight;
        }
        filter.first[static_cast<std::size_t>(i)] = start;
        filter.skip[static_cast<std::size_t>(i)] = low - start;
        filter.count[static_cast<std::size_t>(i)] = std::min(high, start + taps) - low;
        float* weights = &filter.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(taps)];
        std::int16_t* fixed = &filter.fixedWeights[static_cast<std::size_t>(i) * static_cast<std::size_t>(taps)];
        int fixedTotal = 0;
        // largest marks the biggest fixed weight, which takes the rounding error so that each
        // output's fixed weights sum to exactly 16384.
        int largest = 0;
        for (int k = 0; k < taps; ++k) {
            // Dividing by the total makes each output's weights sum to 1, which the kernel's raw
            // values over a window do not.
            const double weight = exact[static_cast<std::size_t>(k)] / total;
            weights[k] = static_cast<float>(weight);
            fixed[k] = static_cast<std::int16_t>(std::lround(weight * (1 << kFixedBits)));
            fixedTotal += fixed[k];
            if (fixed[k] > fixed[largest])
                largest = k;
        }
        // Rounding must not brighten or darken a flat area.
        fixed[largest] = static_cast<std::int16_t>(fixed[largest] + (1 << kFixedBits) - fixedTotal);
    }
    return filter;
}

// Makes the filter for a size pair on first use. A later call can clear the map and invalidate the
// references it gave out, so Resample uses each one before asking for the next.
const Resampler::AxisFilter& Resampler::Filter(int from, int to)
{
    const auto key = std::make_pair(from, to);
    auto found = filters_.find(key);
    if (found != filters_.end())
        return found->second;
    if (filters_.size() >= kMaxFilters)
        filters_.clear();
    return filters_.emplace(key, MakeAxisFilter(from, to)).first->second;
}

void Resampler::Resample(const Plane& source, Plane& target)
{
    const bool sameHeight = source.height == target.height;
    const bool sameWidth = source.width == target.width;
    if (sameWidth && sameHeight) {
        for (int y = 0; y < source.height; ++y)
            std::memcpy(target.Row(y), source.Row(y), static_cast<std::size_t>(source.width));
        return;
    }
    // The column pass goes first: it has the most samples to work on and
    // vectorises best, and it shortens the image before the row pass.
    const Plane* columnsDone = &source;
    if (!sameHeight) {
        // When only the height changes, the column pass writes straight into the target; otherwise
        // it writes into between_, which has the source's width and the target's height.
        Plane& out = sameWidth ? target : between_;
        if (!sameWidth)
            between_.Resize({source.width, target.height});
        ResampleColumns(source.samples.data(), source.stride, source.width, Filter(source.height, target.height),
                        out.samples.data(), out.stride, target.height);
        if (sameWidth)
            return;
        columnsDone = &between_;
    }
    const AxisFilter& filter = Filter(source.width, target.width);
    // The row pass covers target.height rows. That is the height after the column pass, or the
    // source's own height when that pass was skipped.
    ResampleRows(columnsDone->samples.data(), columnsDone->stride, target.height, filter.first.data(),
                 filter.fixedWeights.data(), filter.taps, target.samples.data(), target.stride, target.width);
}

}  // namespace lumarind
