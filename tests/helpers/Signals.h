/*
 * Makes test signals and measures buffers. The generators return a new buffer filled from a
 * formula or a seeded random engine, so the same arguments give the same samples on every run. The
 * measuring functions only read: they report level, pitch, stereo difference or whether the
 * samples are finite. The drum loop, chord and voice are always stereo, while the simpler signals
 * take a channel count.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace signals
{
inline juce::AudioBuffer<float> sine (int channels, int samples, double frequency, double sampleRate,
                                      float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i,
                              amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi *
                                                                        frequency * i / sampleRate)));
    return buffer;
}

// Independent noise per channel, reproducible from the seed.
inline juce::AudioBuffer<float> noise (int channels, int samples, uint32_t seed, float amplitude = 0.5f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, samples);
    // One generator fills the channels in turn, so channel 1 continues the sequence where channel
    // 0 ended, and its content depends on the length.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, uniform (random));
    return buffer;
}

inline juce::AudioBuffer<float> impulse (int channels, int samples, int at, float height = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // A new AudioBuffer holds undefined samples, and only one per channel is written below.
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample (ch, at, height);
    return buffer;
}

// Samples rising from -1 to 1: every position has a distinct value.
inline juce::AudioBuffer<float> ramp (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, -1.0f + 2.0f * static_cast<float> (i) / static_cast<float> (samples));
    // Dividing by the sample count leaves the end just short of 1: four samples are -1, -0.5, 0
    // and 0.5.
    return buffer;
}

inline float peak (const juce::AudioBuffer<float>& buffer, int start = 0, int length = -1)
{
    // A negative length means everything from start to the end of the buffer.
    if (length < 0)
        length = buffer.getNumSamples() - start;
    float result = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        result = std::max (result, buffer.getMagnitude (ch, start, length));
    return result;
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    // The floor of 1 makes an empty range return 0 instead of dividing by zero.
    return std::sqrt (sum / std::max (1, length));
}

// Frequency of channel 0 from its interpolated upward zero crossings.
inline double frequency (const juce::AudioBuffer<float>& buffer, int start, int length, double sampleRate)
{
    const float* x = buffer.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    // Starts one sample in because each step also looks at the sample before it.
    for (int i = start + 1; i < start + length; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Where the line between the two samples meets zero: -0.25 followed by 0.75 puts the
            // crossing a quarter of a sample after i - 1. The strict test on the earlier sample
            // keeps the divisor from being zero.
            const double t = (i - 1) + x[i - 1] / static_cast<double> (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    // Crossings enclose one period fewer than their count: 5 crossings spanning 400 samples at
    // 48000 Hz are 4 periods, or 480 Hz. The range must hold at least two crossings for the result
    // to mean anything.
    return (crossings - 1) / (last - first) * sampleRate;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// How unlike the two sides of a stereo buffer are from `start` on: the
// difference's energy over the sides' (0 when they are equal, 1 when they
// share nothing).
inline double stereoWidth (const juce::AudioBuffer<float>& stereo, int start = 0)
{
    double difference = 0.0, level = 0.0;
    for (int i = start; i < stereo.getNumSamples(); ++i)
    {
        const double l = stereo.getSample (0, i), r = stereo.getSample (1, i);
        // Sides of opposite sign exceed 1: l = 1 and r = -1 give 4 / 2 = 2.
        difference += (l - r) * (l - r);
        level += l * l + r * r;
    }
    // The tiny floor makes a silent buffer count as width 0 rather than 0 / 0.
    return difference / std::max (level, 1.0e-30);
}

// A stereo drum loop at the tempo: kick on every beat, snare on 2 and 4,
// closed hats on the eighths, reproducible from its seed.
inline juce::AudioBuffer<float> drumLoop (double sampleRate, double bpm, double seconds, uint32_t seed = 7)
{
    const int samples = static_cast<int> (seconds * sampleRate);
    const double beat = 60.0 / bpm;
    constexpr double twoPi = 6.283185307179586;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, samples);
    float previous = 0.0f;
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / sampleRate;
        const double inBeat = std::fmod (t, beat);
        const double inEighth = std::fmod (t, beat / 2.0);
        // Counts 0 to 3 within a bar, so the odd values are beats 2 and 4, where the snare sounds.
        const int beatIndex = static_cast<int> (t / beat) % 4;
        // Drawn for every sample, even where no snare sounds, because the hats use it too.
        const float white = uniform (random);
        // The difference of neighbouring noise samples weakens the lows, which gives the hats
        // their brightness.
        const float bright = white - previous;
        previous = white;
        // The phase is in cycles. Its slope is 50 + 80 * exp (-inBeat / 0.03), so the pitch drops
        // from 130 Hz at the strike towards 50 Hz.
        const double kick = 0.7 * std::sin (twoPi * (50.0 * inBeat + 2.4 * (1.0 - std::exp (-inBeat / 0.03)))) *
                            std::exp (-inBeat * 8.0);
        const double snare = beatIndex % 2 == 1
                                 ? (0.35 * white + 0.2 * std::sin (twoPi * 190.0 * inBeat)) * std::exp (-inBeat * 16.0)
                                 : 0.0;
        const double hat = 0.12 * bright * std::exp (-inEighth * 70.0);
        // Only the hats differ between the sides, so all of the loop's stereo width comes from
        // them.
        buffer.setSample (0, i, static_cast<float> (kick + snare + hat * 0.8));
        buffer.setSample (1, i, static_cast<float> (kick + snare + hat * 1.2));
    }
    return buffer;
}

// A held chord (A minor with a bass note) of a few harmonics per voice,
// slightly detuned between the channels.
inline juce::AudioBuffer<float> chord (double sampleRate, double seconds)
{
    const int samples = static_cast<int> (seconds * sampleRate);
    constexpr double twoPi = 6.283185307179586;
    const double notes[] = { 110.0, 220.0, 261.63, 329.63 };
    juce::AudioBuffer<float> buffer (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            const double t = i / sampleRate;
            double x = 0.0;
            for (const double f : notes)
                for (int h = 1; h <= 4; ++h)
                    x += std::sin (twoPi * f * h * (1.0 + 0.0007 * ch) * t + h) / (h * h);
            // The sum is not zero at t = 0 because of those phases, so a 20 ms fade-in avoids a
            // click.
            buffer.setSample (ch, i, static_cast<float> (0.09 * x * std::min (1.0, t / 0.02)));
        }
    return buffer;
}

// Something like a voice: a glottal pulse train with vibrato and a falling
// phrase melody, through three formant resonators moving between vowels, in
// syllables of about 4 a second.
inline juce::AudioBuffer<float> voice (double sampleRate, double seconds)
{
    const int samples = static_cast<int> (seconds * sampleRate);
    constexpr double twoPi = 6.283185307179586;
    // Formants of a, e, i, o, u in hertz.
    const double vowels[5][3] = {
        { 800, 1150, 2900 }, { 400, 1700, 2600 }, { 300, 2200, 3000 }, { 450, 800, 2830 }, { 325, 700, 2530 }
    };
    struct Resonator
    {
        double y1 = 0.0, y2 = 0.0;
        double run (double x, double f, double sampleRate)
        {
            // Pole radius for a bandwidth of 90 Hz, about 0.9941 at 48000 Hz. It stays below 1,
            // which keeps the recursion stable.
            const double r = std::exp (-3.141592653589793 * 90.0 / sampleRate);
            const double c = 2.0 * r * std::cos (6.283185307179586 * f / sampleRate);
            const double y = (1.0 - r) * x + c * y1 - r * r * y2;
            // The older output must be shifted before y1 is overwritten, or both would hold the
            // new value.
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    Resonator formants[3];
    juce::AudioBuffer<float> buffer (2, samples);
    double phase = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / sampleRate;
        const double syllable = t * 4.0;
        const auto s = static_cast<int> (syllable);
        // Pitch falls 3 semitones a second and starts over every 2 seconds, while the syllable
        // number adds 0, 1 or 2 semitones. At t = 1 the syllable is 4, so it is 150 * 2^(-3/12 +
        // 1/12), about 133.6 Hz before vibrato.
        const double pitch = 150.0 * std::pow (2.0, -(std::fmod (t, 2.0)) / 12.0 * 3.0 + (s % 3) / 12.0) *
                             (1.0 + 0.01 * std::sin (twoPi * 5.5 * t));
        // Adding up the phase, rather than computing it from t, keeps the pulse train continuous
        // when the pitch steps.
        phase += pitch / sampleRate;
        phase -= std::floor (phase);
        const double pulse = phase < 0.4 ? std::sin (3.141592653589793 * phase / 0.4) : 0.0;
        const auto& vowel = vowels[s % 5];
        double x = 0.0;
        for (int k = 0; k < 3; ++k)
            x += formants[k].run (pulse - 0.4, vowel[k], sampleRate) / (k + 1);
        // Zero at both ends of a syllable, which hides the jump to the next vowel and pitch. The
        // fraction stays within 0 to 1, so the root never sees a negative sine.
        const double envelope = std::pow (std::sin (3.141592653589793 * (syllable - s)), 0.5);
        const auto y = static_cast<float> (1.2 * x * envelope);
        buffer.setSample (0, i, y);
        buffer.setSample (1, i, y);
    }
    return buffer;
}
} // namespace signals
