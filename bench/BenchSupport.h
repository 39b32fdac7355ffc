#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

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
// Times single blocks. The worst one can be a preemption by the machine
// rather than our work, so the 99.9th percentile is reported beside it.
class BlockTimes
{
public:
    explicit BlockTimes (double blockSize)
        : budget (blockSize / rate * 1.0e6)
    {
        times.reserve (1u << 21);
    }

    template <typename Work> void time (Work&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        if (times.size() < times.capacity())
            times.push_back (took.count());
    }

    void report (benchmark::State& state)
    {
        if (times.empty())
            return;
        std::sort (times.begin(), times.end());
        state.counters["worst_block_us"] = times.back();
        state.counters["p999_block_us"] = times[times.size() * 999 / 1000];
        state.counters["block_budget_us"] = budget;
    }

private:
    double budget;
    std::vector<double> times;
};
} // namespace bench
