/*
 * Limits one or two channels in place with a shared gain, delaying the audio so that the gain is
 * already down when a peak comes out. Each sample's required gain goes into a ring, the ring's
 * minimum into a second one, and the average of those minima caps the gain. Call prepare before
 * process, since it sizes the rings and then resets them.
 */
#include "PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
constexpr double lookaheadSeconds = 0.001;
constexpr size_t minLookahead = 8;
constexpr double releaseSeconds = 0.08;
} // namespace

void PeakLimiter::prepare (double sampleRate)
{
    // At 48 kHz this gives 48 samples, so a delay of 47; the minimum keeps the delay lines from
    // being empty at low rates.
    N = std::max (minLookahead, static_cast<size_t> (std::llround (lookaheadSeconds * sampleRate)));
    release = static_cast<float> (1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate)));
    delayLeft.assign (N - 1, 0.0f);
    delayRight.assign (N - 1, 0.0f);
    required.assign (N, 1.0f);
    minima.assign (N, 1.0f);
    reset();
}

void PeakLimiter::reset() noexcept
{
    ringIndex = delayIndex = 0;
    unlimitedRun = N;
    gain = 1.0f;
    // Must equal the sum of minima, here N ones, because process only updates it by differences.
    windowSum = static_cast<double> (N);
    std::fill (required.begin(), required.end(), 1.0f);
    std::fill (minima.begin(), minima.end(), 1.0f);
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
}

float PeakLimiter::smallestRequired() const noexcept
{
    // Four running minima, so the scan runs in vector registers; the values
    // are never NaN, so the order does not change the result.
    float m[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    size_t i = 0;
    for (; i + 4 <= N; i += 4)
        for (size_t lane = 0; lane < 4; ++lane)
            m[lane] = std::min (m[lane], required[i + lane]);
    for (; i < N; ++i)
        m[0] = std::min (m[0], required[i]);
    return std::min (std::min (m[0], m[1]), std::min (m[2], m[3]));
}

void PeakLimiter::process (float* left, float* right, int numSamples) noexcept
{
    const auto n = static_cast<double> (N);
    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : 0.0f;
        const float peak = std::max (std::abs (inL), std::abs (inR));
        const float need = peak > ceiling ? ceiling / peak : 1.0f;
        required[ringIndex] = need;
        unlimitedRun = need < 1.0f ? 0 : std::min (unlimitedRun + 1, N);

        // After N samples in a row needing no reduction the whole ring holds 1, so the scan can be
        // skipped.
        const float m = unlimitedRun == N ? 1.0f : smallestRequired();
        windowSum += static_cast<double> (m) - minima[ringIndex];
        minima[ringIndex] = m;
        const auto average = static_cast<float> (windowSum / n);
        // A sample leaves the delay N - 1 steps after entering, when all N averaged minima cover
        // it, so the average is no higher than its own need. Falls follow the average at once;
        // rises are slowed by the release.
        gain = std::min (average, gain + (1.0f - gain) * release);

        left[i] = delayLeft[delayIndex] * gain;
        delayLeft[delayIndex] = inL;
        if (right != nullptr)
        {
            right[i] = delayRight[delayIndex] * gain;
            delayRight[delayIndex] = inR;
        }
        ringIndex = ringIndex + 1 == N ? 0 : ringIndex + 1;
        delayIndex = delayIndex + 1 == N - 1 ? 0 : delayIndex + 1;
    }
}
} // namespace solvar
