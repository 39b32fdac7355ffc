/*
 * Draws a push button with a chevron that points one way or the other, chosen by the constructor's
 * flag along with the button's name.
 */
#include "StepArrow.h"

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

StepArrow::StepArrow (bool pointsForward)
    : juce::Button (pointsForward ? "Next" : "Previous")
    , forward (pointsForward)
{
}

StepArrow::~StepArrow() = default;

void StepArrow::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> area (0.5f, 1.5f, static_cast<float> (getWidth()) - 1.0f,
                                       static_cast<float> (getHeight()) - 3.0f);
    // The false is the toggled state: this face is never drawn as switched on.
    const auto c = drawButtonFace (g, area, 5.0f, theme, false, highlighted, down).getCentre();
    // Mirrors the x offsets: the tip lies at c.x + 2 forward and at c.x - 2 back.
    const float s = forward ? 1.0f : -1.0f;
    juce::Path chevron;
    chevron.startNewSubPath (c.x - 2.0f * s, c.y - 4.0f);
    chevron.lineTo (c.x + 2.0f * s, c.y);
    chevron.lineTo (c.x - 2.0f * s, c.y + 4.0f);
    g.setColour (highlighted ? theme.accentLight : theme.accentBright);
    strokeRounded (g, chevron, 1.8f);
}
} // namespace ui
