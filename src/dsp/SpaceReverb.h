#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace solvar
{
enum SpaceType
{
    spaceHall = 0,
    spaceRoom = 1,
    spacePlate = 2
};

// The synthesised stereo impulse response of a room type, normalised so that
// both channels together carry an energy of 2. Deterministic.
juce::AudioBuffer<float> makeSpaceImpulse (int type, double sampleRate);

// Convolution reverb on whole 512-sample blocks that it gathers itself, with
// the dry part delayed by the same 512 samples in every state.
class SpaceReverb
{
public:
    static constexpr int blockSize = 512;

    struct Settings
    {
        double mix = 0.0; // reverb amount 0..1
    };

    // Message thread.
    void prepare (double sampleRate, int channels);
    // Clears the gathering, the dry line and the convolution's state.
    void reset() noexcept;
    // Builds the response for a type and queues it; any thread but the audio thread.
    void load (int type);
    int loadedType() const noexcept { return loaded.load(); }

    // Audio thread.
    void set (const Settings& settings) noexcept { mixTarget = settings.mix; }
    void snap() noexcept { mix = mixTarget; }
    void process (float* left, float* right, int numSamples) noexcept;

private:
    // The first 4096 samples of the response run on 512-sample partitions, the
    // rest on 4096-sample ones: the same convolution, a fraction of the work.
    juce::dsp::Convolution convolution{ juce::dsp::Convolution::NonUniform{ 4096 } };
    juce::AudioBuffer<float> gather, wet, dry;
    double sampleRate = 0.0;
    int numChannels = 2;
    int position = 0;
    double mix = 0.0, mixTarget = 0.0, mixGlide = 0.0;
    bool active = false;
    double crossfadeAt = -1.0;
    float sine = 0.0f, cosine = 1.0f;
    std::atomic<int> loaded{ -1 };
};
} // namespace solvar
