// The block flow as a unit, without a processor or a host.
#include "dsp/Engine.h"
#include "EngineParameters.h"
#include "dsp/FxOrder.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
struct Unit
{
    explicit Unit (int maxBlock = 512)
    {
        settings.values[params::trigger] = 1.0f; // Manual
        settings.values[params::bars] = 0.0f;    // 2 bars
        settings.values[params::jitter] = 0.0f;
        engine.prepare (48000.0, maxBlock, 2, params::engineSettings (settings));
        host.tempo = 240.0; // 2 bars = 2 s
        host.playing = host.hasPpq = true;
    }

    juce::AudioBuffer<float> run (juce::AudioBuffer<float> audio, int block)
    {
        for (int at = 0; at < audio.getNumSamples(); at += block)
        {
            const int m = std::min (block, audio.getNumSamples() - at);
            engine.process (params::engineSettings (settings), host, audio.getWritePointer (0, at),
                            audio.getWritePointer (1, at), m);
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

TEST (Engine, SyncSnapsTheStretchToAPowerOfTwo)
{
    // Varispeed plays the capture at 1/stretch of its pitch: the pitch shows the stretch that plays.
    const struct
    {
        float stretch;
        bool sync;
        double hertz;
    } cases[] = {
        { 5.5f, true, 110.0 }, // plays as 4
        { 6.0f, true, 55.0 },  // log2 6 = 2.58: plays as 8
        { 5.5f, false, 80.0 },
        { 0.3f, true, 1760.0 }, // plays as 0.25
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.stretch) + (c.sync ? " synced" : ""));
        EXPECT_FLOAT_EQ (solvar::effectiveStretch (c.stretch, c.sync), static_cast<float> (440.0 / c.hertz));
        Unit unit;
        unit.settings.values[params::mode] = 1.0f;
        unit.settings.values[params::stretch] = c.stretch;
        unit.settings.values[params::sync] = c.sync ? 1.0f : 0.0f;
        unit.published.requestCapture();
        unit.run (signals::sine (2, 96000, 440.0, 48000.0, 0.3f), 512);
        juce::AudioBuffer<float> silence (2, 48000);
        silence.clear();
        const auto wet = unit.run (silence, 512);
        EXPECT_NEAR (signals::frequency (wet, 24000, 19200, 48000.0), c.hertz, c.hertz * 0.01);
    }
}

TEST (Engine, FullSpreadPlacesGrainsAcrossTheStereoField)
{
    // A capture with the same signal in both channels: at spread 0 the two
    // outputs are identical, at full spread grains lean left and right.
    double widest = 0.0;
    for (const float spread : { 0.0f, 100.0f })
    {
        Unit unit;
        unit.settings.values[params::spread] = spread;
        unit.published.requestCapture();
        const auto mono = signals::noise (1, 96000, 3, 0.3f);
        juce::AudioBuffer<float> both (2, 96000);
        both.copyFrom (0, 0, mono, 0, 0, 96000);
        both.copyFrom (1, 0, mono, 0, 0, 96000);
        unit.run (both, 512);
        juce::AudioBuffer<float> silence (2, 96000);
        silence.clear();
        const auto wet = unit.run (silence, 512);
        double difference = 0.0, level = 0.0;
        for (int i = 4800; i < 96000; ++i)
        {
            const double l = wet.getSample (0, i), r = wet.getSample (1, i);
            difference += (l - r) * (l - r);
            level += l * l + r * r;
        }
        const double width = difference / level;
        if (spread == 0.0f)
            EXPECT_LT (width, 1.0e-9);
        else
            widest = width;
    }
    // Pan angles spread evenly over the quarter circle give a difference of
    // about 0.23 of the energy (fully left and right would give 1).
    EXPECT_GT (widest, 0.15);
}

TEST (Engine, TheGateSilencesEchoesOnlyWhenItComesAfterTheDelay)
{
    // "1/4" open for 10 % of each beat; echoes 3/8 of a beat late fall in the closed part.
    for (int order = 0; order < 6; ++order)
    {
        SCOPED_TRACE (order);
        Unit unit;
        unit.host.tempo = 240.0;
        unit.settings.values[params::fxOrder] = static_cast<float> (order);
        unit.settings.values[params::gateOn] = 1.0f;
        unit.settings.values[params::gatePreset] = 0.0f; // row "1/4"
        unit.settings.values[params::gateLength] = 10.0f;
        unit.settings.values[params::gateEdge] = 0.5f;
        unit.settings.values[params::delayOn] = 1.0f;
        unit.settings.values[params::delayMix] = 100.0f;
        unit.settings.values[params::delayFeedback] = 0.0f;
        unit.settings.values[params::delayTime] = 2.0f; // "1/16 ." = 3/8 beat
        unit.settings.values[params::level] = 0.0f;
        unit.published.requestCapture();
        unit.run (signals::sine (2, 96000, 330.0, 48000.0, 0.3f), 512);

        juce::AudioBuffer<float> silence (2, 96000);
        silence.clear();
        const double startPpq = unit.host.ppq;
        const auto wet = unit.run (silence, 512);

        // Space (off) is still a 512-sample delay: when it follows the gate, so does the pattern.
        const auto& row = solvar::fxOrders[static_cast<size_t> (order)];
        const auto position = [&row] (int effect) { return std::find (row.begin(), row.end(), effect) - row.begin(); };
        const int shift = position (solvar::fxSpace) > position (solvar::fxGate) ? 512 : 0;
        const double samplesPerBeat = 60.0 / 240.0 * 48000.0;
        double closed = 0.0, open = 0.0;
        for (int i = 0; i < wet.getNumSamples(); ++i)
        {
            const double beat = startPpq + (i - shift) / samplesPerBeat;
            const double phase = beat - std::floor (beat);
            const double e = wet.getSample (0, i) * wet.getSample (0, i);
            if (phase > 0.2 && phase < 0.95)
                closed += e;
            else if (phase < 0.1)
                open += e;
        }
        const bool delayBeforeGate = position (solvar::fxDelay) < position (solvar::fxGate);
        EXPECT_GT (open, 1.0);
        if (delayBeforeGate)
            EXPECT_LT (closed, 1.0e-3 * open);
        else
            EXPECT_GT (closed, 0.5 * open);
    }
}
