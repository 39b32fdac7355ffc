#include "LevelMatch.h"

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
constexpr double windowSeconds = 0.01;
constexpr int minWindow = 32;
constexpr double gainGlideSeconds = 0.01;
constexpr float gainSnapDistance = 1.0e-7f;
constexpr double engineAverageSeconds = 3.0;
constexpr double engineTargetSeconds = 1.5;
constexpr double engineGoal = 0.794; // 2 dB below the capture's level
constexpr double engineMinGain = 0.4, engineMaxGain = 4.0;
constexpr double levelAverageSeconds = 1.5;
constexpr double levelTargetSeconds = 0.8;
constexpr double levelMinGain = 0.35, levelMaxGain = 2.8;

double energyOf (const float* left, const float* right, int n) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (left[i]) * left[i];
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            sum += static_cast<double> (right[i]) * right[i];
    return sum;
}

// In float the glide stalls short of its target once a step rounds away;
// arriving there counts as arriving, so the glide stops running.
void settle (float& gain, float target, float glide) noexcept
{
    if (std::abs (target - gain) < gainSnapDistance || gain + (target - gain) * glide == gain)
        gain = target;
}

// One channel through the glide from `start`, with its energy before and after
// added to the sums in sample order. Returns the gain it arrives at.
template <bool measureAfter>
float glideChannel (float* x, int n, float start, float target, float glide, double& before, double& after) noexcept
{
    float gain = start;
    for (int i = 0; i < n; ++i)
    {
        gain += (target - gain) * glide;
        before += static_cast<double> (x[i]) * x[i];
        x[i] *= gain;
        if constexpr (measureAfter)
            after += static_cast<double> (x[i]) * x[i];
    }
    return gain;
}

// The gain glide over both channels, with the energy before it (and after it,
// if asked) summed as energyOf sums it: the left channel, then the right.
template <bool measureAfter>
void glideMeasured (float* left, float* right, int n, float& gain, float target, float glide, double& before,
                    double& after) noexcept
{
    if (gain == 1.0f && target == 1.0f)
    {
        before = energyOf (left, right, n);
        after = before;
        return;
    }
    const float start = gain;
    gain = glideChannel<measureAfter> (left, n, start, target, glide, before, after);
    if (right != nullptr)
        glideChannel<measureAfter> (right, n, start, target, glide, before, after);
    settle (gain, target, glide);
}

} // namespace

void LevelMatch::prepare (double rate) noexcept
{
    sampleRate = rate;
    length = std::max (minWindow, static_cast<int> (std::lround (windowSeconds * rate)));
    gainGlide = static_cast<float> (1.0 - std::exp (-1.0 / (gainGlideSeconds * rate)));
    reset();
}

void LevelMatch::reset() noexcept
{
    count = 0;
    engineEnergy = preFxEnergy = postFxEnergy = 0.0;
    engineAverage = preAverage = postAverage = 0.0;
    engine = engineTarget = level = levelTarget = 1.0f;
    windowsWithEffects = 0;
}

void LevelMatch::applyEngineGain (float* left, float* right, int n) noexcept
{
    double before = 0.0, after = 0.0;
    glideMeasured<true> (left, right, n, engine, engineTarget, gainGlide, before, after);
    engineEnergy += before;
    preFxEnergy += after;
}

void LevelMatch::applyLevelGain (float* left, float* right, int n) noexcept
{
    double before = 0.0, unused = 0.0;
    glideMeasured<false> (left, right, n, level, levelTarget, gainGlide, before, unused);
    postFxEnergy += before;
}

void LevelMatch::advance (int n, const WindowInputs& inputs) noexcept
{
    count += n;
    if (count < length)
        return;
    updateWindow (inputs);
    count = 0;
    engineEnergy = preFxEnergy = postFxEnergy = 0.0;
}

void LevelMatch::updateWindow (const WindowInputs& in) noexcept
{
    const double t = length / sampleRate;
    const double u = 1.0 / (in.channels * length);

    if (!in.ready)
    {
        engineAverage = 0.0;
        engine = engineTarget = 1.0f;
    }
    // The wet output fades in over its first milliseconds; a window that holds
    // part of that fade would start the average low and swell the sound for
    // seconds, so the average starts with the first window after it.
    else if (in.running && !in.freeze && in.fadedIn)
    {
        const double m = std::clamp (static_cast<double> (in.mix), 0.0, 1.0);
        const double c = in.captureEnergy;
        const double e = engineEnergy * u;
        if (c > 1.0e-10 && m > 0.001 && e > 0.001 * m * m * c)
        {
            const bool first = engineAverage <= 0.0;
            engineAverage =
                first ? e : engineAverage + (e - engineAverage) * (1.0 - std::exp (-t / engineAverageSeconds));
            const double g =
                std::clamp (engineGoal * std::sqrt (m * m * c / engineAverage), engineMinGain, engineMaxGain);
            // The first full window is already a fair measure: start there
            // rather than glide for seconds from unity.
            engineTarget = first ? static_cast<float> (g)
                                 : engineTarget + static_cast<float> ((g - engineTarget) *
                                                                      (1.0 - std::exp (-t / engineTargetSeconds)));
        }
    }

    double g = levelTarget;
    if (!in.levelOn)
        g = 1.0;
    else if (in.running)
    {
        const double p = preFxEnergy * u, q = postFxEnergy * u;
        // The Space slot delays everything by 512 samples, so the first windows
        // of a new sound have energy before the effects and little or none
        // after them. Starting the averages there would read as a loss and
        // swell the sound for seconds; they start with the first window that
        // the effects' output fills completely.
        windowsWithEffects = q > 1.0e-10 ? std::min (windowsWithEffects + 1, 2) : 0;
        const bool waitingForEffects = preAverage <= 0.0 && windowsWithEffects < 2;
        if (p > 1.0e-10 && !waitingForEffects)
        {
            if (preAverage > 0.0)
            {
                const double k = 1.0 - std::exp (-t / levelAverageSeconds);
                preAverage += (p - preAverage) * k;
                postAverage += (q - postAverage) * k;
            }
            else
            {
                preAverage = p;
                postAverage = q;
            }
            g = std::clamp (std::sqrt (preAverage / std::max (postAverage, 1.0e-12)), levelMinGain, levelMaxGain);
        }
    }
    const auto step = static_cast<float> ((g - levelTarget) * (1.0 - std::exp (-t / levelTargetSeconds)));
    // A step too small to move the float any more means the target has arrived,
    // so a switched-off level match comes to rest at exactly 1.
    levelTarget = levelTarget + step == levelTarget ? static_cast<float> (g) : levelTarget + step;
}
} // namespace solvar
