/*
 * Plays a host around the processor. The constructor sets a mono or stereo layout, attaches the
 * scripted play head and prepares. Each run then copies input into a scratch block, processes it
 * in place, collects the output and moves the transport on. Play head state carries over from one
 * run to the next, so a test scripts it between runs or from beforeBlock.
 */
#include "HostSim.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> ScriptedPlayHead::getPosition() const
{
    if (mode == Mode::noPosition || (mode == Mode::lv2Like && !changedThisBlock))
        return {};

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setBpm (bpm);
    info.setTimeInSamples (timeInSamples);
    if (reportTimeSignature)
        info.setTimeSignature (TimeSignature{ numerator, denominator });
    // With ppqTick 0.25, a ppq of 1.3 is reported as round (5.2) * 0.25 = 1.25.
    if (reportPpq && mode == Mode::full)
        info.setPpqPosition (ppqTick > 0.0 ? std::round (ppq / ppqTick) * ppqTick : ppq);
    return info;
}

HostSim::HostSim (SolvarProcessor& p, double rate, int block_, int channelCount, bool attachPlayHead)
    : processor (p)
    , sampleRate (rate)
    , maxBlock (block_)
    , channels (channelCount)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    if (attachPlayHead)
        processor.setPlayHead (&playHead);
    prepare (rate, block_);
}

HostSim::~HostSim()
{
    // The play head is a member that dies with this object, so the processor must not keep its
    // pointer.
    processor.setPlayHead (nullptr);
}

void HostSim::prepare (double rate, int block_)
{
    sampleRate = rate;
    maxBlock = block_;
    processor.setRateAndBufferSizeDetails (rate, block_);
    processor.prepareToPlay (rate, block_);
}

juce::AudioBuffer<float> HostSim::run (const juce::AudioBuffer<float>& input, const std::vector<int>& blockSizes)
{
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (channels, total);
    const std::vector<int> sizes = blockSizes.empty() ? std::vector<int>{ maxBlock } : blockSizes;

    size_t next = 0;
    for (int done = 0; done < total;)
    {
        // Sizes repeat in turn and the last block is cut to fit: 1000 samples at size 256 give
        // 256, 256, 256 and 232. Sizes must be above zero for the loop to advance.
        const int m = std::min (sizes[next++ % sizes.size()], total - done);
        block.setSize (channels, m, false, false, true);
        // Channels the input lacks repeat its last one, so mono input feeds both sides.
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, input, std::min (ch, input.getNumChannels() - 1), done, m);

        if (beforeBlock)
            beforeBlock (done);
        processor.processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, done, block, ch, 0, m);

        if (playHead.playing)
        {
            // At 120 bpm and 48000 Hz, 480 samples advance the position by 0.02 quarter notes.
            playHead.ppq += m * playHead.bpm / (60.0 * sampleRate);
            playHead.timeInSamples += m;
        }
        playHead.changedThisBlock = false;
        done += m;
    }
    return output;
}

juce::AudioBuffer<float> HostSim::runSilence (int samples, const std::vector<int>& blockSizes)
{
    juce::AudioBuffer<float> silence (channels, samples);
    silence.clear();
    return run (silence, blockSizes);
}

void HostSim::setPlaying (bool shouldPlay)
{
    playHead.playing = shouldPlay;
    playHead.changedThisBlock = true;
}

void HostSim::locate (double ppq)
{
    playHead.ppq = ppq;
    // Uses the current tempo for the whole way: ppq 4 at 120 bpm and 48000 Hz is sample 96000.
    playHead.timeInSamples = static_cast<juce::int64> (std::llround (ppq * 60.0 / playHead.bpm * sampleRate));
    playHead.changedThisBlock = true;
}

void HostSim::setTempo (double bpm)
{
    playHead.bpm = bpm;
    playHead.changedThisBlock = true;
}

void setParameter (SolvarProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float getParameter (SolvarProcessor& processor, const juce::String& id)
{
    return processor.getParameterTree().getRawParameterValue (id)->load();
}
