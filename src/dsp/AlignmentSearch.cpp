#include "AlignmentSearch.h"

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
constexpr double windowSeconds = 0.015;
constexpr double radiusSeconds = 0.008;
constexpr double distancePenalty = 0.002;

// Normalised correlation of terms samples taken every stride-th from a
// reference and a stretch of capture. Four running sums per total (element j
// goes to sum j mod 4) keep the loop in registers.
template <typename Reference, typename Capture>
double correlation (const Reference* ref, const Capture* s, int stride, int terms) noexcept
{
    double c[4] = {}, e[4] = {};
    int j = 0;
    for (; j + 3 < terms; j += 4)
        for (int lane = 0; lane < 4; ++lane)
        {
            const double v = s[(j + lane) * stride];
            c[lane] += ref[(j + lane) * stride] * v;
            e[lane] += v * v;
        }
    for (int lane = 0; j < terms; ++j, ++lane)
    {
        const double v = s[j * stride];
        c[lane] += ref[j * stride] * v;
        e[lane] += v * v;
    }
    const double corr = (c[0] + c[1]) + (c[2] + c[3]);
    const double energy = (e[0] + e[1]) + (e[2] + e[3]);
    return corr / std::sqrt (energy + 1.0e-9);
}
} // namespace

double AlignmentSearch::align (const CaptureView& capture, double rate, double candidate,
                               double reference) const noexcept
{
    const int rawWindow = static_cast<int> (windowSeconds * rate);
    const int n = rawWindow <= 32 ? 32 : rawWindow;
    const int rawRadius = static_cast<int> (radiusSeconds * rate);
    const int radius = rawRadius <= 8 ? 8 : rawRadius;
    if (capture.length < 4 * (n + 2 * radius) || rawWindow > maxWindow)
        return candidate;

    const int u = std::max (1, static_cast<int> (rate / 48000.0 + 0.5));
    const auto ref0 = static_cast<int64_t> (reference);
    for (int k = 0; k < n; ++k)
        scratch[static_cast<size_t> (k)] = capture.mono (ref0 + k);

    // The stretch of capture every offset can reach, read once.
    const auto base = static_cast<int64_t> (std::floor (candidate));
    const int reach = radius + 3 * u;
    const int span = 2 * reach + n;
    for (int k = 0; k < span; ++k)
        region[static_cast<size_t> (k)] = capture.mono (base - reach + k);

    const float* ref = scratch.data();
    const auto penalty = [&] (int x, int h)
    { return distancePenalty * std::abs (x) / radius * std::sqrt (n / static_cast<double> (h)); };
    const auto score = [&] (int x, int h)
    { return correlation (ref, region.data() + (x + reach), h, (n + h - 1) / h) - penalty (x, h); };

    // The coarse pass: stride h, offsets -radius, -radius + h, ... all read
    // the samples of one phase of the region, so they are gathered once and
    // read contiguously. The sums are score's, in the same order.
    const int h = 4 * u;
    const int phase = (-radius + reach) % h;
    const int terms = (n + h - 1) / h;
    const int gathered = (span - phase + h - 1) / h;
    for (int j = 0; j < terms; ++j)
        coarseReference[static_cast<size_t> (j)] = ref[j * h];
    for (int m = 0; m < gathered; ++m)
        coarseRegion[static_cast<size_t> (m)] = region[static_cast<size_t> (phase + m * h)];
    const auto coarseScore = [&] (int x)
    {
        return correlation (coarseReference.data(), coarseRegion.data() + (x + reach - phase) / h, 1, terms) -
               penalty (x, h);
    };

    int best = -radius;
    double bestScore = coarseScore (best);
    for (int x = -radius + h; x <= radius; x += h)
        if (const double s = coarseScore (x); s > bestScore)
        {
            bestScore = s;
            best = x;
        }

    const int coarse = best;
    bestScore = score (coarse - 3 * u, 2 * u);
    best = coarse - 3 * u;
    for (int x = coarse - 2 * u; x <= coarse + 3 * u; x += u)
        if (const double s = score (x, 2 * u); s > bestScore)
        {
            bestScore = s;
            best = x;
        }
    return candidate + best;
}
} // namespace solvar
