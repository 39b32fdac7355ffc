#pragma once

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

    void prepare (double sampleRate);
    // Amount 0..1; the first block after prepare jumps to it.
    void setAmount (float newAmount) noexcept;
    void snap() noexcept { current = target; }
    void process (float* left, float* right, int numSamples) noexcept;

    const std::array<Stage, numStages>& leftStages() const noexcept { return left; }
    const std::array<Stage, numStages>& rightStages() const noexcept { return right; }

private:
    double sampleRate = 48000.0;
    float amount = 0.0f;
    double current = 0.0, target = 0.0, glide = 0.0;
    std::array<Stage, numStages> left, right;
};
} // namespace solvar
