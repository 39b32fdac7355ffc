/*
 * Stands in for a combo box it does not own: items and selection stay in the box and are read
 * afresh for each paint and hit test, and only the hovered index is kept here. A click goes
 * through selectAt into the box, whose change callback then repaints the row. A change notified
 * from elsewhere comes back the same way.
 */
#include "Segmented.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"

namespace ui
{
Segmented::Segmented (juce::ComboBox& boxToShow)
    : box (&boxToShow)
{
    box->addListener (this);
}

// The box must still exist here, so its owner has to destroy this row first.
Segmented::~Segmented()
{
    box->removeListener (this);
}

int Segmented::segmentAt (float x) const noexcept
{
    const int n = box->getNumItems();
    if (n <= 0 || getWidth() <= 0)
        return -1;
    // With 4 items over 200 px, x = 130 gives 2.6 and so segment 2; x = 200 gives 4, which the
    // clamp brings back to 3.
    const auto i = static_cast<int> (static_cast<float> (n) * x / static_cast<float> (getWidth()));
    return juce::jlimit (0, n - 1, i);
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    const int i = segmentAt (e.position.x);
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    selectAt (e.position.x);
}

void Segmented::selectAt (float x)
{
    const int i = segmentAt (x);
    if (i < 0 || i == box->getSelectedItemIndex())
        return;
    // Synchronous, so the box's attachment writes the parameter at once.
    box->setSelectedId (box->getItemId (i), juce::sendNotificationSync);
}

void Segmented::comboBoxChanged (juce::ComboBox*)
{
    repaint();
}

juce::Font Segmented::itemFont (const juce::String& text, float room)
{
    // Letters spaced as every caption, closer where a long item would touch its edges.
    auto font = Fonts::caption (textHeight);
    const float excess = font.getStringWidthFloat (text) - room;
    if (excess > 0.0f && text.isNotEmpty())
    {
        // Extra kerning is a fraction of the text height: 20 letters that are 19 px too wide lose
        // 19 / (20 * 9.5) = 0.1. It stops at 0, so a very long text may still exceed the room.
        const float perLetter = excess / (static_cast<float> (text.length()) * textHeight);
        font = font.withExtraKerningFactor (std::max (0.0f, font.getExtraKerningFactor() - perLetter));
    }
    return font;
}

void Segmented::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> r (0.5f, 1.0f, static_cast<float> (getWidth()) - 1.0f,
                                    static_cast<float> (getHeight()) - 2.0f);
    g.setColour (theme.well.darker (0.35f));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (black (theme.pick<juce::uint8> (0x9e, 0x33)));
    g.drawLine (6.5f, 1.5f, r.getRight() - 6.0f, 1.5f, 1.2f);
    g.setColour (white (theme.pick<juce::uint8> (0x13, 0xd9)));
    g.drawLine (6.5f, r.getBottom() - 0.5f, r.getRight() - 6.0f, r.getBottom() - 0.5f, 1.0f);
    g.setColour (theme.edge.withAlpha (static_cast<juce::uint8> (0x8c)));
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    const int n = box->getNumItems();
    // An empty box shows just the well, and the division below never sees zero.
    if (n <= 0)
        return;
    const float sw = r.getWidth() / static_cast<float> (n);
    const float scale = pixelScaleOf (g);
    for (int i = 0; i < n; ++i)
    {
        const bool selected = i == box->getSelectedItemIndex();
        // Each cell starts 2 px inside its share of the width and is 4 px narrower than it, which
        // leaves 4 px between neighbours.
        const juce::Rectangle<float> cell (2.5f + static_cast<float> (i) * sw, 3.5f, sw - 4.0f, r.getHeight() - 5.0f);
        const auto face = drawButtonFace (g, cell, 4.0f, theme, selected, i == hoverIndex && !selected, selected);
        const auto text = box->getItemText (i).toUpperCase();
        g.setFont (itemFont (text, face.getWidth() - 2.0f * textMargin));
        g.setColour (selected ? theme.accentLight : legibleColour (theme.textSecondary, theme.text, textHeight, scale));
        g.drawText (text, face.toNearestInt(), juce::Justification::centred, false);
    }
}
} // namespace ui
