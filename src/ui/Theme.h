#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
// The editor's colours. Copied by value into every component that draws.
struct Theme
{
    bool dark = true; // selects the dark or light value of each drawing constant

    juce::Colour background;    // window fill; middle stop of the ground
    juce::Colour groundTop;     // top stop of the ground
    juce::Colour groundBottom;  // bottom stop of the ground
    juce::Colour surface;       // bodies: screens, plates, faces, menus, tooltips, screws
    juce::Colour well;          // recessed fields and unlit lights
    juce::Colour glass;         // inner glass; hover fill of small square buttons
    juce::Colour glassDeep;     // defined, not read
    juce::Colour edge;          // outlines
    juce::Colour sheen;         // defined, not read
    juce::Colour text;          // primary text
    juce::Colour textSecondary; // labels, captions, button text, idle icons
    juce::Colour textDim;       // dimmed and disabled text and marks
    juce::Colour thumb;         // slider thumb colour id only
    juce::Colour surfaceHigh;   // defined, not read
    juce::Colour amberDeep;     // defined, not read
    juce::Colour amberPale;     // defined, not read
    juce::Colour amberMid;      // defined, not read
    juce::Colour amberGlint;    // defined, not read
    juce::Colour accent;        // amber accent: lit glow and outline, bar fill, highlights
    juce::Colour accentBright;  // slider text, tick mark, combo arrow
    juce::Colour litFace;       // face of a lit button, ticked box, pressed square button
    juce::Colour onAccent;      // text on the accent
    juce::Colour accentVeil;    // defined, not read
    juce::Colour accentLight;   // active marks: knob pointer, switched-on icons, links
    juce::Colour amberBrown;    // defined, not read
    juce::Colour accentSoft;    // translucent amber of the capture scope
    juce::Colour cool;          // start of the knob light ring and the scope waveform
    juce::Colour coolBright;    // end of the knob light ring
    juce::Colour coolDeep;      // deep teal of the main panel
    juce::Colour titleText;     // the wordmark
    juce::Colour coolPale;      // end of the scope waveform
    juce::Colour meterLow;      // level meter, bottom of the scale
    juce::Colour meterMid;      // level meter, middle
    juce::Colour meterHigh;     // level meter, top of the normal range
    juce::Colour meterHot;      // level meter above -12 dB
    juce::Colour textShadow;    // one-pixel drop shadow under label and bar text

    // The dark or the light value of a drawing constant.
    template <typename T> T pick (T darkValue, T lightValue) const noexcept { return dark ? darkValue : lightValue; }
};

// The one theme the program builds.
Theme darkTheme();
} // namespace ui
