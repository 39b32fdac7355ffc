#pragma once

#include "PluginProcessor.h"

#include <functional>
#include <vector>

// A play head that reports what a test scripts. Besides the full report of a
// VST3 host it can report nothing, or behave like an LV2 host: a position only
// in blocks where the transport starts, stops, locates or changes tempo, and
// never a quarter-note position.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    enum class Mode
    {
        full,
        noPosition,
        lv2Like
    };

    juce::Optional<PositionInfo> getPosition() const override;

    Mode mode = Mode::full;
    bool playing = true;
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool reportTimeSignature = true;
    bool reportPpq = true;
    double ppq = 0.0;     // at the current block's first sample
    double ppqTick = 0.0; // above 0: the reported ppq is rounded to this many quarter notes
    juce::int64 timeInSamples = 0;
    bool changedThisBlock = true; // an LV2 host reports only then
};

// Drives a processor the way a host does: prepare, then blocks of any sizes
// with the play head advancing between them.
class HostSim
{
public:
    HostSim (SolvarProcessor& processor, double sampleRate, int maxBlock, int channels = 2, bool attachPlayHead = true);
    ~HostSim();

    void prepare (double sampleRate, int maxBlock);

    // Runs the input through the processor in blocks that cycle through
    // blockSizes (the prepared size when empty) and returns the output.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, const std::vector<int>& blockSizes = {});
    juce::AudioBuffer<float> runSilence (int samples, const std::vector<int>& blockSizes = {});

    void setPlaying (bool shouldPlay);
    void locate (double ppq);
    void setTempo (double bpm);

    // Called before each block with the index of its first sample in the run.
    std::function<void (int)> beforeBlock;

    SolvarProcessor& processor;
    ScriptedPlayHead playHead;
    double sampleRate;
    int maxBlock;
    int channels;

private:
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
};

// Sets a parameter from a value in its own units, as a host would.
void setParameter (SolvarProcessor& processor, const juce::String& id, float value);
float getParameter (SolvarProcessor& processor, const juce::String& id);
