#include "RateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solvar
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// A Kaiser window for 70 dB of stop band; the pass band reaches 94 % of the
// lower Nyquist frequency and the stop band begins at it.
constexpr double stopBandDb = 70.0;
constexpr double transitionFraction = 0.06;
// Beyond this many taps a side (a drop of more than about 7 times in rate)
// the transition widens instead: such rates come only from damaged projects.
constexpr int mostReach = 256;
constexpr int64_t pullChunk = 1 << 15;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1.0e-12 * sum; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// Four running sums, so the products need not wait for each other.
float dotOfRow (const float* weights, const float* x, int length) noexcept
{
    float sums[4] = {};
    for (int i = 0; i < length; i += 4)
        for (int j = 0; j < 4; ++j)
            sums[j] += weights[i + j] * x[i + j];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

bool skip (const RateConverter::Pull& pull, int64_t frames, float* scratch, int64_t scratchSize)
{
    for (int64_t left = frames; left > 0;)
    {
        const auto k = std::min (left, scratchSize);
        if (!pull (scratch, k))
            return false;
        left -= k;
    }
    return true;
}
} // namespace

RateConverter::RateConverter (double fromRate, double toRate)
    : step (fromRate / toRate)
{
    if (fromRate == toRate)
        return;
    const double scale = std::min (1.0, toRate / fromRate); // the lower Nyquist, in input cycles
    double transition = transitionFraction * scale;
    // Half the Kaiser length for that transition, in input samples.
    double half = (stopBandDb - 8.0) / (2.285 * 2.0 * pi * transition) / 2.0;
    if (half > mostReach - 1)
    {
        half = mostReach - 1;
        transition = (stopBandDb - 8.0) / (2.285 * 2.0 * pi * 2.0 * half);
    }
    const double cutoff = std::max (0.5 * scale - transition / 2.0, 0.25 * scale);
    const double beta = 0.1102 * (stopBandDb - 8.7);
    const double windowNorm = besselI0 (beta);

    reach = static_cast<int> (std::ceil (half)) + 1;
    reach += reach % 2; // rows a whole number of four-tap groups
    rowLength = 2 * reach;
    table.assign (static_cast<size_t> ((phases + 1) * rowLength), 0.0f);
    for (int p = 0; p <= phases; ++p)
    {
        const double fraction = static_cast<double> (p) / phases;
        float* row = table.data() + p * rowLength;
        double sum = 0.0;
        std::vector<double> weights (static_cast<size_t> (rowLength), 0.0);
        for (int i = 0; i < rowLength; ++i)
        {
            const double x = (i - reach + 1) - fraction; // tap minus output instant
            if (std::abs (x) > half)
                continue;
            const double r = x / half;
            const double arg = 2.0 * cutoff * x;
            const double sinc = arg == 0.0 ? 1.0 : std::sin (pi * arg) / (pi * arg);
            const double w = 2.0 * cutoff * sinc * besselI0 (beta * std::sqrt (1.0 - r * r)) / windowNorm;
            weights[static_cast<size_t> (i)] = w;
            sum += w;
        }
        // Each row passes a constant exactly.
        for (int i = 0; i < rowLength; ++i)
            row[i] = static_cast<float> (weights[static_cast<size_t> (i)] / sum);
    }
}

int64_t RateConverter::outputFrames (int64_t inputFrames) const noexcept
{
    return std::llround (static_cast<double> (inputFrames) / step);
}

bool RateConverter::run (const Pull& pull, int64_t inFrames, float* out, int64_t outFrames) const
{
    if (table.empty())
    {
        const auto copied = std::min (inFrames, outFrames);
        if (!pull (out, copied))
            return false;
        std::fill (out + copied, out + outFrames, 0.0f);
        std::vector<float> rest (static_cast<size_t> (std::min (inFrames - copied, pullChunk)));
        return skip (pull, inFrames - copied, rest.data(), static_cast<int64_t> (rest.size()));
    }

    // The input from bufferStart on; silence before the first sample and after the last.
    std::vector<float> buffer (static_cast<size_t> (rowLength + pullChunk), 0.0f);
    const auto capacity = static_cast<int64_t> (buffer.size());
    int64_t bufferStart = -reach;
    int64_t filled = reach;
    int64_t pulled = 0;

    for (int64_t n = 0; n < outFrames; ++n)
    {
        const double t = static_cast<double> (n) * step;
        const auto base = static_cast<int64_t> (std::floor (t));
        const int64_t first = base - reach + 1;
        if (base + reach >= bufferStart + filled)
        {
            const auto drop = first - bufferStart;
            if (drop >= filled)
            {
                // A step longer than the buffer's overlap: input no tap reads is skipped.
                const auto skipped = std::min (drop - filled, inFrames - pulled);
                if (!skip (pull, skipped, buffer.data(), capacity))
                    return false;
                pulled += skipped;
                filled = 0;
            }
            else
            {
                std::memmove (buffer.data(), buffer.data() + drop,
                              static_cast<size_t> (filled - drop) * sizeof (float));
                filled -= drop;
            }
            bufferStart = first;
            const auto room = capacity - filled;
            const auto real = std::clamp<int64_t> (inFrames - pulled, 0, room);
            if (real > 0 && !pull (buffer.data() + filled, real))
                return false;
            std::fill (buffer.data() + filled + real, buffer.data() + capacity, 0.0f);
            pulled += real;
            filled = capacity;
        }

        const double position = (t - static_cast<double> (base)) * phases;
        const int p = std::min (static_cast<int> (position), phases - 1);
        const auto blend = static_cast<float> (position - p);
        const float* x = buffer.data() + (first - bufferStart);
        const float* row = table.data() + p * rowLength;
        const float lower = dotOfRow (row, x, rowLength);
        // Between two rows of the table, unless the instant falls on one (as
        // it always does when one rate is a whole multiple of the other).
        out[n] = blend == 0.0f ? lower : lower + blend * (dotOfRow (row + rowLength, x, rowLength) - lower);
    }
    // The channel is read to its end, so that the next one starts in place.
    return skip (pull, inFrames - pulled, buffer.data(), capacity);
}
} // namespace solvar
