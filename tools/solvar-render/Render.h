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

// Whether the options ask for a batch: several inputs, or an output that is a folder.
bool isBatch (const Options& options);

struct BatchResult
{
    int written = 0;
    int failed = 0;
};

// Renders each input into the output folder (made if missing), one WAV per
// input named after it. A failed input is reported and skipped; report gets
// one line per file.
BatchResult runBatch (const Options& options, const std::function<void (const juce::String&)>& report);

// A short loop of chords and drums at the tempo, stereo.
juce::AudioBuffer<float> makeDemo (double sampleRate, double tempo, double beatsPerBar, double seconds);
} // namespace render
