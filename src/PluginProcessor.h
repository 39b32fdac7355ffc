#pragma once

#include "HostTransport.h"
#include "Parameters.h"
#include "dsp/Delay.h"
#include "dsp/Diffuser.h"
#include "dsp/Gate.h"
#include "dsp/GrabHistory.h"
#include "dsp/LevelMatch.h"
#include "dsp/PeakLimiter.h"
#include "dsp/Smoothing.h"
#include "dsp/SolvarCore.h"
#include "dsp/SpaceReverb.h"
#include "vosk/UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class SolvarProcessor : public juce::AudioProcessor, private juce::Timer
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

    // Wet peaks per 25 ms slice for the scope, newest at count - 1 modulo the size.
    static constexpr int wetHistorySize = 160;
    std::array<std::atomic<float>, wetHistorySize> wetHistory{};
    std::atomic<int> wetHistoryCount{ 0 };

    // The effects' and level mechanisms' state, for tests and the editor.
    const solvar::LevelMatch& getLevelMatch() const noexcept { return levelMatch; }
    const solvar::Delay& getDelay() const noexcept { return delay; }
    const solvar::Gate& getGate() const noexcept { return gate; }
    int loadedSpaceType() const noexcept { return space.loadedType(); }

    // Grab files (message thread): the seconds the history can offer, and the
    // file of the last seconds played, written into folder (the user's Music
    // folder by default). An empty File when nothing has played or writing failed.
    double grabSecondsAvailable() const noexcept { return grabHistory.secondsAvailable(); }
    juce::File writeGrabFile (double seconds, const juce::File& folder = solvar::defaultGrabFolder()) const;
    const solvar::GrabHistory& getGrabHistory() const noexcept { return grabHistory; }

    const vosk::UpdateCheck& getUpdateCheck() const noexcept { return updateCheck; }

    // Hands the reverb a new impulse response when the room type changed.
    // The processor's timer calls it every 125 ms on the message thread.
    void reloadSpaceIfChanged();

    static constexpr int statusEmpty = 0;
    static constexpr int statusRecording = 1;
    static constexpr int statusReady = 2;
    static constexpr int statusArmed = 3;

private:
    // Reloads the reverb when the room type changed; message thread.
    void timerCallback() override;
    void loadSpace (int type);

    // One block's parameter values, read once through the raw pointers.
    float param (params::Index index) const noexcept;
    bool switchOn (params::Index index) const noexcept { return param (index) > 0.5f; }

    void applyGain (juce::AudioBuffer<float>& buffer, int channels, solvar::OnePole& smoother,
                    double targetGain) noexcept;
    static void raisePeaks (std::array<std::atomic<float>, 2>& peaks, const juce::AudioBuffer<float>& buffer,
                            int channels) noexcept;

    // Block flow pieces that the engine and the wet chain fill in.
    void snapshotGrainSettings() noexcept;
    void snapshotEffectSettings() noexcept;
    int captureStartOffset (const HostPosition& host, int numSamples) noexcept;
    void startCapture() noexcept;
    void processSegment (juce::AudioBuffer<float>& buffer, int channels, int start, int length,
                         const HostPosition& host) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int length, double chunkPpq,
                       const HostPosition& host) noexcept;
    void runEffect (int effect, float* left, float* right, int length, double chunkPpq,
                    const HostPosition& host) noexcept;
    void gatherScopePeak (const float* left, const float* right, int length) noexcept;
    void writeGrabHistory (const juce::AudioBuffer<float>& buffer, int channels, bool running) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    vosk::UpdateCheck updateCheck;
    solvar::SolvarCore core;
    solvar::Diffuser diffuser;
    solvar::Gate gate;
    solvar::Delay delay;
    solvar::SpaceReverb space;
    solvar::LevelMatch levelMatch;
    solvar::PeakLimiter limiter;
    solvar::GrabHistory grabHistory;
    HostTransport transport;
    std::array<std::atomic<float>*, params::count> raw{};

    bool prepared = false;
    double currentSampleRate = 48000.0;
    bool snapSmoothers = true;
    int maxChunk = 1;

    juce::AudioBuffer<float> wetBuffer;

    int fxOrder = 0;
    float scopePeak = 0.0f;
    int scopeSamples = 0;

    solvar::OnePole inputGain{ 1.0, 1.0, 0.0 };
    solvar::OnePole outputGain{ 1.0, 1.0, 0.0 };

    bool armed = false;
    bool barLineAtNextBlock = false;
    int64_t captureSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvarProcessor)
};
