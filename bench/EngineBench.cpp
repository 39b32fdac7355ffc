// Realtime factors of the grain engine and of the whole processor at 48 kHz
// stereo. "realtime" is seconds of audio per second of CPU time.
#include "PluginProcessor.h"
#include "dsp/SolvarCore.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

juce::AudioBuffer<float> noise (int samples)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, uniform (random));
    return buffer;
}

void reportRealtime (benchmark::State& state)
{
    state.counters["realtime"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}

void engine (benchmark::State& state, const std::function<void (solvar::SolvarCore::Settings&)>& configure)
{
    auto core = std::make_unique<solvar::SolvarCore>();
    configure (core->settings);
    core->prepare (rate);
    core->updateTargets();
    core->snapSmoothers();

    auto capture = noise (static_cast<int> (8 * rate));
    juce::AudioBuffer<float> wet (2, capture.getNumSamples());
    core->startCapture (capture.getNumSamples());
    core->processSplit (capture.getWritePointer (0), capture.getWritePointer (1), capture.getNumSamples(),
                        wet.getWritePointer (0), wet.getWritePointer (1));

    juce::AudioBuffer<float> dry (2, block), out (2, block);
    dry.clear();
    for (auto _ : state)
    {
        core->processSplit (dry.getWritePointer (0), dry.getWritePointer (1), block, out.getWritePointer (0),
                            out.getWritePointer (1));
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    reportRealtime (state);
}

void smoothFourVoices (benchmark::State& state)
{
    engine (state, [] (auto&) {});
}

void hardTexture (benchmark::State& state)
{
    engine (state, [] (auto& s) { s.hard = true; });
}

void smoothWithPitchScatterAndSpread (benchmark::State& state)
{
    engine (state,
            [] (auto& s)
            {
                s.pitchScatter = 12.0f;
                s.spread = 1.0f;
                s.scatter = 0.3f;
            });
}

// Eight voices' worth of interpolated stereo reads per sample: the floor of
// the engine's sinc reading.
void eightVoiceSincReads (benchmark::State& state)
{
    solvar::SolvarCore core;
    const auto capture = noise (static_cast<int> (8 * rate));
    const float* left = capture.getReadPointer (0);
    const float* right = capture.getReadPointer (1);
    const int64_t length = capture.getNumSamples();
    double position = 1000.0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < block; ++i)
        {
            for (int v = 0; v < 8; ++v)
            {
                const double p = position + v * 4097.37;
                sum += core.readSinc (left, length, p, false) + core.readSinc (right, length, p, false);
            }
            position += 0.7;
            if (position >= 300000.0)
                position -= 299000.0;
        }
        benchmark::DoNotOptimize (sum);
    }
    reportRealtime (state);
}

void wholeProcessor (benchmark::State& state)
{
    SolvarProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    processor.getParameterTree().getParameter (ids::trigger)->setValueNotifyingHost (1.0f);
    processor.captureRequest.store (true);

    const auto input = noise (static_cast<int> (9 * rate));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int at = 0; at + block <= input.getNumSamples(); at += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, at, block);
        processor.processBlock (buffer, midi);
    }
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
} // namespace

BENCHMARK (smoothFourVoices)->Unit (benchmark::kMicrosecond);
BENCHMARK (hardTexture)->Unit (benchmark::kMicrosecond);
BENCHMARK (smoothWithPitchScatterAndSpread)->Unit (benchmark::kMicrosecond);
BENCHMARK (eightVoiceSincReads)->Unit (benchmark::kMicrosecond);
BENCHMARK (wholeProcessor)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
