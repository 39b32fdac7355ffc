#include "Gate.h"

#include "GatePresets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solvar
{
void Gate::prepare (double rate) noexcept
{
    sampleRate = rate;
    gateGain = 1.0;
    pos = 0.0;
    synced = false;
}

void Gate::process (float* left, float* right, int numSamples, double tempo, double hostPpq, bool hasPpq,
                    bool playing) noexcept
{
    const double inc = std::clamp (tempo, 20.0, 400.0) / (60.0 * sampleRate);
    if (hasPpq && playing)
    {
        if (!synced || std::abs (pos - hostPpq) > 0.5 * inc)
            pos = hostPpq;
        synced = true;
    }
    else
    {
        synced = false;
    }

    const double coef = std::exp (-1.0 / (sampleRate * settings.edgeMs * 0.001));
    const double closed = 1.0 - settings.depth;
    const auto& preset = gatePresets[static_cast<size_t> (std::clamp (settings.row, 0, 28))];
    const auto steps = static_cast<long long> (std::strlen (preset.pattern));

    for (int i = 0; i < numSamples; ++i)
    {
        double target = 1.0;
        if (settings.row != 0)
        {
            const double x = pos / preset.stepBeats;
            const double f = std::floor (x);
            long long index = static_cast<long long> (f) % steps;
            if (index < 0)
                index += steps;
            target = preset.pattern[index] == '1' && x - f < settings.openFraction ? 1.0 : closed;
        }
        gateGain = target + (gateGain - target) * coef;
        const auto g = static_cast<float> (gateGain);
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
        pos += inc;
    }
}
} // namespace solvar
