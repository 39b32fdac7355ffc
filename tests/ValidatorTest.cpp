// The processor as hosts and plug-in validators treat it: random automation,
// any block size, repeated prepares at every common rate, state calls and
// parameter changes from another thread while audio runs.
#include "helpers/HostSim.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace
{
// The loudest output the gain stages allow: the input times the largest input
// gain, plus the limited wet path, times the largest output gain.
float outputCeiling (float inputPeak)
{
    // 24 dB as a factor, about 15.85.
    const float maxGain = std::pow (10.0f, 24.0f / 20.0f);
    // An input peak of 1 gives (15.85 + 0.99) * 15.85, about 267, and silence still allows about
    // 15.7. The last factor leaves room for float rounding.
    return (inputPeak * maxGain + 0.99f) * maxGain * 1.0001f;
}
} // namespace

TEST (Validator, RandomAutomationBlockSizesRatesAndStates)
{
    // Fixed and printed so that a failure can be repeated. All draws share one generator, so
    // adding or moving one changes every value after it.
    const uint32_t seed = 20261216;
    std::printf ("seed %u\n", seed);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int channels : { 2, 1 })
    {
        SolvarProcessor processor;
        HostSim host (processor, 44100.0, 512, channels);
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " channels");
            // Each rate goes through release and prepare on the same processor, so anything left
            // over from the previous rate would show up.
            processor.releaseResources();
            const int prepared = std::uniform_int_distribution<int> (1, 1024) (random);
            host.prepare (rate, prepared);

            juce::MemoryBlock saved;
            for (int round = 0; round < 12; ++round)
            {
                for (auto* p : processor.getParameters())
                    if (unit (random) < 0.3f)
                        p->setValueNotifyingHost (unit (random));
                // Saved after this round's changes and loaded in round 9, with random changes in
                // between, so the load moves many parameters at once between two runs. The save
                // has to come first, as the block starts out empty.
                if (round == 4)
                    processor.getStateInformation (saved);
                if (round == 9)
                    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
                host.playHead.playing = unit (random) < 0.8f;
                host.playHead.bpm = 20.0 + 500.0 * unit (random);
                processor.getPublished().captureRequest.store (unit (random) < 0.3f);

                std::vector<int> blocks;
                // Blocks may be larger than the prepared size: 100 prepared gives 1 to 201
                // samples.
                for (int b = 0; b < 6; ++b)
                    blocks.push_back (std::uniform_int_distribution<int> (1, 2 * prepared + 1) (random));
                // A twentieth of a second at any rate, so 2205 samples at 44100 Hz.
                const auto input =
                    signals::noise (channels, static_cast<int> (rate / 20), static_cast<uint32_t> (random()));
                const auto output = host.run (input, blocks);
                ASSERT_TRUE (signals::allFinite (output));
                ASSERT_LE (signals::peak (output), outputCeiling (signals::peak (input)));
            }
        }
    }
}

TEST (Validator, ParameterAndStateCallsFromAnotherThreadWhileAudioRuns)
{
    SolvarProcessor processor;
    HostSim host (processor, 48000.0, 256);
    juce::MemoryBlock saved;
    // Filled before the thread starts and only read afterwards, so it needs no lock.
    processor.getStateInformation (saved);

    std::atomic<bool> stop{ false };
    // Captures by reference, so the processor, the saved block and the stop flag must outlive the
    // thread.
    std::thread messageThread (
        [&]
        {
            std::mt19937 random (3);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            const auto& list = processor.getParameters();
            int i = 0;
            while (!stop.load())
            {
                list[static_cast<int> (random() % static_cast<unsigned> (list.size()))]->setValueNotifyingHost (
                    unit (random));
                // Every 50th change also saves and loads. The save goes into a block of its own,
                // so each load brings back the same starting state.
                if (++i % 50 == 0)
                {
                    juce::MemoryBlock state;
                    processor.getStateInformation (state);
                    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
                }
            }
        });

    for (int round = 0; round < 60; ++round)
    {
        // The round number is the noise seed, so input differs between rounds but repeats between
        // runs. The 300 is larger than the 256 prepared.
        const auto output = host.run (signals::noise (2, 4096, static_cast<uint32_t> (round)), { 256, 17, 1, 300 });
        ASSERT_TRUE (signals::allFinite (output));
    }
    // Must come before the join, because the thread loops until it sees the flag.
    stop.store (true);
    messageThread.join();
}
