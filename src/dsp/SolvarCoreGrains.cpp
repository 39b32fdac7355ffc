// The grain voices: where each grain starts (jitter, scatter, the alignment
// with the grain before it, a hard grain's zero crossing), its pitch, edge,
// level and place in the stereo field.
#include "SolvarCore.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double dropChance = 0.35;
constexpr double repeatChance = 0.7; // drop + repeat
constexpr double alignMinGrainSeconds = 0.02;
constexpr double zeroCrossSeconds = 0.001;
} // namespace

// Expects the capture to be in place and the voices off. A hard grain needs no overlap, so one is
// enough.
void SolvarCore::startFirstGrains (int g) noexcept
{
    const double speed = 1.0 / stretchSmoother.current;
    if (settings.hard)
    {
        spawn (0.0, 0, g, speed, settings.varispeed, settings.jitter, true);
        return;
    }
    // Four pre-aged grains, so the overlap is complete from the first sample.
    for (int quarter : { 3, 2, 1, 0 })
    {
        // Each grain is placed where the read head would have been that many samples ago. With g =
        // 4000 the ages are 3000, 2000, 1000 and 0; the oldest come first, so the fresh one finds
        // a neighbour to align with.
        const int age = static_cast<int> (quarter * 0.25 * g);
        spawn (wrap (-speed * age), age, g, speed, settings.varispeed, settings.jitter, false);
    }
}

// Only a fresh grain (age 0) is subject to scatter, pitch scatter, alignment and spread; a
// pre-aged one gets just its jitter. Every return before the voice is filled in leaves the voices
// untouched.
void SolvarCore::spawn (double position, int age, int length, double speed, bool varispeed, float jitter,
                        bool hard) noexcept
{
    const bool fresh = age == 0;
    bool repeat = false;
    if (fresh && settings.scatter > 0.0f)
    {
        // One draw decides both outcomes. At scatter 0.5, below 0.175 the grain is dropped, from
        // there to 0.35 the last start is repeated, and above that it starts normally.
        const float r = nextRandom();
        if (r < dropChance * settings.scatter)
        {
            // After a gap there is nothing to repeat until another grain has started.
            hasLastSpawn = false;
            return;
        }
        repeat = r < repeatChance * settings.scatter && hasLastSpawn;
    }

    GrainVoice* voice = nullptr;
    for (auto& v : voices)
        if (!v.active)
        {
            voice = &v;
            break;
        }
    if (voice == nullptr)
        return;

    double m = varispeed ? speed : 1.0;
    if (fresh && settings.pitchScatter > 0.0f)
    {
        const float r = nextRandom();
        // pitchScatter is in semitones either way: 12 with r = 0.75 gives 2^0.5, about 1.41 times
        // the rate.
        m *= std::pow (2.0, settings.pitchScatter * (2.0 * r - 1.0) / 12.0);
    }
    // Lines up the middle of the grain with the middle of the head's travel. At speed 0.5, m = 1
    // and length 4000 the shift is -1000: the grain covers -1000 to 3000, the head 0 to 2000, both
    // centred on 1000.
    if (!hard)
        position += (speed - m) * 0.5 * length;

    // Drawn for a repeat too, so repeating uses up as many random numbers as a new position.
    const float r = nextRandom();
    double start = lastSpawn;
    if (!repeat)
    {
        start = wrap (jitter * (2.0 * r - 1.0) * length * m + position);

        if (fresh && !varispeed && !hard && settings.pitchScatter == 0.0f &&
            length >= static_cast<int> (alignMinGrainSeconds * rate))
        {
            // The chosen voice is not active yet, so it cannot be picked as its own neighbour. A
            // neighbour playing in the other direction is no use for alignment.
            const GrainVoice* youngest = nullptr;
            for (const auto& v : voices)
                if (v.active && (youngest == nullptr || v.age < youngest->age))
                    youngest = &v;
            if (youngest != nullptr && youngest->reverse == reverseLatch)
                start = wrap (aligner.align (view(), rate, start, youngest->position));
        }

        if (fresh && hard)
        {
            const auto c = static_cast<int64_t> (std::floor (start));
            const int reach = std::max (static_cast<int> (zeroCrossSeconds * rate), 8);
            const auto capture = view();
            const auto crossing = [&capture] (int64_t a, double& found)
            {
                const float s0 = capture.mono (a), s1 = capture.mono (a + 1);
                if ((s0 <= 0.0f && s1 > 0.0f) || (s0 >= 0.0f && s1 < 0.0f))
                {
                    found = static_cast<double> (std::abs (s1) < std::abs (s0) ? a + 1 : a);
                    return true;
                }
                return false;
            };
            // Searches outwards from the start, at most 1 ms or 8 samples, whichever is more,
            // trying the earlier side first. Without a crossing, start stays as it was.
            for (int d = 0; d <= reach; ++d)
                if (crossing (c - d, start) || crossing (c + d, start))
                    break;
            start = wrap (start);
        }
    }
    lastSpawn = start;
    hasLastSpawn = true;

    voice->reverse = reverseLatch;
    voice->increment = m;
    voice->length = length;
    voice->age = age;
    if (hard)
    {
        // The two fades together never exceed the grain, except that a fade under 5 samples
        // becomes 4.
        voice->fade = std::min (length / 2, static_cast<int> (settings.edgeMs * 0.001 * rate));
        if (voice->fade < 5)
            voice->fade = 4;
        // Makes up for the level lost in the edges: a fade of 400 in 4000 samples gives 1 /
        // sqrt(0.875), about 1.07. The floor of 0.3 holds the gain to about 1.83 in grains of
        // under eight samples.
        voice->amplitude = static_cast<float> (1.0 / std::sqrt (std::max (1.0 - 1.25 * voice->fade / length, 0.3)));
    }
    else
    {
        voice->fade = 0;
        voice->amplitude = 0.5f;
    }
    // A pre-aged grain has already read age * m samples.
    voice->position = wrap (age * m + start);
    voice->leftGain = voice->rightGain = 1.0f;

    if (fresh && settings.spread > 0.0f)
    {
        const float rs = nextRandom();
        // The centre, pi / 4, gives both sides 1. Away from it the nearer side is held at 1 while
        // the other falls, down to 0 at full spread.
        const double theta = (settings.spread * (2.0 * rs - 1.0) + 1.0) * pi / 4.0;
        voice->leftGain = static_cast<float> (std::min (std::sqrt (2.0) * std::cos (theta), 1.0));
        voice->rightGain = static_cast<float> (std::min (std::sqrt (2.0) * std::sin (theta), 1.0));
    }
    voice->active = true;
}

void SolvarCore::switchOffVoices() noexcept
{
    for (auto& voice : voices)
        voice.active = false;
}

// Needs captured above zero. A tiny negative x can round up to exactly length, which is past the
// last sample, so it becomes 0.
double SolvarCore::wrap (double x) const noexcept
{
    const auto length = static_cast<double> (captured);
    const double w = x - std::floor (x / length) * length;
    return w >= length ? 0.0 : w;
}

// Xorshift, whose state must not be zero or it stays there. The top 24 bits fit a float exactly,
// giving 0 up to but not including 1.
float SolvarCore::nextRandom() noexcept
{
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return static_cast<float> (randomState >> 8) * (1.0f / 16777216.0f);
}
} // namespace solvar
