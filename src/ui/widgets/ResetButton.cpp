/*
 * Paints a push button by hand from two flags, hover and flash, which the mouse handlers set
 * before asking for a repaint. A double click runs the callback first, then lights the face until
 * a delayed call clears the flag.
 */
#include "ResetButton.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"

namespace ui
{
namespace
{
constexpr int flashMs = 250;
} // namespace

ResetButton::~ResetButton() = default;

void ResetButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void ResetButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ResetButton::mouseDoubleClick (const juce::MouseEvent&)
{
    // The callback must not delete this button, whose members are used right after it.
    if (onReset)
        onReset();
    flash = true;
    repaint();
    // The button may be gone when the delay ends; the weak reference then yields null and nothing
    // is touched.
    juce::Timer::callAfterDelay (flashMs,
                                 [safe = juce::WeakReference<ResetButton> (this)]
                                 {
                                     if (auto* button = safe.get())
                                     {
                                         button->flash = false;
                                         button->repaint();
                                     }
                                 });
}

void ResetButton::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> area (0.5f, 1.0f, static_cast<float> (getWidth()) - 1.0f,
                                       static_cast<float> (getHeight()) - 2.0f);
    const auto face = drawButtonFace (g, area, 5.0f, theme, flash, hover, flash);
    g.setFont (Fonts::caption (10.0f));
    g.setColour (flash || hover ? theme.accentLight : theme.textSecondary);
    g.drawText (hover ? "DOUBLE-CLICK TO RESET" : "RESET ALL", face.toNearestInt(), juce::Justification::centred,
                false);
}
} // namespace ui
