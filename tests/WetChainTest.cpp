// The wet chain inside the processor: effect order, level mechanisms, the
// limiter's ceiling, the scope's history and the reverb's reload.
#include "helpers/HostSim.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// A processor that has captured two bars of a chord at 240 BPM and plays it.
struct Playing
{
    // With toneHz the capture is that one sine instead of the chord.
    explicit Playing (int channels = 2, std::function<void (SolvarProcessor&)> configure = {}, double toneHz = 0.0)
        : host (processor, 48000.0, 512, channels)
    {
        setParameter (processor, ids::trigger, 1.0f);
        setParameter (processor, ids::bars, 0.0f);
        setParameter (processor, ids::jitter, 0.0f);
        if (configure)
            configure (processor);
        host.playHead.bpm = 240.0;
        processor.getPublished().captureRequest.store (true);
        auto chord = signals::sine (channels, 96000, 220.0, 48000.0, 0.3f);
        chord.addFrom (0, 0, signals::sine (1, 96000, 330.0, 48000.0, 0.2f), 0, 0, 96000);
        host.run (toneHz > 0.0 ? signals::sine (channels, 96000, toneHz, 48000.0, 0.3f) : chord);
    }

    // The wet output alone: mix 100 % and silent input.
    juce::AudioBuffer<float> wet (int samples) { return host.runSilence (samples); }

    SolvarProcessor processor;
    HostSim host;
};

void allEffectsOn (SolvarProcessor& p)
{
    setParameter (p, ids::spaceOn, 1.0f);
    setParameter (p, ids::reverb, 60.0f);
    setParameter (p, ids::diffuse, 50.0f);
    setParameter (p, ids::gateOn, 1.0f);
    setParameter (p, ids::gatePreset, 2.0f);
    setParameter (p, ids::delayOn, 1.0f);
    setParameter (p, ids::delayMix, 70.0f);
    setParameter (p, ids::delayFeedback, 60.0f);
}
} // namespace

TEST (WetChain, EachEffectOrderGivesItsOwnResult)
{
    std::vector<juce::AudioBuffer<float>> outputs;
    for (int order = 0; order < 6; ++order)
    {
        Playing playing (2,
                         [order] (SolvarProcessor& p)
                         {
                             allEffectsOn (p);
                             // Echoes 1.5 gate steps apart fall in the gate's closed half,
                             // so where the gate sits against the delay is audible.
                             setParameter (p, ids::delayTime, 2.0f);
                             setParameter (p, ids::fxOrder, static_cast<float> (order));
                         });
        playing.processor.reloadSpaceIfChanged();
        outputs.push_back (playing.wet (48000));
        ASSERT_TRUE (signals::allFinite (outputs.back()));
        EXPECT_GT (signals::rms (outputs.back(), 0), 0.01) << order;
    }
    for (size_t a = 0; a < outputs.size(); ++a)
        for (size_t b = a + 1; b < outputs.size(); ++b)
        {
            double difference = 0.0;
            for (int i = 0; i < 48000; ++i)
                difference = std::max (difference, std::abs (static_cast<double> (outputs[a].getSample (0, i) -
                                                                                  outputs[b].getSample (0, i))));
            EXPECT_GT (difference, 1.0e-3) << "orders " << a << " and " << b;
        }
}

TEST (WetChain, NoWetSampleAboveTheCeilingForLoudCaptures)
{
    for (int channels : { 1, 2 })
    {
        SolvarProcessor processor;
        setParameter (processor, ids::trigger, 1.0f);
        setParameter (processor, ids::bars, 0.0f);
        setParameter (processor, ids::inGain, 24.0f); // bursts far over full scale
        setParameter (processor, ids::delayOn, 1.0f);
        setParameter (processor, ids::delayMix, 100.0f);
        setParameter (processor, ids::delayFeedback, 95.0f);
        setParameter (processor, ids::level, 0.0f);
        HostSim host (processor, 48000.0, 256, channels);
        host.playHead.bpm = 240.0;
        processor.getPublished().captureRequest.store (true);
        host.run (signals::noise (channels, 96000, 4, 1.0f));
        const auto out = host.runSilence (96000, { 256, 31, 700 });
        EXPECT_LE (signals::peak (out), 0.99f * 1.00001f);
        EXPECT_GT (signals::peak (out), 0.9f);
    }
}

TEST (WetChain, LevelMatchSettlesWithinItsBoundsAndHoldsWhenStopped)
{
    // A loud delay with high feedback adds far more than 9 dB: the gain stops at 0.35.
    // 256 Hz fits the 1/16 delay at 240 BPM (62.5 ms) whole, so the echoes build up.
    Playing loud (
        2,
        [] (SolvarProcessor& p)
        {
            setParameter (p, ids::delayOn, 1.0f);
            setParameter (p, ids::delayMix, 100.0f);
            setParameter (p, ids::delayFeedback, 95.0f);
            setParameter (p, ids::delayTime, 0.0f);
        },
        true);
    loud.wet (48000 * 12);
    const auto& match = loud.processor.getEngine().levelMatch();
    EXPECT_NEAR (match.levelGainTarget(), 0.35f, 0.01f);
    EXPECT_GE (match.levelGainTarget(), 0.35f - 1.0e-6f);
    EXPECT_GE (match.engineGainTarget(), 0.4f - 1.0e-6f);
    EXPECT_LE (match.engineGainTarget(), 4.0f + 1.0e-6f);

    loud.host.setPlaying (false);
    const float held = match.levelGainTarget();
    loud.wet (48000 * 2);
    EXPECT_EQ (match.levelGainTarget(), held);

    // Level match off: the gain glides back to exactly 1.
    setParameter (loud.processor, ids::level, 0.0f);
    loud.host.setPlaying (true);
    loud.wet (48000 * 15);
    EXPECT_EQ (match.levelGainTarget(), 1.0f);
    EXPECT_EQ (match.levelGain(), 1.0f);
}

TEST (WetChain, EngineLevelMatchIsUnityUntilReadyAndResetsOnANewCapture)
{
    Playing playing;
    const auto& match = playing.processor.getEngine().levelMatch();
    playing.wet (48000 * 4);
    EXPECT_NE (match.engineGainTarget(), 1.0f);

    playing.processor.getPublished().captureRequest.store (true);
    playing.host.runSilence (1); // the capture starts at this block's only sample
    EXPECT_EQ (match.engineGain(), 1.0f);
    EXPECT_EQ (match.engineGainTarget(), 1.0f);
    EXPECT_EQ (match.levelGain(), 1.0f);
    EXPECT_EQ (match.levelGainTarget(), 1.0f);
}

TEST (WetChain, ScopeHistoryTakesAnEntryEvery40thOfASecond)
{
    Playing playing;
    const int before = playing.processor.getPublished().wetHistoryCount.load();
    playing.wet (48000 * 5);
    // An entry covers a 40th of a second, plus at most one sub-block (10 ms here).
    const int written = playing.processor.getPublished().wetHistoryCount.load() - before;
    EXPECT_LE (written, 200);
    EXPECT_GE (written, static_cast<int> (5.0 / (0.025 + 0.01)));
    float loudest = 0.0f;
    for (const auto& entry : playing.processor.getPublished().wetHistory)
        loudest = std::max (loudest, entry.load());
    EXPECT_GT (loudest, 0.05f);
    EXPECT_LE (loudest, 0.99f * 1.00001f);
}

TEST (WetChain, TypeChangeReachesTheReverbWithoutTheAudioThreadWaiting)
{
    Playing playing (2, allEffectsOn);
    EXPECT_EQ (playing.processor.getEngine().loadedSpaceType(), 0);
    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            while (!stop.load())
            {
                const auto out = playing.host.runSilence (512);
                ASSERT_TRUE (signals::allFinite (out));
            }
        });
    for (float type : { 1.0f, 2.0f, 0.0f, 2.0f })
    {
        setParameter (playing.processor, ids::spaceType, type);
        playing.processor.reloadSpaceIfChanged(); // what the 125 ms timer does
        EXPECT_EQ (playing.processor.getEngine().requestedSpaceType(), static_cast<int> (type));
        // Built off both threads, loaded by the audio thread at its next block.
        for (int waited = 0; waited < 200 && playing.processor.getEngine().loadedSpaceType() != static_cast<int> (type);
             ++waited)
            juce::Thread::sleep (10);
        EXPECT_EQ (playing.processor.getEngine().loadedSpaceType(), static_cast<int> (type));
    }
    stop.store (true);
    audio.join();
}

TEST (WetChain, ANewCaptureDoesNotSwellThroughTheSpaceSlotDelay)
{
    // With the effects off the level match has nothing to make up for; the
    // Space slot's 512-sample delay alone must not read as a loss.
    Playing playing;
    for (int second = 0; second < 3; ++second)
    {
        playing.wet (24000);
        EXPECT_NEAR (playing.processor.getEngine().levelMatch().levelGainTarget(), 1.0f, 0.06f) << second;
    }
}

TEST (WetChain, ANewCaptureStartsAtItsSettledLevel)
{
    // A steady sine stretched 4x, pitch kept, no jitter: once the capture is
    // ready its level holds within 1 dB of where it settles.
    Playing playing (2, {}, 440.0);
    ASSERT_EQ (playing.processor.getPublished().captureStatus(), CaptureStatus::ready);
    const auto& core = playing.processor.getEngine().core();
    const int sinceReady = static_cast<int> (core.samplesSinceReady());
    const auto wet = playing.wet (12 * 48000);

    const int window = 480;
    const auto levelAt = [&] (int at) { return signals::rms (wet, 0, at, window); };
    double settled = 0.0;
    for (int at = 11 * 48000; at < 12 * 48000; at += window)
        settled += levelAt (at) / 100.0;
    double worst = 0.0;
    for (int at = 24000 - sinceReady; at + window <= 11 * 48000; at += window)
        worst = std::max (worst, std::abs (20.0 * std::log10 (levelAt (at) / settled)));
    EXPECT_LT (worst, 1.0) << "settled rms " << settled;
}

TEST (WetChain, ARestoredCaptureRollingAfterAStopPlaysAtTheFreshLevel)
{
    // The same capture played fresh from READY, and restored into a new
    // instance whose transport stands still for a while before it rolls:
    // both start from the capture's first sample with the same grains, so
    // they must sound alike once the first half second has passed.
    for (const double toneHz : { 0.0, 440.0 })
    {
        SCOPED_TRACE (toneHz > 0.0 ? "tone" : "chord");
        Playing fresh (
            2, [] (SolvarProcessor& p) { p.setKeepCaptureInProject (true); }, toneHz);
        ASSERT_EQ (fresh.processor.getPublished().captureStatus(), CaptureStatus::ready);
        ASSERT_EQ (fresh.processor.getEngine().core().samplesSinceReady(), 1); // ready at the last sample
        juce::MemoryBlock state;
        fresh.processor.getStateInformation (state);
        const int length = 6 * 48000;
        const auto reference = fresh.wet (length);

        SolvarProcessor restored;
        restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        HostSim host (restored, 48000.0, 512);
        host.playHead.bpm = 240.0;
        host.setPlaying (false);
        host.runSilence (3 * 48000);
        ASSERT_EQ (restored.getPublished().captureStatus(), CaptureStatus::ready);
        host.setPlaying (true);
        const auto played = host.runSilence (length);

        const int window = 24000;
        for (int at = window; at + window <= length; at += window)
        {
            const double difference =
                20.0 * std::log10 (signals::rms (played, 0, at, window) / signals::rms (reference, 0, at, window));
            EXPECT_LT (std::abs (difference), 1.0) << "at " << at / 48000.0 << " s";
        }
    }
}

TEST (WetChain, ACaptureAfterDryPlayingOrReplacingAnotherStartsAtItsSettledLevel)
{
    // Eighth notes at 120 BPM, each a tone for its first half: stretched 4x,
    // half a second of tone and half a second of grain tails. Where a capture
    // starts against the notes is a matter of when the user presses; its
    // level from half a second after READY must be where it settles.
    constexpr double rate = 48000.0;
    constexpr int eighth = 12000, ramp = 240;
    const auto notes = [] (int samples)
    {
        const double pitches[] = { 220.0, 330.0, 440.0, 294.0, 262.0, 392.0, 349.0, 247.0 };
        juce::AudioBuffer<float> b (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            const int at = i % eighth;
            const double envelope = std::clamp (std::min (at, eighth / 2 - at) / static_cast<double> (ramp), 0.0, 1.0);
            const auto x = static_cast<float> (
                0.4 * envelope * std::sin (juce::MathConstants<double>::twoPi * pitches[(i / eighth) % 8] * at / rate));
            b.setSample (0, i, x);
            b.setSample (1, i, x);
        }
        return b;
    };
    const struct
    {
        double firstPress, secondPress; // seconds; no second press below 0
    } cases[] = {
        { 6.0 + 256.0 / rate, -1.0 }, // after six seconds of dry playing, off the beat
        { 0.0, 9.3 },                 // a second capture replaces a first that has played
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("first " + std::to_string (c.firstPress) + " s, second " + std::to_string (c.secondPress) + " s");
        SolvarProcessor processor;
        setParameter (processor, ids::trigger, 1.0f);
        setParameter (processor, ids::bars, 0.0f);
        HostSim host (processor, rate, 256);
        const auto lastPress = static_cast<int> (std::max (c.firstPress, c.secondPress) * rate);
        int readyAt = -1;
        host.beforeBlock = [&] (int at)
        {
            for (const double press : { c.firstPress, c.secondPress })
                if (press >= 0.0 && at <= press * rate && press * rate < at + 256)
                    processor.getPublished().requestCapture();
            const auto& core = processor.getEngine().core();
            if (at > lastPress && readyAt < 0 && core.status() == CaptureStatus::ready)
                readyAt = at - static_cast<int> (core.samplesSinceReady());
        };
        const auto out = host.run (notes (lastPress + static_cast<int> (21 * rate)));
        ASSERT_GT (readyAt, lastPress);

        const auto second = static_cast<int> (rate);
        const double settled = signals::rms (out, 0, readyAt + 10 * second, 6 * second);
        for (int at = readyAt + second / 2; at <= readyAt + 8 * second; at += second / 2)
        {
            const double difference = 20.0 * std::log10 (signals::rms (out, 0, at, second) / settled);
            EXPECT_LT (std::abs (difference), 1.0) << (at - readyAt) / rate << " s after READY";
        }
    }
}
