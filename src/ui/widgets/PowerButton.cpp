/*
 * Draws a toggle button as a ring with a stem in its gap, brighter, thicker and with a glow behind
 * it while on. The constructor lets the base class flip the state on a click; paintButton just
 * reads it.
 */
#include "PowerButton.h"

#include "ui/Drawing.h"

namespace ui
{
namespace
{
void strokeRounded (juce::Graphics& g, const juce::Path& path, float thickness)
{
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

PowerButton::PowerButton()
    : juce::Button ("Power")
{
    setClickingTogglesState (true);
}

PowerButton::~PowerButton() = default;

void PowerButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    const juce::Rectangle<float> area (0.5f, 1.5f, static_cast<float> (getWidth()) - 1.0f,
                                       static_cast<float> (getHeight()) - 3.0f);
    const auto face = drawButtonFace (g, area, 5.0f, theme, on, highlighted, down);
    const auto c = face.getCentre();
    // Follows the face's height up to a limit: 20 px gives 5.4, and from about 24 px the symbol no
    // longer grows.
    const float r = std::min (6.5f, 0.27f * face.getHeight());
    if (on)
    {
        juce::ColourGradient glow (theme.accentLight.withAlpha (static_cast<juce::uint8> (0x61)), c.x, c.y,
                                   theme.accentLight.withAlpha (0.0f), c.x + 2.6f * r, c.y, true);
        g.setGradientFill (glow);
        g.fillEllipse (c.x - 2.6f * r, c.y - 2.6f * r, 5.2f * r, 5.2f * r);
    }
    juce::Path symbol;
    // Angles run clockwise from the top in radians. The end is 2 pi - 0.62, so the gap is centred
    // on the stem.
    symbol.addCentredArc (c.x, c.y, r, r, 0.0f, 0.62f, 5.6631856f, true);
    juce::Path stem;
    stem.startNewSubPath (c.x, c.y - 1.15f * r);
    stem.lineTo (c.x, c.y - 0.1f * r);
    g.setColour (on ? theme.accentLight : theme.textDim);
    strokeRounded (g, symbol, on ? 2.0f : 1.7f);
    strokeRounded (g, stem, on ? 2.0f : 1.7f);
}

} // namespace ui
