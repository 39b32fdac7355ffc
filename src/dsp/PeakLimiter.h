#pragma once

#include <cstddef>
#include <vector>

namespace solvar
{
// Lookahead peak limiter with a 0.99 ceiling: the gain a sample needs enters a
// moving average while the sample waits in a delay of N - 1 samples, so the
// gain has fully reached it when it leaves.
class PeakLimiter
{
public:
    static constexpr float ceiling = 0.99f;

    void prepare (double sampleRate);
    void reset() noexcept;
    void process (float* left, float* right, int numSamples) noexcept;

    int lookahead() const noexcept { return static_cast<int> (N); }
    float currentGain() const noexcept { return gain; }

private:
    float smallestRequired() const noexcept;

    size_t N = 48;
    size_t ringIndex = 0;
    // How many of the latest required gains in a row were 1: once that is the
    // whole window, their minimum is 1 without looking.
    size_t unlimitedRun = 0;
    size_t delayIndex = 0;
    float release = 0.0f;
    float gain = 1.0f;
    double windowSum = 48.0;
    std::vector<float> delayLeft, delayRight;
    std::vector<float> required, minima;
};
} // namespace solvar
