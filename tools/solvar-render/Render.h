#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The offline renderer: runs the plug-in's own processor over an audio file
// (or a synthesised demo loop) with a simulated host transport.
namespace render
{
struct Options
{
    juce::String input; // empty: the demo loop
    juce::String output;
    double tempo = 120.0;
    int meterNumerator = 4;
    int meterDenominator = 4;
    std::vector<std::pair<juce::String, float>> settings; // parameter ID, value in its own units
    juce::String stateFile;
    juce::String saveStateFile;
    std::optional<double> seconds;
    int block = 512;
    double grabSeconds = 0.0; // 8, 16 or 32: write a grab file at the end; 0: none
    juce::String grabFolder;  // empty: the user's Music folder rule
    bool includeCapture = false;
    bool quiet = false;
    bool listParameters = false;
    bool help = false;
};

struct Parsed
{
    Options options;
    juce::String error; // empty when the arguments are usable
};

Parsed parseArguments (const juce::StringArray& arguments);
juce::String helpText();
juce::String parameterList();

struct Result
{
    juce::String error; // empty on success
    double captureSeconds = 0.0;
    double secondsWritten = 0.0;
    double realtimeFactor = 0.0;
    juce::File written;
    juce::File grab; // the grab file, when one was asked for
};

// Renders as the options say. progress receives 0..1 while rendering.
Result run (const Options& options, const std::function<void (double)>& progress = {});

// A short loop of chords and drums at the tempo, stereo.
juce::AudioBuffer<float> makeDemo (double sampleRate, double tempo, double beatsPerBar, double seconds);
} // namespace render
