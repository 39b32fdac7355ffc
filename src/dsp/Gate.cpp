/*
 * Multiplies the audio by a smoothed gain that opens and closes along a repeating pattern, placed
 * by a musical position in quarter notes. prepare sets the rate behind the per-sample increment;
 * process then follows the host while it plays and otherwise runs on from its own count.
 */
#include "Gate.h"

#include "GatePresets.h"
#include "Timing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solvar
{
void Gate::prepare (double rate) noexcept
{
    sampleRate = rate;
    reset();
}

void Gate::reset() noexcept
{
    gateGain.current = gateGain.target = 1.0;
    pos = 0.0;
    synced = false;
}

void Gate::process (float* left, float* right, int numSamples, double tempo, double hostPpq, bool hasPpq,
                    bool playing) noexcept
{
    const double inc = clampTempo (tempo) / (60.0 * sampleRate);
    if (hasPpq && playing)
    {
        // Jumps only when the host is more than half a sample away, so rounding in its reported
        // position does not disturb the running count.
        if (!synced || std::abs (pos - hostPpq) > 0.5 * inc)
            pos = hostPpq;
        synced = true;
    }
    else
    {
        synced = false;
    }

    gateGain.setTimeConstant (settings.edgeMs * 0.001, sampleRate);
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
            // C++ remainders keep the sign, so positions before zero need this: step -1 of 16
            // becomes 15.
            if (index < 0)
                index += steps;
            target = preset.pattern[index] == '1' && x - f < settings.openFraction ? 1.0 : closed;
        }
        gateGain.target = target;
        const auto g = static_cast<float> (gateGain.step());
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
        pos += inc;
    }
}
} // namespace solvar
