// The partitioned convolution against the response shifted and summed by hand,
// for responses that end inside the head, on its edge and far into the long
// partitions, in mono and stereo; and the same output bit for bit however its
// steps are called.
#include "dsp/PartitionedConvolver.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
constexpr int block = solvar::convolutionBlock;

juce::AudioBuffer<float> decayingNoise (int channels, int length, uint32_t seed)
{
    auto response = signals::noise (channels, length, seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            response.setSample (ch, i,
                                response.getSample (ch, i) *
                                    std::exp (-3.0f * static_cast<float> (i) / static_cast<float> (length)));
    return response;
}

struct Hit
{
    int at;
    float height;
};

juce::AudioBuffer<float> hits (int channels, int samples, std::initializer_list<Hit> list)
{
    juce::AudioBuffer<float> input (channels, samples);
    input.clear();
    for (const auto& hit : list)
        for (int ch = 0; ch < channels; ++ch)
            input.setSample (ch, hit.at, hit.height * (ch == 0 ? 1.0f : -0.75f));
    return input;
}

// What the convolution must give: each hit's copy of the response, summed.
juce::AudioBuffer<float> expected (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& response)
{
    juce::AudioBuffer<float> out (input.getNumChannels(), input.getNumSamples());
    out.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        const int rc = std::min (ch, response.getNumChannels() - 1);
        for (int i = 0; i < input.getNumSamples(); ++i)
            if (const float x = input.getSample (ch, i); x != 0.0f)
                for (int k = 0; k < response.getNumSamples() && i + k < out.getNumSamples(); ++k)
                    out.addSample (ch, i + k, x * response.getSample (rc, k));
    }
    return out;
}

// Whole blocks; before each, a number of steps that `stepsBefore` gives.
template <typename Steps>
juce::AudioBuffer<float> convolve (solvar::PartitionedConvolver& convolver, juce::AudioBuffer<float> audio,
                                   Steps&& stepsBefore)
{
    for (int at = 0; at + block <= audio.getNumSamples(); at += block)
    {
        for (int n = stepsBefore(); n > 0; --n)
            convolver.step();
        float* channels[2] = { audio.getWritePointer (0, at),
                               audio.getWritePointer (std::min (1, audio.getNumChannels() - 1), at) };
        convolver.process (channels);
    }
    return audio;
}

juce::AudioBuffer<float> convolve (solvar::PartitionedConvolver& convolver, juce::AudioBuffer<float> audio)
{
    return convolve (convolver, std::move (audio), [] { return 0; });
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch),
                         sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;
    return true;
}

float worstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

int wholeBlocks (int samples)
{
    return (samples + block - 1) / block * block;
}
} // namespace

TEST (PartitionedConvolver, EqualsTheResponseShiftedAndSummedForEveryLengthAndRate)
{
    struct Case
    {
        int length;
        double rate;
    };
    // 16384 fills the head exactly, 16385 leaves one sample to a long
    // partition, 187200 is the Hall at 48 kHz and 748800 at 192 kHz. The
    // partitions are the same at every rate.
    const Case cases[] = { { 1, 48000.0 },      { 300, 48000.0 },   { 8192, 48000.0 },  { 8193, 48000.0 },
                           { 16384, 48000.0 },  { 16385, 48000.0 }, { 20000, 48000.0 }, { 32769, 48000.0 },
                           { 187200, 48000.0 }, { 16385, 96000.0 }, { 70000, 96000.0 }, { 65537, 192000.0 },
                           { 200000, 192000.0 } };
    for (const auto& c : cases)
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message()
                          << c.length << " samples at " << c.rate << " Hz, " << channels << " channel(s)");
            const auto response = decayingNoise (2, c.length, static_cast<uint32_t> (c.length));
            const solvar::ConvolutionKernel kernel (response, c.rate);
            solvar::PartitionedConvolver convolver;
            convolver.prepare (channels, c.length, c.rate);
            convolver.setKernel (&kernel);

            // Hits on, just before and just after partition edges of both levels.
            const auto input = hits (channels, wholeBlocks (70000 + c.length + 2 * block),
                                     { { 0, 1.0f },
                                       { 511, -0.5f },
                                       { 4097, 0.25f },
                                       { 12800, 0.7f },
                                       { 16383, 0.6f },
                                       { 24576, -0.2f },
                                       { 36863, -0.3f },
                                       { 65535, 0.4f } });
            const auto out = convolve (convolver, input);
            EXPECT_LT (worstDifference (out, expected (input, response)), 2.0e-6f);
        }

    // A kernel cut for another rate is not played.
    const auto response = decayingNoise (2, 20000, 1);
    const solvar::ConvolutionKernel kernel (response, 96000.0);
    solvar::PartitionedConvolver convolver;
    convolver.prepare (2, 20000, 48000.0);
    convolver.setKernel (&kernel);
    EXPECT_EQ (signals::peak (convolve (convolver, hits (2, 8192, { { 0, 1.0f } }))), 0.0f);
}

TEST (PartitionedConvolver, ResetForgetsAllInputAndAShorterKernelEndsWhereItsResponseDoes)
{
    const auto longResponse = decayingNoise (2, 60000, 7);
    const auto shortResponse = decayingNoise (2, 9000, 8);
    const solvar::ConvolutionKernel longKernel (longResponse, 48000.0), shortKernel (shortResponse, 48000.0);
    solvar::PartitionedConvolver convolver;
    convolver.prepare (2, 60000, 48000.0);
    convolver.setKernel (&longKernel);
    convolve (convolver, signals::noise (2, 30 * block, 3)); // the long partitions are mid-way through their work

    convolver.reset();
    const auto impulse = hits (2, wholeBlocks (61000), { { 0, 1.0f } });
    EXPECT_LT (worstDifference (convolve (convolver, impulse), expected (impulse, longResponse)), 2.0e-6f);

    convolve (convolver, signals::noise (2, 17 * block, 4));
    convolver.setKernel (&shortKernel);
    convolver.reset();
    const auto out = convolve (convolver, impulse);
    EXPECT_LT (worstDifference (out, expected (impulse, shortResponse)), 2.0e-6f);
    EXPECT_LT (signals::peak (out, 9000), 1.0e-6f);
}

TEST (PartitionedConvolver, StepsBetweenBlocksChangeNothingButWhenTheWorkIsDone)
{
    // The Hall's length at 192 kHz, in stereo: the long partitions are far into their work.
    constexpr double rate = 192000.0;
    const auto response = decayingNoise (2, 748800, 5);
    const solvar::ConvolutionKernel kernel (response, rate);
    const auto input = signals::noise (2, 120 * block, 6);
    const auto render = [&] (auto&& stepsBefore)
    {
        solvar::PartitionedConvolver convolver;
        convolver.prepare (2, response.getNumSamples(), rate);
        convolver.setKernel (&kernel);
        return convolve (convolver, input, stepsBefore);
    };

    const auto alone = render ([] { return 0; });
    EXPECT_TRUE (identical (alone, render ([] { return solvar::convolutionSteps - 1; }))); // every 64 samples
    std::mt19937 random (11);
    // Some steps, or more than a block has: the extra calls do nothing.
    EXPECT_TRUE (identical (alone, render ([&] { return static_cast<int> (random() % 12); })));
    EXPECT_GT (signals::peak (alone, 60 * block), 0.1f);
}
