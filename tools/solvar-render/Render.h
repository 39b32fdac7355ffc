#pragma once

#include "Options.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

// The offline renderer: runs the plug-in's own processor over an audio file
// (or a synthesised demo loop) with a simulated host transport.
namespace render
{
struct Result
{
    juce::String error; // empty on success
    double captureSeconds = 0.0;
    double secondsWritten = 0.0;
    double realtimeFactor = 0.0;
    juce::File written;
    juce::File grab;       // the grab file, when one was asked for
    juce::String grabNote; // what the grab could not be, when it fell short of what was asked
};

// Renders as the options say. progress receives 0..1 while rendering. Every
// failure, running out of memory included, comes back as the error.
Result run (const Options& options, const std::function<void (double)>& progress = {});

// A short loop of chords and drums at the tempo, stereo.
juce::AudioBuffer<float> makeDemo (double sampleRate, double tempo, double beatsPerBar, double seconds);
} // namespace render
