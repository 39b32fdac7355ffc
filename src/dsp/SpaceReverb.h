#pragma once

#include "Handover.h"
#include "PartitionedConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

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
// The length in samples of the longest of the three responses.
int longestSpaceImpulse (double sampleRate);

// Convolution reverb on whole 512-sample blocks that it gathers itself, with
// the dry part delayed by the same 512 samples in every state. The work
// between two blocks runs a step per 64 samples gathered, so a host's small
// blocks each carry about the same share of it.
class SpaceReverb
{
public:
    static constexpr int blockSize = convolutionBlock;
    // A new response fades in over this long while the reverb sounds.
    static constexpr double fadeSeconds = 0.05;

    struct Settings
    {
        double mix = 0.0; // reverb amount 0..1
    };

    // Not while process() runs. Drops every room asked for until now.
    void prepare (double sampleRate, int channels);
    // Clears the gathering, the dry line and the convolution's state.
    void reset() noexcept;
    SpaceReverb();
    ~SpaceReverb();

    // Builds the response for a type and installs it at once, in place of
    // any room asked for before. Only while process() cannot run (from
    // prepare, or before playing).
    void load (int type);

    // Any thread but the audio thread, while audio runs: the response is
    // synthesised on the reverb's own thread and handed to the audio thread,
    // which loads it at its next block. Asking again for the type last asked
    // does nothing. Whichever of requestType() and load() was called last
    // decides the room that plays.
    void requestType (int type);
    int requestedType() const;
    // A room asked for is still being synthesised, or waits for the builder.
    bool building() const noexcept { return busy.load(); }
    // A built response waits for the audio thread's next block.
    bool deliveryWaiting() const noexcept { return deliveries.waiting(); }
    // The type whose response the reverb was last given.
    int loadedType() const noexcept { return loaded.load(); }

    // Audio thread.
    void set (const Settings& settings) noexcept { mixTarget = settings.mix; }
    void snap() noexcept { mix = mixTarget; }
    void process (float* left, float* right, int numSamples) noexcept;

private:
    class Builder;
    friend class Builder;

    // One finished response on its way to the audio thread; once taken, it
    // holds the response it replaced until the next post frees it.
    struct Delivery
    {
        std::unique_ptr<ConvolutionKernel> kernel;
        double rate = 0.0;
        int type = -1;
    };

    void post (std::unique_ptr<ConvolutionKernel> kernel, int type, double rate);
    void supersedeRequests (int type, double rate);
    void takeDelivery() noexcept;
    void resetConvolution() noexcept;
    void convolveGathered() noexcept;
    void stepConvolution() noexcept;

    // Two convolvers: the one playing, and the one a new response fades in on.
    std::array<PartitionedConvolver, 2> convolvers;
    std::array<std::unique_ptr<ConvolutionKernel>, 2> kernels;
    int playing = 0;
    int fadeLength = 0, fadeDone = 0; // samples; fading while fadeDone < fadeLength
    juce::AudioBuffer<float> gather, wet, incoming, dry;
    double sampleRate = 0.0;
    int numChannels = 2;
    int position = 0;
    double mix = 0.0, mixTarget = 0.0, mixGlide = 0.0;
    bool active = false;
    double crossfadeAt = -1.0;
    float sine = 0.0f, cosine = 1.0f;
    std::atomic<int> loaded{ -1 };
    Handover<Delivery> deliveries;

    // What the builder is asked for. Every request, load and prepare counts
    // one further; a response is posted only if nothing was asked since its
    // request, checked under the same lock that load() and prepare() hold
    // while they drop what was posted before them.
    struct Request
    {
        int type = -1;
        double rate = 0.0;
        uint64_t number = 0;
    };
    mutable juce::CriticalSection requestLock;
    Request pending;     // not yet taken by the builder; type -1 if none
    uint64_t newest = 0; // the number of the last request, load or prepare
    int requested = -1;  // the type of the last request or load
    double requestRate = 0.0;
    std::atomic<bool> busy{ false }; // pending, or taken and not yet posted or dropped
    std::unique_ptr<Builder> builder;
};
} // namespace solvar
