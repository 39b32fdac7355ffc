#pragma once

#include "dsp/Published.h"
#include "ui/ScopeFrame.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

// The capture scope: the glass screen in the capture plate. It draws one
// frame of plain values, read from the published state and the parameters.
namespace ui::scope
{
struct Geometry
{
    juce::Rectangle<float> wave, history, labels;
};

// The wave band, the output history band under it and the ruler's strip.
Geometry geometry (juce::Rectangle<int> scopeArea) noexcept;

// Four ticks per bar for the capture length choice (2, 4, 8 or 16 bars).
int rulerTicks (int barsIndex) noexcept;

// A frame from what the audio thread published and the parameters' current values.
Frame read (const Published&, juce::AudioProcessorValueTreeState&, double time);

// Whether anything in a frame moves by itself (the recording light, the Space rings).
bool isAnimated (const Frame&) noexcept;

// Sum over the bins of (index + 1) x value: changes with any new capture.
float contentKey (const std::array<float, CaptureDisplay::overviewBins>& overview) noexcept;

// The glass, drawn once with the panel's unchanging parts.
void paintGlass (juce::Graphics&, juce::Rectangle<int> scopeArea, const Theme&);

// Everything on the glass, clipped to it.
void paint (juce::Graphics&, juce::Rectangle<int> scopeArea, const Frame&, const Theme&, WaveCache&);
} // namespace ui::scope
