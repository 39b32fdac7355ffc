#pragma once

#include "ui/ScopeFrame.h"
#include "ui/Theme.h"

// What the scope draws for the effects around the read head: Space's rings
// and halo, and Delay's echoes of the waveform.
namespace ui::scope::effects
{
// The fractional part of x, 0 up to 1.
float frac (double x) noexcept;

// Draws a waveform picture at the band's top left. Made at the context's pixel
// scale, it lands on whole device pixels and is copied rather than resampled.
void drawWave (juce::Graphics&, const juce::Image&, const juce::Rectangle<float>& band);

// Space's rings spreading from the read head at rx, while Space is on.
void drawSpace (juce::Graphics&, const juce::Rectangle<float>& band, const Frame&, float rx, const Theme&);

// Delay's echoes: fading copies of the lit waveform at the delay's distances.
void drawEchoes (juce::Graphics&, const juce::Rectangle<float>& band, const Frame&, float rx, const WaveCache&,
                 const Theme&);
} // namespace ui::scope::effects
