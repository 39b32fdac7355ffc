#pragma once

#include "Theme.h"

#include <juce_graphics/juce_graphics.h>

// The drawing primitives every editor part is made of. Pure functions of
// their arguments; each leaves the context's colour and fill changed.
namespace ui
{
// The brushed-metal ground: gradient, grain, pits and a sheen. Seeded, so
// equal arguments give identical images.
juce::Image makeBrushedGround (int width, int height, const Theme& theme);

// A one-pixel highlight along the top and left corner and a shadow along the bottom.
void drawRaisedEdge (juce::Graphics& g, juce::Rectangle<float> area, float corner, const Theme& theme, float strength);

// A glass display set into the surface.
void drawScreen (juce::Graphics& g, juce::Rectangle<float> area, float corner, const Theme& theme);

// A raised panel whose brightness follows lift.
void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float corner, const Theme& theme, float lift);

// A screw head; its slot angle follows its position.
void drawFastener (juce::Graphics& g, float centreX, float centreY, float radius, const Theme& theme);

// A button's face; returns the face as drawn (1.2 lower when down), where the
// caller places the label or icon.
juce::Rectangle<float> drawButtonFace (juce::Graphics& g, juce::Rectangle<float> area, float corner, const Theme& theme,
                                       bool lit, bool highlighted, bool down);

// Text under about ten device pixels tall reads poorly on a normal monitor:
// its colour moves towards bright the smaller it lands on the screen (the
// context's pixel scale times the font height), up to 0.7 of the way.
juce::Colour legibleColour (juce::Colour colour, juce::Colour bright, float fontHeight, float pixelScale) noexcept;
inline float pixelScaleOf (juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

// The slot angle of a screw at a position, in radians from the horizontal.
float fastenerSlotAngle (float centreX, float centreY) noexcept;

// Black or white with an alpha byte.
inline juce::Colour black (juce::uint8 alpha)
{
    return juce::Colours::black.withAlpha (alpha);
}
inline juce::Colour white (juce::uint8 alpha)
{
    return juce::Colours::white.withAlpha (alpha);
}

// The largest square that fits in bounds, centred in them.
inline juce::Rectangle<float> centredSquare (juce::Rectangle<int> bounds)
{
    const auto d = static_cast<float> (std::min (bounds.getWidth(), bounds.getHeight()));
    return bounds.toFloat().withSizeKeepingCentre (d, d);
}
} // namespace ui
