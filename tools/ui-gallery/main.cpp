// Renders the editor's drawing vocabulary to PNG files for a reviewer to look
// at: the brushed ground, every primitive in its states, and the fonts, at
// 1x and 2x pixel scale; then the whole editor in its sizes, orders and states.
//
//   solvar-ui-gallery OUTDIR
//   solvar-ui-gallery --compare BEFORE AFTER   (exit 1 unless every picture matches pixel for pixel)
#include "PanelPictures.h"
#include "ui/AboutPanel.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/LookAndFeel.h"
#include "ui/Theme.h"
#include "ui/widgets/GearButton.h"
#include "ui/widgets/GrabHandle.h"
#include "ui/widgets/HelpButton.h"
#include "ui/widgets/LevelMeter.h"
#include "ui/widgets/PowerButton.h"
#include "ui/widgets/ResetButton.h"
#include "ui/widgets/Segmented.h"
#include "ui/widgets/StepArrow.h"
#include "vosk/UpdateCheck.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <functional>

namespace
{
using Painter = std::function<void (juce::Graphics&)>;

// Calls paint once for each scale, so a painter must draw the same thing every time and leave
// nothing behind that the second call would pick up.
bool write (const juce::File& folder, const juce::String& name, int width, int height, const Painter& paint)
{
    for (const int scale : { 1, 2 })
    {
        // Cleared to transparent, so whatever a painter leaves out stays see-through in the PNG. A
        // page of 320 by 200 becomes 640 by 400 at 2x.
        juce::Image image (juce::Image::ARGB, width * scale, height * scale, true);
        {
            // Lives in a block of its own so that it is finished before the image is written out.
            juce::Graphics g (image);
            // Painters work in unscaled units at both scales; shapes and text are drawn afresh at
            // 2x, not enlarged from the 1x picture.
            g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
            paint (g);
        }
        // Gives up on this page at the first failed save, but the caller goes on to the other
        // pages.
        if (!gallery::savePng (image, folder.getChildFile (name + "@" + juce::String (scale) + "x.png")))
            return false;
    }
    return true;
}

ui::Theme lightTheme()
{
    // The program builds only the dark theme; the light values of each
    // primitive are drawn here on the same colours so they can be seen too.
    auto theme = ui::darkTheme();
    // Only the flag is switched, and every colour stays that of the dark theme.
    theme.dark = false;
    return theme;
}
} // namespace

int main (int argc, char** argv)
{
    // Handled before JUCE's message manager is started, since comparing pictures needs no
    // components.
    if (argc == 4 && juce::String (argv[1]) == "--compare")
        return gallery::compareFolders (juce::File (argv[2]), juce::File (argv[3])) ? 0 : 1;
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: solvar-ui-gallery OUTDIR | --compare BEFORE AFTER\n");
        return 2;
    }
    // Has to come before any component or menu is made and outlive them all, so it sits in main's
    // own scope.
    juce::ScopedJuceInitialiser_GUI juce;
    // Pictures never reach for the network.
    vosk::UpdateCheck::processClaim().store (true);
    // A relative OUTDIR is resolved against the working directory; an absolute one is used as
    // given.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // A folder that already exists counts as success, and pictures with the same names are
    // replaced.
    if (!folder.createDirectory())
        return 1;

    // Every result is gathered with &=, which still calls its right-hand side after a failure: one
    // bad picture does not hold back the others, but the exit status becomes 1.
    bool ok = true;
    for (const auto& [suffix, theme] :
         { std::pair{ juce::String ("dark"), ui::darkTheme() }, std::pair{ juce::String ("light"), lightTheme() } })
    {
        // The theme is copied by an initialiser in the capture, because C++ before C++20 does not
        // allow a structured binding to be captured by its plain name.
        ok &= write (folder, "ground-" + suffix, 320, 200,
                     [theme = theme] (juce::Graphics& g)
                     { g.drawImageAt (ui::makeBrushedGround (320, 200, theme), 0, 0); });

        ok &= write (folder, "primitives-" + suffix, 420, 240,
                     [theme = theme] (juce::Graphics& g)
                     {
                         g.drawImageAt (ui::makeBrushedGround (420, 240, theme), 0, 0);
                         ui::drawScreen (g, { 12.0f, 12.0f, 180.0f, 90.0f }, 6.0f, theme);
                         // Two plates that differ only in the last argument, at 0 and at 1, so
                         // that both ends can be compared side by side.
                         ui::drawPlate (g, { 210.0f, 12.0f, 90.0f, 90.0f }, 5.0f, theme, 0.0f);
                         ui::drawPlate (g, { 316.0f, 12.0f, 90.0f, 90.0f }, 5.0f, theme, 1.0f);
                         for (int i = 0; i < 4; ++i)
                             ui::drawFastener (g, 230.0f + 24.0f * static_cast<float> (i), 130.0f, 6.0f, theme);
                         const char* labels[] = { "IDLE", "HOVER", "DOWN", "LIT", "LIT HOVER", "LIT DOWN" };
                         // The index carries all three states: 3 and up is lit, remainder 1 is
                         // hover and remainder 2 is down. So i = 4 is lit and hovered, which is
                         // what labels[4] says.
                         for (int i = 0; i < 6; ++i)
                         {
                             const bool lit = i >= 3;
                             // Six buttons 58 wide at steps of 66 leave gaps of 8, and the last
                             // ends at 400 on a page 420 wide.
                             const juce::Rectangle<float> area (12.0f + 66.0f * static_cast<float> (i), 170.0f, 58.0f,
                                                                26.0f);
                             // The caption is placed in the rectangle handed back, not in area, so
                             // it goes with the face as drawn for that state.
                             const auto face = ui::drawButtonFace (g, area, 4.0f, theme, lit, i % 3 == 1, i % 3 == 2);
                             g.setColour (lit ? theme.accentLight : theme.textSecondary);
                             g.setFont (ui::Fonts::caption (9.0f));
                             g.drawText (labels[i], face, juce::Justification::centred);
                         }
                         ui::drawRaisedEdge (g, { 12.0f, 120.0f, 180.0f, 30.0f }, 4.0f, theme, 1.0f);
                     });
    }

    // One theme is enough here, as the page is about the typefaces.
    ok &=
        write (folder, "fonts", 520, 150,
               [] (juce::Graphics& g)
               {
                   const auto theme = ui::darkTheme();
                   g.fillAll (theme.background);
                   // The sample goes on past ASCII to show how each font copes with such
                   // characters. They are written as UTF-8 escapes and wrapped in
                   // CharPointer_UTF8, because a juce::String built from a plain char pointer
                   // expects ASCII.
                   const juce::String sample =
                       juce::String ("SOLVAR grain stretch 0123456789 ") +
                       juce::String (juce::CharPointer_UTF8 ("\xc2\xa9\xc2\xae\xc2\xb0\xc2\xb7\xe2\x80\x93\xe2\x80\x94"
                                                             "\xe2\x80\xa6\xe2\x86\x91\xe2\x86\x92\xe2\x86\x93"));
                   g.setColour (theme.text);
                   g.setFont (ui::Fonts::body (16.0f));
                   g.drawText ("Body " + sample, 10, 10, 500, 24, juce::Justification::left);
                   g.setFont (ui::Fonts::value (16.0f));
                   g.drawText ("Value " + sample, 10, 40, 500, 24, juce::Justification::left);
                   g.setColour (theme.textSecondary);
                   g.setFont (ui::Fonts::caption (11.0f));
                   g.drawText ("CAPTION CAPTURE AND STRETCH", 10, 70, 500, 24, juce::Justification::left);
                   g.setColour (theme.titleText);
                   g.setFont (juce::Font (ui::Fonts::semibold()).withHeight (33.0f));
                   g.drawText ("SOLVAR", 10, 100, 500, 40, juce::Justification::left);
               });
    // Paints a component that has no parent and is not on screen. Such a call draws from the
    // component's own top left corner, so the origin is moved to its position first, and the saved
    // state puts it back for the next one. The bounds must therefore be set before the call.
    const auto paintComponent = [] (juce::Graphics& g, juce::Component& component)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (component.getPosition());
        component.paintEntireComponent (g, false);
    };

    // The look and feel's controls: knobs at 0, centre and full, bipolar and
    // not, disabled; bar sliders; toggles; a combo box; a tooltip.
    for (const auto& [suffix, pageTheme] :
         { std::pair{ juce::String ("dark"), ui::darkTheme() }, std::pair{ juce::String ("light"), lightTheme() } })
    {
        // Made outside the painter, which captures it by reference; this works because write()
        // calls the painter before it returns. One object serves both scales.
        ui::VoskLookAndFeel lookAndFeel;
        lookAndFeel.applyTheme (pageTheme);

        // The capture by reference brings in lookAndFeel and paintComponent, while the theme is a
        // structured binding and is copied by name.
        ok &= write (folder, "controls-" + suffix, 640, 330,
                     [&, pageTheme = pageTheme] (juce::Graphics& g)
                     {
                         const auto theme = pageTheme;
                         g.drawImageAt (ui::makeBrushedGround (640, 330, theme), 0, 0);
                         // Three knobs run from 0 to 100, three from -24 to 24 with their zero in
                         // the middle, and the last is disabled. In steps of 88 the seventh starts
                         // at 538 and ends at 618, inside the 640 of the page.
                         const struct
                         {
                             double minimum, maximum, value;
                             bool enabled;
                         } knobs[] = { { 0, 100, 0, true },  { 0, 100, 50, true },  { 0, 100, 100, true },
                                       { -24, 24, 0, true }, { -24, 24, 12, true }, { -24, 24, -24, true },
                                       { 0, 100, 70, false } };
                         int x = 10;
                         for (const auto& k : knobs)
                         {
                             juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
                             knob.setLookAndFeel (&lookAndFeel);
                             // The range comes before the value, because a slider holds its value
                             // inside the current range: against JUCE's default of 0 to 10, a
                             // value of 50 would be cut to 10.
                             knob.setRange (k.minimum, k.maximum);
                             knob.setValue (k.value, juce::dontSendNotification);
                             knob.setEnabled (k.enabled);
                             knob.setBounds (x, 10, 80, 80);
                             paintComponent (g, knob);
                             // The control lets go of the look and feel before it is destroyed, as
                             // JUCE expects; the same is done for each control on this page.
                             knob.setLookAndFeel (nullptr);
                             x += 88;
                         }
                         juce::Slider big (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
                         big.setLookAndFeel (&lookAndFeel);
                         big.setRange (0.25, 32.0);
                         // With no skew set, 4 in a range of 0.25 to 32 lies at about 12% of the
                         // travel.
                         big.setValue (4.0, juce::dontSendNotification);
                         big.setBounds (10, 100, 140, 140);
                         paintComponent (g, big);
                         big.setLookAndFeel (nullptr);

                         for (int i = 0; i < 2; ++i)
                         {
                             juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
                             bar.setLookAndFeel (&lookAndFeel);
                             // One bar counts from 0 and the other has its zero in the middle, so
                             // a fill can be seen for each kind. The step of 0.1 lets -9.5 stand
                             // exactly as given.
                             bar.setRange (i == 0 ? 0.0 : -24.0, i == 0 ? 100.0 : 24.0, 0.1);
                             bar.setValue (i == 0 ? 62.0 : -9.5, juce::dontSendNotification);
                             bar.setTextValueSuffix (i == 0 ? " %" : " dB");
                             // A slider has no caption of its own, so the name travels as a
                             // component property, where drawing code can read it.
                             bar.getProperties().set ("barName", i == 0 ? "MIX" : "INPUT");
                             bar.setBounds (170, 110 + 34 * i, 200, 24);
                             paintComponent (g, bar);
                             bar.setLookAndFeel (nullptr);
                         }
                         for (int i = 0; i < 2; ++i)
                         {
                             juce::ToggleButton toggle (i == 0 ? "Freeze" : "Reverse");
                             toggle.setLookAndFeel (&lookAndFeel);
                             // The first toggle is on and the second off, which shows both states
                             // in one row.
                             toggle.setToggleState (i == 0, juce::dontSendNotification);
                             toggle.setBounds (170 + 110 * i, 180, 100, 22);
                             paintComponent (g, toggle);
                             toggle.setLookAndFeel (nullptr);
                         }
                         juce::ComboBox box;
                         box.setLookAndFeel (&lookAndFeel);
                         // Item ids start at 1 because JUCE keeps 0 for no selection; id 1 is
                         // therefore Hall.
                         box.addItemList ({ "Hall", "Room", "Plate" }, 1);
                         box.setSelectedId (1, juce::dontSendNotification);
                         box.setBounds (170, 214, 120, 28);
                         paintComponent (g, box);
                         box.setLookAndFeel (nullptr);

                         juce::TextButton capture ("Capture"), off ("Sync");
                         for (auto* button : { &capture, &off })
                             button->setLookAndFeel (&lookAndFeel);
                         // Only the first button gets the accent colours and the big text, so the
                         // second shows the ordinary look.
                         capture.setColour (juce::TextButton::buttonColourId, theme.accent);
                         capture.setColour (juce::TextButton::textColourOffId, theme.accentLight);
                         capture.getProperties().set ("bigText", true);
                         capture.setBounds (400, 110, 110, 32);
                         off.setBounds (520, 110, 80, 32);
                         for (auto* button : { &capture, &off })
                         {
                             paintComponent (g, *button);
                             button->setLookAndFeel (nullptr);
                         }

                         const juce::String tip = "Stretch: how many times longer the capture plays. Drag up or "
                                                  "down; double-click for 4.00x.";
                         // The pointer is put 10 units from the right and bottom edges, with the
                         // page as the area to stay in, so the placing has to cope with a corner.
                         const auto bounds = lookAndFeel.getTooltipBounds (tip, { 630, 320 }, { 0, 0, 640, 330 });
                         juce::Graphics::ScopedSaveState saved (g);
                         // drawTooltip is given only a width and a height and draws from the
                         // origin, so the origin moves to the bounds. This is the last thing on
                         // the page, and the saved state ends with the painter.
                         g.setOrigin (bounds.getPosition());
                         lookAndFeel.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
                     });
        // The widgets in their states.
        ok &= write (folder, "widgets-" + suffix, 660, 420,
                     [&, pageTheme = pageTheme] (juce::Graphics& g)
                     {
                         const auto theme = pageTheme;
                         // Kept in a variable because the meters further down need pieces of it as
                         // their backdrop.
                         const auto ground = ui::makeBrushedGround (660, 420, theme);
                         g.drawImageAt (ground, 0, 0);

                         for (int i = 0; i < 3; ++i)
                         {
                             ui::ResetButton reset;
                             // These widgets carry their theme as a field, so it has to be set on
                             // each one before painting.
                             reset.theme = theme;
                             // Idle, hovered and flashing, set through the fields because no mouse
                             // or timer is at work here.
                             reset.hover = i == 1;
                             reset.flash = i == 2;
                             reset.setBounds (10 + 170 * i, 10, 160, 28);
                             paintComponent (g, reset);
                         }
                         // Each pair is the seconds available and a state: 0 idle, 1 hovered, 2
                         // dragged. The short 0.4 is there beside 16 to show the handle with
                         // little to offer.
                         const std::pair<double, int> grabs[] = { { 0.4, 0 }, { 16.0, 0 }, { 16.0, 1 }, { 32.0, 2 } };
                         for (int i = 0; i < 4; ++i)
                         {
                             ui::GrabHandle grab;
                             grab.theme = theme;
                             grab.secondsAvailable = grabs[i].first;
                             grab.hover = grabs[i].second == 1;
                             grab.dragging = grabs[i].second == 2;
                             grab.setBounds (10 + 160 * i, 48, 150, 28);
                             paintComponent (g, grab);
                         }

                         juce::ComboBox bars;
                         bars.addItemList ({ "2 bars", "4 bars", "8 bars", "16 bars" }, 1);
                         // Indices count from 0 while ids count from 1, so index 1 selects 4 bars.
                         bars.setSelectedItemIndex (1, juce::dontSendNotification);
                         // Built on the combo box, which is declared first and so outlives it.
                         ui::Segmented segmented (bars);
                         segmented.theme = theme;
                         segmented.setBounds (10, 88, 300, 28);
                         paintComponent (g, segmented);
                         // A box with no items, to show what the row of segments looks like when
                         // there is nothing to choose from.
                         juce::ComboBox empty;
                         ui::Segmented nothing (empty);
                         nothing.theme = theme;
                         nothing.setBounds (320, 88, 150, 28);
                         paintComponent (g, nothing);

                         // Shared by the next four loops, which lay their buttons out in one row:
                         // three power buttons from 10, two arrows from 142, three help buttons
                         // from 210 and three gears from 300.
                         int x = 10;
                         for (int i = 0; i < 3; ++i, x += 44)
                         {
                             ui::PowerButton power;
                             power.theme = theme;
                             // Off, on, and on with the pointer over it.
                             power.setToggleState (i > 0, juce::dontSendNotification);
                             power.setBounds (x, 128, 36, 28);
                             juce::Graphics::ScopedSaveState saved (g);
                             g.setOrigin (power.getPosition());
                             // Called directly because the hover and pressed looks are arguments
                             // of paintButton; a normal paint would take them from the real mouse.
                             // It draws from the button's own corner, hence the moved origin.
                             power.paintButton (g, i == 2, false);
                         }
                         for (int i = 0; i < 2; ++i, x += 34)
                         {
                             // The constructor's flag takes both values, so both arrows are shown,
                             // the second one hovered.
                             ui::StepArrow arrow (i == 1);
                             arrow.theme = theme;
                             arrow.setBounds (x, 128, 26, 28);
                             juce::Graphics::ScopedSaveState saved (g);
                             g.setOrigin (arrow.getPosition());
                             arrow.paintButton (g, i == 1, false);
                         }
                         for (int i = 0; i < 3; ++i, x += 30)
                         {
                             ui::HelpButton help;
                             help.theme = theme;
                             // Idle, hovered, and switched on without hover.
                             help.setToggleState (i == 2, juce::dontSendNotification);
                             help.setBounds (x, 130, 22, 22);
                             juce::Graphics::ScopedSaveState saved (g);
                             g.setOrigin (help.getPosition());
                             help.paintButton (g, i == 1, false);
                         }
                         for (int i = 0; i < 3; ++i, x += 30)
                         {
                             ui::GearButton gear;
                             gear.theme = theme;
                             // Only the last gear carries the mark, and it is not hovered, so the
                             // two looks stay apart.
                             gear.updateMark = i == 2;
                             gear.setBounds (x, 130, 22, 22);
                             juce::Graphics::ScopedSaveState saved (g);
                             g.setOrigin (gear.getPosition());
                             gear.paintButton (g, i == 1, false);
                         }

                         // Meters: silent, full scale, and held at -12 over a falling level.
                         const std::array<std::pair<ui::LevelMeter::Side, float>, 3> meters{ {
                             { ui::LevelMeter::Side::input, 0.0f },
                             { ui::LevelMeter::Side::input, 1.0f },
                             { ui::LevelMeter::Side::output, 0.25f },
                         } };
                         for (size_t i = 0; i < meters.size(); ++i)
                         {
                             // Declared before the meter that is given it, so the array outlives
                             // the meter; the levels are filled in only after the meter is built.
                             std::array<std::atomic<float>, 2> peaks{};
                             ui::LevelMeter meter (meters[i].first == ui::LevelMeter::Side::input ? "IN" : "OUT", peaks,
                                                   meters[i].first);
                             meter.theme = theme;
                             const juce::Rectangle<int> bounds (10 + 80 * static_cast<int> (i), 170, 64, 240);
                             meter.setBounds (bounds);
                             // The meter paints from its own corner, so it gets the part of the
                             // ground that lies under its bounds, and the brushing runs on without
                             // a seam.
                             meter.backdrop = ground.getClippedImage (bounds);
                             peaks[0] = meters[i].second;
                             // The second channel is set lower, 0.175 against 0.25 on the last
                             // meter, so that the two can be told apart.
                             peaks[1] = meters[i].second * 0.7f;
                             // The time is passed in, in seconds, so the picture does not depend
                             // on the clock or on how fast the program runs.
                             meter.update (1.0);
                             // Only the output meter is taken further, in 20 steps of 0.05 from
                             // 1.05 to 2.0. Its level of 0.25 is about -12 dB.
                             if (i == 2)
                                 for (int k = 1; k <= 20; ++k)
                                     meter.update (1.0 +
                                                   0.05 * k); // a second of silence: the level falls, the hold stays
                             paintComponent (g, meter);
                         }
                     });
    }

    // The About card over the ground, with the bug-report link hovered.
    ok &= write (folder, "about", 1016, 780,
                 [&] (juce::Graphics& g)
                 {
                     g.drawImageAt (ui::makeBrushedGround (1016, 780, ui::darkTheme()), 0, 0);
                     ui::AboutPanel about;
                     // A fixed name, so the card reads the same wherever the gallery is run.
                     about.hostName = "Gallery";
                     // The card covers the whole page, the same 1016 by 780 as the ground behind
                     // it.
                     about.setBounds (0, 0, 1016, 780);
                     // Set directly to show the hovered look without a mouse event.
                     about.hoverLink = ui::AboutPanel::Link::bugReport;
                     paintComponent (g, about);
                 });
    // These three write into the same folder under prefixes of their own, presetbar-, scope- and
    // panel-, and each returns false if a save it made failed.
    ok &= gallery::writePresetBarPictures (folder);
    ok &= gallery::writeScopePictures (folder);
    ok &= gallery::writePanelPictures (folder);
    return ok ? 0 : 1;
}
