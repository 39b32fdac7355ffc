// A capture kept with the project: saved after the parameters, restored
// READY with the same samples and the same sound, and never half-restored.
#include "SavedCapture.h"
#include "helpers/HostSim.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
constexpr int block = 480; // 2 bars at 240 per minute are 96000 samples: 200 blocks

// An instance that keeps its capture, with a capture of noise just completed
// at the end of a block. Level match off: its windows run from the capture's
// start, which a restored capture does not share.
struct Recorded
{
    Recorded()
    {
        setParameter (processor, ids::trigger, 1.0f);
        setParameter (processor, ids::bars, 0.0f);
        setParameter (processor, ids::level, 0.0f);
        setParameter (processor, ids::stretch, 8.0f);
        processor.setKeepCaptureInProject (true);
        host.playHead.bpm = 240.0;
        processor.getPublished().requestCapture();
        host.run (signals::noise (2, 96000, 5));
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        return saved;
    }

    SolvarProcessor processor;
    HostSim host{ processor, 48000.0, block };
};

size_t xmlSize (const juce::MemoryBlock& state)
{
    return 9 + juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (state.getData(), 4));
}

CaptureStatus statusAfterABlock (SolvarProcessor& processor, HostSim& host)
{
    host.runSilence (block);
    return processor.getPublished().captureStatus();
}
} // namespace

TEST (SavedCapture, RestoresReadyWithTheSameSamplesAndTheSameSound)
{
    Recorded original;
    ASSERT_EQ (original.processor.getPublished().captureStatus(), CaptureStatus::ready);
    const auto saved = original.state();
    const auto& core = original.processor.getEngine().core();
    ASSERT_EQ (core.capturedLength(), 96000);

    SolvarProcessor restored;
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_TRUE (restored.keepsCaptureInProject());
    // Saved again before it ever played, it still holds the capture.
    juce::MemoryBlock unplayed;
    restored.getStateInformation (unplayed);
    EXPECT_EQ (unplayed, saved);
    EXPECT_EQ (getParameter (restored, ids::stretch), 8.0f);
    HostSim host (restored, 48000.0, block);
    host.playHead.bpm = 240.0;
    host.playHead.ppq = original.host.playHead.ppq;
    const auto played = host.runSilence (48000);
    ASSERT_EQ (restored.getPublished().captureStatus(), CaptureStatus::ready);
    const auto& again = restored.getEngine().core();
    ASSERT_EQ (again.capturedLength(), 96000);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (again.captureData (ch), core.captureData (ch), 96000 * sizeof (float)), 0);

    // The original's first grain sample was the capture's last one, under its
    // dry input; from the next sample on, both play the same grains into
    // silence. The engine's level match measures 10 ms windows from the
    // capture's start, which the restored one begins a sample later: that
    // hair is all that differs.
    const auto reference = original.host.runSilence (48000);
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 1; i < 48000; ++i)
            worst = std::max (worst, std::abs (played.getSample (ch, i) - reference.getSample (ch, i - 1)));
    EXPECT_GT (signals::peak (reference, 4800), 0.1f);
    EXPECT_LT (worst, 1.0e-3f);
}

TEST (SavedCapture, OnlyWhenChosenAndReadyAndEitherWayTheStateReadsAsBefore)
{
    Recorded original;
    const auto with = original.state();
    original.processor.setKeepCaptureInProject (false);
    const auto without = original.state();
    EXPECT_EQ (without.getSize(), xmlSize (without)); // the XML alone, as before
    EXPECT_GT (with.getSize(), xmlSize (with) + 100000);
    // Noise is the hardest case for the compression: it stays near its raw size.
    EXPECT_LT (with.getSize(), xmlSize (with) + 96000 * 8 + 4096);

    // Kept but empty: nothing after the XML.
    SolvarProcessor empty;
    empty.setKeepCaptureInProject (true);
    juce::MemoryBlock emptyState;
    empty.getStateInformation (emptyState);
    EXPECT_EQ (emptyState.getSize(), xmlSize (emptyState));

    // A state without the capture leaves a new instance EMPTY.
    SolvarProcessor restored;
    restored.setStateInformation (without.getData(), static_cast<int> (without.getSize()));
    HostSim host (restored, 48000.0, block);
    EXPECT_EQ (statusAfterABlock (restored, host), CaptureStatus::empty);
    EXPECT_EQ (getParameter (restored, ids::stretch), 8.0f);
    EXPECT_FALSE (restored.keepsCaptureInProject());

    // Read by a reader that knows only the XML, the state with the capture gives the same parameters.
    struct XmlOnly : juce::AudioProcessor
    {
        using juce::AudioProcessor::getXmlFromBinary;
    };
    const auto xml = XmlOnly::getXmlFromBinary (with.getData(), static_cast<int> (with.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
}

TEST (SavedCapture, DamagedCaptureDataRestoresTheParametersAndNoCapture)
{
    Recorded original;
    const auto saved = original.state();
    const size_t at = xmlSize (saved); // the capture's header
    const size_t header = 44;

    struct Damage
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> apply;
    };
    const auto flip = [] (size_t offset) { return [offset] (juce::MemoryBlock& b) { b[offset] ^= 0x5a; }; };
    const auto cut = [] (size_t length) { return [length] (juce::MemoryBlock& b) { b.setSize (length); }; };
    const Damage cases[] = {
        { "cut inside the header", cut (at + 20) },
        { "cut after the header", cut (at + header) },
        { "cut in the middle of the samples", cut (at + header + (saved.getSize() - at - header) / 2) },
        { "last byte missing", cut (saved.getSize() - 1) },
        { "wrong tag", flip (at) },
        { "frame count changed", flip (at + 16) },
        { "checksum changed", flip (at + 28) },
        { "a sample byte changed", flip (saved.getSize() - 5000) },
        { "a byte of the compressed stream's start changed", flip (at + header + 3) },
    };
    for (const auto& damage : cases)
    {
        SCOPED_TRACE (damage.what);
        auto broken = saved;
        damage.apply (broken);
        SolvarProcessor restored;
        restored.setStateInformation (broken.getData(), static_cast<int> (broken.getSize()));
        HostSim host (restored, 48000.0, block);
        EXPECT_EQ (statusAfterABlock (restored, host), CaptureStatus::empty);
        EXPECT_EQ (getParameter (restored, ids::stretch), 8.0f);
        EXPECT_EQ (restored.getEngine().core().capturedLength(), 0);
    }
}

TEST (SavedCapture, ArrivesWhilePlayingAndAtAnotherRate)
{
    // A tone, so that the restored capture's pitch shows the rate was converted.
    SolvarProcessor original;
    setParameter (original, ids::trigger, 1.0f);
    setParameter (original, ids::bars, 0.0f);
    original.setKeepCaptureInProject (true);
    {
        HostSim host (original, 48000.0, 512);
        host.playHead.bpm = 240.0;
        original.getPublished().requestCapture();
        host.run (signals::sine (2, 96000 + 512, 440.0, 48000.0, 0.3f));
        ASSERT_EQ (original.getPublished().captureStatus(), CaptureStatus::ready);
    }
    juce::MemoryBlock saved;
    original.getStateInformation (saved);

    SolvarProcessor restored;
    setParameter (restored, ids::mode, 0.0f);
    HostSim host (restored, 44100.0, 512);
    host.runSilence (4096);
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (statusAfterABlock (restored, host), CaptureStatus::ready);
    EXPECT_NEAR (static_cast<double> (restored.getEngine().core().capturedLength()), 88200.0, 1.0);
    const auto played = host.runSilence (44100);
    EXPECT_NEAR (signals::frequency (played, 22050, 8820, 44100.0), 440.0, 2.0);
}

TEST (SavedCapture, SavedAndRestoredWhileTheAudioRuns)
{
    Recorded instance;
    const auto first = instance.state();
    const std::vector<float> left (instance.processor.getEngine().core().captureData (0),
                                   instance.processor.getEngine().core().captureData (0) + 96000);
    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            while (!stop.load())
                instance.host.runSilence (4096);
        });
    for (int round = 0; round < 4; ++round)
    {
        // Saved while it plays, and handed back to the audio thread, which adopts it.
        const auto saved = instance.state();
        EXPECT_GT (saved.getSize(), xmlSize (saved) + 100000);
        instance.processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
        for (int waited = 0; waited < 400 && instance.processor.getEngine().captureOfferWaiting(); ++waited)
            juce::Thread::sleep (5);
    }
    stop.store (true);
    audio.join();
    EXPECT_EQ (instance.processor.getPublished().captureStatus(), CaptureStatus::ready);
    EXPECT_EQ (std::memcmp (instance.processor.getEngine().core().captureData (0), left.data(), left.size() * 4), 0);
}

TEST (SavedCapture, SamplesThatAreNotNumbersComeBackAsSilence)
{
    // A well-formed capture part whose samples a damaged or hostile project filled with NaN and infinity.
    SolvarProcessor source;
    source.setKeepCaptureInProject (true);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    auto samples = signals::sine (2, 9600, 440.0, 48000.0, 0.3f);
    for (int i = 0; i < 9600; i += 7)
        samples.setSample (
            i % 2, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
    SavedCapture::append (state, samples.getReadPointer (0), samples.getReadPointer (1), 9600, 48000.0);

    SolvarProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    HostSim host (restored, 48000.0, 512);
    const auto played = host.runSilence (48000);
    ASSERT_EQ (restored.getPublished().captureStatus(), CaptureStatus::ready);
    const auto& core = restored.getEngine().core();
    ASSERT_EQ (core.capturedLength(), 9600);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 9600; ++i)
            ASSERT_TRUE (std::isfinite (core.captureData (ch)[i])) << ch << " " << i;
    EXPECT_EQ (core.captureData (0)[0], 0.0f); // was NaN
    EXPECT_TRUE (signals::allFinite (played));
    EXPECT_GT (signals::peak (played, 24000), 0.01f);
}
