// The look and feel's knobs: the spun-metal face, its grip and pointer, and
// the ring of lights around it.
#include "LookAndFeel.h"

#include "Drawing.h"

#include <cmath>

namespace ui
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
// 31 dots make 30 gaps, so the first and last sit exactly on the start and end angles and one
// falls in the middle.
constexpr int knobDots = 31;
constexpr float dotTolerance = 0.0001f;
constexpr int gripRidges = 14;
// A fixed seed gives the same grain each time a face of a given size is rendered, for instance
// after the cache was emptied.
constexpr juce::int64 faceSeed = 1528441981;
// Tied to the step in spunFace(): 180 wedges of two degrees close the circle, so the two have to
// change together.
constexpr int faceWedges = 180;

void fillCircle (juce::Graphics& g, float cx, float cy, float radius)
{
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

void strokeCircle (juce::Graphics& g, float cx, float cy, float radius, float thickness)
{
    g.drawEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, thickness);
}

} // namespace

void VoskLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    // The radius is worked out from the outside in, leaving room for the ring of lights. For a
    // square of 100, m is 4.2, r1 45.9 and R about 36.4; drawKnob() sets the dots at 1.26 R, about
    // 45.9 again, and with their radius of 1.9 they end at about 47.8, inside the 50 available.
    // The lower limits keep tiny knobs from getting a radius of zero or less.
    const auto d = static_cast<float> (std::min (width, height));
    const float cx = static_cast<float> (x) + static_cast<float> (width) / 2.0f;
    const float cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;
    const float m = std::max (2.0f, 0.042f * d);
    const float r1 = std::max (4.0f, d / 2.0f - 2.0f - m / 2.0f);
    const float R = std::max (3.0f, r1 - 1.3f * m - 0.04f * d);
    drawKnob (g, cx, cy, d, R, proportion, startAngle, endAngle, slider);
}

VoskLookAndFeel::KnobLights VoskLookAndFeel::knobLights (const juce::Slider& slider, float proportion, float startAngle,
                                                         float endAngle) const
{
    const double minimum = slider.getMinimum(), maximum = slider.getMaximum();
    const bool bipolar = minimum < 0.0 && maximum > 0.0;
    // Where zero lies within the range, as a fraction: 0.5 for -24 to 24, a third for -12 to 24.
    // The fraction is linear, so it matches the knob's travel for sliders without a skew. Ranges
    // that don't cross zero light up from the start.
    const float z = bipolar ? static_cast<float> ((0.0 - minimum) / (maximum - minimum)) : 0.0f;
    const float span = endAngle - startAngle;

    float t = proportion;
    if (bipolar)
    {
        // The brightness grows with the distance from zero, measured against the longer side. For
        // -12 to 24 that side is two thirds: the top gives 1, the bottom only 0.5. With zero
        // inside the range it is never below 0.5.
        const float most = std::max (1.0f - z, z);
        t = most <= 0.0f ? 0.0f : std::abs (proportion - z) / most;
    }
    KnobLights lights;
    lights.valueAngle = startAngle + proportion * span;
    lights.originAngle = startAngle + z * span;
    lights.lit = theme.cool.interpolatedWith (theme.coolBright, 0.55f * t);
    return lights;
}

// The two angles may come in either order, as a value below zero lies before the origin. The
// tolerance keeps a dot lit that sits exactly on one of them despite rounding; thus a knob from
// -24 to 24 at zero lights just its middle dot, and one from 0 to 10 at zero just its first.
bool VoskLookAndFeel::isDotLit (float a, const KnobLights& lights) noexcept
{
    const float low = std::min (lights.originAngle, lights.valueAngle) - dotTolerance;
    const float high = std::max (lights.originAngle, lights.valueAngle) + dotTolerance;
    return a >= low && a <= high;
}

// Painted from back to front, each part covering the one before: lights, well, face, grip, rim,
// pointer. Angles run clockwise from the top, as JUCE's rotary sliders have them, which is why x
// takes the sine and y the negative cosine throughout.
void VoskLookAndFeel::drawKnob (juce::Graphics& g, float cx, float cy, float d, float R, float proportion,
                                float startAngle, float endAngle, juce::Slider& slider)
{
    const auto lights = knobLights (slider, proportion, startAngle, endAngle);
    const float span = endAngle - startAngle;
    const auto unlit = theme.dark ? theme.well.darker (0.55f) : theme.well;

    // The ring of lights, each layer one path: a knob repaints with every
    // value change, and one edge table per layer costs far less than one per dot.
    const float e = std::max (0.9f, 0.019f * d);
    const bool enabled = slider.isEnabled();
    juce::Path dots, glow, halo, cores, sparks;
    const auto addCircle = [] (juce::Path& path, float x, float y, float radius)
    { path.addEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius); };
    for (int i = 0; i < knobDots; ++i)
    {
        const float a = startAngle + (static_cast<float> (i) / static_cast<float> (knobDots - 1)) * span;
        const float px = cx + 1.26f * R * std::sin (a), py = cy - 1.26f * R * std::cos (a);
        addCircle (dots, px, py, e);
        // A disabled knob adds no lit circles, so "cores" stays empty and the lit layers are
        // skipped below.
        if (!enabled || !isDotLit (a, lights))
            continue;
        addCircle (glow, px, py, 2.4f * e);
        addCircle (halo, px, py, 1.6f * e);
        addCircle (cores, px, py, e);
        addCircle (sparks, px, py, 0.42f * e);
    }
    g.setColour (unlit);
    g.fillPath (dots);
    if (!cores.isEmpty())
    {
        // From wide and faint to small and strong. As each layer is one path, neighbouring glows
        // that overlap merge instead of adding up to brighter patches.
        g.setColour (lights.lit.withAlpha (static_cast<juce::uint8> (0x1a)));
        g.fillPath (glow);
        g.setColour (lights.lit.withAlpha (static_cast<juce::uint8> (0x38)));
        g.fillPath (halo);
        g.setColour (lights.lit);
        g.fillPath (cores);
        g.setColour (lights.lit.brighter (0.3f));
        g.fillPath (sparks);
    }

    g.setColour (unlit);
    fillCircle (g, cx, cy, 1.1f * R);

    // The spun face under its light.
    {
        // The image has whole pixels for its size and position, and the clip gives it the knob's
        // exact round edge. It must be lifted before the rim is drawn, as that reaches past R.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addEllipse (cx - R, cy - R, 2.0f * R, 2.0f * R);
        g.reduceClipRegion (clip);
        // Images are drawn with the current colour's alpha, so it is reset to full here.
        g.setOpacity (1.0f);
        g.drawImageAt (spunFace (juce::roundToInt (2.0f * R)), juce::roundToInt (cx - R), juce::roundToInt (cy - R));
        // The light is painted over the cached face from the upper left to the lower right, so it
        // stays put while the knob turns.
        g.setGradientFill (juce::ColourGradient (white (theme.pick<juce::uint8> (0x12, 0x24)), cx - 0.4f * R,
                                                 cy - 0.8f * R, black (theme.pick<juce::uint8> (0x66, 0x38)),
                                                 cx + 0.6f * R, cy + 0.9f * R, false));
        fillCircle (g, cx, cy, R);
    }

    // The grip: ridges facing the upper left catch the most light.
    const float q = std::max (1.8f, 0.105f * R);
    juce::Path grooves;
    for (int k = 0; k < gripRidges; ++k)
    {
        const float a = static_cast<float> (k) * twoPi / static_cast<float> (gripRidges);
        const float sx = std::sin (a), sy = -std::cos (a);
        grooves.addLineSegment (
            { cx + 0.68f * R * sx, cy + 0.68f * R * sy, cx + (R - 0.5f) * sx, cy + (R - 0.5f) * sy }, q);
    }
    // The grooves share one colour and can be filled in one go. The ridges each have a brightness
    // of their own and need a second loop.
    g.setColour (black (0x75));
    g.fillPath (grooves);
    for (int k = 0; k < gripRidges; ++k)
    {
        const float a = static_cast<float> (k) * twoPi / static_cast<float> (gripRidges);
        const float sx = std::sin (a), sy = -std::cos (a);
        const juce::Line<float> ridge (cx + 0.68f * R * sx, cy + 0.68f * R * sy, cx + (R - 0.5f) * sx,
                                       cy + (R - 0.5f) * sy);
        // Highest a little to the left of the top, near 1, and close to 0 on the opposite side.
        // The ridge at the top gets 0.96 and an alpha of 0.39, the one at the bottom 0.04 and an
        // alpha of 0.15.
        const float l = (1.0f + 0.92f * std::cos (a) - 0.38f * std::sin (a)) / 2.0f;
        g.setColour (juce::Colours::white.withAlpha (0.14f + 0.26f * juce::jlimit (0.0f, 1.0f, l)));
        g.drawLine (ridge.getStartX() + 0.8f * q, ridge.getStartY(), ridge.getEndX() + 0.8f * q, ridge.getEndY(),
                    0.7f * q);
    }

    // The rim.
    g.setColour (black (theme.pick<juce::uint8> (0xa6, 0x4c)));
    strokeCircle (g, cx, cy, R, 1.4f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xb2a1aeb2), cx - 0.7f * R, cy - 0.7f * R,
                                             juce::Colour (0x8c354249), cx + 0.7f * R, cy + 0.7f * R, false));
    // A second, thinner ring just inside the dark one, light at the upper left and dark at the
    // lower right like the face.
    strokeCircle (g, cx, cy, R - 0.9f, 1.1f);

    // The pointer.
    const float av = lights.valueAngle;
    const juce::Point<float> u (std::sin (av), -std::cos (av));
    const juce::Point<float> centre (cx, cy);
    const juce::Line<float> pointer (centre + u * (0.26f * R), centre + u * (0.9f * R));
    const float w = std::max (2.0f, 0.145f * R);
    g.setColour (white (0x59));
    // At right angles to the pointer. Subtracting it moves the highlight one pixel to the
    // anticlockwise side: with the pointer straight up, to the left.
    const juce::Point<float> left (std::cos (av), std::sin (av));
    g.drawLine ({ pointer.getStart() - left, pointer.getEnd() - left }, 0.8f * w);
    g.setColour (juce::Colour (0xeb15181b));
    // The dark body goes down before the coloured core, which is 0.62 as wide and so leaves a dark
    // border of 0.19 w on each side.
    g.drawLine (pointer, w);
    g.setColour (enabled ? theme.accentLight : theme.textDim);
    g.drawLine (pointer, 0.62f * w);
}

// Renders on first use and then answers from the cache. It changes that cache although it is const
// and takes no lock, so calls must stay on one thread. The reference holds while other sizes are
// added, as a map doesn't move its entries, but ends when the cache is cleared.
const juce::Image& VoskLookAndFeel::spunFace (int size) const
{
    // A change between dark and light drops the faces at the next request, not in applyTheme().
    // Themes of the same kind go on using them.
    if (faceCacheDark != theme.dark)
    {
        faceCache.clear();
        faceCacheDark = theme.dark;
    }
    if (const auto found = faceCache.find (size); found != faceCache.end())
        return found->second;

    // No face is smaller than 8, yet it is stored under the size asked for: a request for 5
    // returns an image of 8, so callers that centre it should use its own width.
    const int s = std::max (size, 8);
    const float c = static_cast<float> (s) / 2.0f;
    juce::Image image (juce::Image::ARGB, s, s, true);
    {
        // The block ends the drawing context before the finished image is moved into the cache.
        juce::Graphics g (image);
        const auto base = juce::Colour (theme.pick (0xff192227u, 0xff8d9298u));
        const auto bright = juce::Colour (theme.pick (0xff7e8c92u, 0xffe6e9ecu));
        juce::Random random (faceSeed);

        // Each wedge spans 2.5 degrees but the next starts after 2, so the overlap hides seams
        // between their smoothed edges.
        const float step = pi / 90.0f, wedge = pi / 72.0f, offset = pi / 180.0f + pi / 4.0f;
        for (int i = 0; i < faceWedges; ++i)
        {
            const float a = static_cast<float> (i) * step;
            // Squared below, this gives four bright bands a quarter turn apart. The offset of 46
            // degrees puts a peak at the wedge starting at 44, whose visible two degrees are
            // centred on the diagonal.
            const float shade = std::cos (2.0f * (a + offset));
            const float k = juce::jlimit (0.0f, 1.0f, shade * shade + (random.nextFloat() - 0.5f) * 0.05f);
            juce::Path slice;
            slice.addPieSegment (0.0f, 0.0f, static_cast<float> (s), static_cast<float> (s), a, a + wedge, 0.0f);
            g.setColour (base.interpolatedWith (bright, k));
            g.fillPath (slice);
        }
        if (c > 1.0f)
            for (float rho = 1.0f; rho < c; rho += 1.6f)
            {
                // One random amount moves both rings of a pair in opposite directions: the
                // stronger the light ring, the weaker the dark one beside it.
                const float n = (random.nextFloat() - 0.5f) * 0.05f;
                g.setColour (juce::Colours::white.withAlpha (std::max (0.0f, n + 0.045f)));
                strokeCircle (g, c, c, rho, 0.7f);
                g.setColour (juce::Colours::black.withAlpha (std::max (0.0f, 0.05f - n)));
                strokeCircle (g, c, c, rho + 0.8f, 0.6f);
            }
    }
    return faceCache.emplace (size, std::move (image)).first->second;
}

} // namespace ui
