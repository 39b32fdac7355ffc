#pragma once

#include "HostTransport.h"
#include "Parameters.h"
#include "dsp/Smoothing.h"
#include "dsp/SolvarCore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class SolvarProcessor : public juce::AudioProcessor
{
public:
    SolvarProcessor();
    ~SolvarProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "SOLVAR grain stretch"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Some plug-in validators reject a program without a name.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    const solvar::SolvarCore& getCore() const noexcept { return core; }

    // Published for the editor. Written by the audio thread (relaxed), read by
    // the editor; the meters are taken by exchange with 0.
    std::array<std::atomic<float>, 2> inputPeaks{};
    std::array<std::atomic<float>, 2> outputPeaks{};
    std::atomic<float> publishedTempo{ 120.0f };
    std::atomic<int> publishedStatus{ 0 }; // 0 EMPTY, 1 RECORDING, 2 READY, 3 ARMED
    std::atomic<double> captureLengthSeconds{ 0.0 };
    std::atomic<bool> captureRequest{ false }; // set by the editor, consumed by the next block

    static constexpr int statusEmpty = 0;
    static constexpr int statusRecording = 1;
    static constexpr int statusReady = 2;
    static constexpr int statusArmed = 3;

private:
    // One block's parameter values, read once through the raw pointers.
    float param (params::Index index) const noexcept;
    bool switchOn (params::Index index) const noexcept { return param (index) > 0.5f; }

    void applyGain (juce::AudioBuffer<float>& buffer, int channels, solvar::OnePole& smoother,
                    double targetGain) noexcept;
    static void raisePeaks (std::array<std::atomic<float>, 2>& peaks, const juce::AudioBuffer<float>& buffer,
                            int channels) noexcept;

    // Block flow pieces that the engine and the wet chain fill in.
    void snapshotGrainSettings() noexcept;
    int captureStartOffset (const HostPosition& host, int numSamples) noexcept;
    void startCapture() noexcept;
    void processSegment (juce::AudioBuffer<float>& buffer, int channels, int start, int length,
                         const HostPosition& host) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int length, double chunkPpq,
                       const HostPosition& host) noexcept;
    void writeGrabHistory (const juce::AudioBuffer<float>& buffer, int channels, bool running) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    solvar::SolvarCore core;
    HostTransport transport;
    std::array<std::atomic<float>*, params::count> raw{};

    bool prepared = false;
    double currentSampleRate = 48000.0;
    bool snapSmoothers = true;
    int maxChunk = 1;

    juce::AudioBuffer<float> wetBuffer;

    // Level match analysis window; chunks never cross its end.
    int windowLength = 480;
    int windowCount = 0;

    solvar::OnePole inputGain{ 1.0, 1.0, 0.0 };
    solvar::OnePole outputGain{ 1.0, 1.0, 0.0 };

    bool armed = false;
    bool barLineAtNextBlock = false;
    int64_t captureSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvarProcessor)
};
