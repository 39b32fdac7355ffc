/*
 * Meters two channels as segmented bars with a held peak mark and a numeric maximum. update(),
 * driven by the screen's vertical blank, takes the shared peaks, turns them into decibels and
 * moves level and hold by the time elapsed; paint() only reads the result. The atomics are emptied
 * as they are read, so one set of peaks can feed only one meter, and they must outlive it. The
 * numeric maximum does not fall by itself: a click resets it.
 */
#include "LevelMeter.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"

#include <cmath>

namespace ui
{
namespace
{
constexpr double minimumInterval = 0.03; // about 33 updates a second
// Limits what a stall can do: after any pause, the level falls by at most 2.4 dB in one update.
constexpr double longestStep = 0.1;
constexpr float silentDb = -100.0f;
// Just under the -60 dB at which heightFraction() reaches zero, so a level at rest lights no
// segment.
constexpr float floorDb = -61.0f;
constexpr float fallDbPerSecond = 24.0f;
constexpr float holdSeconds = 1.5f;
constexpr float holdFallDbPerSecond = 12.0f;
constexpr float repaintDistanceDb = 0.05f;
const juce::Colour red (0xffe5484d);
constexpr std::array<int, 7> scaleMarks{ 0, -6, -12, -18, -24, -36, -48 };
} // namespace

LevelMeter::LevelMeter (juce::String meterLabel, std::array<std::atomic<float>, 2>& meterPeaks, Side meterSide)
    : label (std::move (meterLabel))
    , peaks (meterPeaks)
    , side (meterSide)
{
    // Opaque means nothing is drawn behind the meter, so paint() has to cover the whole area with
    // the backdrop or the background colour.
    setOpaque (true);
    setRepaintsOnMouseActivity (false);
    vblank = std::make_unique<juce::VBlankAttachment> (this, [this]
                                                       { update (juce::Time::getMillisecondCounterHiRes() / 1000.0); });
}

LevelMeter::~LevelMeter() = default;

// Maps -60..+3 dB to 0..1, and the power of 1.6 gives the loud end more room: -36 dB lies at about
// 0.21, -12 dB at 0.65 and 0 dB at 0.93. The early return also keeps a negative base away from
// std::pow.
float LevelMeter::heightFraction (float decibels) noexcept
{
    if (decibels <= -60.0f)
        return 0.0f;
    return std::pow (std::min ((decibels + 60.0f) / 63.0f, 1.0f), 1.6f);
}

void LevelMeter::update (double t)
{
    // Leaves before the peaks are touched, so they wait in the atomics for the next update. A
    // clock that jumped backwards passes this test and gets a step of zero below.
    if (lastTime > 0.0 && t - lastTime >= 0.0 && t - lastTime < minimumInterval)
        return;
    const auto dt = static_cast<float> (lastTime > 0.0 ? juce::jlimit (0.0, longestStep, t - lastTime) : 0.0);
    lastTime = t;

    bool moved = false;
    for (size_t c = 0; c < 2; ++c)
    {
        // Reading and clearing are one atomic step, so a peak stored by the audio side in between
        // cannot be lost.
        const float v = peaks[c].exchange (0.0f);
        // A peak of 0.5 gives about -6 dB. The threshold keeps zero out of the logarithm.
        const float db = v > 0.000001f ? std::max (20.0f * std::log10 (v), silentDb) : silentDb;
        const float oldLevel = level[c], oldHold = hold[c];
        // Rises at once, falls at 24 dB a second: with a step of 0.03 s, a bar at -6 dB drops to
        // -6.72 unless the new peak is higher.
        level[c] = std::max (floorDb, std::max (level[c] - fallDbPerSecond * dt, db));
        // An equal or higher peak restarts the hold time. Otherwise the mark stands for 1.5 s and
        // then sinks at 12 dB a second, but not below the current peak.
        if (db >= hold[c])
        {
            hold[c] = db;
            holdTime[c] = 0.0f;
        }
        else
        {
            holdTime[c] += dt;
            if (holdTime[c] > holdSeconds)
                hold[c] = std::max (hold[c] - holdFallDbPerSecond * dt, db);
        }
        if (db > peak)
        {
            peak = db;
            moved = true;
        }
        // Compared with the values before this update, so a meter at rest causes no repaints.
        moved = moved || std::abs (level[c] - oldLevel) > repaintDistanceDb ||
                std::abs (hold[c] - oldHold) > repaintDistanceDb;
    }
    if (moved)
        repaint();
}

void LevelMeter::mouseDown (const juce::MouseEvent&)
{
    peak = silentDb;
    repaint();
}

juce::String LevelMeter::readout() const
{
    // Catches silentDb, the value a click puts back.
    return peak <= -99.0f ? juce::String ("-inf") : juce::String (peak, 1);
}

juce::Colour LevelMeter::readoutColour() const noexcept
{
    // Both limits are exclusive: exactly -3.0 still has the hot colour.
    return peak > -3.0f ? red : peak > -12.0f ? theme.meterHot : theme.coolBright;
}

void LevelMeter::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (backdrop.isValid())
        g.drawImageAt (backdrop, 0, 0);
    else
        g.fillAll (theme.background);

    const int lh = std::min (h, 16);
    g.setFont (Fonts::caption (11.5f));
    g.setColour (theme.textShadow);
    g.drawText (label, juce::Rectangle<int> (0, 1, w, lh), juce::Justification::centred, false);
    g.setColour (theme.textDim);
    g.drawText (label, juce::Rectangle<int> (0, 0, w, lh), juce::Justification::centred, false);

    const int y0 = lh + std::min (h - lh, 4);
    const int rh = std::min (h - y0, 24);
    const juce::Rectangle<float> screen (0.5f, static_cast<float> (y0) + 0.5f, static_cast<float> (w) - 1.0f,
                                         static_cast<float> (rh) - 1.0f);
    drawScreen (g, screen, 4.0f, theme);
    g.setFont (Fonts::value (13.0f));
    g.setColour (readoutColour());
    g.drawText (readout(), screen.toNearestInt(), juce::Justification::centred, false);

    // Each part takes no more than the height left over, so a low meter loses its bars first and
    // no size turns negative. With a height of 300 the bars start at 16 + 4 + 24 + 8 = 52 and are
    // 248 high.
    const int barsTop = y0 + rh + std::min (h - y0 - rh, 8);
    const int barsHeight = std::max (0, h - barsTop);
    const int sw = std::min (w, 24);
    const int rest = w - sw;
    // With a width of 64, the scale takes 24 and leaves 40: two bars of 18 and a gap of 3, with
    // one pixel unused. Under 3 pixels of rest this can go negative, hence the clamp where the
    // bars are drawn.
    const int bw = std::min (rest, (rest - 3) / 2);
    const int gap = std::min (rest - bw, 3);
    const int secondWidth = std::min (rest - bw - gap, bw);
    const int barsX = side == Side::input ? 0 : sw;
    const int scaleX = side == Side::input ? rest : 0;

    drawBar (g, { barsX, barsTop, std::max (0, bw), barsHeight }, level[0], hold[0]);
    drawBar (g, { barsX + bw + gap, barsTop, std::max (0, secondWidth), barsHeight }, level[1], hold[1]);

    g.setFont (Fonts::body (10.5f));
    g.setColour (theme.textDim);
    const auto justification =
        side == Side::input ? juce::Justification::centredRight : juce::Justification::centredLeft;
    for (const int mark : scaleMarks)
    {
        const float y = static_cast<float> (barsTop + barsHeight) -
                        heightFraction (static_cast<float> (mark)) * static_cast<float> (barsHeight);
        // The text box is 14 high and starts 7 above the mark, which centres the number on its
        // level.
        g.drawText (juce::String (mark), juce::Rectangle<int> (scaleX, juce::roundToInt (y) - 7, sw, 14), justification,
                    false);
    }
}

void LevelMeter::drawBar (juce::Graphics& g, juce::Rectangle<int> barArea, float levelDecibels,
                          float holdDecibels) const
{
    const auto bar = barArea.toFloat();
    g.setColour (theme.well);
    g.fillRoundedRectangle (bar, 3.0f);
    const auto r = bar.expanded (1.0f);
    g.setColour (black (theme.pick<juce::uint8> (0x9e, 0x33)));
    g.drawLine (r.getX() + 3.0f, r.getY() + 0.5f, r.getRight() - 3.0f, r.getY() + 0.5f, 1.2f);
    g.setColour (white (theme.pick<juce::uint8> (0x13, 0xd9)));
    g.drawLine (r.getX() + 3.0f, r.getBottom() - 0.5f, r.getRight() - 3.0f, r.getBottom() - 0.5f, 1.0f);

    const float b = bar.getBottom(), h = bar.getHeight();
    // At or below -60 dB the offset pushes the line far beneath the bar, so neither a lit segment
    // nor a hold mark can appear.
    const float yl = b - heightFraction (levelDecibels) * h + (levelDecibels <= -60.0f ? 1.0e6f : 0.0f);
    const float yh = b - heightFraction (holdDecibels) * h + (holdDecibels <= -60.0f ? 1.0e6f : 0.0f);
    const float y12 = b - heightFraction (-12.0f) * h;
    const float y3 = b - heightFraction (-3.0f) * h;

    const auto inner = bar.reduced (2.0f);
    // Segments 3 high are stacked upwards from the bottom every 4.6, leaving gaps of 1.6; one that
    // would stick out at the top is dropped.
    if (inner.getHeight() >= 3.0f)
        for (float top = inner.getBottom() - 3.0f; top >= inner.getY(); top -= 4.6f)
        {
            const float yc = top + 1.5f;
            // The gradient runs from 0 at the bottom to 1 at the -12 dB line, with meterMid
            // halfway.
            const float t =
                juce::jlimit (0.0f, 1.0f, (inner.getBottom() - yc) / std::max (inner.getBottom() - y12, 1.0f));
            auto colour = t < 0.5f ? theme.meterLow.interpolatedWith (theme.meterMid, 2.0f * t)
                                   : theme.meterMid.interpolatedWith (theme.meterHigh, 2.0f * (t - 0.5f));
            // Smaller y is louder. The colour belongs to the segment's place on the scale, so a
            // loud signal does not recolour the segments below.
            if (yc < y3)
                colour = red;
            else if (yc < y12)
                colour = theme.meterHot;
            // Segments above the level stay as a faint trace, except at the hold mark. The reach
            // of 2.3 is half the segment spacing, so the mark falls on the nearest segment.
            if (yc < yl)
                colour = std::abs (yc - yh) <= 2.3f ? colour.withAlpha (static_cast<juce::uint8> (0xe6))
                                                    : colour.withAlpha (theme.pick<juce::uint8> (0x17, 0x12));
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (bar.getX() + 2.0f, top, bar.getWidth() - 4.0f, 3.0f));
        }

    g.setColour (theme.edge);
    g.drawRoundedRectangle (bar.reduced (0.5f), 3.0f, 1.0f);
}
} // namespace ui
