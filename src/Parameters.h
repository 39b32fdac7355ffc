#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Parameter identifiers, in host order. Every other file names a parameter
// through these constants.
namespace ids
{
inline const juce::String stretch{ "stretch" };
inline const juce::String grain{ "grain" };
inline const juce::String jitter{ "jitter" };
inline const juce::String mix{ "mix" };
inline const juce::String edge{ "edge" };
inline const juce::String scatter{ "scatter" };
inline const juce::String pitchScatter{ "pitchScatter" };
inline const juce::String spread{ "spread" };
inline const juce::String reverse{ "reverse" };
inline const juce::String freeze{ "freeze" };
inline const juce::String sync{ "sync" };
inline const juce::String mode{ "mode" };
inline const juce::String texture{ "texture" };
inline const juce::String bars{ "bars" };
inline const juce::String trigger{ "trigger" };
inline const juce::String spaceType{ "spaceType" };
inline const juce::String reverb{ "reverb" };
inline const juce::String diffuse{ "diffuse" };
inline const juce::String gatePreset{ "gatePreset" };
inline const juce::String gateLength{ "gateLength" };
inline const juce::String gateDepth{ "gateDepth" };
inline const juce::String gateEdge{ "gateEdge" };
inline const juce::String delayTime{ "delayTime" };
inline const juce::String delayFeedback{ "delayFeedback" };
inline const juce::String delayTone{ "delayTone" };
inline const juce::String delayMix{ "delayMix" };
inline const juce::String delayPing{ "delayPing" };
inline const juce::String spaceOn{ "spaceOn" };
inline const juce::String gateOn{ "gateOn" };
inline const juce::String delayOn{ "delayOn" };
inline const juce::String inGain{ "inGain" };
inline const juce::String outGain{ "outGain" };
inline const juce::String fxOrder{ "fxOrder" };
inline const juce::String level{ "level" };
} // namespace ids

namespace params
{
// Index of each parameter in host order; the processor's raw value pointers
// are kept in this order.
enum Index : size_t
{
    stretch,
    grain,
    jitter,
    mix,
    edge,
    scatter,
    pitchScatter,
    spread,
    reverse,
    freeze,
    sync,
    mode,
    texture,
    bars,
    trigger,
    spaceType,
    reverb,
    diffuse,
    gatePreset,
    gateLength,
    gateDepth,
    gateEdge,
    delayTime,
    delayFeedback,
    delayTone,
    delayMix,
    delayPing,
    spaceOn,
    gateOn,
    delayOn,
    inGain,
    outGain,
    fxOrder,
    level,
    count
};

// The IDs in host order, indexed by params::Index.
const std::array<juce::String, count>& allIds();

// Logarithmic range: the middle of the travel is the geometric mean of the
// ends, and values snap to whole steps.
juce::NormalisableRange<float> logRange (float minimum, float maximum, float step);

// Value texts.
juce::String numberText (float value, const juce::String& suffix, int decimals);
juce::String pitchScatterText (float semitones);
juce::String toneText (float hertz);

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace params
