/*
 * Draws a gear from one path, scaled to the largest centred square, over a rounded face whose
 * colour follows hover and press. An optional dot in the top right corner is drawn last, above
 * both.
 */
#include "GearButton.h"

#include "ui/Drawing.h"

namespace ui
{
GearButton::GearButton()
    : juce::Button ("Settings")
{
}

GearButton::~GearButton() = default;

void GearButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto s = centredSquare (getLocalBounds());
    const float d = s.getWidth();
    const auto b = down ? theme.litFace : highlighted ? theme.glass : theme.well;
    g.setColour (b);
    g.fillRoundedRectangle (s, 4.0f);

    const auto c = s.getCentre();
    const float R = 0.23f * d;
    const float toothWidth = 0.36f * R, toothHeight = 0.55f * R;
    juce::Path gear;
    gear.addEllipse (c.x - R, c.y - R, 2.0f * R, 2.0f * R);
    for (int k = 0; k < 6; ++k)
    {
        // From 0.3 of its height inside the body to 0.7 outside, on its ray.
        const float centreDistance = R + 0.2f * toothHeight;
        juce::Path tooth;
        // Built upright above the origin, because the rotation turns about the origin: tooth k is
        // turned by k times 60 degrees and only then moved to the centre.
        tooth.addRoundedRectangle (-toothWidth / 2.0f, -centreDistance - toothHeight / 2.0f, toothWidth, toothHeight,
                                   0.3f * toothWidth);
        tooth.applyTransform (
            juce::AffineTransform::rotation (static_cast<float> (k) * juce::MathConstants<float>::pi / 3.0f)
                .translated (c.x, c.y));
        gear.addPath (tooth);
    }
    // The teeth overlap the body; even-odd filling would punch holes there.
    gear.setUsingNonZeroWinding (true);
    g.setColour (highlighted ? theme.text : theme.textSecondary);
    g.fillPath (gear);
    // The hub is painted in the face colour, not cut from the path.
    g.setColour (b);
    g.fillEllipse (c.x - 0.4f * R, c.y - 0.4f * R, 0.8f * R, 0.8f * R);

    if (updateMark)
    {
        // The dot's radius: 2.55 for a side of 30, and never below 2.
        const float m = std::max (2.0f, 0.085f * d);
        g.setColour (theme.accentLight);
        g.fillEllipse (s.getRight() - 2.2f * m, s.getY() + 0.4f * m, 2.0f * m, 2.0f * m);
    }
}
} // namespace ui
