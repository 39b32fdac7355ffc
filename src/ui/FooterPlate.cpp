/*
 * Draws the footer bar and runs its grab controls, reset button and two readouts. Screens and
 * labels belong to paintLayer, while the changing values are drawn in paintOverLayer, so a new
 * status or length needs a repaint but no new layer. The owner pushes state in through
 * showGrabAvailable and showCapture, which return early when nothing changed. The chosen seconds
 * go from the combo box to the processor and to the drag handle.
 */
#include "FooterPlate.h"

#include "PluginProcessor.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/PanelLayout.h"
#include "vosk/SettingsFile.h"

#include <cmath>

namespace ui
{
namespace
{
const juce::Colour recordingRed{ 0xffe5484d };
// Parallel to the items of grabSecondsBox: index 0 is "8 s", 1 is "16 s" and 2 is "32 s".
constexpr std::array<double, 3> grabChoices{ 8.0, 16.0, 32.0 };

// The readouts' screens: at (x + 30, ...) for the length, (x - 180, ...) for the state.
struct Readout
{
    juce::Rectangle<float> screen;
    // Width of the text box, 14 less than the screen's: 182 in a screen of 196, 136 in one of 150.
    float width;
    const char* label;
};

// Index 0 is the state and 1 the length; paintOverLayer picks them by that index. tipAt repeats
// these offsets from the footer's centre, so a change here has to be made there too.
std::array<Readout, 2> readouts()
{
    const auto c = layout::footerArea.getCentre().toFloat();
    return { { { { c.x - 180.0f, c.y - 11.0f, 196.0f, 22.0f }, 182.0f, "STATE" },
               { { c.x + 30.0f, c.y - 11.0f, 150.0f, 22.0f }, 136.0f, "LENGTH" } } };
}

// Where a readout's label and value sit inside its screen.
juce::Rectangle<float> readoutTextBox (const Readout& r)
{
    // Rounded so that the text starts on whole coordinates: a screen at x = 320 puts it at 322,
    // not 322.2.
    return { static_cast<float> (juce::roundToInt (r.screen.getX() + 2.2f)),
             static_cast<float> (juce::roundToInt (r.screen.getY() + 2.2f)), r.width, 18.0f };
}

void drawReadoutScreen (juce::Graphics& g, const Readout& r, const Theme& theme)
{
    drawScreen (g, r.screen, 5.0f, theme);
    const auto labelBox = readoutTextBox (r).translated (10.0f, 0.0f);
    g.setFont (Fonts::caption (9.0f));
    g.setColour (theme.textShadow);
    // The shadow goes one pixel lower and is drawn first, so the label covers it.
    g.drawText (r.label, labelBox.translated (0.0f, 1.0f), juce::Justification::centredLeft, false);
    g.setColour (theme.textDim);
    g.drawText (r.label, labelBox, juce::Justification::centredLeft, false);
}

void drawReadoutValue (juce::Graphics& g, const Readout& r, const juce::String& value, juce::Colour colour,
                       const Theme& theme)
{
    // The value shares the label's row: it is set against the right edge, the label against the
    // left.
    const auto valueBox = readoutTextBox (r);
    g.setFont (Fonts::value (11.5f));
    g.setColour (theme.textShadow);
    g.drawText (value, valueBox.translated (0.0f, 1.0f), juce::Justification::centredRight, false);
    g.setColour (colour);
    g.drawText (value, valueBox, juce::Justification::centredRight, false);
}

// Compares the exact upper-case words that showCapture receives. Any other text, "EMPTY" included,
// gets the dim colour.
juce::Colour statusColour (const juce::String& status, const Theme& theme)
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

FooterPlate::FooterPlate (SolvarProcessor& p)
    : processor (p)
    , tree (p.getParameterTree())
{
    setComponentID ("footer");
    resetButton.setComponentID ("reset");
    resetButton.setTooltip ("Double-click to put every knob, switch and choice back to its starting value, effects "
                            "included. Host or Manual and the capture length stay as they are. There is no undo.");
    // Looks onReset up at the moment of the reset, so the owner can assign it after construction.
    // Left empty, nothing happens.
    resetButton.onReset = [this]
    {
        if (onReset)
            onReset();
    };
    addControl (resetButton);

    grabSecondsBox.addItemList ({ "8 s", "16 s", "32 s" }, 1);
    // The property comes back from the host's project as text: read it without
    // trusting its length or form.
    const auto stored = vosk::leadingInteger (processor.grabSecondsChoice().toString());
    // Any number maps to one of the three items: below 9 picks 8 s, 32 and above picks 32 s, and
    // the rest, such as 20, picks 16 s. No notification is sent and onChange is not yet set, so
    // restoring the choice does not write it back.
    grabSecondsBox.setSelectedItemIndex (stored < 9 ? 0 : (stored >= 32 ? 2 : 1), juce::dontSendNotification);
    grabSecondsBox.onChange = [this] { processor.setGrabSecondsChoice (juce::roundToInt (grabChosenSeconds())); };
    grabSecondsSelector.setComponentID ("grabSeconds");
    grabSecondsSelector.setTooltip ("How much to take: the last 8, 16 or 32 seconds.");
    grabHandle.setComponentID ("grab");
    grabHandle.setTooltip ("Drag the last 8, 16 or 32 seconds of what SOLVAR played onto a track in your DAW. Capture "
                           "first, then let it play: it takes what you heard, automation and effect tails included. "
                           "Files are saved in your Music folder, in SOLVAR Grabs.");
    // Reads the chosen length when the handle asks for a file, so a later change of the selector
    // counts.
    grabHandle.makeFile = [this] { return processor.writeGrabFile (grabChosenSeconds()); };
    addControl (grabHandle);
    addControl (grabSecondsSelector);
}

double FooterPlate::grabChosenSeconds() const
{
    // A box with nothing selected reports -1, which the clamp turns into 0, hence 8 seconds.
    const int index = std::clamp (grabSecondsBox.getSelectedItemIndex(), 0, 2);
    return grabChoices[static_cast<size_t> (index)];
}

void FooterPlate::showGrabAvailable (double available)
{
    // Offers the smaller of the two, rounded to a tenth: 16 s chosen with 12.34 s available gives
    // floor (123.9) / 10 = 12.3. Changes that stay within the same tenth then cause no repaint.
    const double offered = std::floor (10.0 * std::min (grabChosenSeconds(), available) + 0.5) / 10.0;
    if (offered == grabHandle.secondsAvailable)
        return;
    grabHandle.secondsAvailable = offered;
    grabHandle.setMouseCursor (grabHandle.isReady() ? juce::MouseCursor::DraggingHandCursor
                                                    : juce::MouseCursor::NormalCursor);
    grabHandle.repaint();
}

void FooterPlate::showCapture (const juce::String& status, const juce::String& length)
{
    if (status == statusText && length == lengthText)
        return;
    statusText = status;
    lengthText = length;
    repaintInPanel (layout::footerArea);
}

juce::String FooterPlate::tipAt (juce::Point<int> p) const
{
    const auto centre = layout::footerArea.getCentre().toFloat();
    const auto x = static_cast<float> (p.x), y = static_cast<float> (p.y);
    // Top and left edges count as inside, bottom and right edges do not. The 14 pixels between the
    // two screens give no tip.
    const bool inReadoutRow = y >= centre.y - 11.0f && y < centre.y + 11.0f;
    if (inReadoutRow && x >= centre.x - 180.0f && x < centre.x + 16.0f)
        return "Where the capture stands: EMPTY until you capture, ARMED while it waits for the bar line, RECORDING, "
               "then READY.";
    if (inReadoutRow && x >= centre.x + 30.0f && x < centre.x + 180.0f)
        return "How long the capture is, in seconds, at your DAW's tempo.";
    return {};
}

void FooterPlate::layout()
{
    place (grabHandle, layout::grabHandle);
    place (grabSecondsSelector, layout::grabSecondsSelector);
    place (resetButton, layout::resetButton);
}

void FooterPlate::themeChanged()
{
    grabSecondsSelector.theme = theme;
    resetButton.theme = theme;
    grabHandle.theme = theme;
    for (auto* c : std::initializer_list<juce::Component*>{ &grabSecondsSelector, &resetButton, &grabHandle })
        c->repaint();
}

void FooterPlate::paintLayer (juce::Graphics& g)
{
    const auto footer = layout::footerArea.toFloat();
    // The shadow comes first: one pixel wider on both sides and three lower, so the plate on top
    // leaves just its rim visible.
    g.setColour (black (0x80));
    g.fillRoundedRectangle (footer.getX() - 1.0f, footer.getY() + 3.0f, footer.getWidth() + 2.0f, footer.getHeight(),
                            9.0f);
    drawPlate (g, footer, 8.0f, theme, 0.5f);
    drawRaisedEdge (g, footer.translated (0.0f, 1.0f), 8.0f, theme, 0.7f);
    drawFastener (g, footer.getX() + 7.5f, footer.getCentreY(), 3.3f, theme);
    drawFastener (g, footer.getRight() - 7.5f, footer.getCentreY(), 3.3f, theme);
    for (const auto& r : readouts())
        drawReadoutScreen (g, r, theme);
}

void FooterPlate::paintOverLayer (juce::Graphics& g)
{
    // Spares the text drawing when the area being repainted does not touch the footer.
    if (!g.clipRegionIntersects (layout::footerArea))
        return;
    const auto r = readouts();
    drawReadoutValue (g, r[0], statusText, statusColour (statusText, theme), theme);
    drawReadoutValue (g, r[1], lengthText, theme.accentBright, theme);
}
} // namespace ui
