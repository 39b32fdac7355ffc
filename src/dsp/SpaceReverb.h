#pragma once

#include <juce_dsp/juce_dsp.h>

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

// Convolution reverb on whole 512-sample blocks that it gathers itself, with
// the dry part delayed by the same 512 samples in every state.
class SpaceReverb
{
public:
    static constexpr int blockSize = 512;
    // How many times load waits a millisecond for the framework's thread.
    static constexpr int loadAttempts = 500;

    struct Settings
    {
        double mix = 0.0; // reverb amount 0..1
    };

    // Message thread.
    void prepare (double sampleRate, int channels);
    // Clears the gathering, the dry line and the convolution's state.
    void reset() noexcept;
    SpaceReverb();
    ~SpaceReverb();

    // Builds the response for a type and hands it to the convolution at once.
    // Only while process() cannot run (from prepare, or before playing).
    void load (int type);

    // Message thread, while audio runs: the response is synthesised on the
    // reverb's own thread and handed to the audio thread, which loads it at
    // its next block. Asking again for the type last asked does nothing.
    void requestType (int type);
    int requestedType() const noexcept { return requested; }
    // The type whose response the convolution was last given.
    int loadedType() const noexcept { return loaded.load(); }

    // Audio thread.
    void set (const Settings& settings) noexcept { mixTarget = settings.mix; }
    void snap() noexcept { mix = mixTarget; }
    void process (float* left, float* right, int numSamples) noexcept;

private:
    class Builder;
    friend class Builder;

    // One finished response on its way to the audio thread. The builder
    // fills it only when it is empty or full, the audio thread empties it
    // only when full; claiming it is one compare-and-swap either side.
    enum SlotState
    {
        slotEmpty,
        slotFull,
        slotClaimed
    };
    struct Mailbox
    {
        juce::AudioBuffer<float> response;
        double rate = 0.0;
        int type = -1;
        std::atomic<int> state{ slotEmpty };
    };

    void post (juce::AudioBuffer<float>&& response, int type, double rate);
    void takeDelivery() noexcept;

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
    int requested = -1;
    Mailbox mailbox;
    // Held by the builder while it synthesises and posts, and by prepare.
    juce::CriticalSection buildLock;
    std::unique_ptr<Builder> builder;
};
} // namespace solvar
