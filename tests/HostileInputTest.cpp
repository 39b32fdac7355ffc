// What a careless or hostile host can send: non-finite samples and parameter values.
#include "helpers/HostSim.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Quiet NaN makes every ordered comparison false, so a plain range check written as "x < lo or x >
// hi" lets it through; infinity is used below with both signs.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Switches the effects on and raises their mixes, so that a bad sample or value passes through the
// effect stages instead of round them.
void allEffectsOn (SolvarProcessor& p)
{
    for (const auto& [id, value] : std::initializer_list<std::pair<juce::String, float>>{ { ids::spaceOn, 1.0f },
                                                                                          { ids::reverb, 50.0f },
                                                                                          { ids::diffuse, 50.0f },
                                                                                          { ids::gateOn, 1.0f },
                                                                                          { ids::delayOn, 1.0f },
                                                                                          { ids::delayMix, 50.0f },
                                                                                          { ids::trigger, 1.0f },
                                                                                          { ids::bars, 0.0f } })
        setParameter (p, id, value);
}
} // namespace

TEST (HostileInput, NonFiniteSamplesNeverReachTheCaptureOrTheOutput)
{
    SolvarProcessor processor;
    allEffectsOn (processor);
    HostSim host (processor, 48000.0, 512);
    // At 240 bpm a beat lasts 0.25 s, so 2 bars of 4 beats last 2 s, or 96000 samples at 48 kHz.
    // The lengths used below rest on this.
    host.playHead.bpm = 240.0; // 2 bars = 2 s

    // The extra 4800 samples (0.1 s) run past the capture's end, so it can complete within this
    // one run.
    auto input = signals::sine (2, 96000 + 4800, 330.0, 48000.0, 0.3f);
    for (int i = 1000; i < 1100; ++i)
    {
        // The burst lies well inside the 96000 captured samples. The left channel gets NaN, the
        // right alternates: +inf at 1000, -inf at 1001. Adding those two gives NaN.
        input.setSample (0, i, notANumber);
        input.setSample (1, i, i % 2 == 0 ? inf : -inf);
    }
    processor.getPublished().requestCapture();
    const auto first = host.run (input);
    // The loop below reads the capture's memory directly, so the test stops here unless the
    // capture is ready.
    ASSERT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
    EXPECT_TRUE (signals::allFinite (first));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 96000; ++i)
            ASSERT_TRUE (std::isfinite (processor.getEngine().core().captureData (ch)[i])) << i;

    // A new, clean capture plays finite sound with every effect on.
    processor.getPublished().requestCapture();
    // The same processor is used again, so a bad value left over in an effect's state from the
    // first run would show up here.
    host.run (signals::sine (2, 96000 + 4800, 220.0, 48000.0, 0.3f));
    const auto played = host.runSilence (48000);
    EXPECT_TRUE (signals::allFinite (played));
    // Silence is finite too, so the level is checked as well. The input is silent by now, which
    // leaves the capture as the source of this sound.
    EXPECT_GT (signals::rms (played, 0, 24000, 24000), 0.01);
    EXPECT_TRUE (std::isfinite (processor.getPublished().inputPeaks[0].load()));
}

TEST (HostileInput, ANonFiniteParameterValueCountsAsTheLastGoodOne)
{
    for (const float bad : { notANumber, inf, -inf })
    {
        // Each bad value starts with a fresh processor and capture, so nothing carries over from
        // the one before.
        SolvarProcessor processor;
        allEffectsOn (processor);
        HostSim host (processor, 48000.0, 512);
        host.playHead.bpm = 240.0;
        processor.getPublished().requestCapture();
        host.run (signals::sine (2, 96000 + 4800, 330.0, 48000.0, 0.3f));
        ASSERT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);

        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            SCOPED_TRACE (ranged->getParameterID() + " = " + juce::String (bad));
            const float before = ranged->getValue();
            // Both ways a host reaches a value: the normalised setter and the raw value.
            ranged->setValue (bad);
            host.runSilence (512);
            // This store goes straight to the atomic in the parameter's own units, past the setter
            // and its normalised 0 to 1 range.
            processor.getParameterTree().getRawParameterValue (ranged->getParameterID())->store (bad);
            const auto during = host.runSilence (1024);
            ranged->setValue (before);
            const auto after = host.runSilence (4800);
            ASSERT_TRUE (signals::allFinite (during));
            ASSERT_TRUE (signals::allFinite (after));
        }
        // The finite checks above would also pass on a muted output, so after all parameters have
        // had their turn the capture must still be heard.
        EXPECT_GT (signals::rms (host.runSilence (4800), 0), 0.001) << "still playing";
    }
}
