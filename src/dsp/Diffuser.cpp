#include "Diffuser.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
constexpr std::array<double, Diffuser::numStages> baseMs{ 4.1, 6.7, 11.3, 17.9, 29.3, 41.9, 57.1, 79.3 };
constexpr double rightStretch = 1.137;
constexpr double glideSeconds = 0.02;

// One channel through its eight allpass stages.
float diffuse (std::array<Diffuser::Stage, Diffuser::numStages>& stages, float input, float g) noexcept
{
    float x = input;
    for (auto& stage : stages)
    {
        const float d = stage.buffer[stage.index];
        const float v = x - g * d;
        stage.buffer[stage.index] = v;
        if (++stage.index == stage.buffer.size())
            stage.index = 0;
        x = v * g + d;
    }
    return x;
}
} // namespace

void Diffuser::prepare (double rate)
{
    sampleRate = rate;
    for (size_t k = 0; k < numStages; ++k)
    {
        left[k].buffer.assign (static_cast<size_t> (std::llround (baseMs[k] * 0.001 * rate)), 0.0f);
        right[k].buffer.assign (static_cast<size_t> (std::llround (baseMs[k] * rightStretch * 0.001 * rate)), 0.0f);
        left[k].index = right[k].index = 0;
    }
    glide = glideCoefficient (glideSeconds, rate);
    current = target = amount;
}

void Diffuser::setAmount (float newAmount) noexcept
{
    amount = std::clamp (newAmount, 0.0f, 1.0f);
    target = amount;
}

void Diffuser::process (float* l, float* r, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        current = target + (current - target) * glide;
        const auto g = static_cast<float> (current * 0.55 + 0.3);
        const auto wet = current;
        const double dry = 1.0 - current;
        l[i] = static_cast<float> (l[i] * dry + diffuse (left, l[i], g) * wet);
        if (r != nullptr)
            r[i] = static_cast<float> (r[i] * dry + diffuse (right, r[i], g) * wet);
    }
}
} // namespace solvar
