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

    // Four running sums per total (element j of the window goes to sum j mod 4)
    // keep the loop in registers.
    const float* ref = scratch.data();
    const auto score = [&] (int x, int h)
    {
        const float* s = region.data() + (x + reach);
        double c[4] = {}, e[4] = {};
        int k = 0;
        for (; k + 3 * h < n; k += 4 * h)
            for (int lane = 0; lane < 4; ++lane)
            {
                const double v = s[k + lane * h];
                c[lane] += ref[k + lane * h] * v;
                e[lane] += v * v;
            }
        for (int lane = 0; k < n; k += h, ++lane)
        {
            const double v = s[k];
            c[lane] += ref[k] * v;
            e[lane] += v * v;
        }
        const double corr = (c[0] + c[1]) + (c[2] + c[3]);
        const double energy = (e[0] + e[1]) + (e[2] + e[3]);
        return corr / std::sqrt (energy + 1.0e-9) -
               distancePenalty * std::abs (x) / radius * std::sqrt (n / static_cast<double> (h));
    };

    // The coarse pass: stride h, offsets -radius, -radius + h, ... all read
    // the samples of one phase of the region, so they are gathered once. The
    // sums run in the same order as score's, lane j mod 4 for element j.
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
        const double* r = coarseReference.data();
        const double* s = coarseRegion.data() + (x + reach - phase) / h;
        double c[4] = {}, e[4] = {};
        int j = 0;
        for (; j + 3 < terms; j += 4)
            for (int lane = 0; lane < 4; ++lane)
            {
                const double v = s[j + lane];
                c[lane] += r[j + lane] * v;
                e[lane] += v * v;
            }
        for (int lane = 0; j < terms; ++j, ++lane)
        {
            const double v = s[j];
            c[lane] += r[j] * v;
            e[lane] += v * v;
        }
        const double corr = (c[0] + c[1]) + (c[2] + c[3]);
        const double energy = (e[0] + e[1]) + (e[2] + e[3]);
        return corr / std::sqrt (energy + 1.0e-9) -
               distancePenalty * std::abs (x) / radius * std::sqrt (n / static_cast<double> (h));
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
