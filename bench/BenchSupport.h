#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

// What every benchmark shares: 48 kHz stereo in 512-sample blocks, seeded
// noise, and the realtime factor (seconds of audio per second of CPU time).
namespace bench
{
constexpr double rate = 48000.0;
constexpr int block = 512;

inline juce::AudioBuffer<float> noise (int samples)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, uniform (random));
    return buffer;
}

inline void reportRealtime (benchmark::State& state, int blockSize = block)
{
    state.counters["realtime"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}
} // namespace bench
