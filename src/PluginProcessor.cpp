#include "PluginProcessor.h"

#include "dsp/FxOrder.h"
#include "vosk/BuildInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr double gainGlideSeconds = 0.015;
constexpr double gainSnapDistance = 1.0e-6;
constexpr double minTempo = 20.0;
constexpr double maxTempo = 400.0;
constexpr double defaultTempo = 120.0;
constexpr int spaceCheckMs = 125;

double clampTempo (double tempo) noexcept
{
    return std::isfinite (tempo) ? std::clamp (tempo, minTempo, maxTempo) : defaultTempo;
}

// A stored value that is not a finite number cannot be a saved setting.
bool isUsableNumber (const juce::var& value)
{
    const auto text = value.toString().trim();
    if (text.isEmpty())
        return false;
    char* end = nullptr;
    const double number = std::strtod (text.toRawUTF8(), &end);
    return end != nullptr && *end == '\0' && std::isfinite (number);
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
    , parameters (*this, nullptr, "PARAMS", createParameterLayout())
    , updateCheck (vosk::buildInfo::feedUrl, vosk::buildInfo::downloadUrl)
{
    for (size_t i = 0; i < params::count; ++i)
    {
        raw[i] = parameters.getRawParameterValue (params::allIds()[i]);
        jassert (raw[i] != nullptr);
    }
    updateCheck.startIfDue();
    startTimer (spaceCheckMs);
}

SolvarProcessor::~SolvarProcessor()
{
    stopTimer();
    updateCheck.stopThread (vosk::UpdateCheck::stopTimeoutMs);
}

float SolvarProcessor::param (params::Index index) const noexcept
{
    return raw[index]->load (std::memory_order_relaxed);
}

bool SolvarProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void SolvarProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    maxChunk = std::max (1, samplesPerBlock);

    snapshotGrainSettings();
    core.prepare (currentSampleRate);
    transport.reset();

    wetBuffer.setSize (2, maxChunk, false, true, false);

    const int channels = std::clamp (getTotalNumOutputChannels(), 1, 2);
    snapshotEffectSettings();
    diffuser.prepare (currentSampleRate);
    gate.prepare (currentSampleRate);
    delay.prepare (currentSampleRate);
    space.prepare (currentSampleRate, channels);
    loadSpace (static_cast<int> (param (params::spaceType)));
    levelMatch.prepare (currentSampleRate);
    limiter.prepare (currentSampleRate);
    grabHistory.prepare (currentSampleRate);
    scopePeak = 0.0f;
    scopeSamples = 0;

    inputGain.setTimeConstant (gainGlideSeconds, currentSampleRate);
    outputGain.setTimeConstant (gainGlideSeconds, currentSampleRate);
    inputGain.target = solvar::decibelsToGain (static_cast<double> (param (params::inGain)));
    outputGain.target = solvar::decibelsToGain (static_cast<double> (param (params::outGain)));
    inputGain.snap();
    outputGain.snap();

    publishedStatus.store (statusEmpty, std::memory_order_relaxed);
    armed = barLineAtNextBlock = false;
    snapSmoothers = true;
    prepared = true;
}

void SolvarProcessor::releaseResources() {}

void SolvarProcessor::applyGain (juce::AudioBuffer<float>& buffer, int channels, solvar::OnePole& smoother,
                                 double targetGain) noexcept
{
    smoother.target = targetGain;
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
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, n);

    if (!prepared || channels == 0 || n == 0)
        return;

    inputGain.target = solvar::decibelsToGain (static_cast<double> (param (params::inGain)));
    outputGain.target = solvar::decibelsToGain (static_cast<double> (param (params::outGain)));
    if (snapSmoothers)
    {
        inputGain.snap();
        outputGain.snap();
    }

    applyGain (buffer, channels, inputGain, inputGain.target);
    raisePeaks (inputPeaks, buffer, channels);

    snapshotGrainSettings();

    HostPosition host = transport.read (getPlayHead(), currentSampleRate, n);
    host.tempo = clampTempo (host.tempo);
    core.setRunning (host.running);
    publishedTempo.store (static_cast<float> (host.tempo), std::memory_order_relaxed);

    const int barsIndex = std::clamp (static_cast<int> (std::round (param (params::bars))), 0, 3);
    const double captureBars = static_cast<double> (2 << barsIndex);
    captureSamples = std::llround (currentSampleRate * captureBars * host.beatsPerBar * 60.0 / host.tempo);
    captureLengthSeconds.store (static_cast<double> (captureSamples) / currentSampleRate, std::memory_order_relaxed);

    const int start = captureStartOffset (host, n);
    snapshotEffectSettings();
    if (snapSmoothers)
    {
        core.snapSmoothers();
        diffuser.snap();
        space.snap();
        delay.snap();
    }
    snapSmoothers = false;
    // Halves go to the even neighbour.
    fxOrder = std::clamp (static_cast<int> (std::nearbyint (param (params::fxOrder))), 0, 5);

    if (start >= 0 && start < n)
    {
        if (start > 0)
            processSegment (buffer, channels, 0, start, host);
        startCapture();
        processSegment (buffer, channels, start, n - start, host);
    }
    else
    {
        processSegment (buffer, channels, 0, n, host);
    }

    publishedStatus.store (armed ? statusArmed : core.status(), std::memory_order_relaxed);

    applyGain (buffer, channels, outputGain, outputGain.target);
    raisePeaks (outputPeaks, buffer, channels);

    writeGrabHistory (buffer, channels, host.running);
}

void SolvarProcessor::snapshotGrainSettings() noexcept
{
    float stretch = param (params::stretch);
    if (switchOn (params::sync))
        stretch = std::exp2 (std::round (std::log2 (std::clamp (stretch, 0.25f, 32.0f))));

    auto& s = core.settings;
    s.stretch = std::clamp (stretch, 0.25f, 32.0f);
    s.grainMs = std::clamp (param (params::grain), 2.0f, 500.0f);
    s.jitter = std::clamp (param (params::jitter) / 100.0f, 0.0f, 1.0f);
    s.mix = std::clamp (param (params::mix) / 100.0f, 0.0f, 1.0f);
    s.freeze = switchOn (params::freeze);
    s.varispeed = param (params::mode) >= 0.5f;
    s.hard = param (params::texture) >= 0.5f;
    s.edgeMs = std::clamp (param (params::edge), 0.1f, 20.0f);
    s.scatter = std::clamp (param (params::scatter) / 100.0f, 0.0f, 1.0f);
    s.pitchScatter = std::clamp (param (params::pitchScatter), 0.0f, 12.0f);
    s.reverse = switchOn (params::reverse);
    s.spread = std::clamp (param (params::spread) / 100.0f, 0.0f, 1.0f);
    core.updateTargets();
}

int SolvarProcessor::captureStartOffset (const HostPosition& host, int numSamples) noexcept
{
    const bool request = captureRequest.exchange (false);
    const bool manual = switchOn (params::trigger);

    if (manual)
    {
        armed = false;
        barLineAtNextBlock = false;
        return request ? 0 : -1;
    }
    if (request)
        armed = !armed;
    if (!armed)
    {
        barLineAtNextBlock = false;
        return -1;
    }
    if (barLineAtNextBlock)
    {
        armed = barLineAtNextBlock = false;
        return 0;
    }
    if (!host.playing || !host.hasPpq)
        return -1;

    // Bar lines lie at whole bars of the current meter from ppq 0.
    const double bars = std::ceil (host.ppq / host.beatsPerBar - 1.0e-6);
    const double samplesToBar = (host.beatsPerBar * bars - host.ppq) * 60.0 / host.tempo * currentSampleRate;
    if (samplesToBar >= numSamples)
        return -1;
    const auto offset = std::max (0L, std::lround (samplesToBar));
    // A bar line less than half a sample before the block's end rounds to the
    // next block's first sample; by then the position is past it, so remember it.
    if (offset >= numSamples)
    {
        barLineAtNextBlock = true;
        return -1;
    }
    armed = false;
    return static_cast<int> (offset);
}

void SolvarProcessor::snapshotEffectSettings() noexcept
{
    const bool spaceOn = switchOn (params::spaceOn);
    diffuser.setAmount (spaceOn ? std::clamp (param (params::diffuse) / 100.0f, 0.0f, 1.0f) : 0.0f);
    space.setMixTarget (spaceOn ? std::clamp (param (params::reverb) / 100.0, 0.0, 1.0) : 0.0);

    auto& g = gate.settings;
    g.row = switchOn (params::gateOn)
                ? std::clamp (static_cast<int> (std::round (param (params::gatePreset))) + 1, 0, 28)
                : 0;
    g.openFraction = std::clamp (param (params::gateLength) / 100.0f, 0.05f, 1.0f);
    g.depth = std::clamp (param (params::gateDepth) / 100.0f, 0.0f, 1.0f);
    g.edgeMs = std::clamp (param (params::gateEdge), 0.5f, 30.0f);

    solvar::Delay::Settings d;
    d.timeIndex = std::clamp (static_cast<int> (std::round (param (params::delayTime))), 0, 10);
    d.feedback = std::clamp (param (params::delayFeedback) / 100.0f, 0.0f, 0.95f);
    d.toneHz = std::clamp (param (params::delayTone), 200.0f, 20000.0f);
    d.mix = switchOn (params::delayOn) ? std::clamp (param (params::delayMix) / 100.0f, 0.0f, 1.0f) : 0.0f;
    d.ping = switchOn (params::delayPing);
    delay.set (d);
}

void SolvarProcessor::startCapture() noexcept
{
    core.startCapture (captureSamples);
    levelMatch.reset();
    grabHistory.restart();
}

void SolvarProcessor::timerCallback()
{
    reloadSpaceIfChanged();
}

void SolvarProcessor::reloadSpaceIfChanged()
{
    const auto type = static_cast<int> (param (params::spaceType));
    if (prepared && currentSampleRate > 0.0 && type != space.loadedType())
        loadSpace (type);
}

void SolvarProcessor::loadSpace (int type)
{
    space.load (type);
}

void SolvarProcessor::processSegment (juce::AudioBuffer<float>& buffer, int channels, int start, int length,
                                      const HostPosition& host) noexcept
{
    const double beatsPerSample = host.tempo / (currentSampleRate * 60.0);
    double ppq = host.ppq + start * beatsPerSample;

    int done = 0;
    while (done < length)
    {
        const int k = std::min ({ length - done, maxChunk, levelMatch.samplesLeftInWindow() });
        processChunk (buffer, channels, start + done, k, ppq, host);
        done += k;
        ppq += k * beatsPerSample;
    }
}

void SolvarProcessor::processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int length,
                                    double chunkPpq, const HostPosition& host) noexcept
{
    float* left = buffer.getWritePointer (0, start);
    float* right = channels > 1 ? buffer.getWritePointer (1, start) : nullptr;
    float* wetLeft = wetBuffer.getWritePointer (0);
    float* wetRight = channels > 1 ? wetBuffer.getWritePointer (1) : nullptr;
    core.processSplit (left, right, length, wetLeft, wetRight);

    levelMatch.applyEngineGain (wetLeft, wetRight, length);
    for (const int effect : solvar::fxOrders[static_cast<size_t> (fxOrder)])
        runEffect (effect, wetLeft, wetRight, length, chunkPpq, host);
    levelMatch.applyLevelGain (wetLeft, wetRight, length);
    limiter.process (wetLeft, wetRight, length);
    gatherScopePeak (wetLeft, wetRight, length);

    juce::FloatVectorOperations::add (left, wetLeft, length);
    if (right != nullptr)
        juce::FloatVectorOperations::add (right, wetRight, length);

    solvar::LevelMatch::WindowInputs window;
    window.channels = channels;
    window.ready = core.status() == solvar::SolvarCore::statusReady;
    window.running = host.running;
    window.freeze = switchOn (params::freeze);
    window.mix = std::clamp (param (params::mix) / 100.0f, 0.0f, 1.0f);
    window.captureEnergy = core.meanEnergy();
    window.levelOn = switchOn (params::level);
    levelMatch.advance (length, window);
}

void SolvarProcessor::runEffect (int effect, float* left, float* right, int length, double chunkPpq,
                                 const HostPosition& host) noexcept
{
    switch (effect)
    {
        case solvar::fxSpace:
            diffuser.process (left, right, length);
            space.process (left, right, length);
            break;
        case solvar::fxGate:
            gate.process (left, right, length, host.tempo, chunkPpq, host.hasPpq, host.playing);
            break;
        case solvar::fxDelay:
            delay.process (left, right, length, host.tempo);
            break;
        default:
            break;
    }
}

void SolvarProcessor::gatherScopePeak (const float* left, const float* right, int length) noexcept
{
    const auto magnitude = [length] (const float* x)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (x, length);
        return std::max (-range.getStart(), range.getEnd());
    };
    scopePeak = std::max ({ scopePeak, magnitude (left), right != nullptr ? magnitude (right) : 0.0f });
    scopeSamples += length;
    if (scopeSamples >= static_cast<int> (currentSampleRate / 40.0))
    {
        const int count = wetHistoryCount.load (std::memory_order_relaxed);
        wetHistory[static_cast<size_t> (count % wetHistorySize)].store (scopePeak, std::memory_order_relaxed);
        wetHistoryCount.store (count + 1, std::memory_order_relaxed);
        scopePeak = 0.0f;
        scopeSamples = 0;
    }
}

void SolvarProcessor::writeGrabHistory (const juce::AudioBuffer<float>& buffer, int channels, bool running) noexcept
{
    if (!running || publishedStatus.load (std::memory_order_relaxed) != statusReady)
        return;
    grabHistory.write (buffer.getReadPointer (0), channels > 1 ? buffer.getReadPointer (1) : nullptr,
                       buffer.getNumSamples());
}

juce::File SolvarProcessor::writeGrabFile (double seconds, const juce::File& folder) const
{
    return solvar::makeGrabFile (grabHistory, seconds, folder);
}

juce::AudioProcessorEditor* SolvarProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void SolvarProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    if (!state.isValid())
        return;
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void SolvarProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType().toString()))
        return;

    // A parameter whose stored value is unreadable keeps its current value.
    for (auto* child : xml->getChildIterator())
    {
        if (!child->hasAttribute ("value") || isUsableNumber (child->getStringAttribute ("value")))
            continue;
        if (auto* current = parameters.getRawParameterValue (child->getStringAttribute ("id")))
            child->setAttribute ("value", static_cast<double> (current->load()));
    }

    parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SolvarProcessor();
}
