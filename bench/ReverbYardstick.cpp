// zita-convolver, a convolution engine widely used in Linux audio, on the Hall
// response and the same noise as hallReverbAlone, in CPU time of the whole
// process (it works in threads of its own). Linked here only, as a yardstick.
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

} // namespace

BENCHMARK (zitaConvolverHall)->Unit (benchmark::kMicrosecond)->MeasureProcessCPUTime();
