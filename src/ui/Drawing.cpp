/*
 * Paints the panel's metal, glass, plates, screws and buttons by stacking gradients, translucent
 * fills and thin lines from back to front, so the order of the calls within a function is part of
 * the look. The theme supplies the base colours and picks the strength of each layer. Screens,
 * plates and raised buttons all get their bevel from drawRaisedEdge, so a change there shows on
 * all three. Nothing is kept between calls: even the random generator for the ground is local and
 * starts from a fixed seed.
 */
#include "Drawing.h"

#include <cmath>

namespace ui
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr juce::int64 groundSeed = 1880248580;
constexpr int pixelsPerGrain = 5;
constexpr int pixelsPerPit = 400;

// c adjusted by a: brighter for a >= 0, darker for a < 0.
juce::Colour adjusted (juce::Colour c, float a)
{
    // The sign picks the direction, and darker takes a positive amount, hence the negation.
    return a >= 0.0f ? c.brighter (a) : c.darker (-a);
}

// Both end points share x, so the colour changes with height only. Above y1 and below y2 the end
// colours continue.
juce::ColourGradient vertical (juce::Colour top, juce::Colour bottom, float x, float y1, float y2)
{
    return juce::ColourGradient (top, x, y1, bottom, x, y2, false);
}

juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    return { x, y, std::max (0.0f, w), std::max (0.0f, h) };
}

void line (juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness, juce::Colour colour)
{
    g.setColour (colour);
    g.drawLine (x1, y1, x2, y2, thickness);
}
} // namespace

juce::Image makeBrushedGround (int width, int height, const Theme& theme)
{
    // An image needs at least one pixel each way, so a zero size still gives a valid image. The
    // drawing below uses the size as passed in.
    juce::Image image (juce::Image::ARGB, std::max (1, width), std::max (1, height), true);
    juce::Graphics g (image);
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    auto ground = vertical (theme.groundTop, theme.groundBottom, 0.0f, 0.0f, h);
    ground.addColour (0.42, theme.background);
    g.setGradientFill (ground);
    g.fillAll();

    const int n = width * height;
    // The grains and pits draw from one sequence, so adding, removing or reordering a random call
    // changes every speck that follows it.
    juce::Random random (groundSeed);
    // One grain per 5 pixels and one pit per 400: a 200 by 100 ground gets 4000 grains and 50
    // pits. The test also keeps a zero width or height away from nextInt, which needs a positive
    // bound.
    if (n >= pixelsPerGrain)
    {
        const float grainAlpha = theme.pick (0.075f, 0.055f);
        for (int i = 0; i < n / pixelsPerGrain; ++i)
        {
            const int x = random.nextInt (width);
            const int y = random.nextInt (height);
            const auto colour = random.nextBool() ? juce::Colours::black : juce::Colours::white;
            const float alpha = random.nextFloat() * grainAlpha;
            g.setColour (colour.withAlpha (alpha));
            g.fillRect (x, y, 1, 1);
        }
    }
    if (n >= pixelsPerPit)
    {
        const float pitAlpha = theme.pick (0.18f, 0.07f);
        for (int i = 0; i < n / pixelsPerPit; ++i)
        {
            const float x = random.nextFloat() * w;
            const float y = random.nextFloat() * h;
            // Pits are between 1.2 and 2.5 pixels across and, unlike the grains, lie at fractional
            // positions.
            const float d = 1.2f + 1.3f * random.nextFloat();
            const float alpha = random.nextFloat() * pitAlpha;
            g.setColour (juce::Colours::black.withAlpha (alpha));
            g.fillEllipse (x, y, d, d);
        }
    }

    juce::Path sheen;
    // A slanted stripe a fifth of the width wide, running from 30-50% at the top to 8-28% at the
    // bottom. Its white fades to nothing on the way down.
    sheen.startNewSubPath (0.3f * w, 0.0f);
    sheen.lineTo (0.5f * w, 0.0f);
    sheen.lineTo (0.28f * w, h);
    sheen.lineTo (0.08f * w, h);
    sheen.closeSubPath();
    g.setGradientFill (vertical (white (theme.pick<juce::uint8> (0x08, 0x1a)), juce::Colours::white.withAlpha (0.0f),
                                 0.3f * w, 0.0f, h));
    g.fillPath (sheen);
    return image;
}

void drawRaisedEdge (juce::Graphics& g, juce::Rectangle<float> r, float c, const Theme& theme, float s)
{
    juce::Path highlight;
    // Angles run clockwise from twelve o'clock, so this quarter arc goes from the left side up to
    // the top. The line that follows continues from its end as one stroke, without a seam.
    highlight.addCentredArc (r.getX() + c, r.getY() + c, c, c, 0.0f, -pi / 2.0f, 0.0f, true);
    highlight.lineTo (r.getRight() - c, r.getY());
    g.setColour (juce::Colours::white.withAlpha (s * theme.pick (0.085f, 0.9f)));
    g.strokePath (highlight, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Half a unit inside the bottom edge, so the one-unit line lies wholly within r.
    line (g, r.getX() + c, r.getBottom() - 0.5f, r.getRight() - c, r.getBottom() - 0.5f, 1.0f,
          juce::Colours::black.withAlpha (s * theme.pick (0.55f, 0.16f)));
}

void drawScreen (juce::Graphics& g, juce::Rectangle<float> r, float c, const Theme& theme)
{
    // The two shadows are offset downwards and drawn first. The opaque body then covers all but
    // their lower rims.
    g.setColour (black (theme.pick<juce::uint8> (0x66, 0x42)));
    g.fillRoundedRectangle (r.translated (0.0f, 1.8f), c);
    g.setColour (black (theme.pick<juce::uint8> (0x38, 0x24)));
    g.fillRoundedRectangle (nonNegative (r.getX() - 0.6f, r.getY() + 3.0f, r.getWidth() + 1.2f, r.getHeight()), c);

    g.setGradientFill (vertical (theme.surface.darker (theme.pick (0.1f, 0.34f)),
                                 theme.surface.darker (theme.pick (0.45f, 0.52f)), r.getX(), r.getY(), r.getBottom()));
    g.fillRoundedRectangle (r, c);
    drawRaisedEdge (g, r, c, theme, 1.0f);

    // The glass is inset by 2.2 on every side, which leaves the surround as a frame. An area
    // smaller than 4.4 gives a zero size, not a negative one. The corner shrinks with it, from 7
    // to 5.5 for example, but stays at least 1.
    const auto i = nonNegative (r.getX() + 2.2f, r.getY() + 2.2f, r.getWidth() - 4.4f, r.getHeight() - 4.4f);
    const float ci = std::max (c - 1.5f, 1.0f);
    const auto top = theme.dark ? theme.glass.darker (0.32f) : theme.glass.brighter (0.3f);
    const auto bottom = theme.dark ? theme.glass.darker (0.16f) : theme.glass.brighter (0.16f);
    g.setGradientFill (vertical (top, bottom, i.getX(), i.getY(), i.getBottom()));
    g.fillRoundedRectangle (i, ci);

    line (g, i.getX() + ci, i.getY() + 0.6f, i.getRight() - ci, i.getY() + 0.6f, 1.4f,
          black (theme.pick<juce::uint8> (0x73, 0x4c)));
    line (g, i.getX() + ci, i.getBottom() - 0.5f, i.getRight() - ci, i.getBottom() - 0.5f, 1.0f,
          white (theme.pick<juce::uint8> (0x0f, 0x99)));
}

void drawPlate (juce::Graphics& g, juce::Rectangle<float> r, float c, const Theme& theme, float lift)
{
    g.setColour (black (theme.pick<juce::uint8> (0x6b, 0x1a)));
    g.drawRoundedRectangle (r.expanded (1.0f), c + 1.0f, 1.6f);

    // The amounts may be negative, and adjusted then darkens. In the dark theme a lift of 0.5
    // gives 0.275 at the top and -0.15 at the bottom: a lighter upper edge fading into a darker
    // lower one.
    const float a0 = theme.dark ? 1.35f * lift - 0.4f : 0.55f * lift;
    const float a1 = theme.dark ? 0.9f * lift - 0.6f : 0.31f * lift - 0.07f;
    g.setGradientFill (
        vertical (adjusted (theme.surface, a0), adjusted (theme.surface, a1), r.getX(), r.getY(), r.getBottom()));
    g.fillRoundedRectangle (r, c);
    drawRaisedEdge (g, r, c, theme, 0.85f);

    g.setColour (theme.edge.withAlpha (theme.pick<juce::uint8> (0x8c, 0xcc)));
    g.drawRoundedRectangle (r.reduced (0.5f), c, 1.0f);
}

float fastenerSlotAngle (float cx, float cy) noexcept
{
    // Keeps the fractional part of a weighted sum and scales it to half a turn, which is enough
    // because a slot looks the same turned by 180 degrees. At 10, 20 the sum is 15.9, so the angle
    // is 0.9 pi. The same position gives the same angle on every repaint.
    return std::fmod (0.37f * cx + 0.61f * cy, 1.0f) * pi;
}

void drawFastener (juce::Graphics& g, float cx, float cy, float radius, const Theme& theme)
{
    const float R = radius;
    g.setGradientFill (vertical (black (theme.pick<juce::uint8> (0xcc, 0x57)),
                                 black (theme.pick<juce::uint8> (0x4c, 0x1a)), cx, cy - R, cy + R));
    g.fillEllipse (cx - R, cy - R, 2.0f * R, 2.0f * R);

    const float head = R - 0.9f;
    g.setGradientFill (vertical (theme.surface.brighter (theme.pick (0.28f, 0.04f)),
                                 theme.surface.darker (theme.pick (0.45f, 0.16f)), cx, cy - 0.6f * R, cy + 0.8f * R));
    g.fillEllipse (cx - head, cy - head, 2.0f * head, 2.0f * head);

    juce::Path rim;
    // Runs clockwise from 45 degrees to about 189, so the light catches the right side and the
    // bottom of the rim.
    rim.addCentredArc (cx, cy, R - 0.3f, R - 0.3f, 0.0f, pi / 4.0f, 3.2986722f, true);
    g.setColour (white (theme.pick<juce::uint8> (0x38, 0xbf)));
    g.strokePath (rim, juce::PathStrokeType (0.9f));

    const float theta = fastenerSlotAngle (cx, cy);
    const float d = R - 1.2f;
    const float dx = d * std::cos (theta), dy = d * std::sin (theta);
    // The light copy lies 0.9 lower and goes first. The dark slot then covers part of it and looks
    // cut into the head.
    line (g, cx - dx, cy - dy + 0.9f, cx + dx, cy + dy + 0.9f, 1.0f, white (theme.pick<juce::uint8> (0x33, 0x99)));
    line (g, cx - dx, cy - dy, cx + dx, cy + dy, 1.2f, black (theme.pick<juce::uint8> (0xd9, 0x80)));
}

juce::Rectangle<float> drawButtonFace (juce::Graphics& g, juce::Rectangle<float> r, float c, const Theme& theme,
                                       bool lit, bool highlighted, bool down)
{
    const auto face = down ? r.translated (0.0f, 1.2f) : r;
    // Pressing removes the extra brightness through k, and also the drop shadow, the hover veil
    // and the raised edge below, so the face looks pushed in. In the dark theme the top is
    // brightened by 0.65 when up and 0.1 when down.
    const float k = down ? 0.0f : 1.0f;
    if (!down)
    {
        g.setColour (black (theme.pick<juce::uint8> (0x80, 0x38)));
        g.fillRoundedRectangle (r.translated (0.0f, 1.6f), c);
    }

    const auto base = lit ? theme.litFace : theme.surface;
    const auto top = theme.dark ? base.brighter (0.55f * k + 0.1f) : base.brighter (0.08f * k);
    g.setGradientFill (
        vertical (top, base.darker (theme.pick (0.4f, 0.14f)), face.getX(), face.getY(), face.getBottom()));
    g.fillRoundedRectangle (face, c);

    if (lit)
    {
        // The accent grows from clear at the top to its strongest at the bottom. It is inset by
        // 1.5 so that it does not run into the outline drawn last.
        const auto glow = face.reduced (1.5f);
        g.setGradientFill (vertical (theme.accent.withAlpha (0.0f),
                                     theme.accent.withAlpha (theme.pick<juce::uint8> (0x42, 0x29)), glow.getX(),
                                     face.getY(), face.getBottom()));
        g.fillRoundedRectangle (glow, c - 1.0f);
    }
    if (highlighted && !down)
    {
        g.setColour (white (theme.pick<juce::uint8> (0x0d, 0x1f)));
        g.fillRoundedRectangle (face, c);
    }
    if (!down)
        drawRaisedEdge (g, face, c, theme, 1.0f);

    g.setColour (lit ? theme.accent : theme.edge.withAlpha (theme.pick<juce::uint8> (0xd9, 0xff)));
    g.drawRoundedRectangle (face, c, 1.0f);
    return face;
}
juce::Colour legibleColour (juce::Colour colour, juce::Colour bright, float fontHeight, float pixelScale) noexcept
{
    constexpr float readablePixels = 10.0f, boostPerPixel = 0.4f, mostBoost = 0.7f;
    // At scale 1 a 9-unit font gives (10 - 9) * 0.4 = 0.4 of the way to bright, and an 8-unit font
    // gives 0.8, capped at 0.7. At scale 2 the same 9-unit font is 18 pixels high, the amount is
    // limited to 0, and the colour stays unchanged.
    const float amount = juce::jlimit (0.0f, mostBoost, (readablePixels - fontHeight * pixelScale) * boostPerPixel);
    return colour.interpolatedWith (bright, amount);
}
} // namespace ui
