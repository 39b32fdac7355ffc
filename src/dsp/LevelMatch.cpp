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

// One channel through the glide from `start`, with its energy before the
// glide added to the sum. Returns the gain it arrives at.
float glideChannel (float* x, int n, float start, float target, float glide, double& before) noexcept
{
    float gain = start;
    for (int i = 0; i < n; ++i)
    {
        gain += (target - gain) * glide;
        before += static_cast<double> (x[i]) * x[i];
        x[i] *= gain;
    }
    return gain;
}

// The gain glide over both channels, with the energy before it summed as
// energyOf sums it: the left channel, then the right.
void glideMeasured (float* left, float* right, int n, float& gain, float target, float glide, double& before) noexcept
{
    if (gain == 1.0f && target == 1.0f)
    {
        before = energyOf (left, right, n);
        return;
    }
    const float start = gain;
    gain = glideChannel (left, n, start, target, glide, before);
    if (right != nullptr)
        glideChannel (right, n, start, target, glide, before);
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
    engineEnergy = preFxEnergy = postFxEnergy = readEnergy = 0.0;
    engineAverage = readAverage = preAverage = postAverage = 0.0;
    engineWindows = 0;
    preFxDelay.fill (0.0);
    preFxDelayIndex = 0;
    engine = engineTarget = level = levelTarget = 1.0f;
    windowsWithEffects = 0;
}

void LevelMatch::applyEngineGain (float* left, float* right, int n) noexcept
{
    double before = 0.0;
    glideMeasured (left, right, n, engine, engineTarget, gainGlide, before);
    engineEnergy += before;
    for (int i = 0; i < n; ++i)
    {
        const double r = right != nullptr ? right[i] : 0.0;
        auto& held = preFxDelay[static_cast<size_t> (preFxDelayIndex)];
        preFxEnergy += held;
        held = static_cast<double> (left[i]) * left[i] + r * r;
        preFxDelayIndex = preFxDelayIndex + 1 == effectsDelay ? 0 : preFxDelayIndex + 1;
    }
}

void LevelMatch::applyLevelGain (float* left, float* right, int n) noexcept
{
    double before = 0.0;
    glideMeasured (left, right, n, level, levelTarget, gainGlide, before);
    postFxEnergy += before;
}

void LevelMatch::advance (int n, const WindowInputs& inputs) noexcept
{
    count += n;
    if (count < length)
        return;
    updateWindow (inputs);
    count = 0;
    engineEnergy = preFxEnergy = postFxEnergy = readEnergy = 0.0;
}

void LevelMatch::updateWindow (const WindowInputs& in) noexcept
{
    const double t = length / sampleRate;
    const double u = 1.0 / (in.channels * length);

    if (!in.ready)
    {
        engineAverage = readAverage = 0.0;
        engineWindows = 0;
        engine = engineTarget = 1.0f;
    }
    // The wet output is measured against the capture that the grains read at
    // the same moment, not against the capture's overall level: a rhythm, a
    // pause or a swell in the capture then moves both alike, so the very
    // first windows are already a fair measure wherever the read head
    // starts, and the gain does not pump with the capture's own dynamics.
    else if (in.running && !in.freeze && in.fadedIn)
    {
        const double m = std::clamp (static_cast<double> (in.mix), 0.0, 1.0);
        const double c = in.captureEnergy;
        const double e = engineEnergy * u;
        const double r = readEnergy * u;
        // Only where the grains read more than a near silence of the capture,
        // and sound less than 30 dB below it.
        if (c > 1.0e-10 && m > 0.001 && r > 0.001 * m * m * c && e > 0.001 * r)
        {
            // A running mean until the averages span their time constant.
            engineWindows = std::min (engineWindows + 1, static_cast<int> (engineAverageSeconds / t));
            const double settled = 1.0 - std::exp (-t / engineAverageSeconds);
            const bool young = 1.0 / engineWindows > settled;
            const double k = young ? 1.0 / engineWindows : settled;
            engineAverage += (e - engineAverage) * k;
            readAverage += (r - readAverage) * k;
            const double g =
                std::clamp (engineGoal * std::sqrt (readAverage / engineAverage), engineMinGain, engineMaxGain);
            // While the averages are young they are the target itself; then the target glides.
            const double glide = young ? 1.0 : 1.0 - std::exp (-t / engineTargetSeconds);
            engineTarget += static_cast<float> ((g - engineTarget) * glide);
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
