// What the panel draws around its controls: the frame, the plates and wells,
// the captions, the effect-order marks and the footer readouts.
#include "SolvarPanel.h"

#include "PluginProcessor.h"

#include "dsp/FxOrder.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "vosk/BuildInfo.h"

namespace
{
const juce::Colour plateOutline{ 0xd93b4a52 };
const juce::Colour recordingRed{ 0xffe5484d };
// The inner lines of drawFrame are written out as 10.5 and 11, so they have to change together
// with this width.
constexpr float frameWidth = 11.0f;

// Three passes: a dark edge above, a light edge below, then the text itself.
void drawEngraved (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                   juce::Justification justification, juce::Colour colour, const ui::Theme& theme)
{
    g.setFont (font);
    // The two edge passes must come before the text, which then covers them except for the one
    // pixel they stand out above and below.
    g.setColour (ui::black (theme.pick<juce::uint8> (0xcc, 0x38)));
    g.drawText (text, area.translated (0.0f, -1.0f), justification, false);
    g.setColour (ui::white (theme.pick<juce::uint8> (0x14, 0xbf)));
    g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

void drawScrews (juce::Graphics& g, juce::Rectangle<float> r, float inset, float radius, const ui::Theme& theme)
{
    for (const auto x : { r.getX() + inset, r.getRight() - inset })
        for (const auto y : { r.getY() + inset, r.getBottom() - inset })
            ui::drawFastener (g, x, y, radius, theme);
}

// Draws from back to front: two shadows, the body, an optional tint, then the edges, outline and
// screws. The shadows reach 3 pixels to the sides and 6.5 below the area, so whatever clips or
// repaints a plate has to allow for that.
void drawPanelPlate (juce::Graphics& g, juce::Rectangle<int> area, float r, float shade, float glow,
                     const ui::Theme& theme)
{
    const auto a = area.toFloat();
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    g.setColour (ui::black (0x8c));
    g.fillRoundedRectangle (x - 1.0f, y + 3.0f, w + 2.0f, h, r + 1.0f);
    g.setColour (ui::black (0x47));
    g.fillRoundedRectangle (x - 3.0f, y + 6.5f, w + 6.0f, h, r + 2.0f);
    ui::drawPlate (g, a, r, theme, shade);
    // A glow of 0 skips the tint. The main plate's 0.34 gives an alpha of about 0.58 at the top
    // and 0.27 at the bottom; the caps keep a larger glow within the valid range up to 1.
    if (glow > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (theme.coolDeep.withAlpha (std::min (1.7f * glow, 1.0f)), 0.0f, y,
                                                 theme.coolDeep.withAlpha (std::min (0.8f * glow, 1.0f)), 0.0f, y + h,
                                                 false));
        g.fillRoundedRectangle (a.reduced (1.0f), r - 1.0f);
        ui::drawRaisedEdge (g, a, r, theme, 0.85f);
    }
    ui::drawRaisedEdge (g, a.translated (0.0f, 1.0f), r, theme, 0.9f);
    g.setColour (plateOutline);
    g.drawRoundedRectangle (a.reduced (0.5f), r, 1.0f);
    drawScrews (g, a, 7.5f, 3.3f, theme);
}

void drawSectionPlate (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, bool lifted, bool main,
                       const ui::Theme& theme)
{
    const auto a = area.toFloat();
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    if (!lifted)
        drawPanelPlate (g, area, 8.0f, main ? 0.8f : 0.66f, main ? 0.34f : 0.0f, theme);
    else
    {
        // The lifted look goes down before the plate itself: a dark bed 5 pixels out on each side
        // with its two edge lines, then two deeper shadows, the lower one ending 9 pixels below
        // the plate. Drawn later, they would cover the plate.
        g.setColour (ui::black (0x8c));
        g.fillRoundedRectangle (x - 5.0f, y - 5.0f, w + 10.0f, h + 10.0f, 12.0f);
        g.setColour (ui::black (theme.pick<juce::uint8> (0x9e, 0x33)));
        g.drawLine (x + 7.0f, y - 4.5f, x + w - 7.0f, y - 4.5f, 1.2f);
        g.setColour (ui::white (theme.pick<juce::uint8> (0x13, 0xd9)));
        g.drawLine (x + 7.0f, y + h + 4.5f, x + w - 7.0f, y + h + 4.5f, 1.0f);
        g.setColour (ui::black (0x66));
        g.fillRoundedRectangle (x - 1.5f, y + 5.0f, w + 3.0f, h, 9.0f);
        g.setColour (ui::black (0x38));
        g.fillRoundedRectangle (x - 3.0f, y + 9.0f, w + 6.0f, h, 10.0f);
        drawPanelPlate (g, area, 8.0f, 0.85f, main ? 0.34f : 0.0f, theme);
        ui::drawRaisedEdge (g, a, 8.0f, theme, 1.7f);
    }
    // The text starts 18 pixels in, clear of the grip dots that paintStaticLayer puts 6 to 12
    // pixels from the plate's left side.
    drawEngraved (g, ui::Fonts::caption (11.0f), title, { x + 18.0f, y + 10.0f, 80.0f, 24.0f },
                  juce::Justification::centredLeft, theme.text.withAlpha (static_cast<juce::uint8> (0xcc)), theme);
}

void drawFrame (juce::Graphics& g, int width, int height, const ui::Theme& theme)
{
    const auto W = static_cast<float> (width), H = static_cast<float> (height);
    // The top bar takes its height first and the bottom bar gets what is left, so the bars never
    // overlap. A height of 15 gives 11 and 4, and the side bars then have no height.
    const float top = std::min (H, frameWidth);
    const float bottom = std::min (H - top, frameWidth);
    const float side = std::min (W, frameWidth);
    const auto bright = theme.surface.brighter (theme.pick (0.34f, 0.04f));
    const auto brightest = theme.surface.brighter (theme.pick (0.85f, 0.12f));
    const auto darkened = theme.surface.darker (theme.pick (0.35f, 0.14f));

    g.setGradientFill (juce::ColourGradient (brightest, 0.0f, 0.0f, bright, 0.0f, top, false));
    g.fillRect (0.0f, 0.0f, W, top);
    g.setGradientFill (juce::ColourGradient (darkened, 0.0f, H - bottom, bright, 0.0f, H, false));
    g.fillRect (0.0f, H - bottom, W, bottom);
    const float sideHeight = H - top - bottom;
    // The side bars fill only the space between the top and bottom bars, so the corners belong to
    // those two.
    g.setGradientFill (juce::ColourGradient (bright, 0.0f, 0.0f, darkened, side, 0.0f, false));
    g.fillRect (0.0f, top, side, sideHeight);
    g.setGradientFill (juce::ColourGradient (darkened, W - side, 0.0f, bright, W, 0.0f, false));
    g.fillRect (W - side, top, side, sideHeight);

    g.setColour (ui::white (theme.pick<juce::uint8> (0x1a, 0x8c)));
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, W - 1.0f, H - 1.0f), 1.0f);
    // Dark lines at the top and left of the opening and light ones at the bottom and right make
    // the panel look sunk into the frame.
    g.setColour (ui::black (theme.pick<juce::uint8> (0xb2, 0x38)));
    g.drawLine (11.0f, 10.5f, W - 11.0f, 10.5f, 1.4f);
    g.drawLine (10.5f, 11.0f, 10.5f, H - 11.0f, 1.4f);
    g.setColour (ui::white (theme.pick<juce::uint8> (0x12, 0x73)));
    g.drawLine (11.0f, H - 10.5f, W - 11.0f, H - 10.5f, 1.0f);
    g.drawLine (W - 10.5f, 11.0f, W - 10.5f, H - 11.0f, 1.0f);
    drawScrews (g, { 0.0f, 0.0f, W, H }, 5.5f, 3.6f, theme);
}

void drawTitle (juce::Graphics& g, juce::Rectangle<int> titleArea, const ui::Theme& theme)
{
    // Each removeFromTop shortens the area, so the three texts stack in call order. A title area
    // 62 high gives 13 to the maker's name, 34 to the wordmark and the last 15 to the line below
    // it.
    auto area = titleArea.toFloat().withTrimmedLeft (8.0f).withTrimmedRight (8.0f);
    const auto maker = area.removeFromTop (13.0f).withTrimmedTop (2.0f);
    constexpr float makerHeight = 8.5f;
    // The colour is chosen with the pixel scale in hand. That is sound inside the static layer
    // because paint rebuilds the layer when the scale changes.
    drawEngraved (g, ui::Fonts::caption (makerHeight).withExtraKerningFactor (0.45f),
                  juce::String (vosk::buildInfo::makerName).toUpperCase(), maker, juce::Justification::centredLeft,
                  ui::legibleColour (theme.textSecondary, theme.text, makerHeight, ui::pixelScaleOf (g)), theme);
    const auto wordmark = area.removeFromTop (std::min (area.getHeight(), 34.0f));
    drawEngraved (g, juce::Font (ui::Fonts::semibold()).withHeight (33.0f).withExtraKerningFactor (0.3f), "SOLVAR",
                  wordmark, juce::Justification::centredLeft, theme.titleText, theme);
    g.setFont (ui::Fonts::caption (10.0f).withExtraKerningFactor (0.38f));
    g.setColour (theme.accentLight);
    g.drawText ("CAPTURE AND STRETCH", area, juce::Justification::centredLeft, false);
}

void drawDivider (juce::Graphics& g, int x, int y, int height)
{
    // A divider is two pixels wide, the dark column at x and the light one at x + 1, which reads
    // as a groove.
    g.setColour (ui::black (0xb2));
    g.fillRect (x, y, 1, height);
    g.setColour (ui::white (0x12));
    g.fillRect (x + 1, y, 1, height);
}

// The readouts' screens: at (x + 30, ...) for the length, (x - 180, ...) for the state.
struct Readout
{
    juce::Rectangle<float> screen;
    // The width of the text box, 14 less than the screen's, so that the label and the value keep
    // clear of the rounded ends.
    float width;
    const char* label;
};

std::array<Readout, 2> readouts (juce::Rectangle<int> footerArea)
{
    // With the footer at 22, 726 and 972 by 32 the centre is 508, 742, so the state screen spans x
    // 328 to 524 and the length screen 538 to 688. paint relies on the order of the entries: state
    // first, length second.
    const auto c = footerArea.getCentre().toFloat();
    return { { { { c.x - 180.0f, c.y - 11.0f, 196.0f, 22.0f }, 182.0f, "STATE" },
               { { c.x + 30.0f, c.y - 11.0f, 150.0f, 22.0f }, 136.0f, "LENGTH" } } };
}

// Where a readout's label and value sit inside its screen.
juce::Rectangle<float> readoutTextBox (const Readout& r)
{
    // Rounding puts the text on whole layout pixels: a screen at 328, 731 gives a box at 330, 733.
    return { static_cast<float> (juce::roundToInt (r.screen.getX() + 2.2f)),
             static_cast<float> (juce::roundToInt (r.screen.getY() + 2.2f)), r.width, 18.0f };
}

// Draws the part of a readout that does not change, so it belongs to the static layer. The value
// is painted over it by drawReadoutValue.
void drawReadoutScreen (juce::Graphics& g, const Readout& r, const ui::Theme& theme)
{
    ui::drawScreen (g, r.screen, 5.0f, theme);
    // The label is aligned left in a box moved 10 to the right, the value right in the unmoved
    // box, so both share one line and a long value would run towards the label.
    const auto labelBox = readoutTextBox (r).translated (10.0f, 0.0f);
    g.setFont (ui::Fonts::caption (9.0f));
    g.setColour (theme.textShadow);
    g.drawText (r.label, labelBox.translated (0.0f, 1.0f), juce::Justification::centredLeft, false);
    g.setColour (theme.textDim);
    g.drawText (r.label, labelBox, juce::Justification::centredLeft, false);
}

void drawReadoutValue (juce::Graphics& g, const Readout& r, const juce::String& value, juce::Colour colour,
                       const ui::Theme& theme)
{
    const auto valueBox = readoutTextBox (r);
    g.setFont (ui::Fonts::value (11.5f));
    g.setColour (theme.textShadow);
    g.drawText (value, valueBox.translated (0.0f, 1.0f), juce::Justification::centredRight, false);
    g.setColour (colour);
    g.drawText (value, valueBox, juce::Justification::centredRight, false);
}

// The comparison is exact, so these words must match the status text the panel sets. Any other
// text gets the dim colour.
juce::Colour statusColour (const juce::String& status, const ui::Theme& theme)
{
    if (status == "RECORDING")
        return recordingRed;
    if (status == "READY")
        return theme.accentLight;
    if (status == "ARMED")
        return theme.accentBright;
    return theme.textDim;
}
} // namespace

void SolvarPanel::paintScope (juce::Graphics& g)
{
    // The scope is read at paint time, not in advance, so each repaint shows the state at that
    // moment. The result stays in shownScope after the paint.
    shownScope = ui::scope::read (processor.getPublished(), tree, clock());
    ui::scope::paint (g, scopeArea, shownScope, theme, scopeCache);
}

void SolvarPanel::refreshGlass()
{
    // Works on a copy of the theme, so the darker or duller glass colours do not reach the rest of
    // the panel.
    auto glass = theme;
    glass.background = juce::Colour (theme.pick<juce::uint32> (0xff060b0e, 0xffb9b0a6));
    glass.groundTop = juce::Colour (theme.pick<juce::uint32> (0xff0a1115, 0xffc4bcb3));
    glass.groundBottom = juce::Colour (theme.pick<juce::uint32> (0xff04070a, 0xffaea59b));
    // The order fixes the cache's indices: 0 is the grain well and e + 1 the well of effect e, as
    // paintStaticLayer reads them. The images have the wells' exact sizes, so this has to run
    // again when a well or the theme changes.
    const std::array<juce::Rectangle<int>, 4> wells{ grainWell, fxWells[0], fxWells[1], fxWells[2] };
    for (size_t i = 0; i < wells.size(); ++i)
        glassCache[i] = wells[i].isEmpty() ? juce::Image()
                                           : ui::makeBrushedGround (wells[i].getWidth(), wells[i].getHeight(), glass);
}

void SolvarPanel::drawGlass (juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& image,
                             const ui::Theme& theme)
{
    if (area.isEmpty())
        return;
    const auto a = area.toFloat();
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    g.setColour (ui::black (theme.pick<juce::uint8> (0x9e, 0x33)));
    // These two lines lie just outside the glass, dark above and light below, and stop 4 pixels
    // short of the sides to clear the rounded corners.
    g.drawLine (x + 4.0f, y - 0.5f, x + w - 4.0f, y - 0.5f, 1.2f);
    g.setColour (ui::white (theme.pick<juce::uint8> (0x13, 0xd9)));
    g.drawLine (x + 4.0f, y + h + 0.5f, x + w - 4.0f, y + h + 0.5f, 1.0f);
    {
        // The saved state ends the rounded clip with this block. The rim below is 1.6 thick and
        // reaches 0.3 pixels outside the area, so the clip would cut it.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (a, 5.0f);
        g.reduceClipRegion (clip);
        // An image takes the context's opacity, which the colour above left at the line's alpha.
        g.setOpacity (1.0f);
        if (image.isValid())
            g.drawImageAt (image, area.getX(), area.getY());
        // Beyond its end point a gradient keeps its last colour, here transparent, so filling the
        // whole area darkens only the top 14 pixels.
        g.setGradientFill (
            juce::ColourGradient (ui::black (0x8c), 0.0f, y, juce::Colours::transparentBlack, 0.0f, y + 14.0f, false));
        g.fillRect (a);
    }
    g.setColour (ui::black (0xf2));
    g.drawRoundedRectangle (a.reduced (0.5f), 5.0f, 1.6f);
}

// Paints in layout coordinates, from back to front; paint has already set the scale on the
// context. The order matters: plates go before the order marks and grips, and wells before the
// dividers and captions that lie on them.
void SolvarPanel::paintStaticLayer (juce::Graphics& g)
{
    g.fillAll (theme.background);
    // A ground of another size than the panel is left out, and the plain background shows instead.
    if (ground.isValid() && ground.getBounds() == getLocalBounds())
        g.drawImageAt (ground, 0, 0);
    drawFrame (g, getWidth(), getHeight(), theme);

    drawPanelPlate (g, headerArea, 10.0f, 0.62f, 0.0f, theme);
    drawTitle (g, titleArea, theme);

    drawPanelPlate (g, captureArea, 8.0f, 0.66f, 0.0f, theme);
    drawEngraved (g, ui::Fonts::caption (10.0f), "CAPTURE",
                  juce::Rectangle<int> (captureArea.getX() + 16, captureArea.getY() + 10, 60, 22).toFloat(),
                  juce::Justification::centredLeft, theme.text, theme);
    drawDivider (g, captureDividerX, captureArea.getY() + 12, 28);

    // Only the empty glass goes into the layer. paintScope draws the moving content over it.
    ui::scope::paintGlass (g, scopeArea, theme);

    // The main plate is the one that gets the stronger shade and the glow.
    drawSectionPlate (g, grainArea, "STRETCH", false, true, theme);
    static constexpr std::array<const char*, 3> titles{ "SPACE", "GATE", "DELAY" };
    // The dragged plate goes last, so it lies over its neighbours.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t e = 0; e < 3; ++e)
            if ((static_cast<int> (e) == draggedFx) == (pass == 1))
                drawSectionPlate (g, fxPlates[e], titles[e], pass == 1, false, theme);

    // The clamp is the same as in layoutFxRow, so the marks follow the order in which the plates
    // were placed.
    const auto& order = solvar::fxOrders[static_cast<size_t> (std::clamp (fxOrder, 0, 5))];
    for (size_t i = 0; i + 1 < order.size(); ++i)
    {
        const auto& left = fxPlates[static_cast<size_t> (order[i])];
        const auto& right = fxPlates[static_cast<size_t> (order[i + 1])];
        // The mark sits in the middle of the gap. Between a plate ending at 298 and one starting
        // at 310, x is 304 and the chevron runs from 302 to 306.5.
        const auto x = static_cast<float> (left.getRight() + right.getX()) / 2.0f;
        const auto y = static_cast<float> (left.getY() + left.getHeight() / 2);
        juce::Path chevron;
        chevron.startNewSubPath (x - 2.0f, y - 6.0f);
        chevron.lineTo (x + 2.5f, y);
        chevron.lineTo (x - 2.0f, y + 6.0f);
        g.setColour (theme.accentLight.withAlpha (static_cast<juce::uint8> (0xd9)));
        g.strokePath (chevron,
                      juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    for (size_t e = 0; e < 3; ++e)
    {
        // Six dots of 2 by 2 form the grip, inside the zone that grabZone returns. They come after
        // all plates, and those of the dragged plate light up.
        g.setColour (static_cast<int> (e) == draggedFx ? theme.accentLight : theme.textSecondary);
        for (const int dx : { 6, 10 })
            for (const int dy : { 17, 22, 27 })
                g.fillRect (fxPlates[e].getX() + dx, fxPlates[e].getY() + dy, 2, 2);
    }

    drawGlass (g, grainWell, glassCache[0], theme);
    for (size_t e = 0; e < 3; ++e)
        drawGlass (g, fxWells[e], glassCache[e + 1], theme);

    for (const int x : dividers)
        drawDivider (g, x, grainWell.getY() + 22, grainWell.getHeight() - 32);
    static constexpr std::array<const char*, 3> groups{ "TIME", "TEXTURE", "OUTPUT" };
    for (size_t i = 0; i < groups.size(); ++i)
        drawEngraved (g, ui::Fonts::caption (9.0f), groups[i], groupBars[i].toFloat(), juce::Justification::centred,
                      theme.textSecondary, theme);

    const auto footer = footerArea.toFloat();
    // The footer has a single, tighter shadow than drawPanelPlate gives, and one fastener at each
    // end at half height.
    g.setColour (ui::black (0x80));
    g.fillRoundedRectangle (footer.getX() - 1.0f, footer.getY() + 3.0f, footer.getWidth() + 2.0f, footer.getHeight(),
                            9.0f);
    ui::drawPlate (g, footer, 8.0f, theme, 0.5f);
    ui::drawRaisedEdge (g, footer.translated (0.0f, 1.0f), 8.0f, theme, 0.7f);
    ui::drawFastener (g, footer.getX() + 7.5f, footer.getCentreY(), 3.3f, theme);
    ui::drawFastener (g, footer.getRight() - 7.5f, footer.getCentreY(), 3.3f, theme);

    for (const auto& r : readouts (footerArea))
        drawReadoutScreen (g, r, theme);
}

void SolvarPanel::paint (juce::Graphics& g)
{
    // Everything but the scope's content and the readouts' values changes only
    // with the effect order, a drag or the pixel scale: it is drawn once into
    // an image at the context's own pixel scale and composited.
    const float scale = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.01f);
    // The key holds the scale, the order and the drag only. A change of size, theme, ground or
    // wells does not show until staticLayer is made invalid.
    if (!staticLayer.isValid() || scale != staticLayerKey.scale || fxOrder != staticLayerKey.order ||
        draggedFx != staticLayerKey.dragged)
    {
        // The size is in device pixels: 1016 by 780 at a scale of 1.5 makes 1524 by 1170. At least
        // one pixel each way keeps the image valid for an empty panel. The image is not cleared,
        // so paintStaticLayer has to begin with its full fill.
        staticLayer =
            juce::Image (juce::Image::ARGB, std::max (1, juce::roundToInt (static_cast<float> (getWidth()) * scale)),
                         std::max (1, juce::roundToInt (static_cast<float> (getHeight()) * scale)), false);
        juce::Graphics layer (staticLayer);
        layer.addTransform (juce::AffineTransform::scale (scale));
        paintStaticLayer (layer);
        staticLayerKey = { scale, fxOrder, draggedFx };
        ++staticLayerBuilds;
    }
    // The inverse scale cancels the context's own, so the image's pixels land one to one on the
    // device's and text stays sharp.
    g.drawImageTransformed (staticLayer, juce::AffineTransform::scale (1.0f / scale));

    // The moving parts are drawn over the layer, and only where the clip touches them, so a
    // repaint of the scope alone does not draw the readouts.
    if (g.clipRegionIntersects (scopeArea.expanded (1)))
        paintScope (g);
    if (g.clipRegionIntersects (footerArea))
    {
        const auto r = readouts (footerArea);
        drawReadoutValue (g, r[0], statusText, statusColour (statusText, theme), theme);
        drawReadoutValue (g, r[1], lengthText, theme.accentBright, theme);
    }
}
