/*
 * Checks the grain engine by recording synthetic signals into it and measuring the wet output it
 * then plays over silent input. The Engine fixture sets up the core, capture() fills the recording
 * in one block, and render() continues from wherever the previous call left off, so successive
 * renders form one unbroken stretch of playback. Where a test needs the play position rather than
 * the sound, it reads the head that the core publishes through the shared display. Expected levels
 * follow from the inputs, such as constants, ramps and seeded noise.
 */
#include "dsp/SolvarCore.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double rate = 48000.0;

// Drives a grain engine directly: records a capture, then renders wet output.
struct Engine
{
    // Settings go in before prepare(), and snapSmoothers() comes last, once both the settings and
    // the rate are known.
    explicit Engine (std::function<void (solvar::SolvarCore::Settings&)> configure = {})
    {
        core = std::make_unique<solvar::SolvarCore> (display);
        solvar::SolvarCore::Settings settings;
        // Cleared before configure runs, so a test that wants jitter can still turn it on.
        settings.jitter = 0.0f;
        if (configure)
            configure (settings);
        core->set (settings);
        core->prepare (rate);
        core->snapSmoothers();
    }

    // The announced length equals the block length, so this single call completes the capture. The
    // input is copied because processSplit takes writable pointers, and the wet output of this
    // block is thrown away. A mono input passes null for the right channel.
    void capture (const juce::AudioBuffer<float>& input)
    {
        core->startCapture (input.getNumSamples());
        auto copy = input;
        juce::AudioBuffer<float> wet (2, input.getNumSamples());
        core->processSplit (copy.getWritePointer (0), copy.getNumChannels() > 1 ? copy.getWritePointer (1) : nullptr,
                            copy.getNumSamples(), wet.getWritePointer (0), wet.getWritePointer (1));
    }

    // Wet output for silent input, in blocks of 256.
    juce::AudioBuffer<float> render (int samples, int channels = 2)
    {
        juce::AudioBuffer<float> dry (channels, samples), wet (2, samples);
        dry.clear();
        wet.clear();
        for (int at = 0; at < samples; at += 256)
        {
            // The last block may be shorter: 4800 samples make 18 blocks of 256 and one of 192.
            const int m = std::min (256, samples - at);
            core->processSplit (dry.getWritePointer (0, at), channels > 1 ? dry.getWritePointer (1, at) : nullptr, m,
                                wet.getWritePointer (0, at), channels > 1 ? wet.getWritePointer (1, at) : nullptr);
        }
        return wet;
    }

    // Declared before the core, which is constructed with it and keeps publishing to it; it must
    // be built first and destroyed last.
    CaptureDisplay display;
    std::unique_ptr<solvar::SolvarCore> core;
};

juce::AudioBuffer<float> constant (int samples, float value)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
    return buffer;
}

// Signed distance in pitch, 1200 to the octave: 220 against 440 gives -1200. One cent at 440 Hz is
// about 0.25 Hz.
double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}
} // namespace

TEST (SolvarCore, PitchLockKeepsTheFrequencyAndVarispeedFollowsTheStretch)
{
    // With varispeed the pitch is divided by the stretch, 440 / 2 = 220 and 440 / 0.5 = 880; with
    // pitch lock it stays at 440.
    const struct
    {
        bool varispeed;
        float stretch;
        double expected;
    } cases[] = { { false, 4.0f, 440.0 }, { false, 0.5f, 440.0 }, { true, 2.0f, 220.0 }, { true, 0.5f, 880.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stretch) + (c.varispeed ? " varispeed" : " pitch-lock"));
        Engine engine (
            [&] (auto& s)
            {
                s.stretch = c.stretch;
                s.varispeed = c.varispeed;
            });
        engine.capture (signals::sine (2, 96000, 440.0, rate));
        const auto wet = engine.render (96000);
        EXPECT_NEAR (cents (signals::frequency (wet, 4800, 48000, rate), c.expected), 0.0, 1.0);
    }
}

TEST (SolvarCore, SmoothWindowsSumToUnityAndHardGrainsMakeUpForTheirEdges)
{
    Engine smooth;
    smooth.capture (constant (48000, 0.5f));
    auto wet = smooth.render (24000);
    // With a constant input the output is 0.5 times the sum of the overlapping windows, so any
    // ripple in that sum shows directly. The first 50 ms are left out.
    for (int i = 2400; i < 24000; i += 7)
        ASSERT_NEAR (wet.getSample (0, i), 0.5f, 0.005f) << i;

    // Edge 20 ms, grain 30 ms: fade 720 of 1440 samples, amplitude 1 / sqrt (0.375).
    Engine hard (
        [] (auto& s)
        {
            s.hard = true;
            // 20 ms is 960 samples, and two such fades do not fit into a grain of 1440, so each is
            // held to half the grain.
            s.edgeMs = 20.0f;
            s.grainMs = 30.0f;
        });
    hard.capture (constant (48000, 0.5f));
    wet = hard.render (24000);
    const float peak = signals::peak (wet, 2400, 20000);
    // 0.375 is the mean square of a window that is raised cosine from end to end. Dividing by its
    // root makes up for the power lost in the fades, so the middle of a grain reaches 0.5 x 1.633
    // = 0.816.
    EXPECT_NEAR (peak, 0.5f / std::sqrt (0.375f), 0.005f);
}

TEST (SolvarCore, SoftClipBoundsTheWetSum)
{
    // 1.8 passes unchanged, while 3.0 is bent to 2 + tanh (3 - 2) = 2.76. As tanh stays below 1,
    // the curve approaches 3 without reaching it.
    for (const auto& [level, expected] : { std::pair{ 1.8f, 1.8f }, std::pair{ 3.0f, 2.0f + std::tanh (1.0f) } })
    {
        Engine engine;
        engine.capture (constant (48000, level));
        const auto wet = engine.render (24000);
        EXPECT_NEAR (wet.getSample (0, 12000), expected, 0.01f);
        EXPECT_LT (signals::peak (wet), 3.0f);
    }
}

TEST (SolvarCore, FreezeHoldsTheReadHeadWhileGrainsPlay)
{
    Engine engine ([] (auto& s) { s.freeze = true; });
    engine.capture (signals::sine (2, 48000, 300.0, rate));
    const auto wet = engine.render (4800);
    // Compared exactly below: a frozen head may not creep by even a rounding step.
    const float held = engine.display.readHead.load();
    const auto more = engine.render (48000);
    EXPECT_EQ (engine.display.readHead.load(), held);
    EXPECT_GT (signals::rms (more, 0), 0.1);
}

TEST (SolvarCore, ReversePlaysBackwardsAndKeepsItsPlace)
{
    // A rising ramp played at stretch 1 in reverse falls.
    Engine engine (
        [] (auto& s)
        {
            s.stretch = 1.0f;
            s.reverse = true;
            s.grainMs = 20.0f;
        });
    engine.capture (signals::ramp (2, 96000));
    const auto wet = engine.render (48000);
    // These two levels only explain a failure. The verdict rests on the sums below, left undivided
    // because both cover 4800 samples and only their order matters.
    const double early = signals::rms (wet, 0, 4800, 4800), late = signals::rms (wet, 0, 38400, 4800);
    double meanEarly = 0.0, meanLate = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        meanEarly += wet.getSample (0, 4800 + i);
        meanLate += wet.getSample (0, 38400 + i);
    }
    EXPECT_GT (meanEarly, meanLate) << early << " " << late;

    // Switching direction mirrors the read head: the published position stays put.
    const float before = engine.display.readHead.load();
    // A copy of the running settings, so that direction is the only thing that changes. The single
    // sample rendered afterwards lets the core publish its head again before playback has moved it
    // noticeably.
    auto forwards = engine.core->currentSettings();
    forwards.reverse = false;
    engine.core->set (forwards);
    engine.render (1);
    EXPECT_NEAR (engine.display.readHead.load(), before, 0.001f);
}

TEST (SolvarCore, TransportStopFadesTheWetAndResumesWhereItWas)
{
    Engine engine;
    engine.capture (signals::sine (2, 96000, 300.0, rate));
    engine.render (9600);
    engine.core->setRunning (false);
    // Sample 1200 is 25 ms after the stop, where the gain is exp (-25 / 8) = 0.044, so a sine of
    // amplitude 0.5 must be below about 0.022.
    const auto fading = engine.render (4800);
    // An 8 ms fade, exactly silent once the gain is below -66 dB (about 61 ms).
    EXPECT_LT (signals::peak (fading, 1200, 100), 0.5f * std::exp (-25.0f / 8.0f) * 1.01f);
    // Sample 3000 is 62.5 ms after the stop. An exponential fade alone would still leave a trace
    // here, so the exact zero shows that the gain is cut off.
    EXPECT_EQ (signals::peak (fading, 3000, 1800), 0.0f);
    // Taken once the fade is over; from here the head must stand still until the transport runs
    // again.
    const float held = engine.display.readHead.load();
    engine.render (9600);
    EXPECT_EQ (engine.display.readHead.load(), held);

    engine.core->setRunning (true);
    const auto resumed = engine.render (9600);
    EXPECT_GT (engine.display.readHead.load(), held);
    EXPECT_GT (signals::rms (resumed, 0, 4800, 4800), 0.1);
}

TEST (SolvarCore, SameInputGivesTheSameOutput)
{
    const auto settings = [] (auto& s)
    {
        s.jitter = 0.6f;
        s.scatter = 0.7f;
        s.pitchScatter = 5.0f;
        s.spread = 1.0f;
        s.hard = true;
    };
    // Two separate engines with the random settings turned up: equal output means that each starts
    // from the same random state and shares nothing with the other.
    Engine a (settings), b (settings);
    const auto input = signals::noise (2, 48000, 17);
    a.capture (input);
    b.capture (input);
    const auto wa = a.render (48000), wb = b.render (48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (wa.getSample (ch, i), wb.getSample (ch, i));
    // Guards against passing on two equal silences.
    EXPECT_GT (signals::rms (wa, 0), 0.01);
}

TEST (SolvarCore, MonoInterpolatesOnlyTheLeftChannel)
{
    Engine engine;
    juce::AudioBuffer<float> mono (1, 48000);
    mono.copyFrom (0, 0, signals::sine (1, 48000, 500.0, rate), 0, 0, 48000);
    // Done by hand because Engine::capture always hands over a right wet channel, and here both
    // right pointers must be null.
    engine.core->startCapture (48000);
    juce::AudioBuffer<float> wet (2, 48000);
    wet.clear();
    engine.core->processSplit (mono.getWritePointer (0), nullptr, 48000, wet.getWritePointer (0), nullptr);
    const auto out = engine.render (9600, 1);
    EXPECT_GT (signals::rms (out, 0), 0.1);
    // Exactly zero, since the core is given no right output and that channel keeps the zeros
    // render() cleared it to.
    EXPECT_EQ (signals::rms (out, 1), 0.0);
}

TEST (SolvarCore, InterpolatorReproducesBandLimitedSignals)
{
    Engine engine;
    const auto sine = signals::sine (2, 4800, 1000.0, rate);
    engine.capture (sine);
    const float* channel = engine.core->captureData (0);
    // A whole sample, a quarter, a half and seven eighths, all well inside the capture. Mirrored,
    // 100.25 reads 4698.75, which is clear of the ends as well.
    for (double position : { 100.0, 100.25, 1234.5, 2000.875 })
    {
        const double expected = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * position / rate);
        EXPECT_NEAR (engine.core->readSinc (channel, 4800, position, false), expected, 1.0e-3) << position;
        // Mirrored: reader position p reads capture sample length - 1 - p.
        const double mirrored =
            0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (4799.0 - position) / rate);
        EXPECT_NEAR (engine.core->readSinc (channel, 4800, position, true), mirrored, 1.0e-3) << position;
    }
}

TEST (SolvarCore, ScatterDropsAndRepeatsGrainsAtItsRates)
{
    // Hard 20 ms grains, one after another: each grain slot is either silent
    // (dropped), a copy of the slot before it (repeated) or new audio. At full
    // scatter 35 % of the slots drop, and 35 % of those that follow a sounding
    // grain repeat it: 0.35 x 0.65 = 23 % of all slots.
    Engine engine (
        [] (auto& s)
        {
            s.hard = true;
            s.grainMs = 20.0f;
            s.scatter = 1.0f;
            s.stretch = 2.0f;
        });
    // At stretch 2 neighbouring grains start 480 samples apart and share part of their source, but
    // shifted noise does not match itself, so only a true repeat compares equal.
    engine.capture (signals::noise (2, 96000, 11, 0.3f));
    const int g = 960;
    const int slots = 1500;
    const auto wet = engine.render (g * (slots + 2));

    // Slot k sounds from sample k * g - 1 of this render (the first grain began
    // on the capture's last sample); compare the middle of each slot, clear of its edges.
    const auto slotAt = [&] (int k) { return k * g - 1 + g / 4; };
    int dropped = 0, repeated = 0, counted = 0;
    // Slot 0 began one sample before this render and is left out of the comparisons. Slot 2, for
    // example, is measured over samples 2159 to 2638.
    for (int k = 2; k < slots; ++k)
    {
        const int at = slotAt (k), before = slotAt (k - 1);
        const bool silent = signals::peak (wet, at, g / 2) < 1.0e-6f;
        float difference = 0.0f;
        for (int i = 0; i < g / 2; ++i)
            difference = std::max (difference, std::abs (wet.getSample (0, at + i) - wet.getSample (0, before + i)));
        const bool previousSilent = signals::peak (wet, before, g / 2) < 1.0e-6f;
        dropped += silent ? 1 : 0;
        // Two silent slots in a row also differ by nothing, so both must sound before a match
        // counts as a repeat.
        repeated += !silent && !previousSilent && difference < 1.0e-6f ? 1 : 0;
        ++counted;
    }
    // Over 1498 independent draws the standard deviation of this share is about 0.012, so the
    // tolerance is a little over three of them.
    EXPECT_NEAR (dropped / static_cast<double> (counted), 0.35, 0.04);
    EXPECT_NEAR (repeated / static_cast<double> (counted), 0.35 * 0.65, 0.04);

    // Without scatter nothing drops and nothing repeats.
    Engine plain (
        [] (auto& s)
        {
            s.hard = true;
            s.grainMs = 20.0f;
            s.stretch = 2.0f;
        });
    plain.capture (signals::noise (2, 96000, 11, 0.3f));
    const auto steady = plain.render (g * 200);
    // A single silent slot fails the test; at a drop rate of 35 % a run of 196 sounding slots
    // would not come about by chance.
    for (int k = 2; k < 198; ++k)
        ASSERT_GT (signals::peak (steady, slotAt (k), g / 2), 1.0e-3f) << k;
}
