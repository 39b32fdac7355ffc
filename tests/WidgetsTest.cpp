// The editor's widgets: meters on a fake clock, segment selection, and
// pixels whose colours the drawing rules fix.
#include "helpers/Mouse.h"
#include "ui/widgets/GrabHandle.h"
#include "ui/widgets/LevelMeter.h"
#include "ui/widgets/Segmented.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour red (0xffe5484d);

juce::Image renderBar (const ui::LevelMeter& meter, float levelDb, float holdDb)
{
    juce::Image image (juce::Image::ARGB, 12, 200, true);
    juce::Graphics g (image);
    meter.drawBar (g, { 0, 0, 12, 200 }, levelDb, holdDb);
    return image;
}

// The centre pixel of the segment nearest to a height fraction.
juce::Colour segmentAt (const juce::Image& bar, float fraction)
{
    // Segments: 3 high, the first with its top 3 above the inner bottom (198), every 4.6 higher.
    const float wanted = 200.0f - fraction * 200.0f;
    float best = 196.5f;
    for (float top = 195.0f; top >= 2.0f; top -= 4.6f)
        if (std::abs (top + 1.5f - wanted) < std::abs (best - wanted))
            best = top + 1.5f;
    return bar.getPixelAt (6, static_cast<int> (best));
}
} // namespace

TEST (LevelMeter, BallisticsOnAFakeClock)
{
    std::array<std::atomic<float>, 2> peaks{};
    ui::LevelMeter meter ("IN", peaks, ui::LevelMeter::Side::input);
    EXPECT_EQ (meter.readout(), "-inf");

    peaks[0] = 1.0f; // full scale on the left
    peaks[1] = 0.5f;
    meter.update (10.0);
    EXPECT_FLOAT_EQ (meter.levelDb (0), 0.0f);
    EXPECT_NEAR (meter.levelDb (1), -6.02f, 0.01f);
    EXPECT_EQ (meter.readout(), "0.0");
    EXPECT_EQ (meter.readoutColour(), red);
    EXPECT_EQ (peaks[0].load(), 0.0f) << "taken by exchange";

    // Silence from now on, one update every 50 ms.
    double t = 10.0;
    const auto runUntil = [&] (double end)
    {
        while (t + 0.05 <= end + 1.0e-9)
        {
            t += 0.05;
            meter.update (t);
        }
    };
    runUntil (11.0);
    EXPECT_NEAR (meter.levelDb (0), -24.0f, 0.01f); // 24 dB a second
    EXPECT_FLOAT_EQ (meter.holdDb (0), 0.0f);       // held for 1.5 s
    runUntil (12.0);
    EXPECT_NEAR (meter.levelDb (0), -48.0f, 0.01f);
    EXPECT_NEAR (meter.holdDb (0), -12.0f * 0.45f, 0.7f); // falling at 12 dB a second since 1.5 s
    runUntil (14.0);
    EXPECT_FLOAT_EQ (meter.levelDb (0), -61.0f); // the floor
    EXPECT_EQ (meter.readout(), "0.0");          // the peak stays until a click

    // Too soon after the last update: ignored; long after: one step of 0.1 s.
    peaks[0] = 0.25f;
    meter.update (t + 0.01);
    EXPECT_EQ (peaks[0].load(), 0.25f);
    const float before = meter.holdDb (1);
    meter.update (t + 2.0);
    EXPECT_NEAR (meter.holdDb (1), std::max (before - 1.2f, -100.0f), 0.01f);
}

TEST (LevelMeter, BarsLightUpToTheLevelInTheirZoneColours)
{
    std::array<std::atomic<float>, 2> peaks{};
    ui::LevelMeter meter ("OUT", peaks, ui::LevelMeter::Side::output);
    const auto theme = ui::darkTheme();

    EXPECT_FLOAT_EQ (ui::LevelMeter::heightFraction (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (ui::LevelMeter::heightFraction (-60.0f), 0.0f);
    EXPECT_NEAR (ui::LevelMeter::heightFraction (-12.0f), 0.648f, 0.001f);
    EXPECT_NEAR (ui::LevelMeter::heightFraction (-3.0f), 0.852f, 0.001f);

    // 0 dBFS: red above -3 dB, amber between -12 and -3, lit up to the 0 dB line, dark above it.
    const auto full = renderBar (meter, 0.0f, 0.0f);
    EXPECT_EQ (segmentAt (full, 0.9f), red);
    EXPECT_EQ (segmentAt (full, 0.75f), theme.meterHot);
    EXPECT_EQ (segmentAt (full, 0.02f).getAlpha(), 255);
    EXPECT_LT (segmentAt (full, 0.99f).getGreen(), 40) << "above 0 dB: dark";

    // Silence: every segment dark.
    const auto silent = renderBar (meter, -100.0f, -100.0f);
    for (const float f : { 0.02f, 0.3f, 0.6f, 0.9f })
        EXPECT_LT (segmentAt (silent, f).getGreen(), 40) << f;

    // A hold mark at -12 dB over a level of -40: the mark lit, the segments between dark.
    const auto held = renderBar (meter, -40.0f, -12.0f);
    EXPECT_GT (segmentAt (held, ui::LevelMeter::heightFraction (-12.0f)).getGreen(), 120);
    EXPECT_LT (segmentAt (held, 0.45f).getGreen(), 40);
}

TEST (Segmented, SelectsThroughItsBoxAtOnce)
{
    juce::ComboBox box;
    box.addItemList ({ "2 bars", "4 bars", "8 bars", "16 bars" }, 1);
    box.setSelectedItemIndex (1, juce::dontSendNotification);
    int changes = 0;
    box.onChange = [&changes] { ++changes; };

    ui::Segmented segments (box);
    segments.setSize (400, 28);
    EXPECT_EQ (segments.segmentAt (0.0f), 0);
    EXPECT_EQ (segments.segmentAt (399.0f), 3);
    EXPECT_EQ (segments.segmentAt (450.0f), 3);

    segments.selectAt (250.0f);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    EXPECT_EQ (changes, 1) << "notified synchronously";
    segments.selectAt (260.0f); // the selected segment: nothing happens
    EXPECT_EQ (changes, 1);

    juce::ComboBox empty;
    ui::Segmented none (empty);
    none.setSize (200, 28);
    EXPECT_EQ (none.segmentAt (50.0f), -1);
    none.selectAt (50.0f);
    EXPECT_EQ (empty.getSelectedItemIndex(), -1);
}

TEST (GrabHandle, LitOnlyWithHalfASecondToGrab)
{
    for (const double seconds : { 0.4, 16.0 })
    {
        ui::GrabHandle handle;
        handle.theme = ui::darkTheme();
        handle.secondsAvailable = seconds;
        handle.setSize (150, 28);
        juce::Image image (juce::Image::ARGB, 150, 28, true);
        juce::Graphics g (image);
        handle.paintEntireComponent (g, false);
        // The grip's middle dot sits at (face.x + 10, face centre): amber when ready, grey when not.
        const auto dot = image.getPixelAt (10, 14);
        EXPECT_EQ (handle.isReady(), seconds >= 0.5);
        if (handle.isReady())
            EXPECT_GT (dot.getRed(), dot.getBlue() + 60) << seconds;
        else
            EXPECT_LT (std::abs (dot.getRed() - dot.getBlue()), 40) << seconds;
    }
}

TEST (GrabHandle, DragStartsOncePerPressPastSixPixelsWithAWrittenFile)
{
    struct Case
    {
        const char* name;
        double seconds;
        bool writes; // makeFile gives a path
        int moveTo;  // x of the drag, pressed at x 20
        int files, drags;
    };
    const Case cases[] = {
        { "five pixels", 8.0, true, 25, 0, 0 },    { "six pixels", 8.0, true, 26, 1, 1 },
        { "far", 8.0, true, 120, 1, 1 },           { "under half a second", 0.4, true, 120, 0, 0 },
        { "failed write", 8.0, false, 120, 1, 0 },
    };
    for (const auto& c : cases)
    {
        ui::GrabHandle handle;
        handle.setSize (150, 22);
        handle.secondsAvailable = c.seconds;
        int files = 0, drags = 0;
        std::function<void()> finish;
        handle.makeFile = [&]
        {
            ++files;
            return c.writes ? juce::File ("/tmp/SOLVAR Grab 1.wav") : juce::File();
        };
        handle.externalDrag = [&] (const juce::StringArray& paths, juce::Component& source, std::function<void()> done)
        {
            ++drags;
            EXPECT_EQ (paths, juce::StringArray ("/tmp/SOLVAR Grab 1.wav"));
            EXPECT_EQ (&source, &handle);
            finish = std::move (done);
            return true;
        };
        const juce::Point<int> press{ 20, 11 };
        handle.mouseDown (mouseAt (handle, press, press));
        for (int x = press.x; x <= c.moveTo; ++x)
            handle.mouseDrag (mouseAt (handle, { x, 11 }, press));
        handle.mouseDrag (mouseAt (handle, { c.moveTo, 11 }, press)); // and again, still in the same press
        EXPECT_EQ (files, c.files) << c.name;
        EXPECT_EQ (drags, c.drags) << c.name;
        EXPECT_EQ (handle.dragging, c.drags > 0) << c.name;
        if (finish)
        {
            finish(); // the drop is over
            EXPECT_FALSE (handle.dragging);
        }
        handle.mouseUp (mouseAt (handle, { c.moveTo, 11 }, press));
        EXPECT_FALSE (handle.dragging);

        // A new press may try again.
        handle.mouseDown (mouseAt (handle, press, press));
        handle.mouseDrag (mouseAt (handle, { press.x + 40, 11 }, press));
        EXPECT_EQ (drags, c.drags + (c.seconds >= 0.5 && c.writes ? 1 : 0)) << c.name;
        if (finish)
            finish();
    }
}
