#pragma once

#include "Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace ui
{
// The editor's one look and feel: JUCE's stock controls in the machined
// style of the drawing primitives, spun-metal knobs in a ring of 31 lights,
// and the hover hints' text layout.
class VoskLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VoskLookAndFeel();
    ~VoskLookAndFeel() override;

    // Takes a theme: the colour scheme and every colour id follow it.
    void applyTheme (const Theme& newTheme);
    const Theme& getTheme() const noexcept { return theme; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // One knob: the light ring, the well, the spun face, the grip, the rim and the pointer.
    void drawKnob (juce::Graphics&, float centreX, float centreY, float diameter, float radius, float proportion,
                   float startAngle, float endAngle, juce::Slider&);

    // The spun-metal face for a size in pixels, rendered once per size.
    const juce::Image& spunFace (int size) const;
    size_t cachedFaces() const noexcept { return faceCache.size(); }

    // A hover hint's or tooltip's text, laid out at most 300 wide.
    juce::TextLayout layoutHint (const juce::String& text, juce::Colour colour) const;

    // Whether dot i of the 31 lights is lit for a knob, and the lit colour.
    struct KnobLights
    {
        float originAngle = 0.0f, valueAngle = 0.0f;
        juce::Colour lit;
    };
    KnobLights knobLights (const juce::Slider&, float proportion, float startAngle, float endAngle) const;
    static bool isDotLit (float dotAngle, const KnobLights& lights) noexcept;

private:
    mutable std::map<int, juce::Image> faceCache;
    mutable bool faceCacheDark = false;
    Theme theme = darkTheme();
};
} // namespace ui
