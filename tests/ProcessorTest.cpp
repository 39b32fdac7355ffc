/*
 * Runs the processor behind a simulated host and checks what leaves it: the audio, the meters, the
 * tempo, the capture's status and the supported layouts. A test sets parameters, lets HostSim
 * prepare the processor and feed it blocks, then compares the output or reads the values the audio
 * side publishes. The order matters: gains set before a prepare hold from the first sample, while
 * those set afterwards glide. Captures are asked for through the published state or the capture
 * switch and move on only as blocks are run, so the sample counts in the tests decide which status
 * is seen. The last tests cover the clock that takes the host's place in the standalone.
 */
#include "helpers/HostSim.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The output of an empty engine must be the input times both gains.
void expectDryTimesGains (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, double gain)
{
    // ASSERT ends this helper and not the test that called it. Here it keeps the loops below from
    // reading past the shorter buffer.
    ASSERT_EQ (input.getNumSamples(), output.getNumSamples());
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            // A mono input is compared with every output channel, as the channel number is held at
            // the input's last one.
            const double want = input.getSample (std::min (ch, input.getNumChannels() - 1), i) * gain;
            // The tolerance grows with the signal above 1, where floats are coarser, and stays at
            // a millionth below it.
            ASSERT_NEAR (output.getSample (ch, i), want, 1.0e-6 * std::max (1.0, std::abs (want)))
                << "channel " << ch << " sample " << i;
        }
}
} // namespace

// The prepared size is what the host announces and the blocks are what it then sends. They may be
// larger than announced, as 513 and 2048 are against 512, and the processor has to cope.
struct DryPathCase
{
    int channels;
    int prepared;
    std::vector<int> blocks;
};

// Empty because TEST_P needs a class of its own that carries the parameter type.
class DryPath : public ::testing::TestWithParam<DryPathCase>
{
};

TEST_P (DryPath, OutputIsInputTimesBothGainsAtAnyBlockSize)
{
    const auto& c = GetParam();
    // With nothing captured there is no wet sound to mix in, so even a mix of 100 has to give the
    // plain input.
    for (float mix : { 0.0f, 100.0f })
    {
        SolvarProcessor processor;
        setParameter (processor, ids::mix, mix);
        // Set before the host prepares the processor, so the gain is expected in full from the
        // first sample, with no glide.
        setParameter (processor, ids::inGain, 6.0f);
        setParameter (processor, ids::outGain, -3.5f);
        HostSim host (processor, 48000.0, c.prepared, c.channels);

        const auto input = signals::noise (c.channels, 48000 / 2, 7);
        const auto output = host.run (input, c.blocks);
        // The decibels add up: 6 - 3.5 = 2.5 dB, a factor of about 1.33.
        expectDryTimesGains (input, output, std::pow (10.0, 6.0 / 20.0) * std::pow (10.0, -3.5 / 20.0));
    }
}

// The sizes cover single samples, blocks just below and above the prepared size, blocks several
// times larger than it, and a processor prepared for one sample.
INSTANTIATE_TEST_SUITE_P (BlockSizes, DryPath,
                          ::testing::Values (DryPathCase{ 2, 512, { 512 } }, DryPathCase{ 2, 512, { 1 } },
                                             DryPathCase{ 2, 512, { 7, 513, 1, 64, 2048 } },
                                             DryPathCase{ 1, 256, { 256, 3, 1000 } }, DryPathCase{ 1, 1, { 1 } },
                                             DryPathCase{ 2, 480, { 480, 479, 481 } }));

TEST (Processor, UnityGainLeavesTheBufferUntouched)
{
    SolvarProcessor processor;
    HostSim host (processor, 44100.0, 128);
    const auto input = signals::noise (2, 4410, 11);
    const auto output = host.run (input);
    // Compared exactly, with no tolerance: at 0 dB the samples must not even be rounded.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}

TEST (Processor, GainChangesGlideWithoutSteps)
{
    SolvarProcessor processor;
    HostSim host (processor, 48000.0, 64);
    // Ten blocks of silence with the gain at rest, so the glide measured below starts from exactly
    // 1.
    host.runSilence (640);

    setParameter (processor, ids::inGain, -24.0f);
    // A constant input of 1 makes each output sample equal to the gain at that moment. The 9600
    // samples last 200 ms.
    juce::AudioBuffer<float> ones (2, 48000 / 5);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, ones.getNumSamples());
    const auto out = host.run (ones);

    // A 15 ms one-pole: about 37 % of the way left after 15 ms, settled after 150 ms.
    const double target = std::pow (10.0, -24.0 / 20.0);
    // Sample 719 is the 720th, and 720 samples at 48 kHz are 15 ms.
    const double at15ms = out.getSample (0, 719);
    // The share of the way still to go: 1 at the start, 0 at the target. After one time constant a
    // one-pole has exp(-1), about 0.368, of it left.
    EXPECT_NEAR ((at15ms - target) / (1.0 - target), std::exp (-1.0), 0.01);
    EXPECT_NEAR (out.getSample (0, out.getNumSamples() - 1), target, 1.0e-5);
    // The steepest step is the first one, about 0.94 / 720 = 0.0013, so 0.002 lets the glide pass.
    // An immediate change would jump by 0.94.
    for (int i = 1; i < out.getNumSamples(); ++i)
        ASSERT_LE (std::abs (out.getSample (0, i) - out.getSample (0, i - 1)), 0.002f);
}

TEST (Processor, MetersHoldTheLargestPeakUntilTaken)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        SolvarProcessor processor;
        setParameter (processor, ids::outGain, -6.0f);
        HostSim host (processor, 48000.0, 256, channels);

        juce::AudioBuffer<float> input (channels, 1024);
        input.clear();
        // The samples fall into different blocks of 256: 100 into the first, 700 into the third
        // and 900 into the fourth. The peak of 0.8 must count although it is negative, and must
        // outlast the quieter blocks after it.
        input.setSample (0, 100, -0.8f);
        input.setSample (0, 700, 0.3f);
        if (channels == 2)
            input.setSample (1, 900, 0.5f);
        host.run (input);

        const float outGain = std::pow (10.0f, -6.0f / 20.0f);
        // With one channel the right meter repeats the left one, so that both bars of a display
        // move.
        const float right = channels == 2 ? 0.5f : 0.8f;
        // Reading by exchange with zero is what takes the peak. Without the reset the old maximum
        // would still stand after the silence below.
        EXPECT_FLOAT_EQ (processor.getPublished().inputPeaks[0].exchange (0.0f), 0.8f);
        EXPECT_FLOAT_EQ (processor.getPublished().inputPeaks[1].exchange (0.0f), right);
        EXPECT_NEAR (processor.getPublished().outputPeaks[0].exchange (0.0f), 0.8f * outGain, 1.0e-6);
        EXPECT_NEAR (processor.getPublished().outputPeaks[1].exchange (0.0f), right * outGain, 1.0e-6);

        host.runSilence (256);
        EXPECT_EQ (processor.getPublished().inputPeaks[0].load(), 0.0f);
        EXPECT_EQ (processor.getPublished().outputPeaks[1].load(), 0.0f);
    }
}

TEST (Processor, TempoAndCaptureLengthFollowTheHost)
{
    // The length is bars times quarter notes per bar times 60 / tempo. For 6/8 at 120 with four
    // bars that is 4 * 3 * 0.5 = 6 s. Tempos are held between 20 and 400, so 10, 0 and -30 all
    // count as 20. A numerator of 0 reads as 4, and with no position or no play head 120 in 4/4 is
    // used.
    const struct
    {
        ScriptedPlayHead::Mode mode;
        bool attach;
        double bpm;
        int numerator, denominator;
        // The position in the list of choices, not a number of bars: 0, 1, 2 and 3 stand for 2, 4,
        // 8 and 16 bars.
        float bars;
        double tempo, seconds;
    } cases[] = {
        { ScriptedPlayHead::Mode::full, true, 120.0, 4, 4, 1.0f, 120.0, 8.0 },
        { ScriptedPlayHead::Mode::full, true, 10.0, 4, 4, 0.0f, 20.0, 24.0 },
        { ScriptedPlayHead::Mode::full, true, 500.0, 4, 4, 0.0f, 400.0, 1.2 },
        { ScriptedPlayHead::Mode::full, true, 0.0, 4, 4, 0.0f, 20.0, 24.0 },
        { ScriptedPlayHead::Mode::full, true, -30.0, 4, 4, 0.0f, 20.0, 24.0 },
        { ScriptedPlayHead::Mode::lv2Like, true, 0.0, 4, 4, 0.0f, 20.0, 24.0 },
        { ScriptedPlayHead::Mode::full, true, 120.0, 6, 8, 1.0f, 120.0, 6.0 },
        { ScriptedPlayHead::Mode::full, true, 400.0, 1, 16, 0.0f, 400.0, 0.075 },
        { ScriptedPlayHead::Mode::full, true, 90.0, 0, 4, 3.0f, 90.0, 16 * 4 * 60.0 / 90.0 },
        { ScriptedPlayHead::Mode::noPosition, true, 90.0, 3, 4, 1.0f, 120.0, 8.0 },
        { ScriptedPlayHead::Mode::full, false, 90.0, 3, 4, 2.0f, 120.0, 16.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " " + juce::String (c.numerator) + "/" + juce::String (c.denominator));
        SolvarProcessor processor;
        setParameter (processor, ids::bars, c.bars);
        HostSim host (processor, 48000.0, 512, 2, c.attach);
        // Changed after the host is built but before its first block, so the one block run below
        // is the first to see these values.
        host.playHead.mode = c.mode;
        host.playHead.bpm = c.bpm;
        host.playHead.numerator = c.numerator;
        host.playHead.denominator = c.denominator;
        host.runSilence (512);
        EXPECT_FLOAT_EQ (processor.getPublished().tempo.load(), static_cast<float> (c.tempo));
        EXPECT_NEAR (processor.getPublished().captureLengthSeconds.load(), c.seconds, 1.0e-9);
    }
}

TEST (Processor, PreparingAgainAtAnotherRateKeepsWorking)
{
    SolvarProcessor processor;
    setParameter (processor, ids::inGain, 3.0f);
    HostSim host (processor, 44100.0, 512);
    for (double rate : { 48000.0, 96000.0, 192000.0, 44100.0 })
    {
        // Prepared for 333 samples, while the run below also sends blocks of 700, so each new rate
        // is tried with oversized blocks too.
        host.prepare (rate, 333);
        const auto input = signals::sine (2, 5000, 440.0, rate);
        const auto output = host.run (input, { 333, 100, 700 });
        // The 3 dB must hold from the first sample after each prepare; a gain that glided in again
        // would fail here.
        expectDryTimesGains (input, output, std::pow (10.0, 3.0 / 20.0));
        EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::empty);
    }
}

TEST (Processor, LayoutsAreMonoOrStereoAndNeverFoldStereoToMono)
{
    SolvarProcessor processor;
    using Set = juce::AudioChannelSet;
    // Builds a layout with one input and one output bus, since the check takes whole layouts and
    // not channel counts.
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    // The output may have as many channels as the input or spread mono to stereo. Stereo to mono
    // would drop or fold a side, and anything wider than stereo is refused.
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::create5point1())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));

    EXPECT_EQ (processor.getName(), "SOLVAR grain stretch");
    // The factory presets are the programs, each with a name.
    EXPECT_GE (processor.getNumPrograms(), 20);
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        EXPECT_FALSE (processor.getProgramName (i).isEmpty()) << i;
    // The host is told of no tail and no latency, so it has no delay to compensate for.
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
}

namespace
{
using Settings = std::vector<std::pair<juce::String, float>>;

// A processor laid out with `inputs` and `outputs` channels behind a host.
struct LaidOut
{
    // The host gets the larger of the two counts because JUCE uses one buffer for input and
    // output: one channel in and two out needs a buffer of two.
    LaidOut (int inputs, int outputs, const Settings& settings)
        : host (processor, 48000.0, 512, std::max (inputs, outputs))
    {
        // These settings come after the host was built, so the prepare at the end is needed for
        // them to hold from the first sample.
        for (const auto& [id, value] : settings)
            setParameter (processor, id, value);
        const auto set = [] (int n)
        { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set (inputs));
        layout.outputBuses.add (set (outputs));
        EXPECT_TRUE (processor.setBusesLayout (layout));
        // Prepared again now that the layout and the settings are in place, so nothing is left
        // over from the layout the processor was built with.
        host.prepare (48000.0, 512);
    }
    // Declared before the host, which is handed a reference to it: members are built in this order
    // and destroyed in reverse, so the processor outlives the host.
    SolvarProcessor processor;
    HostSim host;
};

// Noise on the left and other noise on the right: on a mono input the right
// stands for whatever a host leaves in a channel that is only an output.
juce::AudioBuffer<float> twoNoises (int samples, bool sameOnBothSides)
{
    auto input = signals::noise (2, samples, 11, 0.3f);
    // A different seed, so the two sides are unrelated and any leak of the right side into a mono
    // input's sound changes the result.
    input.copyFrom (1, 0, signals::noise (1, samples, 12, 0.3f), 0, 0, samples);
    if (sameOnBothSides)
        input.copyFrom (1, 0, input, 0, 0, samples);
    return input;
}

// Captures two seconds of noise and returns a second of what the plug-in
// then plays from the capture alone.
juce::AudioBuffer<float> playCapture (int inputs, int outputs, Settings settings, bool sameOnBothSides = false)
{
    // The settings are a copy, so these additions stay out of the caller's list. They come last
    // and therefore win over the same IDs set by a case.
    settings.push_back ({ ids::trigger, 1.0f }); // Manual: at once
    settings.push_back ({ ids::bars, 0.0f });
    LaidOut unit (inputs, outputs, settings);
    unit.host.playHead.bpm = 240.0; // 2 bars = 2 s
    unit.processor.getPublished().requestCapture();
    // The capture needs 96000 samples, and the 4096 more let it finish before the status is
    // checked.
    unit.host.run (twoNoises (2 * 48000 + 4096, sameOnBothSides));
    EXPECT_EQ (unit.processor.getPublished().captureStatus(), CaptureStatus::ready);
    // Silence goes in, so whatever comes out was made from the capture.
    return unit.host.runSilence (48000);
}
} // namespace

TEST (Processor, AMonoInputPlaysDryOnBothSidesOfAStereoOutput)
{
    LaidOut unit (1, 2, { { ids::mix, 0.0f }, { ids::inGain, 6.0f } });
    // The right channel carries other noise. It belongs to the output alone here, so nothing of it
    // may be heard.
    const auto input = twoNoises (20000, false);
    const auto output = unit.host.run (input, { 512, 7, 1000 });
    const double gain = std::pow (10.0, 6.0 / 20.0);
    // Both outputs are compared with the left input, the only real one.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (0, i) * gain, 1.0e-6) << ch << " " << i;
}

TEST (Processor, AMonoInputGetsTheStereoImageOfTheSpreadAndThePingPong)
{
    struct Case
    {
        const char* name;
        Settings settings;
        // The least width that counts as stereo for this case. A mono source that merely ran on
        // both sides would have none.
        double minimumWidth;
    };
    const Case cases[] = {
        { "spread", { { ids::spread, 100.0f } }, 0.15 },
        { "ping-pong", { { ids::delayOn, 1.0f }, { ids::delayMix, 100.0f }, { ids::delayFeedback, 60.0f } }, 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto monoToStereo = playCapture (1, 2, c.settings);
        ASSERT_EQ (monoToStereo.getNumChannels(), 2);
        ASSERT_TRUE (signals::allFinite (monoToStereo));
        EXPECT_GT (signals::rms (monoToStereo, 0), 0.01);
        EXPECT_GT (signals::stereoWidth (monoToStereo, 4800), c.minimumWidth);

        // Exactly what a stereo track plays with the mono source on both sides.
        const auto stereo = playCapture (2, 2, c.settings, true);
        // Equal to the last bit, which also requires that two fresh instances with the same
        // settings and input make the same grains.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < stereo.getNumSamples(); ++i)
                ASSERT_EQ (monoToStereo.getSample (ch, i), stereo.getSample (ch, i)) << ch << " " << i;

        // Mono in and out still plays, on its one channel.
        const auto mono = playCapture (1, 1, c.settings);
        ASSERT_EQ (mono.getNumChannels(), 1);
        ASSERT_TRUE (signals::allFinite (mono));
        EXPECT_GT (signals::rms (mono, 0), 0.01);
    }
}

TEST (Processor, PreparingAgainAtTheSameRateKeepsTheCapture)
{
    SolvarProcessor processor;
    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::bars, 0.0f);
    HostSim host (processor, 48000.0, 512);
    host.playHead.bpm = 240.0; // 2 bars = 2 s
    processor.getPublished().requestCapture();
    // Exactly the length of the capture. The silence after it lets the capture finish and start to
    // play.
    host.run (signals::sine (2, 96000, 440.0, 48000.0, 0.3f));
    host.runSilence (48000);
    ASSERT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
    const double grab = processor.grabSecondsAvailable();
    ASSERT_GT (grab, 0.9);

    // A new block size, as after a host's buffer change: still ready, still playing.
    host.prepare (48000.0, 1024);
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
    // The audio kept for a grab must survive the new block size as well, not just the finished
    // capture.
    EXPECT_DOUBLE_EQ (processor.grabSecondsAvailable(), grab);
    const auto played = host.runSilence (48000);
    // The input is silent, so a tone at 440 Hz can come only from the capture made before the
    // second prepare.
    EXPECT_NEAR (signals::frequency (played, 24000, 9600, 48000.0), 440.0, 1.0);
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);

    // Another rate: the capture no longer fits it.
    host.prepare (44100.0, 1024);
    // The samples were taken at 48 kHz and would play at the wrong pitch and length at 44.1 kHz,
    // so both the capture and the grab memory are dropped.
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::empty);
    EXPECT_EQ (processor.grabSecondsAvailable(), 0.0);
}

TEST (Processor, TheCaptureSwitchAsksForACaptureEachTimeItTurnsOn)
{
    SolvarProcessor processor;
    setParameter (processor, ids::trigger, 1.0f); // Manual: at once
    setParameter (processor, ids::bars, 0.0f);
    HostSim host (processor, 48000.0, 512);
    host.playHead.bpm = 240.0; // 2 bars = 2 s
    // Reads the status afresh at each call, as it moves on with every run.
    const auto status = [&] { return processor.getPublished().captureStatus(); };

    host.run (signals::sine (2, 2048, 440.0, 48000.0, 0.3f));
    EXPECT_EQ (status(), CaptureStatus::empty);
    setParameter (processor, ids::capture, 1.0f);
    // One block is enough: the audio side notices the switch and, with the manual trigger, starts
    // to record within it.
    host.run (signals::sine (2, 512, 440.0, 48000.0, 0.3f));
    EXPECT_EQ (status(), CaptureStatus::recording);

    // Held on, it asks nothing more: the capture completes and plays.
    host.run (signals::sine (2, 96000, 440.0, 48000.0, 0.3f));
    ASSERT_EQ (status(), CaptureStatus::ready);
    host.runSilence (48000);
    // Another second with the switch still on. If its position counted instead of the turn from
    // off to on, a new recording would have begun.
    EXPECT_EQ (status(), CaptureStatus::ready);

    // Off, then on again: a new capture.
    setParameter (processor, ids::capture, 0.0f);
    // A block has to run while the switch is off. Turned off and on between two blocks, it would
    // look as if it had stayed on.
    host.runSilence (512);
    EXPECT_EQ (status(), CaptureStatus::ready);
    setParameter (processor, ids::capture, 1.0f);
    host.runSilence (512);
    EXPECT_EQ (status(), CaptureStatus::recording);

    // With the Host trigger it waits for the bar line, as the button does.
    setParameter (processor, ids::trigger, 0.0f);
    setParameter (processor, ids::capture, 0.0f);
    // Lets the recording begun above reach its 96000 samples first, so that the next press starts
    // from a finished capture.
    host.runSilence (96000 + 512);
    ASSERT_EQ (status(), CaptureStatus::ready);
    // Moves off the bar line. A bar lasts one second at this tempo and the block below about 11
    // ms, so the next line is not reached and the request has to wait.
    host.locate (0.5);
    setParameter (processor, ids::capture, 1.0f);
    host.runSilence (512);
    EXPECT_EQ (status(), CaptureStatus::armed);
}

TEST (Processor, ACaptureSwitchSavedOnIsNotAPressWhenTheProjectLoads)
{
    // Filled from an instance that was never prepared, then used in both passes.
    juce::MemoryBlock saved;
    {
        SolvarProcessor original;
        setParameter (original, ids::capture, 1.0f);
        original.getStateInformation (saved);
    }
    // Both orders occur in hosts. In the second the processor has already run blocks with the
    // switch off, so the restore looks just like a press unless it is told apart.
    for (const bool restoreFirst : { true, false })
    {
        SCOPED_TRACE (restoreFirst ? "restored, then prepared" : "restored while playing");
        SolvarProcessor processor;
        setParameter (processor, ids::trigger, 1.0f);
        // Held by pointer because the host must be built after the restore in one pass and before
        // it in the other.
        std::unique_ptr<HostSim> host;
        if (restoreFirst)
            processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        host = std::make_unique<HostSim> (processor, 48000.0, 512);
        host->runSilence (1024);
        if (!restoreFirst)
            processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        host->runSilence (1024);
        EXPECT_EQ (getParameter (processor, ids::capture), 1.0f);
        // The switch shows as on, yet nothing is armed or recording: only turning it on during
        // play asks for a capture.
        EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::empty);
    }
}

TEST (Processor, TheStandaloneRunsOnItsOwnClockFromWhenAudioStarts)
{
    // JUCE gives this type to processors constructed while it is set. It is put back straight
    // after, or processors built by later tests would be standalone ones too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    SolvarProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor.getStandaloneClock().set (240.0, 3, 4); // bars of 0.75 s: 36000 samples
    setParameter (processor, ids::bars, 0.0f);        // 2 bars: 72000 samples
    HostSim host (processor, 48000.0, 500);
    host.setPlaying (false); // the player's own transport, which never plays, is not followed

    const auto input = signals::noise (2, 48000 * 4, 11);
    // Other noise for the first 10000 samples, so the request falls inside a bar. The parts below
    // are cut from the same positions of the input, which keeps its index equal to the clock's
    // sample count.
    host.run (signals::noise (2, 10000, 12));
    processor.getPublished().requestCapture(); // the Host trigger: the next bar line
    juce::AudioBuffer<float> part (2, 25500);
    for (int ch = 0; ch < 2; ++ch)
        part.copyFrom (ch, 0, input, ch, 10000, 25500);
    host.run (part); // up to sample 35500
    // At sample 35500 the bar line at 36000 is still 500 samples away.
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::armed);
    // Leaves 156500 samples, more than the 500 up to the bar line and the 72000 of the capture.
    juce::AudioBuffer<float> rest (2, input.getNumSamples() - 35500);
    for (int ch = 0; ch < 2; ++ch)
        rest.copyFrom (ch, 0, input, ch, 35500, rest.getNumSamples());
    host.run (rest);
    ASSERT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
    const auto& core = processor.getEngine().core();
    ASSERT_EQ (core.capturedLength(), 72000);
    // The capture's first sample is the one on the bar line.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (core.captureData (0)[i], input.getSample (0, 36000 + i)) << i;
    EXPECT_FLOAT_EQ (processor.getPublished().tempo.load(), 240.0f);
    EXPECT_EQ (processor.getPublished().meterNumerator.load(), 3);

    // Audio starting again counts bar lines from then.
    host.prepare (48000.0, 500);
    host.runSilence (1000);
    processor.getPublished().requestCapture();
    // 1000 + 34500 = 35500 samples since the restart, again 500 before a bar line. Had the clock
    // run on from the 192000 samples before, a line would have come after 24000 and the recording
    // would have started already.
    host.runSilence (34500);
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::armed);
    host.runSilence (1000);
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::recording);
}

// The whole text must be a plain decimal number, with spaces around it allowed. A trailing word,
// hexadecimal, a decimal comma or a value that is not finite gives 120. A number that can be read
// but lies outside the range goes to its nearest end, so "0" becomes 20 and "1e9" becomes 400.
TEST (Processor, TheStandaloneClockReadsAnUnreadableTempoSettingAsTheDefault)
{
    // What a damaged or hand-edited settings file could hold for the tempo.
    const std::pair<const char*, double> cases[] = {
        { "97.5", 97.5 },  { " 140 ", 140.0 }, { "0", 20.0 },    { "1e9", 400.0 }, { "abc", 120.0 },  { "", 120.0 },
        { "0x80", 120.0 }, { "12abc", 120.0 }, { "nan", 120.0 }, { "inf", 120.0 }, { "-inf", 120.0 }, { "1,5", 120.0 },
    };
    for (const auto& [text, want] : cases)
    {
        StandaloneClock clock;
        // Both steps are run together because the expected tempo is what the clock ends up with,
        // after the reading and the limits of set.
        clock.set (StandaloneClock::tempoFromSetting (text), 4, 4);
        EXPECT_EQ (clock.tempo(), want) << "'" << text << "'";
    }
}

TEST (Processor, TheStandaloneClockTakesOnlyATempoAndMeterItCanPlay)
{
    // What a damaged or hand-edited settings file could hand it.
    struct Case
    {
        double tempo;
        int numerator, denominator;
        double wantTempo;
        int wantNumerator, wantDenominator;
    };
    // Values that are not finite become 120, other tempos are held between 20 and 400, and the
    // numerator between 1 and 32. The denominator ends as a power of two no greater than 32: 3
    // becomes 4, 0 becomes 1 and 1000 becomes 32.
    const Case cases[] = {
        { 97.5, 7, 8, 97.5, 7, 8 },
        { std::numeric_limits<double>::quiet_NaN(), 4, 4, 120.0, 4, 4 },
        { std::numeric_limits<double>::infinity(), 0, 0, 120.0, 1, 1 },
        { 0.0, -3, 3, 20.0, 1, 4 },
        { 1.0e9, 1000, 1000, 400.0, 32, 32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.tempo << " " << c.numerator << "/" << c.denominator);
        StandaloneClock clock;
        clock.set (c.tempo, c.numerator, c.denominator);
        EXPECT_EQ (clock.tempo(), c.wantTempo);
        EXPECT_EQ (clock.numerator(), c.wantNumerator);
        EXPECT_EQ (clock.denominator(), c.wantDenominator);
        // Runs the clock for one second, so the position is calculated from the corrected values.
        // A NaN tempo or a zero denominator that got through would show up in it.
        clock.advance (48000, 48000.0);
        const auto position = clock.getPosition();
        ASSERT_TRUE (position.hasValue());
        EXPECT_TRUE (std::isfinite (*position->getPpqPosition()));
    }
}
