// Realtime factors of the grain engine and of the whole processor at 48 kHz
// stereo. "realtime" is seconds of audio per second of CPU time.
#include "PluginProcessor.h"
#include "dsp/Delay.h"
#include "dsp/Diffuser.h"
#include "dsp/Gate.h"
#include "dsp/PeakLimiter.h"
#include "dsp/SolvarCore.h"
#include "dsp/SpaceReverb.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <functional>
#include <random>

namespace
{
using bench::block;
using bench::noise;
using bench::rate;
using bench::reportRealtime;

// Times the grain core without the rest of the processor. Construction, preparation and the
// recording of a capture all happen before the loop, so only block processing is measured.
// configure edits a default Settings, so whatever it leaves alone stays at its default.
void engine (benchmark::State& state, const std::function<void (solvar::SolvarCore::Settings&)>& configure)
{
    CaptureDisplay display;
    auto core = std::make_unique<solvar::SolvarCore> (display);
    solvar::SolvarCore::Settings settings;
    configure (settings);
    core->set (settings);
    core->prepare (rate);
    core->snapSmoothers();

    // Eight seconds is 8 * 48000 = 384000 samples per channel. startCapture and the single
    // processSplit call get the same count, so the whole capture is fed in before timing starts,
    // and wet is sized to match.
    auto capture = noise (static_cast<int> (8 * rate));
    juce::AudioBuffer<float> wet (2, capture.getNumSamples());
    core->startCapture (capture.getNumSamples());
    core->processSplit (capture.getWritePointer (0), capture.getWritePointer (1), capture.getNumSamples(),
                        wet.getWritePointer (0), wet.getWritePointer (1));

    // From here the input is silence, and both buffers are allocated once so that the loop does
    // not pay for them.
    juce::AudioBuffer<float> dry (2, block), out (2, block);
    dry.clear();
    for (auto _ : state)
    {
        core->processSplit (dry.getWritePointer (0), dry.getWritePointer (1), block, out.getWritePointer (0),
                            out.getWritePointer (1));
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    // For example, 1000 iterations hold 1000 * 512 / 48000 = 10.67 seconds of audio; if they took
    // 0.1 seconds of CPU time, the counter reads about 107.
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
    // These go straight to the core, so spread and scatter are fractions: 1.0 and 0.3 are what
    // engineSettings makes of 100 and 30 percent.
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
    solvar::SincReader reader;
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
                // The voices are spread 4097.37 samples apart, so the last one reads 28681.59 past
                // position. As position stays below 300000, no read starts beyond 328682, well
                // inside the 384000 captured samples.
                const double p = position + v * 4097.37;
                sum += reader.read (left, length, p, false) + reader.read (right, length, p, false);
            }
            position += 0.7;
            // Stepping back by 299000 returns position to about 1000, its starting point, so the
            // walk can go on for as many iterations as the library asks.
            if (position >= 300000.0)
                position -= 299000.0;
        }
        // Using the sum keeps the compiler from dropping the reads as dead code.
        benchmark::DoNotOptimize (sum);
    }
    reportRealtime (state);
}

void setParameter (SolvarProcessor& processor, const juce::String& id, float value)
{
    // value is in the parameter's own units, such as 40 for 40 percent, and is converted to the 0
    // to 1 range that hosts use. The id must exist in the tree, because the pointer is used
    // directly.
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The processor with a ready capture, as a host runs it with 512-sample blocks.
// Reports the mean realtime factor and the worst block's time.
void processor (benchmark::State& state, const std::function<void (SolvarProcessor&)>& configure, int blockSize = block)
{
    SolvarProcessor p;
    setParameter (p, ids::trigger, 1.0f);
    configure (p);
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    p.getPublished().requestCapture();

    const auto input = noise (static_cast<int> (9 * rate));
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Only whole blocks are fed: 432000 samples make 843 blocks of 512 with 384 samples left over,
    // or exactly 6750 blocks of 64.
    for (int at = 0; at + blockSize <= input.getNumSamples(); at += blockSize)
    {
        // The block is processed in place, so each pass has to copy in fresh input.
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, at, blockSize);
        p.processBlock (buffer, midi);
    }

    // Created after the capture has been fed, so those blocks do not count towards the worst time.
    // The budget is 10667 microseconds for 512 samples and 1333 for 64.
    bench::BlockTimes times (blockSize);
    for (auto _ : state)
    {
        times.time ([&] { p.processBlock (buffer, midi); });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // The block size must be passed on: with the default of 512, a run at 64 would claim eight
    // times the audio it processed.
    reportRealtime (state, blockSize);
    times.report (state);
}

void engineOnly (benchmark::State& state)
{
    processor (state, [] (SolvarProcessor&) {});
}

// The mixes are set along with the switches, since an effect that is on with a mix of 0 gets the
// same zero mix as one that is off.
void everyEffectOn (SolvarProcessor& p)
{
    setParameter (p, ids::spaceOn, 1.0f);
    setParameter (p, ids::diffuse, 50.0f);
    setParameter (p, ids::reverb, 40.0f);
    setParameter (p, ids::gateOn, 1.0f);
    setParameter (p, ids::delayOn, 1.0f);
    setParameter (p, ids::delayMix, 40.0f);
    setParameter (p, ids::delayPing, 1.0f);
    setParameter (p, ids::level, 1.0f);
}

void fullChain (benchmark::State& state)
{
    processor (state, everyEffectOn);
}

// The same with a host's small blocks: the reverb still convolves whole
// 512-sample blocks, so its work lands on every eighth host block.
void fullChainAt64 (benchmark::State& state)
{
    processor (state, everyEffectOn, 64);
}

// Each effect alone on a stereo block of noise.
template <typename Process> void effect (benchmark::State& state, Process&& process)
{
    const auto source = noise (block);
    juce::AudioBuffer<float> buffer (2, block);
    for (auto _ : state)
    {
        // process overwrites the buffer, so the noise is restored each time; otherwise the effect
        // would be fed its own output. This copy is part of the measured time.
        buffer.makeCopyOf (source, true);
        process (buffer.getWritePointer (0), buffer.getWritePointer (1));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}

void diffuserAlone (benchmark::State& state)
{
    solvar::Diffuser diffuser;
    diffuser.prepare (rate);
    diffuser.set ({ 0.5f });
    effect (state, [&] (float* l, float* r) { diffuser.process (l, r, block); });
}

void hallReverbAlone (benchmark::State& state)
{
    solvar::SpaceReverb space;
    space.prepare (rate, 2);
    space.load (solvar::spaceHall);
    space.set ({ 0.5 });
    space.snap();
    effect (state, [&] (float* l, float* r) { space.process (l, r, block); });
}

// The reverb in 64-sample host blocks at a sample rate (the argument): its
// worst block against the budget, in the thread's CPU time so that the
// machine's other work does not count.
void hallReverbAt64 (benchmark::State& state)
{
    constexpr int small = 64;
    // Each Arg at the registration arrives here. A 64-sample block has a budget of 1333
    // microseconds at 48 kHz, 667 at 96 kHz and 333 at 192 kHz.
    const auto sampleRate = static_cast<double> (state.range (0));
    solvar::SpaceReverb space;
    space.prepare (sampleRate, 2);
    space.load (solvar::spaceHall);
    space.set ({ 0.5 });
    space.snap();
    const auto source = noise (small);
    juce::AudioBuffer<float> buffer (2, small);
    bench::BlockTimes times (small, sampleRate, bench::BlockTimes::Clock::thread);
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        // Only process is inside the block timer; the copy above counts towards the realtime
        // factor but not the worst block.
        times.time ([&] { space.process (buffer.getWritePointer (0), buffer.getWritePointer (1), small); });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state, small, sampleRate);
    times.report (state);
}

void gateAlone (benchmark::State& state)
{
    solvar::Gate gate;
    gate.prepare (rate);
    gate.set ({ 17, 0.5f, 1.0f, 3.0f });
    double ppq = 0.0;
    effect (state,
            [&] (float* l, float* r)
            {
                gate.process (l, r, block, 120.0, ppq, true, true);
                // At 120 beats per minute a block lasts 512 * 2 / 48000 = 0.0213 quarter notes.
                // Advancing ppq moves the gate through its pattern instead of repeating one slice.
                ppq += block * 120.0 / 60.0 / rate;
            });
}

void delayAlone (benchmark::State& state)
{
    solvar::Delay delay;
    delay.prepare (rate);
    delay.set ({ 5, 0.6f, 6000.0f, 0.5f, true });
    delay.snap();
    effect (state, [&] (float* l, float* r) { delay.process (l, r, block, 120.0); });
}

void limiterAlone (benchmark::State& state)
{
    solvar::PeakLimiter limiter;
    limiter.prepare (rate);
    effect (state, [&] (float* l, float* r) { limiter.process (l, r, block); });
}
} // namespace

BENCHMARK (smoothFourVoices)->Unit (benchmark::kMicrosecond);
BENCHMARK (hardTexture)->Unit (benchmark::kMicrosecond);
BENCHMARK (smoothWithPitchScatterAndSpread)->Unit (benchmark::kMicrosecond);
BENCHMARK (eightVoiceSincReads)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineOnly)->Unit (benchmark::kMicrosecond);
BENCHMARK (fullChain)->Unit (benchmark::kMicrosecond);
BENCHMARK (fullChainAt64)->Unit (benchmark::kMicrosecond);
BENCHMARK (diffuserAlone)->Unit (benchmark::kMicrosecond);
BENCHMARK (hallReverbAlone)->Unit (benchmark::kMicrosecond);
// The same in CPU time of the whole process, to stand beside zita-convolver.
BENCHMARK (hallReverbAlone)->Unit (benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK (hallReverbAt64)->Unit (benchmark::kMicrosecond)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (gateAlone)->Unit (benchmark::kMicrosecond);
BENCHMARK (delayAlone)->Unit (benchmark::kMicrosecond);
BENCHMARK (limiterAlone)->Unit (benchmark::kMicrosecond);
// Supplies main, so a program that links this file must not define another.
BENCHMARK_MAIN();
