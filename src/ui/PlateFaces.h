#pragma once

#include "ui/Theme.h"

#include <juce_graphics/juce_graphics.h>

// The pieces the plates of the panel are drawn with.
namespace ui::faces
{
// Three passes: a dark edge above, a light edge below, then the text itself.
void drawEngraved (juce::Graphics&, const juce::Font&, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification, juce::Colour, const Theme&);

// Four fasteners, inset from the corners.
void drawScrews (juce::Graphics&, juce::Rectangle<float> area, float inset, float radius, const Theme&);

// A plate with its two shadows, edges, outline and screws; glow tints it cool.
void drawPanelPlate (juce::Graphics&, juce::Rectangle<int> area, float corner, float shade, float glow, const Theme&);

// A titled section plate; a lifted one (dragged) floats over a wider shadow.
void drawSectionPlate (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title, bool lifted, bool main,
                       const Theme&);

// A vertical groove: a dark line and a light one beside it.
void drawDivider (juce::Graphics&, int x, int y, int height);

// The brushed glass picture of a well the size of area.
juce::Image makeGlass (juce::Rectangle<int> area, const Theme&);

// A sunken well showing its glass picture.
void drawGlass (juce::Graphics&, juce::Rectangle<int> area, const juce::Image& glass, const Theme&);

} // namespace ui::faces
