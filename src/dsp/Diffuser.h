#pragma once

#include "Smoothing.h"

#include <array>
#include <cstddef>
#include <vector>

namespace solvar
{
// Eight allpass stages per channel that smear transients before the reverb.
class Diffuser
{
public:
    struct Stage
    {
        std::vector<float> buffer;
        size_t index = 0;
    };

    static constexpr int numStages = 8;

    struct Settings
    {
        float amount = 0.0f; // 0..1
    };

    void prepare (double sampleRate);
    // Clears the stages; the amount jumps to its setting.
    void reset() noexcept;
    void set (const Settings& settings) noexcept;
    void snap() noexcept { amount.snap(); }
    void process (float* left, float* right, int numSamples) noexcept;

    const std::array<Stage, numStages>& leftStages() const noexcept { return left; }
    const std::array<Stage, numStages>& rightStages() const noexcept { return right; }

private:
    // Runs a stretch of one channel through the stages, one stage at a time.
    static void diffuseRun (std::array<Stage, numStages>& stages, float* x, const float* g, int n) noexcept;

    double sampleRate = 48000.0;
    OnePole amount;
    std::array<Stage, numStages> left, right;

    // A stretch of samples at a time: the amount, its allpass gain and the
    // channel as it goes through the stages.
    static constexpr int run = 256;
    std::array<double, run> amounts{};
    std::array<float, run> gains{}, work{};
};
} // namespace solvar
