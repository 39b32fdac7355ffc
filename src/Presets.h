#pragma once

#include "FactoryPresets.h"
#include "Parameters.h"
#include "PresetValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

// Presets as values: the factory rows, a user's preset file's text, names and
// the host's parameters. No file access here (PresetStore does that).
namespace presets
{
inline constexpr int formatVersion = 1;
inline constexpr const char* fileSuffix = ".solvarpreset";
inline constexpr int maxNameLength = 64;

// Every sound parameter's value under factory row index.
Values factoryValues (size_t index);

// Every sound parameter at its default: the sound of a new instance.
Values defaultValues();

// The factory row with this name (letter case aside), if any.
std::optional<size_t> findFactory (const juce::String& name);

// The sound as the parameters hold it now.
Values currentValues (juce::AudioProcessorValueTreeState& tree);

// Whether every sound parameter that a holds a value for has that value in b
// (to the parameter's step), so a loaded preset shows as unchanged.
bool matches (const Values& preset, const Values& current);

// Sets each value as a host's automation would, one gesture per parameter
// that changes, so a host records the change and can undo it. Message thread.
void apply (juce::AudioProcessorValueTreeState& tree, const Values& values);

// A user's preset file: a small JSON document with the format version and
// the sound parameters by ID, each in its own units.
juce::String toText (const Values& values);

struct Read
{
    std::optional<Values> values; // empty when the text is refused
    juce::String problem;         // why, for the list and the renderer
};

// Reads a preset file's text. Refused whole: text that is not a complete
// document of this format, a later format version, a value that is not a
// finite number. Clamped: values out of range (choices and switches are
// rounded). Ignored: unknown IDs and the workflow parameters. Missing IDs
// stay empty and keep the current values.
Read fromText (const juce::String& text);

// A user's name made fit to be a file name: control characters, path
// separators and characters file systems refuse become spaces, runs of
// spaces one, leading dots and spaces go, and it is cut to maxNameLength
// characters and to the bytes a file name holds.
// Empty when nothing usable is left.
juce::String cleanName (const juce::String& typed);

// The names closest to typed (by edit distance, letter case aside), nearest first.
juce::StringArray nearNames (const juce::String& typed, const juce::StringArray& names, int count = 3);
} // namespace presets
