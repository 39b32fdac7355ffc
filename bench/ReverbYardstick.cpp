// The Hall reverb beside zita-convolver, a convolution engine widely used in
// Linux audio, on the same response and the same noise, both measured in CPU
// time of the whole process (zita-convolver works in threads of its own).
// zita-convolver is linked here only, as a yardstick.
#include "BenchSupport.h"
#include "dsp/SpaceReverb.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <sched.h>

namespace
{
using bench::block;
using bench::rate;
using bench::reportRealtime;

juce::AudioBuffer<float> noiseBlock()
{
    return bench::noise (block);
}

void zitaConvolverHall (benchmark::State& state)
{
    auto response = solvar::makeSpaceImpulse (solvar::spaceHall, rate);
    const auto length = static_cast<uint32_t> (response.getNumSamples());
    Convproc convolver;
    // Partitions of 512, 2048 and 8192 samples, the first the block size.
    if (convolver.configure (2, 2, length, block, block, 8192, 0.0f) != 0)
    {
        state.SkipWithError ("zita-convolver would not configure");
        return;
    }
    for (uint32_t ch = 0; ch < 2; ++ch)
        convolver.impdata_create (ch, ch, 1, response.getWritePointer (static_cast<int> (ch)), 0,
                                  static_cast<int32_t> (length));
    if (convolver.start_process (sched_get_priority_max (SCHED_FIFO) - 10, SCHED_FIFO) != 0)
    {
        state.SkipWithError ("zita-convolver would not start its threads");
        return;
    }
    const auto source = noiseBlock();
    for (auto _ : state)
    {
        for (uint32_t ch = 0; ch < 2; ++ch)
            std::copy_n (source.getReadPointer (static_cast<int> (ch)), block, convolver.inpdata (ch));
        // Synchronous: a level that is late is waited for rather than dropped,
        // so every block is convolved in full, whatever else the machine runs.
        convolver.process (true);
        benchmark::DoNotOptimize (convolver.outdata (0)[0]);
    }
    convolver.stop_process();
    convolver.cleanup();
    reportRealtime (state);
}

void hallReverbBesideZita (benchmark::State& state)
{
    solvar::SpaceReverb space;
    space.prepare (rate, 2);
    space.load (solvar::spaceHall);
    space.set ({ 1.0 });
    space.snap();
    const auto source = noiseBlock();
    juce::AudioBuffer<float> buffer (2, block);
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        space.process (buffer.getWritePointer (0), buffer.getWritePointer (1), block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state);
}
} // namespace

BENCHMARK (hallReverbBesideZita)->Unit (benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK (zitaConvolverHall)->Unit (benchmark::kMicrosecond)->MeasureProcessCPUTime();
