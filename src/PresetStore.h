#pragma once

#include "Presets.h"

#include <juce_core/juce_core.h>

#include <vector>

// The user's preset files: one file per preset, named after it, in the
// user's data folder. Every write goes to a hidden file beside the target
// and is moved into place whole, so a crash while saving leaves the old file.
namespace presets
{
// $XDG_DATA_HOME (by default ~/.local/share) / "SOLVAR grain stretch".
juce::File userFolder();

struct Entry
{
    juce::String name;
    juce::File file;
    bool readable = false;
    juce::String problem; // why it cannot be loaded
    Values values{};
};

// The folder's presets by name, letter case aside; unreadable files are
// listed with readable false and never hold values.
std::vector<Entry> listUserPresets (const juce::File& folder = userFolder());

// Reads one file whole; a file that is too large, unreadable or refused by
// fromText has no values.
Read readPresetFile (const juce::File& file);

struct Outcome
{
    bool ok = false;
    juce::String message; // for the user when not ok
    juce::String name;    // the cleaned name the preset has now
};

enum class Existing
{
    refuse,   // fail when a preset of that name exists (also one saved a moment ago elsewhere)
    overwrite // replace it whole
};

Outcome savePreset (const juce::String& name, const Values& values, Existing existing,
                    const juce::File& folder = userFolder());
Outcome renamePreset (const juce::String& from, const juce::String& to, const juce::File& folder = userFolder());
Outcome deletePreset (const juce::String& name, const juce::File& folder = userFolder());

// The file a preset of this (cleaned) name lives in.
juce::File presetFile (const juce::String& cleanedName, const juce::File& folder = userFolder());
} // namespace presets
