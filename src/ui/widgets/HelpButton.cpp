/*
 * Draws a question mark on a square face and keeps its own on or off state, which shows in the
 * fill, outline and text colour.
 */
#include "HelpButton.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"

namespace ui
{
HelpButton::HelpButton()
    : juce::Button ("Help")
{
    // JUCE flips the state before it reports the click, so a click handler reads the new state.
    setClickingTogglesState (true);
}

HelpButton::~HelpButton() = default;

void HelpButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    const auto s = centredSquare (getLocalBounds());
    const float d = s.getWidth();
    g.setColour (down || on ? theme.litFace : highlighted ? theme.glass : theme.well);
    g.fillRoundedRectangle (s, 4.0f);
    if (on)
    {
        g.setColour (theme.accentLight.withAlpha (static_cast<juce::uint8> (0x8c)));
        // Inset by half the line width, so the stroke stays inside the square.
        g.drawRoundedRectangle (s.reduced (0.5f), 4.0f, 1.0f);
    }
    g.setFont (Fonts::value (0.62f * d));
    g.setColour (on ? theme.accentLight : highlighted ? theme.text : theme.textSecondary);
    g.drawText ("?", s.translated (0.0f, -0.5f), juce::Justification::centred, false);
}

} // namespace ui
