// The block flow as a unit, without a processor or a host.
#include "dsp/Engine.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

namespace
{
struct Unit
{
    explicit Unit (int maxBlock = 512)
    {
        settings.values[params::trigger] = 1.0f; // Manual
        settings.values[params::bars] = 0.0f;    // 2 bars
        settings.values[params::jitter] = 0.0f;
        engine.prepare (48000.0, maxBlock, 2, settings);
        host.tempo = 240.0; // 2 bars = 2 s
        host.playing = host.hasPpq = true;
    }

    juce::AudioBuffer<float> run (juce::AudioBuffer<float> audio, int block)
    {
        for (int at = 0; at < audio.getNumSamples(); at += block)
        {
            const int m = std::min (block, audio.getNumSamples() - at);
            engine.process (settings, host, audio.getWritePointer (0, at), audio.getWritePointer (1, at), m);
            host.ppq += m * host.tempo / (60.0 * 48000.0);
        }
        return audio;
    }

    Published published;
    solvar::Engine engine{ published };
    params::BlockParams settings;
    solvar::HostPosition host;
};
} // namespace

TEST (Engine, CapturesAndPlaysWithoutAProcessor)
{
    Unit unit;
    unit.published.requestCapture();
    unit.run (signals::sine (2, 96000, 440.0, 48000.0, 0.3f), 512);
    EXPECT_EQ (unit.published.captureStatus(), CaptureStatus::ready);
    EXPECT_EQ (unit.engine.core().capturedLength(), 96000);
    EXPECT_NEAR (unit.published.captureLengthSeconds.load(), 2.0, 1.0e-12);
    EXPECT_FLOAT_EQ (unit.published.tempo.load(), 240.0f);
    EXPECT_FLOAT_EQ (unit.published.capture.progress.load(), 1.0f);
    EXPECT_GT (unit.published.capture.overview[100].load(), 0.25f);

    // Silent input, mix 100 %: what comes out is the stretched capture.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const int before = unit.published.wetHistoryCount.load();
    const auto wet = unit.run (silence, 512);
    EXPECT_NEAR (signals::frequency (wet, 24000, 9600, 48000.0), 440.0, 1.0);
    EXPECT_GT (signals::rms (wet, 0, 24000, 9600), 0.1);
    // A slice closes at the first chunk end after 25 ms: between 33 and 40 slices a second.
    const int slices = unit.published.wetHistoryCount.load() - before;
    EXPECT_GE (slices, 33);
    EXPECT_LE (slices, 40);
}

TEST (Engine, ChunksBlocksLargerThanPreparedAndSplitsAtTheCaptureStart)
{
    // The same input through blocks of 4096 on a unit prepared for 512, and
    // through blocks of 512: the same output (to the rounding of the energy sums).
    const auto input = signals::noise (2, 3 * 48000, 7, 0.3f);
    Unit large (512), small (512);
    large.published.requestCapture();
    small.published.requestCapture();
    const auto a = large.run (input, 4096);
    const auto b = small.run (input, 512);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_NEAR (a.getSample (1, i), b.getSample (1, i), 1.0e-4f) << i;
    EXPECT_EQ (large.published.captureStatus(), CaptureStatus::ready);
}

TEST (Engine, ResetReturnsToEmpty)
{
    Unit unit;
    unit.published.requestCapture();
    unit.run (signals::sine (2, 96000, 440.0, 48000.0, 0.3f), 512);
    ASSERT_EQ (unit.engine.status(), CaptureStatus::ready);
    unit.engine.reset();
    EXPECT_EQ (unit.engine.status(), CaptureStatus::empty);
    EXPECT_EQ (unit.published.captureStatus(), CaptureStatus::empty);
    const auto input = signals::sine (2, 4800, 300.0, 48000.0, 0.3f);
    const auto output = unit.run (input, 512);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << "empty: the dry input passes";
}
