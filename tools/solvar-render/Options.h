#pragma once

#include "PresetValues.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

// The renderer's command line: what a run asks for, read and checked before
// anything is rendered.
namespace render
{
// A parameter set at a moment of the render, in its own units.
struct Change
{
    double seconds = 0.0;
    juce::String id;
    float value = 0.0f;
};

struct Options
{
    juce::String input;       // empty: the demo loop
    juce::StringArray inputs; // every input given; more than one makes a batch
    juce::String output;      // a file, or for a batch the folder the files go to
    double tempo = 120.0;
    int meterNumerator = 4;
    int meterDenominator = 4;
    juce::String presetName;               // --preset: applied after --state, before --set and --at
    std::optional<presets::Values> preset; // its values, read when the arguments are parsed
    bool presetIsUser = false;
    juce::File presetFile; // the preset's file, when it came from one (read, never written)
    std::vector<std::pair<juce::String, float>> settings; // parameter ID, value in its own units
    std::vector<Change> changes;                          // --at, applied at the block holding the moment
    std::vector<double> captureTimes; // --capture-at: the Capture switch turned on (else one capture at the start)
    juce::String stateFile;
    juce::String saveStateFile;
    std::optional<double> seconds;
    int block = 512;
    double grabSeconds = 0.0; // 8, 16 or 32: write a grab file at the end; 0: none
    juce::String grabFolder;  // empty: the user's Music folder rule
    bool includeCapture = false;
    bool quiet = false;
    bool listParameters = false;
    bool listPresets = false;
    bool help = false;
    bool version = false;
};

struct Parsed
{
    Options options;
    juce::String error; // empty when the arguments are usable
};

Parsed parseArguments (const juce::StringArray& arguments);
juce::String helpText();
juce::String parameterList();
// The factory presets by category, then the user's (unreadable ones marked).
juce::String presetList();

// A path as given on the command line, against the working folder.
juce::File fileFromArgument (const juce::String& path);
} // namespace render
