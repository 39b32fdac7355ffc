#include "PluginProcessor.h"

#include "EngineParameters.h"
#include "PluginEditor.h"
#include "Presets.h"

#include "vosk/BuildInfo.h"
#include "vosk/SettingsFile.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr double gainGlideSeconds = 0.015;
constexpr double gainSnapDistance = 1.0e-6;
constexpr int spaceCheckMs = 125;
const juce::Identifier stateType{ "PARAMS" };
const juce::Identifier keepCaptureProperty{ "keepCapture" };
const juce::Identifier presetNameProperty{ "presetName" };
const juce::Identifier presetUserProperty{ "presetUser" };
const juce::Identifier presetChangedProperty{ "presetChanged" };
const juce::Identifier programProperty{ "program" };

// A stored value that is not a finite number cannot be a saved setting.
bool isUsableNumber (const juce::var& value)
{
    return vosk::finiteNumber (value.toString()).has_value();
}
// The framework's binary wrapper: a magic number, the text's length, then the
// text. Its XML reader trusts the text to be UTF-8 and reads past the end of
// text that is not, so a damaged or hostile project is refused here.
bool holdsUtf8Xml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return false;
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return false;
    return juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8,
                                                  std::min (sizeInBytes - 8, length));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SolvarProcessor::createParameterLayout()
{
    return params::createLayout();
}

SolvarProcessor::SolvarProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, stateType, createParameterLayout())
    , updateCheck (vosk::buildInfo::feedUrl, vosk::buildInfo::downloadUrl)
{
    for (size_t i = 0; i < params::count; ++i)
    {
        raw[i] = parameters.getRawParameterValue (params::allIds()[i]);
        jassert (raw[i] != nullptr);
    }
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    updateCheck.startIfDue();
    startTimer (spaceCheckMs);
}

SolvarProcessor::~SolvarProcessor()
{
    stopTimer();
    updateCheck.stopThread (vosk::UpdateCheck::stopTimeoutMs);
}

bool SolvarProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // Mono in, stereo out lets a mono track's source take the spread and the
    // ping-pong's stereo image; stereo never folds down to mono.
    return (input == mono && (output == mono || output == stereo)) || (input == stereo && output == stereo);
}

void SolvarProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const std::lock_guard<std::mutex> lock (captureLock);
    const double previousRate = currentSampleRate;
    const bool wasPrepared = prepared;
    currentSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    block.read (raw);

    // Decided before the engine forgets which offer it plays.
    const bool offerAgain = restoredCaptureHeld() && (!wasPrepared || currentSampleRate != previousRate);

    transport.reset();
    standaloneClock.restart(); // the Standalone's bar lines count from here
    engine.prepare (currentSampleRate, samplesPerBlock, getTotalNumOutputChannels(), params::engineSettings (block));
    grabHistory.prepare (currentSampleRate);
    published.grabSamplesAvailable.store (std::min<int64_t> (grabHistory.framesWritten(), grabHistory.length()),
                                          std::memory_order_relaxed);

    inputGain.setTimeConstant (gainGlideSeconds, currentSampleRate);
    outputGain.setTimeConstant (gainGlideSeconds, currentSampleRate);
    inputGain.target = solvar::decibelsToGain (static_cast<double> (block[params::inGain]));
    outputGain.target = solvar::decibelsToGain (static_cast<double> (block[params::outGain]));
    inputGain.snap();
    outputGain.snap();

    snapGains = true;
    prepared = true;
    if (offerAgain)
        offerRestoredCapture();
}

bool SolvarProcessor::restoredCaptureHeld() const noexcept
{
    return restoredCapture.has_value() &&
           (engine.lastAdoptedOffer() < restoredOffer || engine.offerPlaying() == restoredOffer);
}

void SolvarProcessor::offerRestoredCapture()
{
    if (auto transfer = restoredCapture->convert (currentSampleRate))
    {
        restoredOffer = transfer->offer = ++lastOffer;
        engine.offerCapture (std::move (transfer));
    }
    else
    {
        restoredCapture.reset();
    }
}

juce::var SolvarProcessor::stateProperty (const juce::Identifier& name, const juce::var& fallback) const
{
    const juce::ScopedLock lock (stateLock);
    return parameters.state.getProperty (name, fallback);
}

void SolvarProcessor::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock lock (stateLock);
    parameters.state.setProperty (name, value, nullptr);
}

bool SolvarProcessor::keepsCaptureInProject() const
{
    return static_cast<bool> (stateProperty (keepCaptureProperty, false));
}

void SolvarProcessor::setKeepCaptureInProject (bool keep)
{
    setStateProperty (keepCaptureProperty, keep);
}

void SolvarProcessor::releaseResources() {}

int SolvarProcessor::getNumPrograms()
{
    return programOfFactory (presets::factory.size());
}

int SolvarProcessor::getCurrentProgram()
{
    return currentProgram.load (std::memory_order_relaxed);
}

void SolvarProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;
    // Only atomics here: the VST3 wrapper's program parameter may call this
    // from process(). The wrapper asks again only when getCurrentProgram
    // answers another program, so it must answer this one from now on.
    currentProgram.store (index, std::memory_order_relaxed);
    // Another program, even one replaced before it was applied, ends the
    // restored project's claim on its own.
    if (index != restoredProgram.load (std::memory_order_relaxed))
        restoredProgram.store (-1, std::memory_order_relaxed);
    requestedProgram.store (index, std::memory_order_release);
    if (onMessageThread())
        applyRequestedProgram();
}

const juce::String SolvarProcessor::getProgramName (int index)
{
    if (index == defaultProgram)
        return "Default";
    if (index < 0 || index >= getNumPrograms())
        return {};
    return presets::factory[static_cast<size_t> (index - 1)].name;
}

bool SolvarProcessor::onMessageThread() const noexcept
{
    return juce::Thread::getCurrentThreadId() == messageThread.load (std::memory_order_relaxed);
}

void SolvarProcessor::applyRequestedProgram()
{
    const int program = requestedProgram.exchange (-1, std::memory_order_acquire);
    if (program < 0)
        return;
    // The program the restored project was on, restated by the host while the
    // restored sound stands: applying it would undo the project's changes.
    if (program == restoredProgram.load (std::memory_order_relaxed))
    {
        const auto current = presets::currentValues (parameters);
        const juce::ScopedLock lock (presetLock);
        if (presets::matches (presetBaseline, current))
            return;
    }
    restoredProgram.store (-1, std::memory_order_relaxed);
    if (program == defaultProgram)
    {
        adoptPreset ({}, presets::defaultValues(), false);
        return;
    }
    const auto index = static_cast<size_t> (program - 1);
    adoptPreset (presets::factory[index].name, presets::factoryValues (index), false);
}

void SolvarProcessor::setPresetName (const juce::String& name, bool user)
{
    setStateProperty (presetNameProperty, name);
    setStateProperty (presetUserProperty, user);
}

SolvarProcessor::PresetStatus SolvarProcessor::presetStatus()
{
    PresetStatus status;
    status.name = stateProperty (presetNameProperty, {}).toString();
    status.user = stateProperty (presetUserProperty, false);
    status.changed = status.name.isNotEmpty() && soundChangedSincePreset();
    return status;
}

bool SolvarProcessor::soundChangedSincePreset()
{
    const auto current = presets::currentValues (parameters);
    const juce::ScopedLock lock (presetLock);
    return presetEditedBefore || !presets::matches (presetBaseline, current);
}

void SolvarProcessor::loadPreset (const juce::String& name, const presets::Values& values, bool user)
{
    // Chosen here, it replaces whatever a host asked for before.
    requestedProgram.store (-1, std::memory_order_relaxed);
    restoredProgram.store (-1, std::memory_order_relaxed);
    adoptPreset (name, values, user);
    const auto factory = user ? std::optional<size_t>() : presets::findFactory (name);
    if (factory && programOfFactory (*factory) != getCurrentProgram())
    {
        currentProgram.store (programOfFactory (*factory), std::memory_order_relaxed);
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }
}

void SolvarProcessor::adoptPreset (const juce::String& name, const presets::Values& values, bool user)
{
    presets::apply (parameters, values);
    soundIsPreset (name, user);
}

void SolvarProcessor::presetSaved (const juce::String& name)
{
    soundIsPreset (name, true);
}

void SolvarProcessor::soundIsPreset (const juce::String& name, bool user)
{
    const auto current = presets::currentValues (parameters);
    {
        const juce::ScopedLock lock (presetLock);
        presetBaseline = current;
        presetEditedBefore = false;
    }
    setStateProperty (presetNameProperty, name);
    setStateProperty (presetUserProperty, user);
}

void SolvarProcessor::applyGain (juce::AudioBuffer<float>& buffer, int channels, solvar::OnePole& smoother) noexcept
{
    if (smoother.current == 1.0 && smoother.target == 1.0)
        return;

    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer (0);
    float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const double gain = smoother.step();
        left[i] = static_cast<float> (left[i] * gain);
        if (right != nullptr)
            right[i] = static_cast<float> (right[i] * gain);
    }
    if (std::abs (smoother.current - smoother.target) < gainSnapDistance)
        smoother.snap();
}

void SolvarProcessor::raisePeaks (std::array<std::atomic<float>, 2>& peaks, const juce::AudioBuffer<float>& buffer,
                                  int channels) noexcept
{
    const auto raise = [] (std::atomic<float>& slot, float peak)
    {
        float previous = slot.load (std::memory_order_relaxed);
        while (previous < peak && !slot.compare_exchange_weak (previous, peak, std::memory_order_relaxed))
        {
        }
    };

    for (int ch = 0; ch < channels; ++ch)
    {
        const float peak = buffer.hasBeenCleared() ? 0.0f : buffer.getMagnitude (ch, 0, buffer.getNumSamples());
        raise (peaks[static_cast<size_t> (ch)], peak);
        if (channels == 1)
            raise (peaks[1], peak);
    }
}

void SolvarProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = std::min (buffer.getNumChannels(), 2);
    const int inputs = getTotalNumInputChannels();
    for (int ch = inputs; ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, n);

    if (!prepared || channels == 0 || n == 0)
        return;

    // A host's NaN or infinity never reaches the meters, the capture or the effects.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (!std::isfinite (x[i]))
                x[i] = 0.0f;
    }
    // A mono input feeding a stereo output plays as the same signal on both
    // sides, dry and into the capture, so only the wet path makes the image.
    if (inputs == 1 && channels == 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    block.read (raw);
    inputGain.target = solvar::decibelsToGain (static_cast<double> (block[params::inGain]));
    outputGain.target = solvar::decibelsToGain (static_cast<double> (block[params::outGain]));
    if (snapGains)
    {
        inputGain.snap();
        outputGain.snap();
        snapGains = false;
    }

    applyGain (buffer, channels, inputGain);
    raisePeaks (published.inputPeaks, buffer, channels);

    // The Standalone application has no host: its player reports a transport
    // that never plays. It runs on a clock of its own instead.
    const bool standalone = wrapperType == wrapperType_Standalone;
    auto* followed = standalone ? &standaloneClock : getPlayHead();
    const auto host = transport.read (followed, currentSampleRate, n);
    if (standalone)
        standaloneClock.advance (n, currentSampleRate);
    float* left = buffer.getWritePointer (0);
    float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    engine.process (params::engineSettings (block), host, left, right, n);

    applyGain (buffer, channels, outputGain);
    raisePeaks (published.outputPeaks, buffer, channels);

    // The grab history holds what played since the capture became ready.
    if (engine.captureStartedInLastBlock() || engine.captureAdoptedInLastBlock())
        grabHistory.restart();
    if (host.running && engine.status() == CaptureStatus::ready)
        grabHistory.write (left, right, n);
    published.grabSamplesAvailable.store (std::min<int64_t> (grabHistory.framesWritten(), grabHistory.length()),
                                          std::memory_order_relaxed);
}

void SolvarProcessor::timerCallback()
{
    // Hosts may move the message thread (a Linux VST3 host's run loop, once
    // it shows the editor): the timer always runs on the current one.
    messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    applyRequestedProgram();
    reloadSpaceIfChanged();
    // A restored capture a recording has replaced is not needed any more;
    // never waited for here, behind a long save on another thread.
    const std::unique_lock<std::mutex> lock (captureLock, std::try_to_lock);
    if (lock.owns_lock() && restoredCapture && !restoredCaptureHeld())
        restoredCapture.reset();
}

void SolvarProcessor::reloadSpaceIfChanged()
{
    if (prepared)
        engine.reloadSpaceIfChanged (static_cast<int> (raw[params::spaceType]->load()));
}

juce::File SolvarProcessor::writeGrabFile (double seconds, const juce::File& folder, juce::String* note) const
{
    solvar::GrabTiming timing;
    timing.tempo = static_cast<double> (published.tempo.load());
    timing.numerator = published.meterNumerator.load();
    timing.denominator = published.meterDenominator.load();
    timing.wholeBars = vosk::grabWholeBarsFrom (vosk::readSettings().get());
    return solvar::makeGrabFile (grabHistory, seconds, folder, timing, note);
}

juce::AudioProcessorEditor* SolvarProcessor::createEditor()
{
    return new SolvarEditor (*this);
}

void SolvarProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A program asked for a moment ago is part of what is saved.
    if (onMessageThread())
        applyRequestedProgram();
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (stateLock);
        state = parameters.copyState();
    }
    if (!state.isValid())
        return;
    state.setProperty (programProperty, getCurrentProgram(), nullptr);
    // Whether the sound changed since its preset was loaded, as it is now.
    if (state.hasProperty (presetNameProperty))
        state.setProperty (presetChangedProperty, soundChangedSincePreset(), nullptr);
    const auto xml = state.createXml();
    if (xml == nullptr)
        return;
    copyXmlToBinary (*xml, destData);

    // The capture goes after the XML when the user keeps it in the project
    // (read from the copy: a restore on another thread may replace the tree).
    if (!static_cast<bool> (state.getProperty (keepCaptureProperty, false)))
        return;
    const std::lock_guard<std::mutex> lock (captureLock);
    // Restored and not replaced since: saved as it came.
    if (restoredCaptureHeld())
    {
        restoredCapture->appendTo (destData);
        return;
    }
    // The engine's capture, read while the audio thread may start a new one
    // over it: a copy that was not whole is dropped and read again.
    constexpr int attempts = 3;
    const auto xmlSize = destData.getSize();
    const auto copy = [&destData] (const solvar::SolvarCore::SharedCapture& capture)
    { SavedCapture::append (destData, capture.left, capture.right, capture.length, capture.sampleRate); };
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (engine.core().readFinishedCapture (copy))
            return;
        destData.setSize (xmlSize);
    }
}

void SolvarProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (!holdsUtf8Xml (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName (stateType.toString()))
        return;

    // A parameter whose stored value is unreadable keeps its current value.
    for (auto* child : xml->getChildIterator())
    {
        if (!child->hasAttribute ("value") || isUsableNumber (child->getStringAttribute ("value")))
            continue;
        if (auto* current = parameters.getRawParameterValue (child->getStringAttribute ("id")))
            child->setAttribute ("value", static_cast<double> (current->load()));
    }

    // A Capture switch saved on is taken as it stands, not as a press.
    engine.settleCaptureSwitch();
    juce::var editedBefore, stored;
    {
        const juce::ScopedLock lock (stateLock);
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
        editedBefore = parameters.state.getProperty (presetChangedProperty, false);
        stored = parameters.state.getProperty (programProperty, defaultProgram);
    }
    engine.settleCaptureSwitch();

    // The sound as restored is the preset's, changed or not as it was saved.
    const auto current = presets::currentValues (parameters);
    {
        const juce::ScopedLock lock (presetLock);
        presetBaseline = current;
        presetEditedBefore = static_cast<bool> (editedBefore);
    }
    // The project's program, which a program asked for before the restore
    // does not override and a host restating it does not apply again.
    const int program = isUsableNumber (stored)
                            ? static_cast<int> (std::clamp (static_cast<double> (stored), 0.0,
                                                            static_cast<double> (getNumPrograms() - 1)))
                            : defaultProgram;
    requestedProgram.store (-1, std::memory_order_relaxed);
    restoredProgram.store (program, std::memory_order_relaxed);
    currentProgram.store (program, std::memory_order_relaxed);

    // A kept capture comes back READY; none, or a damaged one, changes nothing.
    if (auto saved = SavedCapture::read (data, static_cast<size_t> (sizeInBytes)))
    {
        const std::lock_guard<std::mutex> lock (captureLock);
        restoredCapture = std::move (saved);
        restoredOffer = ++lastOffer; // not adopted yet, so held until the engine has it
        if (prepared)
            offerRestoredCapture();
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SolvarProcessor();
}
