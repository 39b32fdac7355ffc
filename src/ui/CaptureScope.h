#pragma once

#include <juce_graphics/juce_graphics.h>

// The capture scope's geometry, in panel coordinates.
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
} // namespace ui::scope
