// A capture kept with the project: saved after the parameters, restored
// READY with the same samples and the same sound, and never half-restored.
#include "SavedCapture.h"
#include "helpers/HostSim.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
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

// The state of an instance that keeps its capture, holding the given samples as that capture.
juce::MemoryBlock keptState (const juce::AudioBuffer<float>& samples, double rate)
{
    SolvarProcessor source;
    source.setKeepCaptureInProject (true);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    SavedCapture::append (state, samples.getReadPointer (0), samples.getReadPointer (samples.getNumChannels() - 1),
                          samples.getNumSamples(), rate);
    return state;
}

void restore (SolvarProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

juce::MemoryBlock saveOf (SolvarProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// The engine's capture, one channel, as a buffer.
juce::AudioBuffer<float> engineCapture (const SolvarProcessor& processor, int channel = 0)
{
    const auto& core = processor.getEngine().core();
    const auto length = static_cast<int> (core.capturedLength());
    juce::AudioBuffer<float> out (1, length);
    out.copyFrom (0, 0, core.captureData (channel), length);
    return out;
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
    auto samples = signals::sine (2, 9600, 440.0, 48000.0, 0.3f);
    for (int i = 0; i < 9600; i += 7)
        samples.setSample (
            i % 2, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity());
    const auto state = keptState (samples, 48000.0);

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

TEST (SavedCapture, SavedBeforeTheFirstBlockStillHoldsTheRestoredCapture)
{
    Recorded original;
    const auto saved = original.state();
    // Restored before or after the prepare, at the capture's rate or another,
    // then saved (as a host's autosave or undo snapshot does) before any block.
    struct Case
    {
        bool restoreFirst;
        double rate;
    };
    for (const auto& c :
         { Case{ true, 48000.0 }, Case{ false, 48000.0 }, Case{ true, 44100.0 }, Case{ false, 96000.0 } })
    {
        SCOPED_TRACE (std::to_string (c.restoreFirst) + " " + std::to_string (c.rate));
        SolvarProcessor restored;
        std::optional<HostSim> host;
        if (c.restoreFirst)
            restore (restored, saved);
        host.emplace (restored, c.rate, block);
        if (!c.restoreFirst)
            restore (restored, saved);
        EXPECT_EQ (saveOf (restored), saved);
        EXPECT_EQ (statusAfterABlock (restored, *host), CaptureStatus::ready);
        EXPECT_EQ (saveOf (restored), saved); // as it came, while it is the capture that plays
    }
}

TEST (SavedCapture, APrepareAtAnotherRateConvertsTheRestoredCaptureAgain)
{
    Recorded original;
    const auto saved = original.state();
    const auto& source = original.processor.getEngine().core();
    for (bool blockBetween : { false, true })
    {
        SCOPED_TRACE (blockBetween);
        SolvarProcessor restored;
        restore (restored, saved);
        HostSim host (restored, 44100.0, block);
        if (blockBetween)
        {
            ASSERT_EQ (statusAfterABlock (restored, host), CaptureStatus::ready);
            ASSERT_NEAR (static_cast<double> (restored.getEngine().core().capturedLength()), 88200.0, 1.0);
        }
        host.prepare (48000.0, block);
        ASSERT_EQ (statusAfterABlock (restored, host), CaptureStatus::ready);
        // Converted from the capture as it came, not from the 44.1 kHz copy: the samples are the original's.
        const auto& core = restored.getEngine().core();
        ASSERT_EQ (core.capturedLength(), 96000);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (core.captureData (ch), source.captureData (ch), 96000 * sizeof (float)), 0);
        EXPECT_EQ (saveOf (restored), saved);
    }
}

TEST (SavedCapture, ARecordingReplacesTheRestoredCaptureInTheNextSave)
{
    Recorded original;
    const auto saved = original.state();
    SolvarProcessor restored;
    restore (restored, saved);
    setParameter (restored, ids::trigger, 1.0f);
    HostSim host (restored, 48000.0, block);
    host.playHead.bpm = 240.0;
    ASSERT_EQ (statusAfterABlock (restored, host), CaptureStatus::ready);
    restored.getPublished().requestCapture();
    host.runSilence (block);
    // Recording: there is no whole capture to save.
    EXPECT_EQ (saveOf (restored).getSize(), xmlSize (saveOf (restored)));
    host.run (signals::sine (2, 96000, 330.0, 48000.0, 0.25f));
    ASSERT_EQ (restored.getPublished().captureStatus(), CaptureStatus::ready);
    const auto again = saveOf (restored);
    const auto read = SavedCapture::read (again.getData(), again.getSize());
    ASSERT_TRUE (read.has_value());
    const auto transfer = read->convert (48000.0);
    ASSERT_NE (transfer, nullptr);
    EXPECT_EQ (std::memcmp (transfer->left.data(), restored.getEngine().core().captureData (0), 96000 * 4), 0);
}

TEST (SavedCapture, ARestoredCaptureObeysTheRecordingLengthRules)
{
    // A recording lasts at least 0.1 s; a stored capture shorter than that is
    // refused, and one of 0.1 s at another rate is still 0.1 s once converted.
    struct Case
    {
        int frames;
        double rate;
        CaptureStatus status;
        int64_t length;
    };
    const Case cases[] = {
        { 1, 48000.0, CaptureStatus::empty, 0 },       { 4799, 48000.0, CaptureStatus::empty, 0 },
        { 4800, 48000.0, CaptureStatus::ready, 4800 }, { 4410, 44100.0, CaptureStatus::ready, 4800 },
        { 4409, 44100.0, CaptureStatus::empty, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.frames) + " at " + std::to_string (c.rate));
        const auto state =
            keptState (juce::AudioBuffer<float> (signals::sine (2, c.frames, 440.0, c.rate, 0.5f)), c.rate);
        SolvarProcessor restored;
        restore (restored, state);
        HostSim host (restored, 48000.0, block);
        const auto played = host.runSilence (4800);
        EXPECT_EQ (restored.getPublished().captureStatus(), c.status);
        EXPECT_EQ (restored.getEngine().core().capturedLength(), c.length);
        if (c.status == CaptureStatus::empty)
        {
            EXPECT_EQ (signals::peak (played), 0.0f);
            const auto again = saveOf (restored);
            EXPECT_EQ (again.getSize(), xmlSize (again)); // not kept either
        }
    }
}

TEST (SavedCapture, DownsamplingFiltersWhatTheNewRateCannotHold)
{
    // A capture at 96 kHz restored at 48 kHz: a tone above the new Nyquist
    // frequency must not fold back as an alias; one below it stays as it was.
    struct Case
    {
        double tone;
        double from, to;
        bool kept;
    };
    const Case cases[] = {
        { 30000.0, 96000.0, 48000.0, false },  { 25000.0, 96000.0, 44100.0, false },
        { 10000.0, 96000.0, 48000.0, true },   { 1000.0, 96000.0, 48000.0, true },
        { 15000.0, 44100.0, 48000.0, true },   { 18000.0, 192000.0, 44100.0, true },
        { 60000.0, 192000.0, 44100.0, false },
    };
    constexpr float amplitude = 0.5f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.tone) + " Hz from " + std::to_string (c.from) + " to " + std::to_string (c.to));
        const auto frames = static_cast<int> (c.from); // one second
        const auto state = keptState (signals::sine (2, frames, c.tone, c.from, amplitude), c.from);
        SolvarProcessor restored;
        restore (restored, state);
        HostSim host (restored, c.to, block);
        ASSERT_EQ (statusAfterABlock (restored, host), CaptureStatus::ready);
        const auto capture = engineCapture (restored);
        ASSERT_NEAR (capture.getNumSamples(), c.to, 1.0);
        // Away from the capture's two ends, where the filter sees silence beyond them.
        const int edge = static_cast<int> (c.to / 100.0);
        const double level = signals::rms (capture, 0, edge, capture.getNumSamples() - 2 * edge);
        const double input = amplitude / std::sqrt (2.0);
        if (c.kept)
        {
            EXPECT_NEAR (juce::Decibels::gainToDecibels (level / input), 0.0, 0.1);
            EXPECT_NEAR (signals::frequency (capture, edge, capture.getNumSamples() - 2 * edge, c.to), c.tone,
                         c.tone * 1.0e-4);
        }
        else
        {
            EXPECT_LT (juce::Decibels::gainToDecibels (level / input), -60.0);
        }
    }
}

TEST (SavedCapture, ASaveRacingANewCaptureIsNeverTorn)
{
    // Each capture a different constant: a saved capture holding two values
    // would be a mix of two captures under a valid checksum.
    SolvarProcessor processor;
    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::bars, 0.0f);
    processor.setKeepCaptureInProject (true);
    HostSim host (processor, 48000.0, 480);
    host.playHead.bpm = 400.0;
    host.playHead.numerator = 1;
    host.playHead.denominator = 16; // 2 bars of 75 ms: each capture records the shortest 0.1 s
    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> input (2, 480);
            for (int value = 1; !stop.load(); ++value)
            {
                input.clear();
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (input.getWritePointer (ch),
                                                       0.001f * static_cast<float> (value % 500 + 1), 480);
                processor.getPublished().requestCapture();
                // 10 blocks record it; it stays READY for 0 to 39 more. A
                // pause after each block, so that saves fall everywhere in that cycle.
                for (int blocks = 0; blocks < 10 + value % 40; ++blocks)
                {
                    host.run (input);
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            }
        });

    int withCapture = 0, torn = 0, saves = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [start] { return juce::Time::getMillisecondCounterHiRes() - start; };
    while (elapsed() < 2000.0 || (withCapture < 50 && elapsed() < 60000.0))
    {
        const auto state = saveOf (processor);
        ++saves;
        const auto saved = SavedCapture::read (state.getData(), state.getSize());
        if (!saved)
            continue;
        ++withCapture;
        const auto transfer = saved->convert (48000.0);
        ASSERT_NE (transfer, nullptr);
        const float first = transfer->left[0];
        for (int64_t i = 0; i < transfer->length; ++i)
            if (transfer->left[static_cast<size_t> (i)] != first || transfer->right[static_cast<size_t> (i)] != first)
            {
                ++torn;
                break;
            }
    }
    stop.store (true);
    audio.join();
    EXPECT_GE (withCapture, 50) << "of " << saves;
    EXPECT_EQ (torn, 0) << "of " << withCapture << " in " << saves;
}

TEST (SavedCapture, SavesRestoresAndPreparesOnDifferentThreads)
{
    // A host may save on one thread, restore on another and prepare (then
    // play) on a third. Prepares at new rates reallocate the engine's capture,
    // and every restore frees the buffers the last adoption left behind: no
    // save may read either while it happens.
    Recorded source;
    const auto first = source.state();
    const auto second = keptState (signals::sine (2, 24000, 220.0, 48000.0, 0.4f), 48000.0);

    SolvarProcessor processor;
    restore (processor, first);
    std::atomic<bool> stop{ false };
    std::atomic<int> savedWithCapture{ 0 }, damaged{ 0 };
    std::thread audio (
        [&]
        {
            HostSim host (processor, 48000.0, 512);
            for (int round = 0; !stop.load(); ++round)
            {
                host.prepare (round % 2 == 0 ? 44100.0 : 48000.0, 512);
                host.runSilence (512 * 8);
            }
        });
    std::thread restorer (
        [&]
        {
            for (int round = 0; !stop.load(); ++round)
            {
                const auto& state = round % 2 == 0 ? second : first;
                restore (processor, state);
                juce::Thread::sleep (1);
            }
        });
    const auto until = juce::Time::getMillisecondCounterHiRes() + 3000.0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (state.getSize() == xmlSize (state))
            continue;
        ++savedWithCapture;
        if (!SavedCapture::read (state.getData(), state.getSize()))
            ++damaged;
    }
    stop.store (true);
    audio.join();
    restorer.join();
    EXPECT_GT (savedWithCapture.load(), 0);
    EXPECT_EQ (damaged.load(), 0);
}
