#include "dsp/Delay.h"
#include "dsp/DelayTimes.h"
#include "dsp/Diffuser.h"
#include "dsp/Gate.h"
#include "dsp/GatePresets.h"
#include "dsp/LevelMatch.h"
#include "dsp/PeakLimiter.h"
#include "dsp/SpaceReverb.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> ones (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, samples);
    return buffer;
}

juce::AudioBuffer<float> silence (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    return buffer;
}

float* right (juce::AudioBuffer<float>& buffer)
{
    return buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
}
} // namespace

TEST (Diffuser, StageLengthsAndAPassThroughAtZero)
{
    solvar::Diffuser diffuser;
    diffuser.prepare (rate);
    const size_t left[] = { 197, 322, 542, 859, 1406, 2011, 2741, 3806 };
    const size_t rightLengths[] = { 224, 366, 617, 977, 1599, 2287, 3116, 4328 };
    for (size_t k = 0; k < 8; ++k)
    {
        EXPECT_EQ (diffuser.leftStages()[k].buffer.size(), left[k]);
        EXPECT_EQ (diffuser.rightStages()[k].buffer.size(), rightLengths[k]);
    }

    auto audio = signals::noise (2, 9600, 3);
    const auto input = audio;
    diffuser.process (audio.getWritePointer (0), right (audio), audio.getNumSamples());
    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_EQ (audio.getSample (0, i), input.getSample (0, i));

    // At full amount an impulse is smeared but keeps its energy (allpass).
    diffuser.prepare (rate);
    diffuser.set ({ 1.0f });
    diffuser.snap();
    auto impulse = signals::impulse (2, 48000, 0);
    diffuser.process (impulse.getWritePointer (0), right (impulse), impulse.getNumSamples());
    EXPECT_LT (signals::peak (impulse), 0.9f);
    double energy = 0.0;
    for (int i = 0; i < impulse.getNumSamples(); ++i)
        energy += static_cast<double> (impulse.getSample (0, i)) * impulse.getSample (0, i);
    EXPECT_GT (energy, 0.9); // what has not yet rung out after a second is small
    EXPECT_LE (energy, 1.0 + 1.0e-4);
}

TEST (SpaceImpulse, LengthsEnergyFadeReflectionsAndDeterminism)
{
    const struct
    {
        int type;
        int length;
        bool reflections;
    } rooms[] = { { 0, 187200, true }, { 1, 36000, true }, { 2, 110399, false } };
    for (const auto& room : rooms)
    {
        SCOPED_TRACE (room.type);
        const auto ir = solvar::makeSpaceImpulse (room.type, rate);
        ASSERT_EQ (ir.getNumChannels(), 2);
        EXPECT_EQ (ir.getNumSamples(), room.length);

        double energy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < ir.getNumSamples(); ++i)
                energy += static_cast<double> (ir.getSample (ch, i)) * ir.getSample (ch, i);
        EXPECT_NEAR (energy, 2.0, 1.0e-4);

        // The last tenth fades to nothing.
        const int tenth = room.length / 10;
        EXPECT_LT (signals::peak (ir, room.length - 10, 10), 1.0e-4f);
        EXPECT_GT (signals::peak (ir, room.length - tenth - 200, 200),
                   10.0f * signals::peak (ir, room.length - 40, 40));

        // Early reflections stand out of the first few milliseconds; "Plate" has none and no pre-delay.
        const int firstReflection = room.type == 0 ? 1104 : 148;
        const float spike = std::abs (ir.getSample (0, firstReflection));
        const float around = std::max (std::abs (ir.getSample (0, firstReflection - 1)),
                                       std::abs (ir.getSample (0, firstReflection + 1)));
        if (room.reflections)
            EXPECT_GT (spike, 3.0f * around);
        else
        {
            EXPECT_NE (ir.getSample (0, 1), 0.0f);
            EXPECT_NE (ir.getSample (1, 1), 0.0f);
        }

        const auto again = solvar::makeSpaceImpulse (room.type, rate);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < ir.getNumSamples(); i += 97)
                ASSERT_EQ (again.getSample (ch, i), ir.getSample (ch, i));
    }
    // The right channel's pre-delay is 1.07 times the left's.
    const auto hall = solvar::makeSpaceImpulse (0, rate);
    EXPECT_EQ (hall.getSample (0, 1055), 0.0f);
    EXPECT_NE (hall.getSample (0, 1057), 0.0f);
    EXPECT_EQ (hall.getSample (1, 1128), 0.0f);
    EXPECT_NE (hall.getSample (1, 1131), 0.0f);
}

class SpaceSlot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        space.prepare (rate, 2);
        space.load (solvar::spaceRoom);
    }

    juce::AudioBuffer<float> run (juce::AudioBuffer<float> audio, int block = 300)
    {
        for (int at = 0; at < audio.getNumSamples(); at += block)
        {
            const int n = std::min (block, audio.getNumSamples() - at);
            space.process (audio.getWritePointer (0, at), audio.getWritePointer (1, at), n);
        }
        return audio;
    }

    solvar::SpaceReverb space;
};

TEST_F (SpaceSlot, OffDelaysByExactly512Samples)
{
    const auto input = signals::noise (2, 5000, 9);
    const auto output = run (input, 77);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (output.getSample (1, i), i < 512 ? 0.0f : input.getSample (1, i - 512)) << i;
}

TEST_F (SpaceSlot, FullReverbIsTheConvolutionOnlyAndRestartsFromSilence)
{
    space.set ({ 1.0 });
    space.snap();
    run (silence (2, 48000)); // clear what the warm-up left

    const auto ir = solvar::makeSpaceImpulse (solvar::spaceRoom, rate);
    auto impulse = signals::impulse (2, 48000, 0);
    const auto out = run (impulse, 128);
    // The impulse reaches the output convolved with the response, 512 samples late, with no dry part.
    EXPECT_LT (signals::peak (out, 0, 512), 1.0e-6f);
    for (int k = 0; k < 2000; ++k)
        ASSERT_NEAR (out.getSample (0, 512 + k), ir.getSample (0, k), 2.0e-4f) << k;

    // Switched off, the reverb goes idle; switched on again it starts from silence.
    space.set ({ 0.0 });
    run (silence (2, 4800));
    space.set ({ 1.0 });
    const auto restarted = run (silence (2, 9600));
    EXPECT_LT (signals::peak (restarted), 1.0e-6f);
}

TEST_F (SpaceSlot, ANewTypeFadesTheOldTailOutOverFiftyMilliseconds)
{
    space.set ({ 1.0 });
    space.snap();
    run (signals::impulse (2, 6144, 0), 512); // the Room's tail is ringing

    space.requestType (solvar::spaceHall);
    for (int waited = 0; waited < 2000 && !space.deliveryWaiting(); ++waited)
        juce::Thread::sleep (5);
    ASSERT_TRUE (space.deliveryWaiting());
    ASSERT_EQ (space.loadedType(), solvar::spaceRoom);

    // The next block takes the new response. The old tail carries on, fading
    // out over 50 ms (2400 samples) plus the slot's 512-sample delay; the new
    // response has heard nothing yet, so silence follows.
    const auto out = run (silence (2, 9600), 512);
    EXPECT_EQ (space.loadedType(), solvar::spaceHall);
    const float before = signals::peak (out, 0, 512);
    EXPECT_GT (before, 1.0e-3f);
    EXPECT_GT (signals::peak (out, 1024, 512), 0.3f * before); // not cut
    EXPECT_LT (signals::peak (out, 512 + 2400 + 1024), 1.0e-7f);

    // The new response plays what comes after it.
    const auto hall = solvar::makeSpaceImpulse (solvar::spaceHall, rate);
    const auto next = run (signals::impulse (2, 4096, 0), 512);
    for (int k = 0; k < 3000; ++k)
        ASSERT_NEAR (next.getSample (1, 512 + k), hall.getSample (1, k), 1.0e-5f) << k;
}

// The convolution's work between blocks runs as the host's blocks pass its
// steps, but what it computes never depends on where the blocks end.
TEST_F (SpaceSlot, EveryHostBlockSizeGivesTheSameOutputBitForBit)
{
    const auto input = signals::noise (2, 48000, 12);
    const auto render = [&] (int hostBlock)
    {
        space.prepare (rate, 2);
        space.load (solvar::spaceRoom);
        space.set ({ 0.7 });
        space.snap();
        return run (input, hostBlock);
    };
    const auto reference = render (512);
    EXPECT_GT (signals::peak (reference, 40000), 0.05f);
    for (const int hostBlock : { 1, 64, 100, 333, 4096 })
    {
        const auto out = render (hostBlock);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (out.getReadPointer (ch), reference.getReadPointer (ch), sizeof (float) * 48000), 0)
                << hostBlock << " samples a block, channel " << ch;
    }
}

// A room asked for around a prepare must not land after the room the prepare
// loads: whichever was asked for last plays, and asking for the room that
// plays again is never needed.
TEST_F (SpaceSlot, TheLastRoomAskedForWinsOverARequestRacingAPrepare)
{
    space.set ({ 1.0 });
    space.snap();
    const auto settle = [this]
    {
        for (int waited = 0; waited < 2000 && space.building(); ++waited)
            juce::Thread::sleep (2);
        run (silence (2, 512), 512); // the audio thread takes whatever was built
    };

    // Asked for between a same-rate prepare and its load, as the timer can.
    space.prepare (rate, 2);
    space.requestType (solvar::spacePlate);
    space.load (solvar::spaceHall);
    settle();
    EXPECT_EQ (space.loadedType(), solvar::spaceHall);

    // The user changes the room while the host prepares again and again on
    // another thread; each prepare loads the room the parameter holds then.
    std::atomic<int> room{ solvar::spaceHall };
    std::atomic<bool> stop{ false };
    std::thread host (
        [&]
        {
            while (!stop.load())
            {
                space.prepare (rate, 2);
                space.load (room.load());
            }
        });
    std::mt19937 random (19);
    for (int change = 0; change < 200; ++change)
    {
        room.store (static_cast<int> (random() % 3));
        space.requestType (room.load()); // what the timer does
        std::this_thread::sleep_for (std::chrono::microseconds (random() % 2000));
    }
    stop.store (true);
    host.join();
    settle();
    space.requestType (room.load()); // the timer's next look at the parameter
    settle();
    EXPECT_EQ (space.loadedType(), room.load());
    EXPECT_EQ (space.requestedType(), room.load());
}

TEST (Gate, PatternsFollowTheHostPosition)
{
    const double tempo = 120.0; // half a second per beat
    const auto gainAt = [&] (int row, float length, float depth, double startPpq, double beat, bool playing = true)
    {
        solvar::Gate gate;
        gate.prepare (rate);
        gate.set ({ row, length, depth, 0.5f });
        auto audio = ones (1, static_cast<int> ((beat - startPpq) * 0.5 * rate) + 1);
        gate.process (audio.getWritePointer (0), nullptr, audio.getNumSamples(), tempo, startPpq, true, playing);
        return audio.getSample (0, audio.getNumSamples() - 1);
    };

    // Backbeat (row 21): open on beats 2 and 4 of the bar.
    for (double beat : { 1.1, 3.1, 5.1 })
        EXPECT_NEAR (gainAt (21, 0.5f, 1.0f, 0.0, beat), 1.0, 0.01) << beat;
    for (double beat : { 0.1, 0.6, 1.4, 2.1, 3.6 })
        EXPECT_NEAR (gainAt (21, 0.5f, 1.0f, 0.0, beat), 0.0, 0.01) << beat;

    // "1/8 Offbeat" (row 5, steps of half a beat "01"): a pre-roll position of -0.5 is open.
    EXPECT_NEAR (gainAt (5, 0.5f, 1.0f, -0.6, -0.45), 1.0, 0.01);
    EXPECT_NEAR (gainAt (5, 0.5f, 1.0f, -1.2, -0.95), 0.0, 0.01);

    // Length 100 % on "1/16" keeps it open; depth 0 keeps it open; "Off" is open.
    for (double beat : { 0.2, 0.7, 1.99 })
    {
        EXPECT_NEAR (gainAt (3, 1.0f, 1.0f, 0.0, beat), 1.0, 1.0e-6);
        EXPECT_NEAR (gainAt (25, 0.5f, 0.0f, 0.0, beat), 1.0, 1.0e-6);
        EXPECT_NEAR (gainAt (0, 0.05f, 1.0f, 0.0, beat), 1.0, 1.0e-6);
    }

    // Length 5 % on "Once Per Bar" (row 28): open for 1/80 of a beat at each bar line.
    EXPECT_NEAR (gainAt (28, 0.05f, 1.0f, 0.0, 0.005), 1.0, 0.02);
    EXPECT_NEAR (gainAt (28, 0.05f, 1.0f, 0.0, 0.03), 0.0, 0.02);
    EXPECT_NEAR (gainAt (28, 0.05f, 1.0f, 0.0, 4.005), 1.0, 0.02);

    // Depth 50 %: closed steps pass at half level.
    EXPECT_NEAR (gainAt (21, 0.5f, 0.5f, 0.0, 2.1), 0.5, 0.01);
}

TEST (Gate, FollowsHostJumpsAndFreeRunsWhenStopped)
{
    solvar::Gate gate;
    gate.prepare (rate);
    gate.set ({ 21, 0.5f, 1.0f, 0.5f });
    auto audio = ones (1, 4800);
    gate.process (audio.getWritePointer (0), nullptr, 4800, 120.0, 0.0, true, true);
    EXPECT_NEAR (gate.position(), 0.2, 1.0e-9);

    gate.process (audio.getWritePointer (0), nullptr, 4800, 120.0, 8.0, true, true); // a loop back
    EXPECT_NEAR (gate.position(), 8.2, 1.0e-9);

    gate.process (audio.getWritePointer (0), nullptr, 4800, 120.0, 0.0, true, false); // stopped: runs on
    EXPECT_NEAR (gate.position(), 8.4, 1.0e-9);
    gate.process (audio.getWritePointer (0), nullptr, 4800, 120.0, 0.0, false, true); // no position: runs on
    EXPECT_NEAR (gate.position(), 8.6, 1.0e-9);
}

TEST (Delay, TimesPingPongAndTheFeedbackLimit)
{
    const auto echoTimes = [] (int timeIndex, double tempo)
    {
        solvar::Delay delay;
        delay.prepare (rate);
        delay.set ({ timeIndex, 0.0f, 20000.0f, 1.0f, false });
        delay.snap();
        auto audio = signals::impulse (1, 8, 0);
        delay.process (audio.getWritePointer (0), nullptr, 8, tempo);
        return delay.delaySamples();
    };
    EXPECT_DOUBLE_EQ (echoTimes (6, 120.0), 24000.0);
    EXPECT_DOUBLE_EQ (echoTimes (9, 20.0), 6.0 * rate - 4.0);
    EXPECT_DOUBLE_EQ (echoTimes (6, 10.0), echoTimes (6, 20.0));
    EXPECT_DOUBLE_EQ (echoTimes (3, 500.0), 0.5 * 60.0 / 400.0 * rate);

    // Ping-pong: left at full level, then right low-passed and halved, then left again.
    solvar::Delay delay;
    delay.prepare (rate);
    delay.set ({ 6, 0.5f, 2000.0f, 1.0f, true });
    delay.snap();
    auto audio = signals::impulse (2, 80000, 0);
    delay.process (audio.getWritePointer (0), audio.getWritePointer (1), 80000, 120.0);
    const auto energyAround = [&] (int channel, int at)
    {
        double sum = 0.0;
        for (int i = at - 10; i < at + 400; ++i)
            sum += std::abs (audio.getSample (channel, i));
        return sum;
    };
    EXPECT_NEAR (audio.getSample (0, 24000), 1.0f, 1.0e-6f); // the mono sum of a 1.0 stereo impulse
    EXPECT_EQ (audio.getSample (1, 24000), 0.0f);
    EXPECT_LT (energyAround (0, 48000), 1.0e-6);
    EXPECT_NEAR (energyAround (1, 48000), 0.5, 0.01);    // halved; the low-pass keeps the sum
    EXPECT_LT (audio.getSample (1, 48000), 0.5f * 0.5f); // but spreads the peak
    EXPECT_NEAR (energyAround (0, 72000), 0.25, 0.01);
    EXPECT_LT (energyAround (1, 72000), 1.0e-6);

    // Mono: the echo comes from the left line only, and ping-pong changes nothing.
    for (bool ping : { false, true })
    {
        solvar::Delay mono;
        mono.prepare (rate);
        mono.set ({ 6, 0.5f, 20000.0f, 1.0f, ping });
        mono.snap();
        auto one = signals::impulse (1, 50000, 0);
        mono.process (one.getWritePointer (0), nullptr, 50000, 120.0);
        EXPECT_NEAR (one.getSample (0, 24000), 1.0f, 1.0e-6f) << ping;
        EXPECT_NEAR (one.getSample (0, 48000), 0.5f, 0.05f) << ping;
    }

    // Feedback 95 %: the loop never runs away and what is written stays within the soft limit.
    solvar::Delay loud;
    loud.prepare (rate);
    loud.set ({ 0, 0.95f, 20000.0f, 1.0f, false });
    loud.snap();
    for (int round = 0; round < 40; ++round)
    {
        auto burst = signals::noise (2, 12000, static_cast<uint32_t> (round), 3.0f);
        loud.process (burst.getWritePointer (0), burst.getWritePointer (1), 12000, 120.0);
        ASSERT_TRUE (signals::allFinite (burst));
    }
    for (int ch = 0; ch < 2; ++ch)
        for (float v : loud.line (ch))
            ASSERT_LT (std::abs (v), 3.0f);
}

TEST (PeakLimiter, NothingAboveTheCeilingAndTheBurstComesOutLate)
{
    for (double sampleRate : { 8000.0, 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        solvar::PeakLimiter limiter;
        limiter.prepare (sampleRate);
        const int n = limiter.lookahead();
        EXPECT_EQ (n, std::max (8, static_cast<int> (std::llround (0.001 * sampleRate))));

        auto audio = signals::noise (2, static_cast<int> (sampleRate), 5, 0.3f);
        for (int i = 1000; i < 1100; ++i)
            audio.setSample (0, i, i % 2 == 0 ? 4.0f : -4.0f);
        audio.setSample (1, 3000, 40.0f);
        const auto input = audio;
        limiter.process (audio.getWritePointer (0), audio.getWritePointer (1), audio.getNumSamples());
        EXPECT_LE (signals::peak (audio), 0.99f * (1.0f + 1.0e-6f));
        EXPECT_NEAR (audio.getSample (0, 1000 + n - 1), -4.0f * 0.99f / 4.0f * -1.0f, 0.01f);
        // Quiet input before the burst passes untouched, only late.
        for (int i = n; i < 900; ++i)
            ASSERT_EQ (audio.getSample (0, i), input.getSample (0, i - n + 1));
    }
}

TEST_F (SpaceSlot, FullReverbEqualsTheConvolutionOverTheWholeResponse)
{
    space.set ({ 1.0 });
    space.snap();
    run (silence (2, 96000));

    const auto ir = solvar::makeSpaceImpulse (solvar::spaceRoom, rate);
    const int length = ir.getNumSamples();
    const auto out = run (signals::impulse (2, length + 2048, 0), 256);
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < length; ++k)
            worst = std::max (worst, std::abs (out.getSample (ch, 512 + k) - ir.getSample (ch, k)));
    EXPECT_LT (worst, 2.0e-4f) << "over " << length << " samples";
    EXPECT_LT (signals::peak (out, 512 + length + 16, 1024), 1.0e-5f); // and nothing after it
}

TEST (Gate, EveryPatternRowOpensAndClosesItsSteps)
{
    // At 120 BPM and 50 % length: each step open for its first half, closed
    // for the second, as its row of the table says.
    for (int row = 0; row < static_cast<int> (solvar::gatePresets.size()); ++row)
    {
        const auto& preset = solvar::gatePresets[static_cast<size_t> (row)];
        const int steps = static_cast<int> (std::strlen (preset.pattern));
        SCOPED_TRACE (preset.name);
        solvar::Gate gate;
        gate.prepare (rate);
        gate.set ({ row, 0.5f, 1.0f, 0.5f });
        const double samplesPerStep = preset.stepBeats * 0.5 * rate;
        auto audio = ones (1, static_cast<int> (std::ceil (steps * samplesPerStep)) + 4);
        gate.process (audio.getWritePointer (0), nullptr, audio.getNumSamples(), 120.0, 0.0, true, true);
        for (int step = 0; step < steps; ++step)
        {
            const bool open = row == 0 || preset.pattern[step] == '1';
            const auto at = [&] (double fraction)
            { return audio.getSample (0, static_cast<int> ((step + fraction) * samplesPerStep)); };
            EXPECT_NEAR (at (0.45), open ? 1.0f : 0.0f, 0.02f) << "step " << step;
            EXPECT_NEAR (at (0.95), row == 0 ? 1.0f : 0.0f, 0.02f) << "step " << step;
        }
    }
}

TEST (Delay, EveryTimeOfTheTableLandsOnItsSample)
{
    for (int index = 0; index < static_cast<int> (solvar::delayTimes.size()); ++index)
    {
        const auto& time = solvar::delayTimes[static_cast<size_t> (index)];
        SCOPED_TRACE (time.label);
        solvar::Delay delay;
        delay.prepare (rate);
        delay.set ({ index, 0.0f, 20000.0f, 1.0f, false });
        delay.snap();
        auto audio = signals::impulse (1, 100000, 0);
        delay.process (audio.getWritePointer (0), nullptr, audio.getNumSamples(), 120.0);
        const int expected = static_cast<int> (std::lround (time.beats * 0.5 * rate));
        int loudest = 1;
        for (int i = 1; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, loudest)))
                loudest = i;
        EXPECT_EQ (loudest, expected);
        EXPECT_NEAR (audio.getSample (0, expected), 1.0f, 1.0e-4f);
    }
}

TEST (PeakLimiter, ReleasesOverEightyMillisecondsAtOddAndEvenLookaheads)
{
    for (double sampleRate : { 11025.0, 22050.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        solvar::PeakLimiter limiter;
        limiter.prepare (sampleRate);
        const int n = limiter.lookahead();
        EXPECT_EQ (n, std::max (8, static_cast<int> (std::llround (0.001 * sampleRate))));

        // A burst at 2.0 pulls the gain to about a half; then quiet input.
        auto burst = ones (2, 4 * n);
        juce::FloatVectorOperations::multiply (burst.getWritePointer (0), 2.0f, burst.getNumSamples());
        juce::FloatVectorOperations::multiply (burst.getWritePointer (1), 2.0f, burst.getNumSamples());
        limiter.process (burst.getWritePointer (0), burst.getWritePointer (1), burst.getNumSamples());
        EXPECT_LE (signals::peak (burst), 0.99f * (1.0f + 1.0e-6f));

        auto quiet = silence (2, 2 * n);
        limiter.process (quiet.getWritePointer (0), quiet.getWritePointer (1), quiet.getNumSamples());
        const float start = 1.0f - limiter.currentGain();
        const int tau = static_cast<int> (0.08 * sampleRate);
        auto more = silence (2, tau);
        limiter.process (more.getWritePointer (0), more.getWritePointer (1), tau);
        EXPECT_NEAR ((1.0f - limiter.currentGain()) / start, std::exp (-1.0f), 0.03f);
    }
}

TEST (LevelMatch, MakesUpForTheEffectsOverItsTimeConstants)
{
    // Effects that halve the amplitude and, like the Space slot, answer
    // 512 samples late: the level match's goal is a gain of 2, and its target
    // closes 1 - 1/e of the way there in 0.8 s once its averages have the
    // effects' output.
    solvar::LevelMatch match;
    match.prepare (rate);
    const int window = match.windowLength();
    EXPECT_EQ (window, 480);
    solvar::LevelMatch::WindowInputs inputs;
    inputs.ready = false; // the engine's own level match stays at unity
    inputs.levelOn = true;

    int played = 0;
    const auto runWindow = [&]
    {
        auto before = ones (2, window);
        juce::FloatVectorOperations::multiply (before.getWritePointer (0), 0.5f, window);
        juce::FloatVectorOperations::multiply (before.getWritePointer (1), 0.5f, window);
        match.applyEngineGain (before.getWritePointer (0), before.getWritePointer (1), window);
        auto after = ones (2, window);
        juce::FloatVectorOperations::multiply (after.getWritePointer (0), 0.25f, window);
        juce::FloatVectorOperations::multiply (after.getWritePointer (1), 0.25f, window);
        const int silent = std::clamp (solvar::LevelMatch::effectsDelay - played, 0, window);
        after.clear (0, silent);
        played += window;
        match.applyLevelGain (after.getWritePointer (0), after.getWritePointer (1), window);
        match.advance (window, inputs);
    };
    // The averages start with the second window of the effects' output.
    runWindow();
    EXPECT_FLOAT_EQ (match.levelGainTarget(), 1.0f);
    for (int w = 0; w < 80; ++w) // 0.8 s
        runWindow();
    EXPECT_NEAR (match.levelGainTarget(), 1.0f + (1.0f - std::exp (-1.0f)), 0.02f);
    for (int w = 0; w < 800; ++w)
        runWindow();
    EXPECT_NEAR (match.levelGainTarget(), 2.0f, 0.01f);
    EXPECT_NEAR (match.levelGain(), 2.0f, 0.01f); // the gain itself follows within its 10 ms glide

    // Switched off, it returns to exactly 1.
    inputs.levelOn = false;
    for (int w = 0; w < 2000; ++w)
        runWindow();
    EXPECT_EQ (match.levelGainTarget(), 1.0f);
}
