#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Parameter identifiers, from the table in host order. Every other file names
// a parameter through these constants.
namespace ids
{
#define SOLVAR_PARAMETER_ID(id, name, shape) inline const juce::String id{ #id };
SOLVAR_PARAMETER_TABLE (SOLVAR_PARAMETER_ID)
#undef SOLVAR_PARAMETER_ID
} // namespace ids

namespace params
{
// The IDs in host order, indexed by params::Index.
const std::array<juce::String, count>& allIds();

// Logarithmic range: the middle of the travel is the geometric mean of the
// ends, and values snap to whole steps.
juce::NormalisableRange<float> logRange (float minimum, float maximum, float step);

// What a typed text means: the number in it, read with a point or a comma,
// whatever the process locale ("2,5x" is 2.5; "6.5 kHz" is 6500; "Off" is 0
// for the pitch scatter).
float valueFromText (const juce::String& typed, Text text);

// Value texts, the same in every locale.
juce::String numberText (float value, const juce::String& suffix, int decimals);
juce::String pitchScatterText (float semitones);
juce::String toneText (float hertz);

// The host's layout, built row by row from the table.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace params
