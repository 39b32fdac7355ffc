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

// Every stage sees the same samples in the same order as when each sample
// goes through all eight in turn, so the result is the same; a stage at a
// time keeps its buffer and index at hand.
void Diffuser::diffuseRun (std::array<Stage, numStages>& stages, float* x, const float* g, int n) noexcept
{
    for (auto& stage : stages)
    {
        const size_t size = stage.buffer.size();
        size_t index = stage.index;
        // Up to the buffer's end at a time: each slot is read, then rewritten,
        // once, so the samples of a stretch are independent and vectorise.
        for (int i = 0; i < n;)
        {
            const int len = static_cast<int> (std::min (static_cast<size_t> (n - i), size - index));
            float* __restrict line = stage.buffer.data() + index;
            float* __restrict xs = x + i;
            const float* __restrict gs = g + i;
            for (int k = 0; k < len; ++k)
            {
                const float d = line[k];
                const float v = xs[k] - gs[k] * d;
                line[k] = v;
                xs[k] = v * gs[k] + d;
            }
            i += len;
            index += static_cast<size_t> (len);
            if (index == size)
                index = 0;
        }
        stage.index = index;
    }
}

void Diffuser::process (float* l, float* r, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (run, numSamples - done);
        for (int i = 0; i < n; ++i)
        {
            const double a = amount.step();
            amounts[static_cast<size_t> (i)] = a;
            gains[static_cast<size_t> (i)] = static_cast<float> (a * 0.55 + 0.3);
        }
        for (float* channel : { l + done, r != nullptr ? r + done : nullptr })
        {
            if (channel == nullptr)
                continue;
            std::copy_n (channel, n, work.data());
            diffuseRun (channel == l + done ? left : right, work.data(), gains.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const double a = amounts[static_cast<size_t> (i)];
                channel[i] = static_cast<float> (channel[i] * (1.0 - a) + work[static_cast<size_t> (i)] * a);
            }
        }
        done += n;
    }
}
} // namespace solvar
