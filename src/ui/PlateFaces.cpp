/*
 * Paints the fixed look of the plates with functions that keep no state and build on one another:
 * a section plate is a panel plate with a title, and a panel plate ends with its screws. They
 * paint from back to front, so the order of calls decides what covers what. Glass comes in two
 * steps: makeGlass() renders the picture for a size and theme, and drawGlass() sets it into its
 * well, so one picture can serve many paints.
 */
#include "PlateFaces.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"

namespace ui::faces
{
namespace
{
const juce::Colour plateOutline{ 0xd93b4a52 };
} // namespace

void drawEngraved (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, juce::Colour colour, const Theme& theme)
{
    g.setFont (font);
    // The coloured pass comes last and covers the middle of the other two, which leaves a pixel of
    // dark above the letters and of light below.
    g.setColour (black (theme.pick<juce::uint8> (0xcc, 0x38)));
    g.drawText (text, area.translated (0.0f, -1.0f), justification, false);
    g.setColour (white (theme.pick<juce::uint8> (0x14, 0xbf)));
    g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

void drawScrews (juce::Graphics& g, juce::Rectangle<float> r, float inset, float radius, const Theme& theme)
{
    for (const auto x : { r.getX() + inset, r.getRight() - inset })
        for (const auto y : { r.getY() + inset, r.getBottom() - inset })
            drawFastener (g, x, y, radius, theme);
}

void drawPanelPlate (juce::Graphics& g, juce::Rectangle<int> area, float r, float shade, float glow, const Theme& theme)
{
    const auto a = area.toFloat();
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    // Both shadows go under the plate and show where they stick out: the first by one pixel at
    // each side and three below, the second by three at each side and 6.5 below.
    g.setColour (black (0x8c));
    g.fillRoundedRectangle (x - 1.0f, y + 3.0f, w + 2.0f, h, r + 1.0f);
    g.setColour (black (0x47));
    g.fillRoundedRectangle (x - 3.0f, y + 6.5f, w + 6.0f, h, r + 2.0f);
    drawPlate (g, a, r, theme, shade);
    if (glow > 0.0f)
    {
        // A glow of 0.34 gives an alpha of about 0.58 at the top and 0.27 at the bottom. The caps
        // keep it within 1, which the top reaches at a glow of about 0.59.
        g.setGradientFill (juce::ColourGradient (theme.coolDeep.withAlpha (std::min (1.7f * glow, 1.0f)), 0.0f, y,
                                                 theme.coolDeep.withAlpha (std::min (0.8f * glow, 1.0f)), 0.0f, y + h,
                                                 false));
        g.fillRoundedRectangle (a.reduced (1.0f), r - 1.0f);
        drawRaisedEdge (g, a, r, theme, 0.85f);
    }
    drawRaisedEdge (g, a.translated (0.0f, 1.0f), r, theme, 0.9f);
    g.setColour (plateOutline);
    // Half a pixel in, the one-pixel stroke stays inside the area instead of straddling its edge.
    g.drawRoundedRectangle (a.reduced (0.5f), r, 1.0f);
    drawScrews (g, a, 7.5f, 3.3f, theme);
}

void drawSectionPlate (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, bool lifted, bool main,
                       const Theme& theme)
{
    const auto a = area.toFloat();
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    if (!lifted)
        drawPanelPlate (g, area, 8.0f, main ? 0.8f : 0.66f, main ? 0.34f : 0.0f, theme);
    else
    {
        g.setColour (black (0x8c));
        g.fillRoundedRectangle (x - 5.0f, y - 5.0f, w + 10.0f, h + 10.0f, 12.0f);
        g.setColour (black (theme.pick<juce::uint8> (0x9e, 0x33)));
        // The slot's corners have a radius of 12 and start at x - 5, so they end at x + 7, where
        // this line begins on the straight edge.
        g.drawLine (x + 7.0f, y - 4.5f, x + w - 7.0f, y - 4.5f, 1.2f);
        g.setColour (white (theme.pick<juce::uint8> (0x13, 0xd9)));
        g.drawLine (x + 7.0f, y + h + 4.5f, x + w - 7.0f, y + h + 4.5f, 1.0f);
        g.setColour (black (0x66));
        g.fillRoundedRectangle (x - 1.5f, y + 5.0f, w + 3.0f, h, 9.0f);
        g.setColour (black (0x38));
        g.fillRoundedRectangle (x - 3.0f, y + 9.0f, w + 6.0f, h, 10.0f);
        drawPanelPlate (g, area, 8.0f, 0.85f, main ? 0.34f : 0.0f, theme);
        drawRaisedEdge (g, a, 8.0f, theme, 1.7f);
    }
    drawEngraved (g, Fonts::caption (11.0f), title, { x + 18.0f, y + 10.0f, 80.0f, 24.0f },
                  juce::Justification::centredLeft, theme.text.withAlpha (static_cast<juce::uint8> (0xcc)), theme);
}

void drawDivider (juce::Graphics& g, int x, int y, int height)
{
    g.setColour (black (0xb2));
    g.fillRect (x, y, 1, height);
    g.setColour (white (0x12));
    g.fillRect (x + 1, y, 1, height);
}

juce::Image makeGlass (juce::Rectangle<int> area, const Theme& theme)
{
    if (area.isEmpty())
        return {};
    // A copy with just the ground colours replaced, so the well gets the ground's brushed texture
    // in its own tones.
    auto glass = theme;
    glass.background = juce::Colour (theme.pick<juce::uint32> (0xff060b0e, 0xffb9b0a6));
    glass.groundTop = juce::Colour (theme.pick<juce::uint32> (0xff0a1115, 0xffc4bcb3));
    glass.groundBottom = juce::Colour (theme.pick<juce::uint32> (0xff04070a, 0xffaea59b));
    return makeBrushedGround (area.getWidth(), area.getHeight(), glass);
}

void drawGlass (juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& image, const Theme& theme)
{
    if (area.isEmpty())
        return;
    const auto a = area.toFloat();
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    g.setColour (black (theme.pick<juce::uint8> (0x9e, 0x33)));
    g.drawLine (x + 4.0f, y - 0.5f, x + w - 4.0f, y - 0.5f, 1.2f);
    g.setColour (white (theme.pick<juce::uint8> (0x13, 0xd9)));
    g.drawLine (x + 4.0f, y + h + 0.5f, x + w - 4.0f, y + h + 0.5f, 1.0f);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (a, 5.0f);
        g.reduceClipRegion (clip);
        // An image takes the context's opacity, which the colour above left at the line's alpha.
        g.setOpacity (1.0f);
        // The picture is drawn unscaled, so it must have been made for the area's present size. An
        // invalid one leaves only the shadow below.
        if (image.isValid())
            g.drawImageAt (image, area.getX(), area.getY());
        g.setGradientFill (
            juce::ColourGradient (black (0x8c), 0.0f, y, juce::Colours::transparentBlack, 0.0f, y + 14.0f, false));
        g.fillRect (a);
    }
    // Drawn after the clip is restored: the 1.6 pixel stroke reaches 0.3 outside the area, and the
    // rounded clip would cut that off.
    g.setColour (black (0xf2));
    g.drawRoundedRectangle (a.reduced (0.5f), 5.0f, 1.6f);
}
} // namespace ui::faces
