#include "Delay.h"

#include "DelayTimes.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
constexpr double lineSeconds = 6.0;
constexpr double levelGlideSeconds = 0.02;
constexpr double timeGlideSeconds = 0.12;
constexpr double pi = 3.14159265358979323846;

} // namespace

void Delay::prepare (double rate)
{
    sampleRate = rate;
    length = static_cast<size_t> (lineSeconds * rate) + 8;
    lineLeft.assign (length, 0.0f);
    lineRight.assign (length, 0.0f);
    writeIndex = 0;
    toneState = {};
    currentSamples = targetSamples > 0.0 ? targetSamples : 0.25 * rate;
    mixCurrent = mixTarget = settings.mix;
    feedbackCurrent = feedbackTarget = settings.feedback;
    mixGlide = feedbackGlide = glideCoefficient (levelGlideSeconds, rate);
    timeGlide = glideCoefficient (timeGlideSeconds, rate);
}

void Delay::set (const Settings& newSettings) noexcept
{
    settings = newSettings;
    settings.timeIndex = std::clamp (settings.timeIndex, 0, static_cast<int> (delayTimes.size()) - 1);
    mixTarget = settings.mix;
    feedbackTarget = settings.feedback;
}

void Delay::snap() noexcept
{
    mixCurrent = mixTarget;
    feedbackCurrent = feedbackTarget;
    snapTime = true;
}

void Delay::process (float* left, float* right, int numSamples, double hostTempo) noexcept
{
    const double tempo = std::clamp (hostTempo, 20.0, 400.0);
    targetSamples = std::min (delayTimes[static_cast<size_t> (settings.timeIndex)].beats * 60.0 / tempo * sampleRate,
                              lineSeconds * sampleRate - 4.0);
    if (snapTime)
    {
        currentSamples = targetSamples;
        snapTime = false;
    }
    const auto a = static_cast<float> (1.0 - std::exp (-2.0 * pi * settings.toneHz / sampleRate));
    const bool pingPong = settings.ping && right != nullptr;
    const auto lineLength = static_cast<double> (length);

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i];
        const float xR = right != nullptr ? right[i] : xL;

        currentSamples = targetSamples + (currentSamples - targetSamples) * timeGlide;
        double r = static_cast<double> (writeIndex) - currentSamples;
        if (r < 0.0)
            r += lineLength;
        auto i0 = static_cast<size_t> (r);
        if (i0 >= length)
            i0 -= length;
        const size_t i1 = i0 + 1 == length ? 0 : i0 + 1;
        const auto frac = static_cast<float> (std::clamp (r - static_cast<double> (i0), 0.0, 1.0));
        const float yL = lineLeft[i0] + frac * (lineLeft[i1] - lineLeft[i0]);
        const float yR = lineRight[i0] + frac * (lineRight[i1] - lineRight[i0]);

        feedbackCurrent = feedbackTarget + (feedbackCurrent - feedbackTarget) * feedbackGlide;
        mixCurrent = mixTarget + (mixCurrent - mixTarget) * mixGlide;

        toneState[0] += (yL - toneState[0]) * a;
        toneState[1] += (yR - toneState[1]) * a;
        const auto fb = static_cast<float> (feedbackCurrent);
        float wL, wR;
        if (pingPong)
        {
            wL = (xL + xR) * 0.5f + fb * toneState[1];
            wR = fb * toneState[0];
        }
        else
        {
            wL = xL + fb * toneState[0];
            wR = xR + fb * toneState[1];
        }
        lineLeft[writeIndex] = softClip (wL);
        lineRight[writeIndex] = softClip (wR);
        if (++writeIndex == length)
            writeIndex = 0;

        left[i] = static_cast<float> (xL + mixCurrent * yL);
        if (right != nullptr)
            right[i] = static_cast<float> (xR + mixCurrent * yR);
    }
}
} // namespace solvar
