#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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

inline void reportRealtime (benchmark::State& state, int blockSize = block, double sampleRate = rate)
{
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

// Microseconds of CPU time this thread has used: what our own work costs,
// whatever else the machine runs meanwhile.
inline double threadMicroseconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1.0e6 + static_cast<double> (now.tv_nsec) * 1.0e-3;
}

// Times single blocks, in wall-clock time or in the thread's CPU time. The
// worst wall-clock block can be a preemption by the machine rather than our
// work, so the 99.9th percentile is reported beside it.
class BlockTimes
{
public:
    enum class Clock
    {
        wall,
        thread
    };

    explicit BlockTimes (double blockSize, double sampleRate = rate, Clock clockToUse = Clock::wall)
        : budget (blockSize / sampleRate * 1.0e6)
        , clock (clockToUse)
    {
        times.reserve (1u << 21);
    }

    template <typename Work> void time (Work&& work)
    {
        const double start = now();
        work();
        const double took = now() - start;
        if (times.size() < times.capacity())
            times.push_back (took);
    }

    void report (benchmark::State& state)
    {
        if (times.empty())
            return;
        std::sort (times.begin(), times.end());
        state.counters["worst_block_us"] = times.back();
        state.counters["p999_block_us"] = times[times.size() * 999 / 1000];
        state.counters["block_budget_us"] = budget;
        state.counters["worst_of_budget_pct"] = 100.0 * times.back() / budget;
    }

private:
    double now() const
    {
        if (clock == Clock::thread)
            return threadMicroseconds();
        const std::chrono::duration<double, std::micro> since = std::chrono::steady_clock::now().time_since_epoch();
        return since.count();
    }

    double budget;
    Clock clock;
    std::vector<double> times;
};
} // namespace bench
