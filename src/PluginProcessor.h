#pragma once

#include "HostTransport.h"
#include "Parameters.h"
#include "PresetValues.h"
#include "SavedCapture.h"
#include "StandaloneClock.h"
#include "dsp/Engine.h"
#include "dsp/GrabHistory.h"
#include "dsp/Published.h"
#include "dsp/Smoothing.h"
#include "vosk/UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>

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

    // How many seconds the editor's grab takes, kept with the project: read
    // and written in order with a host saving or restoring on its own thread.
    juce::var grabSecondsChoice() const { return stateProperty (grabSecondsProperty, 16); }
    void setGrabSecondsChoice (int seconds) { setStateProperty (grabSecondsProperty, seconds); }

    const juce::String getName() const override { return "SOLVAR grain stretch"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    // The host's programs: 0 is the default sound, then the factory presets
    // in the table's order. Choosing one sets each sound parameter with a
    // gesture of its own, so the host can undo it. setCurrentProgram may come
    // on any thread, the audio thread included: it only records the request,
    // which getCurrentProgram answers at once and the message thread applies
    // (at once when it is the caller, else on the processor's timer).
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    static constexpr int defaultProgram = 0;
    static int programOfFactory (size_t factoryIndex) noexcept { return static_cast<int> (factoryIndex) + 1; }

    // The preset the sound came from, kept with the project: its name (empty
    // when none was loaded), whether it is one of the user's, and whether the
    // sound has changed since it was loaded or saved. Message thread.
    struct PresetStatus
    {
        juce::String name;
        bool user = false;
        bool changed = false;
    };
    PresetStatus presetStatus();
    // Applies a preset's values and remembers it as the loaded one; a factory
    // preset also becomes the host's current program. Message thread.
    void loadPreset (const juce::String& name, const presets::Values& values, bool user);
    // The sound as it is now is the named user preset (after a save).
    void presetSaved (const juce::String& name);
    // Renames the loaded preset (empty: none), the sound and its changed mark as they are.
    void setPresetName (const juce::String& name, bool user);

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
    // With captureLock held: converts the restored capture to the prepared
    // rate and offers it to the engine (dropping it when it cannot be made).
    void offerRestoredCapture();
    // With captureLock held: whether the restored capture is still the one to
    // save, because the engine has not adopted it yet or still plays it.
    bool restoredCaptureHeld() const noexcept;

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

    // Saves, restores and prepares may come on different threads. This lock
    // orders them around the capture: the restored capture, the offers to the
    // engine (posting one frees the buffers the last adoption left behind)
    // and the engine's capture buffers (a prepare reallocates them) stay put
    // while a save reads them. The audio thread never takes it.
    std::mutex captureLock;

    // The host may save or restore the project on a thread of its own while
    // the editor reads and writes the tree's own properties (the preset's
    // name, the capture choice) on the message thread: this lock orders those
    // reads and writes with the host's copy and replacement of the tree.
    juce::CriticalSection stateLock;
    static inline const juce::Identifier grabSecondsProperty{ "grabSeconds" };
    juce::var stateProperty (const juce::Identifier& name, const juce::var& fallback) const;
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

    // Whether the sound differs from the loaded preset's (any thread but audio).
    bool soundChangedSincePreset();
    // Message thread: sets the values and makes them the loaded preset's.
    void adoptPreset (const juce::String& name, const presets::Values& values, bool user);
    // The sound as it is now is the named preset's, unchanged.
    void soundIsPreset (const juce::String& name, bool user);
    // Message thread: applies the program a host asked for, if any.
    void applyRequestedProgram();
    // Whether the caller is the thread the processor last saw as its message
    // thread; safe on the audio thread (no lock, unlike the framework's test).
    bool onMessageThread() const noexcept;

    // The host's program: the one asked for last (any thread writes, any
    // reads), the request the message thread has yet to apply (-1: none),
    // and the program a restored project named while its sound stands (-1:
    // none), so a host restating it after the restore changes nothing.
    std::atomic<int> currentProgram{ defaultProgram };
    std::atomic<int> requestedProgram{ -1 };
    std::atomic<int> restoredProgram{ -1 };
    // The message thread as the timer last saw it.
    std::atomic<juce::Thread::ThreadID> messageThread{ nullptr };

    // The loaded preset's values (or the sound when it was saved or
    // restored), to tell whether the sound changed since; the host may save
    // the state from another thread than the message thread.
    juce::CriticalSection presetLock;
    presets::Values presetBaseline{};
    bool presetEditedBefore = false; // a restored project's sound had already changed

    bool prepared = false;
    // A capture from a restored state, as it came: saved in place of the
    // engine's until a recording replaces it, and converted again when a
    // prepare changes the rate before or after the engine adopted it.
    std::optional<SavedCapture> restoredCapture;
    uint64_t restoredOffer = 0, lastOffer = 0;
    double currentSampleRate = 48000.0;
    bool snapGains = true;
    solvar::OnePole inputGain{ 1.0, 1.0, 0.0 };
    solvar::OnePole outputGain{ 1.0, 1.0, 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvarProcessor)
};
