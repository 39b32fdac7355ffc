#pragma once

#include "HostTransport.h"
#include "Parameters.h"
#include "Published.h"
#include "SavedCapture.h"
#include "StandaloneClock.h"
#include "dsp/Engine.h"
#include "dsp/GrabHistory.h"
#include "dsp/Smoothing.h"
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

    // The Standalone application's transport (unused by the plug-in formats).
    StandaloneClock& getStandaloneClock() noexcept { return standaloneClock; }

    // Message thread: whether this instance's state also holds its capture
    // (a choice saved with the instance, off by default).
    bool keepsCaptureInProject() const;
    void setKeepCaptureInProject (bool keep);

    // Everything the audio thread publishes and the editor's capture request.
    Published& getPublished() noexcept { return published; }
    const Published& getPublished() const noexcept { return published; }

    // The block flow and its DSP objects, read-only, for tests and the renderer.
    const solvar::Engine& getEngine() const noexcept { return engine; }

    // Grab files (message thread): the seconds the history can offer, and the
    // file of the last seconds played, written into folder (the user's Music
    // folder by default). An empty File when nothing has played or writing failed.
    double grabSecondsAvailable() const noexcept { return grabHistory.secondsAvailable(); }
    juce::File writeGrabFile (double seconds, const juce::File& folder = solvar::defaultGrabFolder(),
                              juce::String* note = nullptr) const;
    const solvar::GrabHistory& getGrabHistory() const noexcept { return grabHistory; }

    const vosk::UpdateCheck& getUpdateCheck() const noexcept { return updateCheck; }

    // Hands the reverb a new impulse response when the room type changed.
    // The processor's timer calls it every 125 ms on the message thread.
    void reloadSpaceIfChanged();

private:
    void timerCallback() override;
    // Hands a capture from a saved state to the engine at the prepared rate.
    void offerSavedCapture (const SavedCapture& saved);

    static void applyGain (juce::AudioBuffer<float>& buffer, int channels, solvar::OnePole& smoother) noexcept;
    static void raisePeaks (std::array<std::atomic<float>, 2>& peaks, const juce::AudioBuffer<float>& buffer,
                            int channels) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    Published published;
    vosk::UpdateCheck updateCheck;
    solvar::Engine engine{ published };
    solvar::GrabHistory grabHistory;
    HostTransport transport;
    StandaloneClock standaloneClock;
    std::array<std::atomic<float>*, params::count> raw{};
    params::BlockParams block;

    bool prepared = false;
    // A capture restored before the first prepare, kept until then.
    std::optional<SavedCapture> restoredCapture;
    double currentSampleRate = 48000.0;
    bool snapGains = true;
    solvar::OnePole inputGain{ 1.0, 1.0, 0.0 };
    solvar::OnePole outputGain{ 1.0, 1.0, 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvarProcessor)
};
