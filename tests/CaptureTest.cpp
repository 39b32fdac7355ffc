#include "helpers/HostSim.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

namespace
{
// Input whose every sample is distinct, so a capture shows where it began.
juce::AudioBuffer<float> countingInput (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, static_cast<float> (i + 1) * 1.0e-6f * (ch == 0 ? 1.0f : -1.0f));
    return buffer;
}

int capturedStartSample (const SolvarProcessor& processor)
{
    return static_cast<int> (std::lround (processor.getEngine().core().captureData (0)[0] / 1.0e-6f)) - 1;
}
} // namespace

TEST (Capture, HostTriggerStartsOnTheNextBarLineToTheSample)
{
    const struct
    {
        double startPpq;
        double bpm;
        int numerator, denominator;
        int block;
        int expected;
    } cases[] = {
        { 3.5, 120.0, 4, 4, 512, 12000 },                                     // half a beat to the bar line
        { 3.5, 120.0, 4, 4, 333, 12000 },                                     // the same inside an odd block
        { 0.0, 120.0, 4, 4, 512, 0 },                                         // on a bar line
        { 4.0, 120.0, 4, 4, 512, 0 },                                         // on a bar line at a block boundary
        { 3.9999999, 120.0, 4, 4, 512, 0 }, { 2.0, 120.0, 6, 8, 480, 24000 }, // 6/8: three quarter notes to a bar
        { 1.0, 90.0, 3, 4, 256, 64000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.startPpq) + " ppq, block " + juce::String (c.block));
        SolvarProcessor processor;
        setParameter (processor, ids::bars, 0.0f);
        HostSim host (processor, 48000.0, c.block);
        host.playHead.bpm = c.bpm;
        host.playHead.numerator = c.numerator;
        host.playHead.denominator = c.denominator;
        host.locate (c.startPpq);
        processor.getPublished().captureRequest.store (true);

        host.run (countingInput (2, c.expected + 2 * c.block + 10), { c.block });
        EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::recording);
        EXPECT_EQ (capturedStartSample (processor), c.expected);
        EXPECT_EQ (processor.getEngine().core().captureData (1)[0], -processor.getEngine().core().captureData (0)[0]);
    }
}

TEST (Capture, LengthFollowsBarsAndMeterWithFloorAndCap)
{
    const struct
    {
        double rate, bpm;
        int numerator, denominator;
        float bars;
        int64_t expected;
        double seconds;
    } cases[] = {
        { 48000.0, 120.0, 4, 4, 1.0f, 384000, 8.0 },  // 4 bars of 4/4 at 120
        { 8000.0, 20.0, 4, 4, 3.0f, 800000, 192.0 },  // 192 s is cut to 100 s
        { 48000.0, 400.0, 1, 16, 0.0f, 4800, 0.075 }, // 75 ms is raised to 0.1 s
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        SolvarProcessor processor;
        setParameter (processor, ids::bars, c.bars);
        setParameter (processor, ids::trigger, 1.0f);
        HostSim host (processor, c.rate, 4096);
        host.playHead.bpm = c.bpm;
        host.playHead.numerator = c.numerator;
        host.playHead.denominator = c.denominator;
        processor.getPublished().captureRequest.store (true);

        host.runSilence (static_cast<int> (c.expected) - 1);
        EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::recording);
        host.runSilence (1);
        EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
        EXPECT_EQ (processor.getEngine().core().capturedLength(), c.expected);
        EXPECT_NEAR (processor.getPublished().captureLengthSeconds.load(), c.seconds, 1.0e-9);
    }
}

TEST (Capture, ArmToggleTriggerSwitchAndMissingTransport)
{
    SolvarProcessor processor;
    HostSim host (processor, 48000.0, 512);
    host.playHead.playing = false;

    processor.getPublished().captureRequest.store (true);
    processor.getPublished().captureRequest.store (true); // two presses before a block count once
    host.runSilence (512);
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::armed);
    host.runSilence (48000); // stopped: no bar line is ever reached
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::armed);

    processor.getPublished().captureRequest.store (true); // a second press cancels the arm
    host.runSilence (512);
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::empty);

    processor.getPublished().captureRequest.store (true);
    host.runSilence (512);
    setParameter (processor, ids::trigger, 1.0f); // switching to Manual drops the arm
    host.runSilence (512);
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::empty);

    processor.getPublished().captureRequest.store (true); // Manual records at once, even while stopped
    host.runSilence (512);
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::recording);

    for (auto mode : { ScriptedPlayHead::Mode::noPosition, ScriptedPlayHead::Mode::full })
    {
        SolvarProcessor other;
        HostSim noTransport (other, 48000.0, 512, 2, mode == ScriptedPlayHead::Mode::full ? false : true);
        noTransport.playHead.mode = mode;
        other.getPublished().captureRequest.store (true);
        noTransport.runSilence (48000 * 3);
        EXPECT_EQ (other.getPublished().captureStatus(), CaptureStatus::armed);
    }
}

TEST (Capture, MonoRecordsTheLeftChannelIntoBoth)
{
    SolvarProcessor processor;
    setParameter (processor, ids::trigger, 1.0f);
    HostSim host (processor, 48000.0, 256, 1);
    processor.getPublished().captureRequest.store (true);
    const auto input = countingInput (1, 1000);
    host.run (input);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (processor.getEngine().core().captureData (0)[i], input.getSample (0, i));
        ASSERT_EQ (processor.getEngine().core().captureData (1)[i], input.getSample (0, i));
    }
}

TEST (Capture, CapturingAgainWhileReadyPassesTheDryInputAtFullLevel)
{
    SolvarProcessor processor;
    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::bars, 0.0f);
    HostSim host (processor, 48000.0, 512);
    host.playHead.bpm = 240.0; // 2 bars = 2 s
    processor.getPublished().captureRequest.store (true);
    host.run (signals::sine (2, 96000 + 48000, 300.0, 48000.0));
    ASSERT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);

    // While ready and at mix 100 % the output is all wet, unlike the input.
    const auto probe = signals::sine (2, 9600, 1000.0, 48000.0);
    auto wet = host.run (probe);
    double difference = 0.0;
    for (int i = 4800; i < 9600; ++i)
        difference =
            std::max (difference, std::abs (static_cast<double> (wet.getSample (0, i) - probe.getSample (0, i))));
    EXPECT_GT (difference, 0.1);

    processor.getPublished().captureRequest.store (true);
    const auto output = host.run (probe);
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::recording);
    // 40 ms on, the old grains are gone and the wet has faded: the dry input passes unchanged.
    for (int i = 2400; i < 9600; ++i)
        ASSERT_NEAR (output.getSample (0, i), probe.getSample (0, i), 1.0e-3) << i;
}

TEST (Capture, HostThatReportsPositionOnlyOnChangesStillCapturesOnTheBarLine)
{
    // Behaves like an LV2 host: a position only when the transport starts or
    // stops, the time in samples but no quarter notes.
    SolvarProcessor processor;
    setParameter (processor, ids::bars, 0.0f);
    HostSim host (processor, 48000.0, 500);
    host.playHead.mode = ScriptedPlayHead::Mode::lv2Like;
    host.playHead.bpm = 120.0;
    host.setPlaying (true);
    host.locate (0.0);

    host.beforeBlock = [&] (int at)
    {
        if (at == 1500)
            processor.getPublished().captureRequest.store (true);
    };
    host.run (countingInput (2, 96000 + 1000));
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::recording);
    EXPECT_EQ (capturedStartSample (processor), 96000); // ppq 4, the second bar line
    host.beforeBlock = nullptr;

    // 2 bars at 120 = 4 s; then the engine plays while the transport rolls...
    host.runSilence (192000 + 24000);
    ASSERT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
    const float before = processor.getPublished().capture.readHead.load();
    host.runSilence (4800);
    EXPECT_NE (processor.getPublished().capture.readHead.load(), before);

    // ...and falls silent when the host reports the stop, within about 60 ms.
    host.setPlaying (false);
    const auto stopped = host.run (signals::sine (2, 9600, 200.0, 48000.0));
    const float held = processor.getPublished().capture.readHead.load();
    for (int i = 3000; i < 9600; ++i)
        ASSERT_NEAR (stopped.getSample (0, i), 0.0f, 1.0e-6f) << "mix 100 % and stopped: silence";
    host.runSilence (4800);
    EXPECT_EQ (processor.getPublished().capture.readHead.load(), held);
}

TEST (Capture, HostTriggerFindsTheBarLineFromSamplesWhenTheQuarterNotesAreRoundedToTicks)
{
    // A host that rounds its quarter notes to 1/1920 while its time in
    // samples is exact: at a steady tempo the bar line comes from the samples;
    // during a tempo ramp the host's quarter notes still decide.
    const struct
    {
        int block;
        double rampPerBlock; // BPM added before each block
    } cases[] = { { 64, 0.0 }, { 100, 0.0 }, { 333, 0.0 }, { 512, 0.0 }, { 100, 0.05 }, { 333, 0.2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + std::to_string (c.block) + ", ramp " + std::to_string (c.rampPerBlock));
        SolvarProcessor processor;
        setParameter (processor, ids::bars, 0.0f);
        HostSim host (processor, 48000.0, c.block);
        host.playHead.bpm = 120.0;
        host.locate (3.3);
        host.playHead.ppqTick = 1.0 / 1920.0;
        processor.getPublished().captureRequest.store (true);
        int expected = -1;
        host.beforeBlock = [&] (int at)
        {
            host.playHead.bpm += c.rampPerBlock;
            // Where the quarter notes the host would give unrounded put the bar line.
            const double toBar = (4.0 - host.playHead.ppq) * 60.0 / host.playHead.bpm * 48000.0;
            if (expected < 0 && toBar < c.block)
                expected = at + static_cast<int> (std::max (0L, std::lround (toBar)));
        };
        host.run (countingInput (2, 16800 + 4 * c.block), { c.block });
        ASSERT_GE (expected, 0);
        EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::recording);
        if (c.rampPerBlock == 0.0)
        {
            EXPECT_EQ (expected, 16800);
        }
        // In a ramp the rounded quarter notes may move the start by the tick's share of a sample or so.
        EXPECT_NEAR (capturedStartSample (processor), expected, c.rampPerBlock == 0.0 ? 0 : 7);
    }
}
