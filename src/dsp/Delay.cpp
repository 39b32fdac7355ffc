/*
 * Keeps one circular line per channel and reads it a gliding, tempo-derived number of samples
 * behind the write point. Each sample is read with linear interpolation, low-passed, scaled by the
 * feedback and written back with the input through a soft clip. prepare must size the lines before
 * process runs; set only moves targets, which process glides to sample by sample.
 */
#include "Delay.h"

#include "DelayTimes.h"
#include "Timing.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
constexpr double lineSeconds = 6.0;
constexpr double levelGlideSeconds = 0.02;
constexpr double timeGlideSeconds = 0.12;
} // namespace

void Delay::prepare (double rate)
{
    sampleRate = rate;
    // The 8 spare slots, with the cap of 4 samples under six seconds in process, keep the longest
    // read clear of the write point: at 48 kHz, 288008 slots against at most 287996 samples.
    length = static_cast<size_t> (lineSeconds * rate) + 8;
    lineLeft.assign (length, 0.0f);
    lineRight.assign (length, 0.0f);
    mix.setTimeConstant (levelGlideSeconds, rate);
    feedback.setTimeConstant (levelGlideSeconds, rate);
    time.setTimeConstant (timeGlideSeconds, rate);
    reset();
}

void Delay::reset() noexcept
{
    std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
    std::fill (lineRight.begin(), lineRight.end(), 0.0f);
    writeIndex = 0;
    toneState = {};
    // Until process has worked out a delay there may be no positive target, so a quarter second
    // stands in.
    time.current = time.target > 0.0 ? time.target : 0.25 * sampleRate;
    mix.current = mix.target = settings.mix;
    feedback.current = feedback.target = settings.feedback;
}

void Delay::set (const Settings& newSettings) noexcept
{
    settings = newSettings;
    settings.timeIndex = std::clamp (settings.timeIndex, 0, static_cast<int> (delayTimes.size()) - 1);
    mix.target = settings.mix;
    feedback.target = settings.feedback;
}

void Delay::snap() noexcept
{
    mix.snap();
    feedback.snap();
    // The delay target depends on the tempo, which only process receives, so this jump waits for
    // the next block.
    snapTime = true;
}

void Delay::process (float* left, float* right, int numSamples, double hostTempo) noexcept
{
    const double tempo = clampTempo (hostTempo);
    // A dotted eighth at 120 BPM and 48 kHz gives 0.75 * 60 / 120 * 48000 = 18000 samples.
    time.target = std::min (delayTimes[static_cast<size_t> (settings.timeIndex)].beats * 60.0 / tempo * sampleRate,
                            lineSeconds * sampleRate - 4.0);
    if (snapTime)
    {
        time.snap();
        snapTime = false;
    }
    constexpr double pi = juce::MathConstants<double>::pi;
    const auto a = static_cast<float> (1.0 - std::exp (-2.0 * pi * settings.toneHz / sampleRate));
    const bool pingPong = settings.ping && right != nullptr;
    const auto lineLength = static_cast<double> (length);

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i];
        const float xR = right != nullptr ? right[i] : xL;

        double r = static_cast<double> (writeIndex) - time.step();
        if (r < 0.0)
            r += lineLength;
        auto i0 = static_cast<size_t> (r);
        // A tiny negative r plus the length can round to exactly the length, one past the last
        // slot.
        if (i0 >= length)
            i0 -= length;
        const size_t i1 = i0 + 1 == length ? 0 : i0 + 1;
        const auto frac = static_cast<float> (std::clamp (r - static_cast<double> (i0), 0.0, 1.0));
        const float yL = lineLeft[i0] + frac * (lineLeft[i1] - lineLeft[i0]);
        const float yR = lineRight[i0] + frac * (lineRight[i1] - lineRight[i0]);

        feedback.step();
        mix.step();

        // Only the loop is filtered: the output below takes yL and yR, so the first echo keeps its
        // highs and each repeat loses more.
        toneState[0] += (yL - toneState[0]) * a;
        toneState[1] += (yR - toneState[1]) * a;
        const auto fb = static_cast<float> (feedback.current);
        float wL, wR;
        if (pingPong)
        {
            // The mono sum enters on the left alone and the feedback crosses over, so echoes go
            // left, right, left.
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

        left[i] = static_cast<float> (xL + mix.current * yL);
        if (right != nullptr)
            right[i] = static_cast<float> (xR + mix.current * yR);
    }
}
} // namespace solvar
