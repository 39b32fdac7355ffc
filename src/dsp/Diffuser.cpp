#include "Diffuser.h"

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
    }
    amount.setTimeConstant (glideSeconds, rate);
    reset();
}

void Diffuser::reset() noexcept
{
    for (auto* stages : { &left, &right })
        for (auto& stage : *stages)
        {
            std::fill (stage.buffer.begin(), stage.buffer.end(), 0.0f);
            stage.index = 0;
        }
    amount.snap();
}

void Diffuser::set (const Settings& settings) noexcept
{
    amount.target = std::clamp (static_cast<double> (settings.amount), 0.0, 1.0);
}

void Diffuser::process (float* l, float* r, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double a = amount.step();
        const auto g = static_cast<float> (a * 0.55 + 0.3);
        const auto wet = a;
        const double dry = 1.0 - a;
        l[i] = static_cast<float> (l[i] * dry + diffuse (left, l[i], g) * wet);
        if (r != nullptr)
            r[i] = static_cast<float> (r[i] * dry + diffuse (right, r[i], g) * wet);
    }
}
} // namespace solvar
