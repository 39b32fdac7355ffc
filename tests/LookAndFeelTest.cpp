// The look and feel, checked through pure functions and at pixels whose
// colours the drawing rules fix.
#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
constexpr float startAngle = 1.2f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.8f * juce::MathConstants<float>::pi;

struct Knob
{
    Knob (double minimum, double maximum, double value, bool enabled = true)
    {
        lookAndFeel.applyTheme (ui::darkTheme());
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (minimum, maximum);
        slider.setValue (value, juce::dontSendNotification);
        slider.setEnabled (enabled);
        slider.setBounds (0, 0, 80, 80);
    }

    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, 80, 80, true);
        juce::Graphics g (image);
        slider.paintEntireComponent (g, false);
        return image;
    }

    // Centre of light i of 31 on an 80 x 80 knob.
    static juce::Point<int> dot (int i)
    {
        const float d = 80.0f, m = std::max (2.0f, 0.042f * d);
        const float r1 = std::max (4.0f, d / 2.0f - 2.0f - m / 2.0f);
        const float R = std::max (3.0f, r1 - 1.3f * m - 0.04f * d);
        const float a = startAngle + static_cast<float> (i) / 30.0f * (endAngle - startAngle);
        return { static_cast<int> (std::floor (40.0f + 1.26f * R * std::sin (a))),
                 static_cast<int> (std::floor (40.0f - 1.26f * R * std::cos (a))) };
    }

    ui::VoskLookAndFeel lookAndFeel;
    juce::Slider slider;
};

// Lit dots glow in the cool colours; unlit ones stay near the well's black.
bool isLit (const juce::Image& image, juce::Point<int> at)
{
    return image.getPixelAt (at.x, at.y).getBlue() > 90;
}
} // namespace

TEST (LookAndFeel, KnobLightsFollowTheRangeTheValueAndTheEnabledState)
{
    const struct
    {
        double minimum, maximum, value;
        bool enabled;
        int firstLit, lastLit; // -1: none
    } cases[] = {
        { -24.0, 24.0, 0.0, true, 15, 15 },  // bipolar at the centre: the origin dot alone
        { -24.0, 24.0, 24.0, true, 15, 30 }, // full right
        { -24.0, 24.0, -24.0, true, 0, 15 }, // full left
        { 0.0, 1.0, 0.0, true, 0, 0 },       // unipolar at 0: the first dot
        { 0.0, 1.0, 1.0, true, 0, 30 },      { 0.0, 1.0, 1.0, false, -1, -1 }, // disabled: nothing lit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.minimum) + ".." + juce::String (c.maximum) + " at " + juce::String (c.value) +
                      (c.enabled ? "" : " disabled"));
        Knob knob (c.minimum, c.maximum, c.value, c.enabled);
        const auto image = knob.render();
        for (int i = 0; i < 31; ++i)
            EXPECT_EQ (isLit (image, Knob::dot (i)), i >= c.firstLit && i <= c.lastLit && c.firstLit >= 0)
                << "dot " << i;
    }

    // At full right of a bipolar range the light has moved 0.55 of the way to coolBright.
    Knob knob (-24.0, 24.0, 24.0);
    const auto theme = ui::darkTheme();
    const auto lights = knob.lookAndFeel.knobLights (knob.slider, 1.0f, startAngle, endAngle);
    EXPECT_EQ (lights.lit, theme.cool.interpolatedWith (theme.coolBright, 0.55f));
    EXPECT_TRUE (ui::VoskLookAndFeel::isDotLit (lights.originAngle + 0.00009f, lights));
    EXPECT_FALSE (ui::VoskLookAndFeel::isDotLit (lights.originAngle - 0.0002f, lights));
}

TEST (LookAndFeel, SpunFacesAreCachedByTheRequestedSize)
{
    ui::VoskLookAndFeel lookAndFeel;
    const auto& small = lookAndFeel.spunFace (4);
    EXPECT_EQ (small.getWidth(), 8);
    EXPECT_EQ (lookAndFeel.cachedFaces(), 1u);
    EXPECT_EQ (lookAndFeel.spunFace (8).getWidth(), 8);
    EXPECT_EQ (lookAndFeel.cachedFaces(), 2u);
    EXPECT_EQ (&lookAndFeel.spunFace (4), &small);
    EXPECT_EQ (lookAndFeel.cachedFaces(), 2u);

    // The same size looks the same every time, and a theme change rebuilds the cache.
    ui::VoskLookAndFeel other;
    const auto& a = lookAndFeel.spunFace (56);
    const auto& b = other.spunFace (56);
    for (int y = 0; y < 56; y += 5)
        for (int x = 0; x < 56; x += 5)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y));
    auto light = ui::darkTheme();
    light.dark = false;
    lookAndFeel.applyTheme (light);
    lookAndFeel.spunFace (56);
    EXPECT_EQ (lookAndFeel.cachedFaces(), 1u);
}

TEST (LookAndFeel, TextButtonFontSizes)
{
    ui::VoskLookAndFeel lookAndFeel;
    juce::TextButton button ("Capture");
    const struct
    {
        int height;
        bool big;
        float size;
    } cases[] = { { 30, false, 12.0f }, { 30, true, 14.0f }, { 10, false, 9.0f }, { 25, false, 10.5f } };
    for (const auto& c : cases)
    {
        button.getProperties().set ("bigText", c.big);
        const auto font = lookAndFeel.getTextButtonFont (button, c.height);
        EXPECT_FLOAT_EQ (font.getHeight(), c.size) << c.height << (c.big ? " big" : "");
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.14f);
    }
}

TEST (LookAndFeel, TooltipsOpenAwayFromTheCentreAndStayInTheArea)
{
    ui::VoskLookAndFeel lookAndFeel;
    const juce::Rectangle<int> area (0, 0, 800, 600);
    const auto size = lookAndFeel.getTooltipBounds ("Stretch", { 100, 100 }, area).getWidth();
    const auto height = lookAndFeel.getTooltipBounds ("Stretch", { 100, 100 }, area).getHeight();
    const struct
    {
        juce::Point<int> mouse;
        juce::Point<int> topLeft;
    } cases[] = {
        { { 100, 100 }, { 120, 114 } },                          // upper left: below right
        { { 400, 300 }, { 420, 314 } },                          // exactly on the centre: below right
        { { 700, 100 }, { 700 - size - 12, 114 } },              // upper right: below left
        { { 100, 500 }, { 120, 500 - height - 8 } },             // lower left: above right
        { { 700, 500 }, { 700 - size - 12, 500 - height - 8 } }, // lower right: above left
        { { 398, 598 }, { 418, 598 - height - 8 } },
        { { 402, 2 }, { 402 - size - 12, 16 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTooltipBounds ("Stretch", c.mouse, area).getTopLeft(), c.topLeft)
            << c.mouse.toString();

    // Wider than the area: as wide as the area and clamped into it.
    const auto text = juce::String::repeatedString ("long words ", 60);
    const auto clamped = lookAndFeel.getTooltipBounds (text, { 90, 10 }, { 0, 0, 100, 60 });
    EXPECT_EQ (clamped.getWidth(), 100);
    EXPECT_EQ (clamped.getX(), 0);
    EXPECT_EQ (clamped.getHeight(), 60);
    EXPECT_EQ (clamped.getY(), 0);
}

TEST (LookAndFeel, TheBarCapShowsItsSpunFaceAtFullStrength)
{
    const auto theme = ui::darkTheme();
    ui::VoskLookAndFeel lookAndFeel;
    lookAndFeel.applyTheme (theme);
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setLookAndFeel (&lookAndFeel);
    bar.setRange (0.0, 100.0, 0.1);
    bar.setValue (50.0, juce::dontSendNotification);
    bar.setBounds (0, 0, 200, 24);
    juce::Image image (juce::Image::ARGB, 200, 24, true);
    {
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }
    const float position = bar.getPositionOfValue (50.0);
    const auto track = lookAndFeel.getSliderLayout (bar).sliderBounds.toFloat().reduced (0.5f);
    bar.setLookAndFeel (nullptr);

    // The cap is 10 x 6, centred on the value's position at the track's foot,
    // its face centred on it at whole pixels, over its shadow and the track:
    // the amber fill left of the value, the bare well right of it. (Blending
    // through premultiplied pixels rounds by a few levels.)
    const juce::Rectangle<float> cap (position - 5.0f, track.getBottom() - 7.0f, 10.0f, 6.0f);
    const auto& face = lookAndFeel.spunFace (20);
    const int faceX = juce::roundToInt (cap.getCentreX() - 10.0f), faceY = juce::roundToInt (cap.getCentreY() - 10.0f);
    const auto well = theme.well.darker (0.35f);
    const auto shadow = juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x73));
    const std::pair<juce::Point<int>, juce::Colour> probes[] = {
        { { juce::roundToInt (cap.getX()) + 2, juce::roundToInt (cap.getY()) + 3 },
          well.overlaidWith (theme.accent.withAlpha (static_cast<juce::uint8> (0x61))).overlaidWith (shadow) },
        { { juce::roundToInt (cap.getRight()) - 2, juce::roundToInt (cap.getY()) + 3 }, well.overlaidWith (shadow) },
    };
    for (const auto& [at, under] : probes)
    {
        const auto drawn = image.getPixelAt (at.x, at.y);
        const auto expected = under.overlaidWith (face.getPixelAt (at.x - faceX, at.y - faceY));
        EXPECT_NEAR (drawn.getRed(), expected.getRed(), 6) << at.toString() << " " << drawn.toString();
        EXPECT_NEAR (drawn.getGreen(), expected.getGreen(), 6) << at.toString() << " " << drawn.toString();
        EXPECT_NEAR (drawn.getBlue(), expected.getBlue(), 6) << at.toString() << " " << drawn.toString();
    }
}

TEST (LookAndFeel, PopupMenuCornersShowNoLightPixels)
{
    // A menu window the desktop cannot make see-through is opaque: whatever
    // its background leaves unpainted shows whatever the window held, white here.
    const auto theme = ui::darkTheme();
    ui::VoskLookAndFeel lookAndFeel;
    lookAndFeel.applyTheme (theme);
    ASSERT_FALSE (juce::Desktop::canUseSemiTransparentWindows()) << "needs a display without a compositor";
    const int w = 180, h = 120;
    juce::Image image (juce::Image::RGB, w, h, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        lookAndFeel.drawPopupMenuBackground (g, w, h);
    }
    for (const auto& corner : { juce::Point<int> (0, 0), juce::Point<int> (w - 1, 0), juce::Point<int> (0, h - 1),
                                juce::Point<int> (w - 1, h - 1), juce::Point<int> (1, 1) })
    {
        const auto c = image.getPixelAt (corner.x, corner.y);
        EXPECT_LT (c.getBrightness(), 0.15f) << corner.toString() << " " << c.toString();
    }
    // The body keeps its colour.
    EXPECT_EQ (image.getPixelAt (w / 2, h / 2), theme.surface);

    // Where the desktop composites, the window is see-through instead, so the
    // corners show what lies behind the menu.
    EXPECT_FALSE (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).isOpaque());
}
