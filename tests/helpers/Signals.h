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
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, uniform (random));
    return buffer;
}

inline juce::AudioBuffer<float> impulse (int channels, int samples, int at, float height = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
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
    return buffer;
}

inline float peak (const juce::AudioBuffer<float>& buffer, int start = 0, int length = -1)
{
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
    return std::sqrt (sum / std::max (1, length));
}

// Frequency of channel 0 from its interpolated upward zero crossings.
inline double frequency (const juce::AudioBuffer<float>& buffer, int start, int length, double sampleRate)
{
    const float* x = buffer.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = start + 1; i < start + length; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (i - 1) + x[i - 1] / static_cast<double> (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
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
        difference += (l - r) * (l - r);
        level += l * l + r * r;
    }
    return difference / std::max (level, 1.0e-30);
}
} // namespace signals
