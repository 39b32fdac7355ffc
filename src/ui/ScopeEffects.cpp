/*
 * Paints two effects over the scope's band around the read head: Space as a glow with rings and
 * drifting sparks, Delay as faded slices of the lit waveform joined by arcs. Nothing is kept
 * between calls; positions are worked out from the frame's time or read head, so the same input
 * draws the same picture. Each effect returns early when it is off or too weak. Clips and
 * transforms sit inside saved states, so they do not leak into later drawing.
 */
#include "ui/ScopeEffects.h"

#include "ui/Drawing.h"

#include "dsp/DelayTimes.h"

#include <cmath>

namespace ui::scope::effects
{
float frac (double x) noexcept
{
    // floor rather than truncation makes negative values wrap as well: -0.25 gives 0.75, which
    // reversed echoes left of the band's start rely on.
    return static_cast<float> (x - std::floor (x));
}

void drawWave (juce::Graphics& g, const juce::Image& image, const juce::Rectangle<float>& band)
{
    if (!image.isValid() || band.getWidth() <= 0.0f)
        return;
    // Image pixels per unit of band width: 1600 pixels over a band of 800 give 2, so the picture
    // is drawn at half size. Height follows the same factor and is not fitted to the band.
    const float scale = static_cast<float> (image.getWidth()) / band.getWidth();
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (band.getX(), band.getY()));
}

void drawSpace (juce::Graphics& g, const juce::Rectangle<float>& band, const Frame& frame, float rx, const Theme& theme)
{
    const float r = frame.reverb / 100.0f, d = frame.diffuse / 100.0f;
    // The overall strength, led by the stronger effect: reverb 50 and diffuse 100 give max(0.7,
    // 0.5) = 0.7.
    const float m = std::max (0.7f * d, r);
    if (frame.spaceOn <= 0.5f || m <= 0.01f)
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (band.getSmallestIntegerContainer());
    const float cy = band.getCentreY(), bw = band.getWidth(), bh = band.getHeight();
    const float gw = (0.1f * d + 0.4f * r + 0.06f) * bw;
    const float radius = 0.75f * bh;
    const double t = frame.time;

    {
        // A round glow squeezed sideways to gw.
        const juce::Graphics::ScopedSaveState glow (g);
        // The circle is drawn around the origin, scaled, then moved to the read head. The inner
        // saved state ends before the rings, which use band coordinates.
        g.addTransform (juce::AffineTransform::scale (gw / radius, 1.0f).translated (rx, cy));
        juce::ColourGradient gradient (theme.accentLight.withAlpha (0.42f * m + 0.1f), 0.0f, 0.0f,
                                       theme.accentLight.withAlpha (0.0f), radius, 0.0f, true);
        gradient.addColour (0.45, theme.accentLight.withAlpha (0.16f * m + 0.05f));
        g.setGradientFill (gradient);
        g.fillEllipse (-radius, -radius, 2.0f * radius, 2.0f * radius);
    }

    for (int k = 0; k < 5; ++k)
    {
        // Five rings run the same cycle a fifth apart. More diffusion slows them, from 0.52 cycles
        // per unit of time down to 0.22.
        const float q = frac (t * ((1.0f - d) * 0.3f + 0.22f) + 0.2 * k);
        // Fades to nothing as q nears 1, so a ring's jump back to its small start does not show.
        const float a = std::pow (1.0f - q, 1.6f) * (0.65f * m + 0.15f);
        const float ew = (1.1f * q + 0.08f) * 2.0f * gw, eh = (0.85f * q + 0.25f) * bh;
        const juce::Rectangle<float> ring (rx - ew / 2.0f, cy - eh / 2.0f, ew, eh);
        g.setColour (theme.accentSoft.withAlpha (a));
        g.drawEllipse (ring, 3.5f);
        g.setColour (theme.accentBright.withAlpha (0.9f * a));
        g.drawEllipse (ring, 1.2f);
    }

    // From 10 sparks up to 60 at full strength.
    const int sparks = static_cast<int> (50.0f * m) + 10;
    for (int k = 0; k < sparks; ++k)
    {
        // Fixed fractions derived from k stand in for random numbers, so a spark keeps its height
        // and speed from frame to frame without being stored.
        const float u = frac (0.7548777 * k + 0.3), v = frac (0.6180339 * k);
        const float p = frac ((0.08 * u + 0.05) * t + v);
        const float reach = 1.25f * gw * p * (0.6f * u + 0.4f);
        const float x = k % 2 == 0 ? rx - reach : rx + reach;
        const float y = band.getY() + (0.84f * u + 0.08f) * bh;
        const auto alpha =
            static_cast<float> ((1.0f - p) * (0.5 + 0.5 * std::sin ((3.0 * v + 2.0) * t + k)) * (0.7f * m + 0.3f));
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillRect (x, y, 1.6f, 1.6f);
        g.setColour (theme.accentLight.withAlpha (0.35f * alpha));
        g.fillEllipse (x - 2.5f, y - 2.5f, 6.0f, 6.0f);
    }
}

void drawEchoes (juce::Graphics& g, const juce::Rectangle<float>& band, const Frame& frame, float rx,
                 const WaveCache& cache, const Theme& theme)
{
    if (frame.delayOn <= 0.5f || frame.delayMix <= 0.5f)
        return;
    const float left = band.getX(), w = band.getWidth(), bh = band.getHeight(), cy = band.getCentreY();
    // Clamped to rows 0 to 10, so delayTimes must have at least 11.
    const auto row = static_cast<size_t> (std::clamp (static_cast<int> (std::trunc (frame.delayTime)), 0, 10));
    const double delaySeconds = solvar::delayTimes[row].beats * 60.0 / std::max (frame.tempo, 1.0f);
    const double playback = std::max (frame.stretch, 0.25f) * std::max (frame.captureSeconds, 0.1f);
    // The distance between echoes as a share of the band: a 0.5 s delay over 4 s of playback gives
    // 0.125. The minimum of 0.045 keeps short delays from piling up.
    const double step = std::max (delaySeconds / playback, 0.045) * (frame.reverse > 0.5f ? 1.0 : -1.0);
    const float echoWidth = std::max (
        std::max (std::min (frame.grain / 1000.0f / std::max (frame.captureSeconds, 0.1f), 1.0f), 0.002f) * w, 3.0f);
    const float mix = std::clamp (frame.delayMix / 100.0f, 0.0f, 1.0f);
    const float feedback = std::clamp (frame.delayFeedback / 100.0f, 0.0f, 0.95f);
    const bool ping = frame.delayPing > 0.5f;

    float strength = 0.65f * mix + 0.35f;
    juce::Point<float> previous (rx, cy);
    // Stops at ten echoes or when too faint. Full mix without feedback gives 1, then 0.18, then
    // 0.03, so two are drawn.
    for (int k = 1; k <= 10 && strength >= 0.07f; ++k, strength *= std::max (feedback, 0.18f))
    {
        const float e = std::min (1.5f * strength * (0.55f * mix + 0.45f), 1.0f);
        const auto colour = ping && k % 2 == 0 ? theme.accentBright : theme.accentLight;
        // Echoes past an end of the band come in at the other: a read head at 0.9 with a step of
        // 0.125 lands at 0.025.
        const float x = left + frac (frame.readHead + k * step) * w;
        const juce::Rectangle<float> echo (x, band.getY(), echoWidth, bh);
        {
            const juce::Graphics::ScopedSaveState saved (g);
            // The whole waveform is drawn but only this strip shows, so the slice lines up with
            // the picture beneath.
            g.reduceClipRegion (echo.getSmallestIntegerContainer());
            g.setOpacity (0.55f * e);
            drawWave (g, cache.waveLitImage, band);
        }
        g.setColour (colour.withAlpha (0.1f * e));
        g.fillRect (echo);
        g.setColour (colour.withAlpha (0.2f * e));
        g.fillRect (juce::Rectangle<float> (x - 3.0f, band.getY(), 6.0f, bh));
        g.setColour (colour.withAlpha (0.85f * e));
        g.fillRect (juce::Rectangle<float> (x - 0.6f, band.getY(), 1.2f, bh));

        // With ping on, odd echoes sit near the top and even ones near the bottom.
        const float y = !ping ? cy : (k % 2 == 1 ? band.getY() + 0.22f * bh : band.getBottom() - 0.22f * bh);
        const juce::Point<float> dot (x, y);
        juce::Path curve;
        curve.startNewSubPath (previous);
        const auto middle = (previous + dot) / 2.0f;
        curve.quadraticTo (middle.x, middle.y - 0.28f * bh, dot.x, dot.y);
        g.setColour (colour.withAlpha (0.8f * e));
        g.strokePath (curve, juce::PathStrokeType (1.8f));
        g.setColour (colour.withAlpha (0.25f * e));
        g.fillEllipse (juce::Rectangle<float> (24.0f, 24.0f).withCentre (dot));
        g.setColour (colour.withAlpha (std::min (1.1f * e, 1.0f)));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (dot));
        previous = dot;
    }
}
} // namespace ui::scope::effects
