/*
 * Paints JUCE's stock controls from one stored theme. applyTheme() copies the theme and then
 * writes the colour ids; the drawing methods read some colours from the stored copy and others
 * through the ids, so both have to change together. Font and border getters serve the drawing
 * methods here as well as JUCE, which keeps measuring and painting in step. In the same way
 * getTooltipBounds() and drawTooltip() both go through layoutHint(), so a hint's window fits the
 * text later drawn in it. Bar sliders take their cap's metal from spunFace(), the cache that the
 * knobs use.
 */
#include "LookAndFeel.h"

#include "Drawing.h"
#include "Fonts.h"

#include <cmath>

namespace ui
{
namespace
{
// The limit for the text alone: getTooltipBounds() adds 30 for the frame, so a hint's window is at
// most 330 wide.
constexpr float hintWidth = 300.0f;
constexpr float minimumTextScale = 0.85f; // how far a label's text may be narrowed to fit
constexpr juce::uint8 menuWindowAlpha = 0xfe;

// A slider's value box.
bool isSliderValue (const juce::Label& label)
{
    // JUCE makes the value box a child of its slider, so the parent's type tells it from a caption
    // placed beside the slider. A label without a parent gives a null pointer, which the cast
    // passes on as null, hence false.
    return dynamic_cast<const juce::Slider*> (label.getParentComponent()) != nullptr;
}

// A "v" 6.8 wide and 3.74 high around the given centre, before the stroke's thickness is added.
// Since y grows downwards, the middle point with +1.87 is the tip.
void strokeChevron (juce::Graphics& g, juce::Point<float> centre, float thickness)
{
    juce::Path chevron;
    chevron.startNewSubPath (centre.x - 3.4f, centre.y - 1.87f);
    chevron.lineTo (centre.x, centre.y + 1.87f);
    chevron.lineTo (centre.x + 3.4f, centre.y - 1.87f);
    g.strokePath (chevron,
                  juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Text drawn in the shadow colour one pixel lower, then in its own colour.
void shadowedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                   juce::Justification justification, juce::Colour colour, juce::Colour shadow)
{
    // The shadow goes first, or it would cover the text. Both passes use an area of the same size,
    // so an ellipsis falls at the same letter in each.
    g.setColour (shadow);
    g.drawText (text, area.translated (0, 1), justification, true);
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}
} // namespace

VoskLookAndFeel::VoskLookAndFeel()
{
    // Fonts that ask only for the default sans-serif get this typeface, so stock drawing code that
    // isn't overridden matches the rest.
    setDefaultSansSerifTypeface (Fonts::regular());
}

VoskLookAndFeel::~VoskLookAndFeel() = default;

// Changes what later paints will read but repaints nothing itself, so the components in view need
// a repaint afterwards.
void VoskLookAndFeel::applyTheme (const Theme& newTheme)
{
    theme = newTheme;
    // This writes JUCE's own scheme into the colour ids, so it has to come before the table below,
    // whose entries would otherwise be overwritten. Ids that the table leaves out keep the
    // scheme's colour, dark or light.
    setColourScheme (theme.dark ? getMidnightColourScheme() : getLightColourScheme());
    const std::pair<int, juce::Colour> colourIds[] = {
        { juce::Slider::rotarySliderFillColourId, theme.accent },
        { juce::Slider::rotarySliderOutlineColourId, theme.glass },
        { juce::Slider::thumbColourId, theme.thumb },
        { juce::Slider::textBoxTextColourId, theme.accentBright },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Slider::backgroundColourId, theme.well },
        { juce::ComboBox::backgroundColourId, theme.well },
        { juce::ComboBox::outlineColourId, theme.edge },
        { juce::ComboBox::textColourId, theme.text },
        { juce::ComboBox::arrowColourId, theme.textSecondary },
        // Not quite opaque: JUCE then makes the menu window see-through where the
        // desktop composites, and the rounded corners show what lies behind.
        { juce::PopupMenu::backgroundColourId, theme.surface.withAlpha (menuWindowAlpha) },
        { juce::PopupMenu::highlightedBackgroundColourId, theme.accent },
        { juce::PopupMenu::textColourId, theme.text },
        { juce::PopupMenu::highlightedTextColourId, theme.onAccent },
        { juce::PopupMenu::headerTextColourId, theme.textSecondary },
        { juce::TextButton::buttonColourId, theme.well },
        { juce::TextButton::textColourOffId, theme.textSecondary },
        { juce::Label::textColourId, theme.textSecondary },
        { juce::TextEditor::backgroundColourId, theme.well },
        { juce::TextEditor::textColourId, theme.text },
        { juce::TextEditor::outlineColourId, theme.edge },
        { juce::TooltipWindow::backgroundColourId, theme.surface },
        { juce::TooltipWindow::textColourId, theme.text },
        { juce::TooltipWindow::outlineColourId, theme.edge },
    };
    for (const auto& [id, colour] : colourIds)
        setColour (id, colour);
}

void VoskLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                            bool highlighted, bool down)
{
    // The face keeps clear of the component's edges, more above and below than at the sides: a
    // button of 80 by 24 gets a face of 79 by 21, from y 1.5 to 22.5.
    const juce::Rectangle<float> face (0.5f, 1.5f, static_cast<float> (button.getWidth()) - 1.0f,
                                       static_cast<float> (button.getHeight()) - 3.0f);
    // The background colour works as a flag here: only an exact match with the current accent
    // counts, and no other colour reaches the face. A button that was given the accent as its own
    // colour needs the new one after a theme change to go on matching.
    drawButtonFace (g, face, 5.0f, theme, colour == theme.accent, highlighted, down);
}

juce::Font VoskLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The size follows the height between two stops: a height of 24 gives 10.08, anything under
    // about 21.4 gives 9 and anything over about 28.6 gives 12.
    float size = juce::jlimit (9.0f, 12.0f, 0.42f * static_cast<float> (buttonHeight));
    // Added after the limit, so such a button can reach 14. A button without the property compares
    // unequal and keeps its size.
    if (button.getProperties()["bigText"] == juce::var (true))
        size += 2.0f;
    return Fonts::caption (size);
}

void VoskLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Only the "off" text colour is read, whatever the toggle state, so a button that should
    // change its text when on needs this id changed.
    g.setColour (button.isEnabled() ? button.findColour (juce::TextButton::textColourOffId)
                                    : theme.textDim.withAlpha (static_cast<juce::uint8> (0x80)));
    // Six pixels stay free on each side, and a pressed button's text drops by one pixel. Text that
    // is too long ends without an ellipsis.
    g.drawText (button.getButtonText().toUpperCase(), 6, down ? 1 : 0, button.getWidth() - 12, button.getHeight(),
                juce::Justification::centred, false);
}

void VoskLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const bool on = button.getToggleState();
    const auto h = static_cast<float> (button.getHeight());
    // The box is a square of at most 15, centred in the height: at a height of 20 it runs from y
    // 2.5 to 17.5, at a height of 12 its side shrinks to 10.
    const float s = std::min (h - 2.0f, 15.0f);
    const juce::Rectangle<float> box (1.0f, (h - s) / 2.0f, s, s);
    g.setColour (on ? theme.litFace : theme.well);
    g.fillRoundedRectangle (box, 4.0f);

    g.setColour (on            ? theme.accent
                 : highlighted ? theme.accent.withAlpha (static_cast<juce::uint8> (0x80))
                               : theme.edge);
    // Drawn half a pixel inwards, so the one-pixel line stays within the filled box.
    g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);

    if (on)
    {
        // The tick's corners are fractions of the box's side, so it scales with the box. For a
        // side of 15 in a height of 20 they are (4.9, 10), (8.05, 13.3) and (12.7, 6.7).
        const float y0 = box.getY();
        juce::Path tick;
        tick.startNewSubPath (1.0f + 0.26f * s, y0 + 0.5f * s);
        tick.lineTo (1.0f + 0.47f * s, y0 + 0.72f * s);
        tick.lineTo (1.0f + 0.78f * s, y0 + 0.28f * s);
        g.setColour (theme.accentBright);
        g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The box ends at s + 1, so the text begins seven pixels after it, at 23 for a full-sized box.
    const int textX = juce::roundToInt (s + 8.0f);
    g.setFont (Fonts::caption (10.0f));
    g.setColour (button.isEnabled() ? theme.textSecondary : theme.textDim);
    g.drawText (button.getButtonText().toUpperCase(), textX, 0, button.getWidth() - textX, button.getHeight(),
                juce::Justification::centredLeft, true);
}

void VoskLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // An opaque menu window shows whatever it held where nothing is drawn:
    // outside the rounded corners it gets the panel's ground, what lies
    // behind nearly every menu.
    if (!juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll (theme.background);
    // The half-pixel inset puts the middle of the one-pixel outline on pixel centres, so it stays
    // sharp and isn't cut off at the window's edge.
    const juce::Rectangle<float> r (0.5f, 0.5f, static_cast<float> (width) - 1.0f, static_cast<float> (height) - 1.0f);
    g.setColour (theme.surface);
    g.fillRoundedRectangle (r, 7.0f);
    g.setColour (theme.edge);
    g.drawRoundedRectangle (r, 7.0f, 1.0f);
}

juce::Font VoskLookAndFeel::getPopupMenuFont()
{
    return Fonts::body (13.5f);
}

void VoskLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    // The same insets as a button's face, so a box and a button of equal height line up. The
    // button rectangle that JUCE passes is ignored; the arrow is placed from the right edge
    // instead.
    const juce::Rectangle<float> r (0.5f, 1.5f, static_cast<float> (width) - 1.0f, static_cast<float> (height) - 3.0f);
    drawScreen (g, r, 5.0f, theme);
    // The argument counts child components too. The box's text label covers most of it, and
    // without this the highlight would vanish while the mouse is over the text.
    if (box.isMouseOver (true))
    {
        g.setColour (theme.accent.withAlpha (static_cast<juce::uint8> (0x8c)));
        g.drawRoundedRectangle (r.reduced (2.0f), 3.5f, 1.0f);
    }
    g.setColour (box.isEnabled() ? theme.accentBright : theme.textDim);
    strokeChevron (g, { r.getRight() - 12.0f, r.getCentreY() - 1.0f }, 1.4f);
}

juce::Font VoskLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Fonts::body (13.0f);
}

void VoskLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves the arrow free: in a box 100 wide the label runs from 9 to 83, and the arrow's stroke
    // starts at about 83.4.
    label.setBounds (9, 0, box.getWidth() - 26, box.getHeight());
    // getLabelFont() takes over the height of the label's font, so the size set here is the one
    // that drawLabel() paints.
    label.setFont (getComboBoxFont (box));
}

void VoskLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // An open editor shows the text itself. JUCE's V2 drawing leaves the label's text out in that
    // state, so it doesn't appear a second time behind the editor.
    if (label.isBeingEdited())
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    auto colour = label.findColour (juce::Label::textColourId);
    // A disabled label keeps 55 percent of its alpha, so an opaque 255 becomes 140.
    if (!label.isEnabled())
        colour =
            colour.withAlpha (static_cast<juce::uint8> (std::min (255, juce::roundToInt (colour.getAlpha() * 0.55f))));
    const auto font = getLabelFont (label);
    g.setFont (font);
    const auto text = label.getText();
    // Measured with the font set just above and against the area inside the border, so the test
    // holds for what is drawn.
    if (font.getStringWidthFloat (text) <= static_cast<float> (area.getWidth()))
    {
        shadowedText (g, text, area, label.getJustificationType(), colour, theme.textShadow);
        return;
    }
    // Too wide: narrowed a little rather than cut, and only cut when even that fails.
    g.setColour (theme.textShadow);
    // One line, narrowed to no less than 0.85: an area 100 wide takes text up to about 117 wide
    // before it is cut. Shadow and text are fitted to areas of equal size and so come out equally
    // narrowed.
    g.drawFittedText (text, area.translated (0, 1), label.getJustificationType(), 1, minimumTextScale);
    g.setColour (colour);
    g.drawFittedText (text, area, label.getJustificationType(), 1, minimumTextScale);
}

// Of a label's own font only the height counts; typeface and style come from Fonts. A value box
// ignores even the height and gets 14.
juce::Font VoskLookAndFeel::getLabelFont (juce::Label& label)
{
    if (isSliderValue (label))
        return Fonts::value (14.0f);
    return Fonts::body (label.getFont().getHeight());
}

// The order is top, left, bottom, right, so a value box 54 wide keeps 50 for its text.
juce::BorderSize<int> VoskLookAndFeel::getLabelBorderSize (juce::Label& label)
{
    // A value box has no outline to keep clear of: the narrow gain knobs need
    // nearly all of their 54 pixels for "-24.0 dB".
    if (isSliderValue (label))
        return { 1, 2, 1, 2 };
    return juce::LookAndFeel_V4::getLabelBorderSize (label);
}

void VoskLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                                        juce::Slider& slider)
{
    // Only the horizontal bar has a drawing of its own; other linear styles, the vertical bar
    // among them, go to JUCE.
    if (style != juce::Slider::LinearBar)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    // The limits at zero keep the rectangle from turning inside out when the slider is less than a
    // pixel wide or high.
    const juce::Rectangle<float> r (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f,
                                    std::max (0.0f, static_cast<float> (width) - 1.0f),
                                    std::max (0.0f, static_cast<float> (height) - 1.0f));
    g.setColour (theme.well.darker (theme.pick (0.35f, 0.02f)));
    g.fillRoundedRectangle (r, 3.0f);
    // A dark line along the top and a light one along the bottom make the bar look sunken.
    g.setColour (black (theme.pick<juce::uint8> (0x9e, 0x33)));
    g.drawLine (r.getX() + 3.0f, r.getY() + 0.5f, r.getRight() - 3.0f, r.getY() + 0.5f, 1.2f);
    g.setColour (white (theme.pick<juce::uint8> (0x13, 0xd9)));
    g.drawLine (r.getX() + 3.0f, r.getBottom() - 0.5f, r.getRight() - 3.0f, r.getBottom() - 0.5f, 1.0f);

    // A range with zero strictly inside fills from zero's position, others from the left edge. On
    // a linear range of -12 to 12, a value of -6 fills from the quarter mark to the middle.
    const auto range = slider.getRange();
    const float origin = range.getStart() < 0.0 && range.getEnd() > 0.0
                             ? static_cast<float> (slider.getPositionOfValue (0.0))
                             : r.getX();
    const auto fillArea = r.reduced (2.0f, 3.0f);
    // Taking the smaller and the larger position lets the fill run to either side of the origin.
    // At the bar's left end "to" lies two pixels before "from", and the limit on the width below
    // turns that into an empty fill.
    const float from = std::max (fillArea.getX(), std::min (sliderPos, origin));
    const float to = std::min (fillArea.getRight(), std::max (sliderPos, origin));
    g.setColour (theme.accent.withAlpha (static_cast<juce::uint8> (slider.isEnabled() ? 0x61 : 0x29)));
    g.fillRect (juce::Rectangle<float> (from, fillArea.getY(), std::max (0.0f, to - from), fillArea.getHeight()));

    // Name and value share this box, one at each end. It stops three pixels short of the bottom,
    // which lifts the text a little from the cap.
    const juce::Rectangle<int> textBox (juce::roundToInt (r.getX() + 5.0f), juce::roundToInt (r.getY()),
                                        std::max (0, juce::roundToInt (r.getWidth() - 10.0f)),
                                        std::max (0, juce::roundToInt (r.getHeight() - 3.0f)));
    g.setFont (Fonts::caption (10.5f).withExtraKerningFactor (0.06f));
    // A slider without this property yields an empty string and shows its value alone.
    shadowedText (g, slider.getProperties()["barName"].toString(), textBox, juce::Justification::centredLeft,
                  theme.textSecondary, theme.textShadow);
    shadowedText (g, slider.getTextFromValue (slider.getValue()), textBox, juce::Justification::centredRight,
                  theme.text, theme.textShadow);

    const auto bounds = r.reduced (1.0f);
    // Centred on the value, then kept inside the bar: with the slider at the left end, at 0.5, the
    // cap covers 1.5 to 11.5 instead of being half cut off. The mark on the cap follows the cap's
    // centre, so near the ends the fill's edge shows the value more exactly.
    auto cap = juce::Rectangle<float> (sliderPos - 5.0f, r.getBottom() - 7.0f, 10.0f, 6.0f);
    cap = cap.withSize (std::min (cap.getWidth(), bounds.getWidth()), std::min (cap.getHeight(), bounds.getHeight()));
    cap = cap.constrainedWithin (bounds);
    g.setColour (black (theme.pick<juce::uint8> (0x73, 0x33)));
    g.fillRoundedRectangle (cap.translated (0.0f, 1.2f), 2.0f);
    {
        // The clip has to end with this block, as the mark and the raised edge are drawn without
        // it.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (cap, 2.0f);
        g.reduceClipRegion (clip);
        // Twice the longer side, 20 for a cap of 10 by 6, so the cap shows just the middle of the
        // face.
        const auto& face = spunFace (juce::roundToInt (2.0f * std::max (cap.getWidth(), cap.getHeight())));
        g.setOpacity (1.0f); // the face at its own strength, not at the shadow's alpha
        g.drawImageAt (face, juce::roundToInt (cap.getCentreX() - static_cast<float> (face.getWidth()) / 2.0f),
                       juce::roundToInt (cap.getCentreY() - static_cast<float> (face.getHeight()) / 2.0f));
    }
    // A dark line with a light one a pixel to its right looks like a groove cut into the cap.
    const float cx = cap.getCentreX();
    g.setColour (black (0x75));
    g.drawLine (cx, cap.getY() + 1.0f, cx, cap.getBottom() - 1.0f, 1.2f);
    g.setColour (white (0x4c));
    g.drawLine (cx + 1.0f, cap.getY() + 1.0f, cx + 1.0f, cap.getBottom() - 1.0f, 0.8f);
    drawRaisedEdge (g, cap, 2.0f, theme, 1.0f);
}

juce::TextLayout VoskLookAndFeel::layoutHint (const juce::String& text, juce::Colour colour) const
{
    juce::AttributedString string;
    string.append (text, Fonts::body (14.0f), colour);
    string.setJustification (juce::Justification::topLeft);
    string.setWordWrap (juce::AttributedString::byWord);
    string.setLineSpacing (2.0f);
    juce::TextLayout layout;
    // Balancing evens out the lines of wrapped text, so the layout can come out narrower than the
    // limit.
    layout.createLayoutWithBalancedLineLengths (string, hintWidth);
    return layout;
}

juce::Rectangle<int> VoskLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> area)
{
    // The colour has no influence on the size, so any will do for measuring.
    const auto layout = layoutHint (tipText, juce::Colours::black);
    // Rounded up, then widened by the frame: a text of 200 by 36 needs a window of 230 by 60.
    int w = static_cast<int> (std::ceil (layout.getWidth())) + 30;
    int h = static_cast<int> (std::ceil (layout.getHeight())) + 24;
    const int cx = area.getX() + area.getWidth() / 2;
    const int cy = area.getY() + area.getHeight() / 2;
    // The hint opens towards the roomier half of the area. With an area from 0 to 1000, a pointer
    // at 900 and a width of 230, it starts at 658 and ends 12 before the pointer.
    int x = screenPos.x <= cx ? screenPos.x + 20 : screenPos.x - w - 12;
    int y = screenPos.y <= cy ? screenPos.y + 14 : screenPos.y - h - 8;
    w = std::min (w, area.getWidth());
    h = std::min (h, area.getHeight());
    // Moves a hint that would stick out back into the area, after its size has been cut to fit.
    x = juce::jlimit (area.getX(), area.getX() + std::max (area.getWidth() - w, 0), x);
    y = juce::jlimit (area.getY(), area.getY() + std::max (area.getHeight() - h, 0), y);
    return { x, y, w, h };
}

void VoskLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, static_cast<float> (width) - 1.0f, static_cast<float> (height) - 1.0f);
    g.setGradientFill (juce::ColourGradient (theme.surface.darker (theme.pick (0.1f, 0.34f)), 0.0f, r.getY(),
                                             theme.surface.darker (theme.pick (0.45f, 0.52f)), 0.0f, r.getBottom(),
                                             false));
    g.fillRoundedRectangle (r, 6.0f);
    drawRaisedEdge (g, r, 6.0f, theme, 1.0f);

    // Leaves a frame 2.2 wide on all sides: in a window 230 wide the outer plate runs from 0.5 to
    // 229.5 and this one from 2.7 to 227.3.
    const juce::Rectangle<float> inner (2.7f, 2.7f, std::max (0.0f, r.getWidth() - 4.4f),
                                        std::max (0.0f, r.getHeight() - 4.4f));
    const auto top = theme.dark ? theme.glass.darker (0.32f) : theme.glass.brighter (0.3f);
    const auto bottom = theme.dark ? theme.glass.darker (0.16f) : theme.glass.brighter (0.16f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, inner.getY(), bottom, 0.0f, inner.getBottom(), false));
    g.fillRoundedRectangle (inner, 4.5f);
    g.setColour (black (theme.pick<juce::uint8> (0x73, 0x4c)));
    // The shadow under the frame's upper edge starts and ends 4.5 inside the inner plate, the
    // radius of its corners, to stay off the curves.
    g.drawLine (7.2f, 3.3f, 2.7f + inner.getWidth() - 4.5f, 3.3f, 1.4f);

    // The same font and wrapping as in getTooltipBounds(), so the lines break alike. The 230 by 60
    // window leaves 203 by 41 here for its text of 200 by 36. Changing these offsets means
    // checking the padding there.
    layoutHint (text, theme.text)
        .draw (g, { 15.7f, 11.7f, std::max (0.0f, r.getWidth() - 26.0f), std::max (0.0f, r.getHeight() - 18.0f) });
}
} // namespace ui
