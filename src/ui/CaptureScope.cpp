// The capture scope: the glass screen in the capture plate.
#include "ui/CaptureScope.h"

#include "ui/ScopeEffects.h"

#include "Parameters.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"

#include <cmath>

namespace ui::scope
{
namespace
{
using effects::drawEchoes;
using effects::drawSpace;
using effects::drawWave;
using effects::frac;

const juce::Colour recordingRed{ 0xffe5484d };
const juce::Colour glassTop{ 0xff070a0d }, glassBottom{ 0xff0e151a };
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr int bins = CaptureDisplay::overviewBins;
constexpr int historySize = Published::wetHistorySize;

// Looks the parameter up by ID on each call and returns fallback when the tree has no such ID. The
// load is relaxed because no other data is ordered by it.
float value (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
}

// Renders the overview twice with identical bar geometry, once in the cool colour and once in the
// pale one. drawGrainAt later shows slices of the pale image over the other, so the bars must
// coincide exactly. Width and height are device pixels, and scale converts the sizes given in
// logical units.
void rebuildWave (WaveCache& cache, const Frame& frame, int width, int height, float scale, const Theme& theme)
{
    cache.waveImage = juce::Image (juce::Image::ARGB, width, height, true);
    cache.waveLitImage = juce::Image (juce::Image::ARGB, width, height, true);
    const auto iw = static_cast<float> (width), ih = static_cast<float> (height);
    // The bar is one pixel narrower than the rounded bin pitch, which leaves a gap: a pitch of 5
    // gives bars of 4. Below a pitch of 3 the bar is held at one pixel so it cannot vanish.
    const int rounded = juce::roundToInt (iw / static_cast<float> (bins));
    const float barWidth = rounded < 3 ? 1.0f : static_cast<float> (rounded - 1);
    juce::Graphics wave (cache.waveImage), lit (cache.waveLitImage);
    wave.setColour (theme.cool);
    lit.setColour (theme.coolPale);
    for (int j = 0; j < bins; ++j)
    {
        // Leaves two logical units free above and below a full bar. In an image 200 pixels high at
        // scale 2, a bin of 1.0 reaches 100 - 4 = 96 pixels each way from the centre.
        const float half = frame.overview[static_cast<size_t> (j)] * (ih / 2.0f - 2.0f * scale);
        // Besides near-silent bins, this drops negative heights, which arise when the image is too
        // low for the margin.
        if (half < 0.3f * scale)
            continue;
        // Centres the bar in its bin, then floors the left edge to a whole pixel so the sides stay
        // sharp.
        const juce::Rectangle<float> bar (
            std::floor ((static_cast<float> (j) + 0.5f) / static_cast<float> (bins) * iw - barWidth / 2.0f),
            ih / 2.0f - half, barWidth, 2.0f * half);
        wave.fillRect (bar);
        lit.fillRect (bar);
    }
    // Goes up once per rebuild, so a holder of the cache can tell a redraw from a reuse.
    ++cache.builds;
}

// Draws one grain's rectangle, starting at x.
void drawGrainAt (juce::Graphics& g, const juce::Rectangle<float>& band, float x, float width, float envelope,
                  bool reversed, const juce::Image& lit, const Theme& theme)
{
    // Cuts off what sticks out of the band on either side. The wrapped copy from drawGrains starts
    // left of the band, and only its tail is left after this.
    const auto r = juce::Rectangle<float> (x, band.getY(), width, band.getHeight()).getIntersection (band);
    if (r.isEmpty())
        return;
    {
        // The saved state ends before the tints are drawn, so the whole-pixel clip applies to the
        // image alone and the fills below keep the exact edges of r.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (r.getSmallestIntegerContainer());
        g.setOpacity (1.0f); // images take the context's current opacity
        // The whole band is passed, not r: the clip picks the slice, and the lit bars stay in
        // register with the ones underneath.
        drawWave (g, lit, band);
    }
    // The tint follows the envelope: alpha runs from 0.05 to 0.25 for the body and from 0.25 to
    // 0.8 for the line along the top.
    g.setColour (theme.accentLight.withAlpha (0.05f + 0.2f * envelope));
    g.fillRect (r);
    g.setColour (theme.accentLight.withAlpha (0.25f + 0.55f * envelope));
    g.fillRect (r.withHeight (1.5f));
    // The width is measured after clipping, so a narrow sliver of a wrapped grain gets no mark
    // even when the whole grain is wide enough.
    if (envelope > 0.5f && r.getWidth() > 14.0f)
    {
        const float gy = r.getY();
        juce::Path mark;
        if (reversed)
            mark.addTriangle (r.getX() + 5.0f, gy + 6.0f, r.getX() + 1.0f, gy + 3.0f, r.getX() + 1.0f, gy + 9.0f);
        else
            mark.addTriangle (r.getRight() - 5.0f, gy + 6.0f, r.getRight() - 1.0f, gy + 3.0f, r.getRight() - 1.0f,
                              gy + 9.0f);
        g.setColour (theme.accentLight.withAlpha (static_cast<juce::uint8> (0xcc)));
        g.fillPath (mark);
    }
}

// Lights up the part of the capture each grain covers. It reads cache.waveLitImage, so paint must
// have brought the cache up to date first.
void drawGrains (juce::Graphics& g, const juce::Rectangle<float>& band, const Frame& frame, const WaveCache& cache,
                 const Theme& theme)
{
    const float left = band.getX(), w = band.getWidth();
    for (const auto& grain : frame.grains)
    {
        // A negative progress means the slot has nothing to draw.
        if (grain.progress < 0.0f)
            continue;
        const float p = grain.progress;
        // With a positive edge the envelope is a trapezoid: for edge 0.25, progress 0.1 gives 0.4
        // and progress 0.5 gives 2, capped to 1. The floor of 0.02 limits how steep the ramps get.
        // Otherwise it is a raised cosine, which gives 0.5 at progress 0.25 and 1 at 0.5.
        const float e = grain.edge > 0.0f ? std::min (std::min (1.0f - p, p) / std::max (grain.edge, 0.02f), 1.0f)
                                          : 0.5f - 0.5f * std::cos (twoPi * p);
        // Very short grains are widened to two units so they stay visible.
        const float width = std::max (grain.span * w, 2.0f);
        const bool reversed = grain.reversed > 0.5f;
        // Start and span are fractions of the capture. A grain with start 0.9 and span 0.2 shows
        // its first half here, clipped at the right edge, and its second half from the shifted
        // copy at -0.1, clipped at the left edge.
        drawGrainAt (g, band, left + grain.start * w, width, e, reversed, cache.waveLitImage, theme);
        // A grain past the capture's end plays on from its start.
        if (grain.start + grain.span > 1.0f)
            drawGrainAt (g, band, left + (grain.start - 1.0f) * w, width, e, reversed, cache.waveLitImage, theme);
    }
}

// Draws the play position at rx, which paint has already converted from a fraction to a
// coordinate. When frozen, a wider translucent bar goes down first so that the thin line stays
// crisp on top of it.
void drawReadHead (juce::Graphics& g, const juce::Rectangle<float>& band, const Frame& frame, float rx,
                   const Theme& theme)
{
    if (frame.freeze > 0.5f)
    {
        g.setColour (theme.accentLight.withAlpha (static_cast<juce::uint8> (0x59)));
        g.fillRect (juce::Rectangle<float> (rx - 2.5f, band.getY(), 5.0f, band.getHeight()));
    }
    g.setColour (theme.accentLight);
    g.fillRect (juce::Rectangle<float> (rx - 0.75f, band.getY(), 1.5f, band.getHeight()));
    if (frame.freeze > 0.5f)
    {
        // The label's position is rounded to whole units so the small text does not shimmer
        // between fractional positions as rx changes.
        g.setFont (Fonts::caption (9.0f));
        g.drawText ("FROZEN",
                    juce::Rectangle<float> (static_cast<float> (juce::roundToInt (rx + 5.0f)),
                                            static_cast<float> (juce::roundToInt (band.getBottom() - 14.0f)), 60.0f,
                                            12.0f),
                    juce::Justification::centredLeft, false);
    }
}

void drawCentreLine (juce::Graphics& g, const juce::Rectangle<float>& band)
{
    g.setColour (white (0x1a));
    g.fillRect (juce::Rectangle<float> (band.getX(), band.getCentreY() - 0.25f, band.getWidth(), 0.5f));
}

// Shows a capture in progress. Everything is placed relative to head: dashes for the part still to
// come, bars for the bins already reached, and a glow trailing behind. The light and its caption
// are placed from scopeArea instead, so they stay put.
void drawRecording (juce::Graphics& g, juce::Rectangle<int> scopeArea, const juce::Rectangle<float>& band,
                    const Frame& frame, const Theme& theme)
{
    const float left = band.getX(), w = band.getWidth(), cy = band.getCentreY();
    drawCentreLine (g, band);
    const float head = left + frame.progress * w;

    g.setColour (theme.accentLight.withAlpha (static_cast<juce::uint8> (0x29)));
    // Dashes are three units wide and eight apart, with the first centred six units past the head
    // so that it does not touch the line.
    for (float x = head + 6.0f; x < band.getRight(); x += 8.0f)
        g.fillRect (juce::Rectangle<float> (x - 1.5f, cy - 0.5f, 3.0f, 1.0f));

    // Rounding up includes the bin being filled, so the first bar appears as soon as progress
    // leaves zero. The clamp keeps the index inside the overview if progress strays outside 0 to
    // 1.
    const int n = std::clamp (static_cast<int> (std::ceil (static_cast<float> (bins) * frame.progress)), 0, bins);
    const float binWidth = w / static_cast<float> (bins);
    for (int j = 0; j < n; ++j)
    {
        // Negative values must go before the power below, since a negative base with a fractional
        // exponent gives NaN.
        const float v = std::max (frame.overview[static_cast<size_t> (j)], 0.0f);
        // The exponent lifts quiet material: a value of 0.1 reaches about 28% of the available
        // height. Silent bins keep a height of one unit each way, so the recorded stretch reads as
        // a continuous line.
        const float h = std::max (std::pow (std::min (v, 1.0f), 0.55f) * (band.getHeight() / 2.0f - 2.0f), 1.0f);
        // Freshness of the bar: the newest one, with n - j = 1, gets about 0.97, and it falls to 0
        // for bars 36 or more bins behind. It drives the colour, the alpha and the white cap
        // together.
        const float f = 1.0f - std::min (static_cast<float> (n - j) / 36.0f, 1.0f);
        const juce::Rectangle<float> bar (left + static_cast<float> (j) * binWidth, cy - h,
                                          std::max (binWidth - 0.4f, 1.0f), 2.0f * h);
        g.setColour (theme.cool.interpolatedWith (theme.coolPale, 0.55f * f).withAlpha (0.45f + 0.55f * f));
        g.fillRect (bar);
        g.setColour (juce::Colours::white.withAlpha (0.22f * f));
        g.fillRect (bar.withHeight (std::min (h, 1.5f)));
    }

    // Only the filled rectangle is cut at the band's left edge. The gradient keeps its full 46
    // units, so the glow does not get steeper while the head is still near the start.
    const float from = std::max (head - 46.0f, left);
    g.setGradientFill (juce::ColourGradient (theme.accentLight.withAlpha (0.0f), head - 46.0f, 0.0f,
                                             theme.accentLight.withAlpha (static_cast<juce::uint8> (0x33)), head, 0.0f,
                                             false));
    g.fillRect (juce::Rectangle<float> (from, band.getY(), head - from, band.getHeight()));
    g.setColour (theme.accentLight);
    g.fillRect (juce::Rectangle<float> (head - 0.75f, band.getY(), 1.5f, band.getHeight()));

    const float lx = static_cast<float> (scopeArea.getX()) + 18.0f, ly = static_cast<float> (scopeArea.getY()) + 15.0f;
    // Swings between 0.1 and 1.0, completing a cycle about every 1.05 units of frame.time. The
    // sine is taken in double precision so that a large time value does not make the pulse jerky.
    const auto pulse = static_cast<float> (0.55 + 0.45 * std::sin (6.0 * frame.time));
    g.setColour (recordingRed.withAlpha (0.25f * pulse));
    g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ lx, ly }));
    g.setColour (recordingRed.withAlpha (0.45f * pulse + 0.55f));
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ lx, ly }));
    g.setFont (Fonts::caption (9.5f));
    g.setColour (theme.text.withAlpha (static_cast<juce::uint8> (0xd9)));
    g.drawText ("RECORDING", juce::Rectangle<float> (lx + 10.0f, ly - 7.0f, 90.0f, 14.0f),
                juce::Justification::centredLeft, false);
}

// The band's own colour where its labels sit: the glass under the band's veil.
juce::Colour bandColour (const juce::Rectangle<float>& glass, float y)
{
    // The position within the glass, limited to 0 to 1. The height is held at one or more so that
    // an empty glass cannot cause a division by zero.
    const float t = juce::jlimit (0.0f, 1.0f, (y - glass.getY()) / std::max (glass.getHeight(), 1.0f));
    // This repeats by hand what is on screen: paintGlass's gradient under the veil drawHistory
    // fills the band with. Change either of those and this must change too, or the tabs will show
    // as patches.
    return glassTop.interpolatedWith (glassBottom, t).overlaidWith (white (0x0d));
}

// A label on a small tab of the band's own colour hanging from the band's top
// line, so loud output behind it never drowns it: the tab hides the columns
// and halos under the text.
void drawBandLabel (juce::Graphics& g, const juce::String& text, const juce::Rectangle<float>& box, float bandTop,
                    juce::Justification justification, float textWidth, juce::Colour colour, juce::Colour plate)
{
    // The tab has to sit behind the text, not the box. Right-aligned text starts textWidth before
    // the box's right edge.
    const float x = justification.testFlags (juce::Justification::right) ? box.getRight() - textWidth : box.getX();
    // Starts one unit below the band's top so the band's top line stays visible, with three units
    // of padding on each side of the text.
    const auto tab = juce::Rectangle<float>::leftTopRightBottom (x - 3.0f, bandTop + 1.0f, x + textWidth + 3.0f,
                                                                 box.getBottom() + 1.0f);
    juce::Path shape;
    shape.addRoundedRectangle (tab.getX(), tab.getY(), tab.getWidth(), tab.getHeight(), 2.5f, 2.5f, false, false, true,
                               true);
    g.setColour (plate);
    g.fillPath (shape);
    g.setColour (colour);
    g.drawText (text, box, justification, false);
}

// Draws the recent output as mirrored columns, oldest at the left, in the order read has already
// put them. The labels come last because their tabs must cover the columns and halos.
void drawHistory (juce::Graphics& g, const juce::Rectangle<float>& band, const juce::Rectangle<float>& glass,
                  const Frame& frame, const Theme& theme)
{
    const float left = band.getX(), w = band.getWidth(), cy = band.getCentreY();
    g.setColour (white (0x0d));
    g.fillRect (band);
    g.setColour (white (0x17));
    g.fillRect (band.withHeight (1.0f));

    const float column = w / static_cast<float> (historySize);
    const bool halo = frame.spaceOn > 0.5f && frame.reverb > 1.0f;
    for (int j = 0; j < historySize; ++j)
    {
        const float v = frame.history[static_cast<size_t> (j)];
        // Skips near-silent columns, and negative values with them, so the power below never sees
        // a negative base.
        if (v < 0.002f)
            continue;
        // Quiet output is lifted here as well: 0.1 reaches about 25% of the height. Louder values
        // are capped at the full height.
        const float h = std::min (std::pow (v, 0.6f), 1.0f) * (band.getHeight() / 2.0f - 2.0f);
        const float x = left + (static_cast<float> (j) + 0.5f) * column;
        // Larger means newer: 0 for the leftmost column and just under 1 for the rightmost, so
        // both the halo and the column fade towards the left.
        const float age = static_cast<float> (j) / static_cast<float> (historySize);
        if (halo)
        {
            // The halo strengthens with the reverb amount: at 50 it is 0.1 * 0.7 = 0.07 before
            // fading by age. It is 2.6 columns wide, so neighbouring halos overlap into one haze.
            g.setColour (theme.accentLight.withAlpha (0.1f * age * (0.6f * frame.reverb / 100.0f + 0.4f)));
            g.fillRect (juce::Rectangle<float> (x - 1.3f * column, cy - h - 6.0f, 2.6f * column, 2.0f * h + 12.0f));
        }
        g.setColour (juce::Colours::white.withAlpha (std::clamp (0.85f * age + 0.15f, 0.1f, 1.0f)));
        g.fillRect (juce::Rectangle<float> (x - 0.4f * column, cy - h, 0.8f * column, 2.0f * h));
    }
    g.setColour (theme.accentLight.withAlpha (static_cast<juce::uint8> (0xcc)));
    g.fillRect (juce::Rectangle<float> (band.getRight() - 1.75f, band.getY() + 3.0f, 1.5f, band.getHeight() - 6.0f));

    const auto font = Fonts::caption (9.0f);
    g.setFont (font);
    const float labelY = band.getY() + 3.0f;
    // Sampled 5.5 units down, the middle of the 11-unit label box, because the glass behind is a
    // gradient and the tab has one flat colour.
    const auto plate = bandColour (glass, labelY + 5.5f);
    drawBandLabel (g, "OUTPUT", { left + 6.0f, labelY, 60.0f, 11.0f }, band.getY(), juce::Justification::centredLeft,
                   font.getStringWidthFloat ("OUTPUT"), theme.textDim, plate);
    // The labels are laid out from right to left, so the first in the list ends up rightmost. A
    // text 30 units wide takes a box of 36 and moves the next label 44 to the left.
    float right = band.getRight() - 8.0f;
    for (const auto& [label, on] :
         { std::pair{ "DELAY", frame.delayOn > 0.5f }, std::pair{ "GATE", frame.gateOn > 0.5f },
           std::pair{ "SPACE", frame.spaceOn > 0.5f } })
    {
        const float textWidth = font.getStringWidthFloat (label);
        const float width = textWidth + 6.0f;
        drawBandLabel (g, label, { right - width, labelY, width, 11.0f }, band.getY(),
                       juce::Justification::centredRight, textWidth,
                       on ? theme.accentLight : theme.textDim.withAlpha (static_cast<juce::uint8> (0x80)), plate);
        right -= width + 8.0f;
    }
}

// Draws evenly spaced ticks, with a taller one and a bar number at every fourth. For 16 ticks the
// tall ones are 0, 4, 8, 12 and 16, numbered 1 to 4.
void drawRuler (juce::Graphics& g, const juce::Rectangle<float>& strip, const Frame& frame)
{
    const int ticks = rulerTicks (static_cast<int> (std::trunc (frame.bars)));
    g.setFont (Fonts::body (8.5f));
    // The loop includes the last tick to close the ruler at the right edge. That tick gets no
    // number, since no bar starts there and the text would fall outside the strip.
    for (int i = 0; i <= ticks; ++i)
    {
        const float x = strip.getX() + static_cast<float> (i) * strip.getWidth() / static_cast<float> (ticks);
        const bool barLine = i % 4 == 0;
        g.setColour (white (barLine ? 0x59 : 0x29));
        g.fillRect (juce::Rectangle<float> (x, strip.getY() + 1.0f, 1.0f, barLine ? 5.0f : 2.5f));
        if (barLine && i < ticks)
        {
            g.setColour (white (0x61));
            g.drawText (juce::String (i / 4 + 1),
                        juce::Rectangle<float> (static_cast<float> (juce::roundToInt (x + 3.0f)),
                                                static_cast<float> (juce::roundToInt (strip.getY() + 3.0f)), 24.0f,
                                                10.0f),
                        juce::Justification::centredLeft, false);
        }
    }
}
} // namespace

// Splits the height from the bottom up. An area 208 high leaves 200 inside the margins: 14 for the
// strip and a gap of 2 leave 184, the history takes 55.2, and after a gap of 4 the wave gets
// 124.8. paintGlass and paint both call this, so the fixed grid and the moving content agree.
Geometry geometry (juce::Rectangle<int> scopeArea) noexcept
{
    const auto s = scopeArea.toFloat();
    const float left = s.getX() + 6.0f, top = s.getY() + 4.0f, width = s.getWidth() - 12.0f;
    const float m = std::max (s.getHeight() - 8.0f, 0.0f);
    const float strip = std::min (m, 14.0f);
    float rest = m - strip;
    rest -= std::min (rest, 2.0f);
    // Three tenths of the rest but at least 40 units, and never more than there is. In a low area
    // the wave therefore shrinks to zero first: with 24 units left, the history takes them all.
    const float history = std::min (rest, std::max (0.3f * rest, 40.0f));
    const float wave = std::max (rest - history - 4.0f, 0.0f);

    Geometry g;
    g.wave = { left, top, width, wave };
    g.history = { left, top + rest - history, width, history };
    g.labels = { left, top + m - strip, width, strip };
    return g;
}

int rulerTicks (int barsIndex) noexcept
{
    // The clamp keeps the shift valid, and the result is at least 8, so drawRuler can divide by
    // it.
    return 8 << std::clamp (barsIndex, 0, 3);
}

// Copies everything into plain values up front, so one paint works from a single set of numbers.
// The loads are separate and relaxed: fields may come from slightly different moments, and nothing
// here may depend on them matching exactly.
Frame read (const Published& published, juce::AudioProcessorValueTreeState& tree, double time)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    Frame f;
    f.status = published.captureStatus();
    const auto& capture = published.capture;
    f.progress = capture.progress.load (relaxed);
    f.readHead = capture.readHead.load (relaxed);
    for (size_t j = 0; j < f.overview.size(); ++j)
        f.overview[j] = capture.overview[j].load (relaxed);
    for (size_t v = 0; v < f.grains.size(); ++v)
    {
        const auto& grain = capture.grains[v];
        f.grains[v] = { grain.start.load (relaxed), grain.span.load (relaxed), grain.progress.load (relaxed),
                        grain.edge.load (relaxed), grain.reversed.load (relaxed) };
    }
    const int count = published.wetHistoryCount.load (relaxed);
    // Unrolls the ring buffer so that index 0 is the slot at count and the following slots wrap
    // round. With a size of 8 and a count of 10, the order is slots 2 to 7, then 0 and 1. The
    // second modulo keeps the index from going negative, since % keeps the sign of its left
    // operand.
    for (int j = 0; j < historySize; ++j)
        f.history[static_cast<size_t> (j)] =
            published.wetHistory[static_cast<size_t> (((j + count) % historySize + historySize) % historySize)].load (
                relaxed);
    f.tempo = published.tempo.load (relaxed);
    f.captureSeconds = static_cast<float> (published.captureLengthSeconds.load (relaxed));

    f.freeze = value (tree, ids::freeze, 0.0f);
    f.spaceOn = value (tree, ids::spaceOn, 0.0f);
    f.reverb = value (tree, ids::reverb, 0.0f);
    f.diffuse = value (tree, ids::diffuse, 0.0f);
    f.delayOn = value (tree, ids::delayOn, 0.0f);
    f.delayMix = value (tree, ids::delayMix, 0.0f);
    f.delayTime = value (tree, ids::delayTime, 0.0f);
    f.delayFeedback = value (tree, ids::delayFeedback, 0.0f);
    f.delayPing = value (tree, ids::delayPing, 0.0f);
    f.stretch = value (tree, ids::stretch, 4.0f);
    f.grain = value (tree, ids::grain, 120.0f);
    f.reverse = value (tree, ids::reverse, 0.0f);
    // This is the index of the length choice, not a number of bars: the fallback of 1 stands for 4
    // bars.
    f.bars = value (tree, ids::bars, 1.0f);
    f.gateOn = value (tree, ids::gateOn, 0.0f);
    // The time comes from the caller, so painting the same frame twice gives the same pulse.
    f.time = time;
    return f;
}

bool isAnimated (const Frame& f) noexcept
{
    if (f.status == CaptureStatus::recording)
        return true;
    // Diffuse counts for 0.7 of its value, so alone it must exceed about 1.43, while reverb alone
    // must exceed 1. A reverb of 2 with Space on gives 0.02 and counts as moving.
    return f.status == CaptureStatus::ready && f.spaceOn > 0.5f &&
           std::max (0.7f * f.diffuse / 100.0f, f.reverb / 100.0f) > 0.01f;
}

float contentKey (const std::array<float, CaptureDisplay::overviewBins>& overview) noexcept
{
    // Weighting by position makes the order of the bins matter: values 1, 2 give 5, while 2, 1
    // give 4. A plain sum would be the same for both.
    float key = 0.0f;
    for (size_t j = 0; j < overview.size(); ++j)
        key += static_cast<float> (j + 1) * overview[j];
    return key;
}

void paintGlass (juce::Graphics& g, juce::Rectangle<int> scopeArea, const Theme& theme)
{
    const auto s = scopeArea.toFloat();
    // The surround reaches five units outside scopeArea. paint is clipped to scopeArea and so
    // cannot restore it.
    drawScreen (g, s.expanded (5.0f), 7.0f, theme);
    // bandColour recomputes this gradient from the same two colours and edges.
    g.setGradientFill (juce::ColourGradient (glassTop, 0.0f, s.getY(), glassBottom, 0.0f, s.getBottom(), false));
    g.fillRoundedRectangle (s, 4.0f);
    g.setColour (black (0x8c));
    g.drawLine (s.getX() + 4.0f, s.getY() + 0.8f, s.getRight() - 4.0f, s.getY() + 0.8f, 1.6f);
    g.setColour (black (0xcc));
    g.drawRoundedRectangle (s.reduced (0.5f), 4.0f, 1.0f);

    const auto wave = geometry (scopeArea).wave;
    g.setColour (white (0x0b));
    // The quarter lines are truncated to whole units, so each fills one row instead of blurring
    // over two.
    for (const float q : { 0.25f, 0.5f, 0.75f })
        g.fillRect (juce::Rectangle<float> (wave.getX(), std::trunc (wave.getY() + q * wave.getHeight()),
                                            wave.getWidth(), 1.0f));
}

void paint (juce::Graphics& g, juce::Rectangle<int> scopeArea, const Frame& frame, const Theme& theme, WaveCache& cache)
{
    // Everything stays inside the glass: the fast tick repaints only this rectangle.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (scopeArea);
    const auto geo = geometry (scopeArea);
    const auto& wave = geo.wave;

    if (frame.status == CaptureStatus::empty || frame.status == CaptureStatus::armed)
    {
        g.setFont (Fonts::caption (10.0f));
        g.setColour (theme.textDim);
        g.drawText (frame.status == CaptureStatus::armed ? "WAITING FOR THE NEXT BAR LINE"
                                                         : "NO CAPTURE YET. PRESS CAPTURE",
                    wave, juce::Justification::centred, false);
    }
    else if (frame.status == CaptureStatus::ready)
    {
        // The wave images are made at device resolution: a band 300 units wide at scale 2 needs
        // 600 pixels. Scales below 1 are treated as 1.
        const float s = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
        const int iw = std::max (1, juce::roundToInt (wave.getWidth() * s));
        const int ih = std::max (1, juce::roundToInt (wave.getHeight() * s));
        const float key = contentKey (frame.overview);
        // The exact comparison is intended, since an unchanged overview adds up to the same key
        // each time. The size test catches resizing and a change of display scale, and it forces
        // the first build because an empty image has width 0 while iw is at least 1.
        if (key != cache.waveKey || cache.waveImage.getWidth() != iw || cache.waveImage.getHeight() != ih)
        {
            rebuildWave (cache, frame, iw, ih, s, theme);
            cache.waveKey = key;
        }
        g.setOpacity (1.0f);
        // From here the order is back to front: the wave, the centre line, the grains over it,
        // then the effects, and the read head last so that nothing covers it.
        drawWave (g, cache.waveImage, wave);
        drawCentreLine (g, wave);
        drawGrains (g, wave, frame, cache, theme);
        // The effects and the read head share this one coordinate, so they stay attached to each
        // other.
        const float rx = wave.getX() + frame.readHead * wave.getWidth();
        drawSpace (g, wave, frame, rx, theme);
        drawEchoes (g, wave, frame, rx, cache, theme);
        drawReadHead (g, wave, frame, rx, theme);
    }
    else
        drawRecording (g, scopeArea, wave, frame, theme);

    // The output history is also shown during recording, but not under the idle messages. The
    // ruler below is drawn in every state.
    if (frame.status == CaptureStatus::recording || frame.status == CaptureStatus::ready)
        drawHistory (g, geo.history, scopeArea.toFloat(), frame, theme);
    drawRuler (g, geo.labels, frame);
}
} // namespace ui::scope
