// The capture scope at pixels its drawing rules fix, its ruler, a grain across
// the capture's end, the waveform pictures made once per capture and pixel
// scale, and a still scope left unpainted.
#include "ui/CaptureScope.h"
#include "PluginProcessor.h"
#include "helpers/Find.h"
#include "helpers/HostSim.h"
#include "helpers/ScopeFrames.h"
#include "helpers/Signals.h"
#include "ui/Fonts.h"
#include "ui/SolvarPanel.h"

#include <gtest/gtest.h>

namespace
{
const juce::Rectangle<int> area{ 110, 164, 796, 160 };
const ui::Theme theme = ui::darkTheme();

juce::Image render (const ui::scope::Frame& frame, ui::scope::WaveCache& cache, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1016 * scale), juce::roundToInt (340 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    ui::scope::paintGlass (g, area, theme);
    ui::scope::paint (g, area, frame, theme, cache);
    return image;
}

juce::Image render (const ui::scope::Frame& frame)
{
    ui::scope::WaveCache cache;
    return render (frame, cache);
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

bool amber (juce::Colour c)
{
    return c.getRed() > c.getBlue() + 60;
}

// Runs of lit pixels along a row: one per tick mark.
int litRuns (const juce::Image& image, int y, int from, int to)
{
    int runs = 0;
    bool inside = false;
    for (int x = from; x < to; ++x)
    {
        const bool lit = image.getPixelAt (x, y).getBrightness() > 0.12f;
        runs += lit && !inside ? 1 : 0;
        inside = lit;
    }
    return runs;
}
} // namespace

TEST (CaptureScope, GeometryAtTheBaseSize)
{
    const auto g = ui::scope::geometry (area);
    EXPECT_EQ (g.wave, juce::Rectangle<float> (116.0f, 168.0f, 784.0f, 91.2f));
    EXPECT_FLOAT_EQ (g.history.getY(), 263.2f);
    EXPECT_FLOAT_EQ (g.history.getHeight(), 40.8f);
    EXPECT_FLOAT_EQ (g.labels.getY(), 306.0f);
    EXPECT_FLOAT_EQ (g.labels.getHeight(), 14.0f);
}

TEST (CaptureScope, RulerHasFourTicksPerBar)
{
    for (const auto& [bars, ticks] : { std::pair{ 0, 8 }, std::pair{ 1, 16 }, std::pair{ 2, 32 }, std::pair{ 3, 64 } })
    {
        auto frame = scopeFrames::base();
        frame.bars = static_cast<float> (bars);
        EXPECT_EQ (ui::scope::rulerTicks (bars), ticks);
        // Row 308 crosses every tick and none of the bar numbers.
        EXPECT_EQ (litRuns (render (frame), 308, 112, 904), ticks + 1) << bars;
    }
}

TEST (CaptureScope, ReadyShowsTheReadHeadGrainsAndFreeze)
{
    auto frame = scopeFrames::ready();
    frame.readHead = (508.5f - 116.0f) / 784.0f; // the head's 1.5 pixels cover column 508 whole
    auto image = render (frame);
    EXPECT_TRUE (near (image.getPixelAt (508, 200), theme.accentLight)) << image.getPixelAt (508, 200).toString();
    EXPECT_FALSE (amber (image.getPixelAt (520, 200)));

    // A grain from 0.95 over 0.1 of the capture shows at the end and again at the start.
    for (auto& g : frame.grains)
        g.progress = -1.0f;
    frame.grains[0] = { 0.95f, 0.1f, 0.5f, 0.0f, 0.0f };
    image = render (frame);
    EXPECT_TRUE (amber (image.getPixelAt (880, 168))); // its top bar at the right end
    EXPECT_TRUE (amber (image.getPixelAt (130, 168))); // and at the left start
    EXPECT_FALSE (amber (image.getPixelAt (300, 168)));

    // Frozen: a wide translucent head, and the word beside it.
    const auto unfrozen = image.getPixelAt (506, 200);
    EXPECT_LT (unfrozen.getRed(), unfrozen.getBlue() + 10);
    frame.freeze = 1.0f;
    image = render (frame);
    const auto veil = image.getPixelAt (506, 200); // amber at 0x59 over the glass
    EXPECT_GT (veil.getRed(), veil.getBlue() + 25) << veil.toString();
    int lit = 0;
    for (int y = 244; y < 256; ++y)
        for (int x = 513; x < 560; ++x)
            lit += amber (image.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (lit, 20); // "FROZEN"
}

TEST (CaptureScope, RecordingDrawsTheHeadTheLightAndOnlyTheRecordedBins)
{
    auto frame = scopeFrames::base();
    frame.status = CaptureStatus::recording;
    frame.progress = (351.5f - 116.0f) / 784.0f;
    const auto image = render (frame);
    EXPECT_TRUE (near (image.getPixelAt (351, 180), theme.accentLight, 6)) << image.getPixelAt (351, 180).toString();
    const auto light = image.getPixelAt (128, 179);
    EXPECT_GT (light.getRed(), light.getGreen() + 80); // the recording light
    // Bars left of the head, none right of it beyond the dotted guide.
    EXPECT_GT (image.getPixelAt (130, 190).getBrightness(), 0.3f);
    EXPECT_LT (image.getPixelAt (600, 190).getBrightness(), 0.1f);
}

TEST (CaptureScope, EffectsOffDrawNoRingsWhateverTheReverb)
{
    auto frame = scopeFrames::ready();
    frame.reverb = 100.0f;
    frame.spaceOn = 0.0f;
    const auto off = render (frame);
    frame.spaceOn = 1.0f;
    const auto on = render (frame);
    int differ = 0;
    for (int y = 168; y < 259; y += 3)
        for (int x = 116; x < 900; x += 3)
            differ += off.getPixelAt (x, y) != on.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differ, 500);
    EXPECT_FALSE (ui::scope::isAnimated (
        [&]
        {
            auto still = frame;
            still.spaceOn = 0.0f;
            return still;
        }()));
    EXPECT_TRUE (ui::scope::isAnimated (frame));
}

TEST (CaptureScope, WaveformPicturesAreMadeOncePerCaptureAndPixelScale)
{
    ui::scope::WaveCache cache;
    auto frame = scopeFrames::ready();
    render (frame, cache);
    render (frame, cache);
    EXPECT_EQ (cache.builds, 1);
    EXPECT_EQ (cache.waveImage.getWidth(), 784);
    frame.readHead = 0.7f; // moving grains and head reuse the pictures
    frame.grains[0].progress = 0.9f;
    render (frame, cache);
    EXPECT_EQ (cache.builds, 1);
    frame.overview[100] = 0.2f; // a new capture
    render (frame, cache);
    EXPECT_EQ (cache.builds, 2);
    render (frame, cache, 2.0f);
    render (frame, cache, 2.0f);
    EXPECT_EQ (cache.builds, 3);
    EXPECT_EQ (cache.waveImage.getWidth(), 1568);
    // Recording never makes them.
    frame.status = CaptureStatus::recording;
    frame.overview[200] = 0.5f;
    render (frame, cache, 2.0f);
    EXPECT_EQ (cache.builds, 3);
}

TEST (CaptureScope, APanelRepaintsItsScopeOnlyWhileSomethingMoves)
{
    SolvarProcessor processor;
    HostSim sim (processor, 48000.0, 512);
    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::bars, 0.0f);
    processor.getPublished().requestCapture();
    sim.run (signals::sine (2, 5 * 48000, 440.0, 48000.0));
    ASSERT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);

    SolvarPanel panel (processor);
    juce::Image image (juce::Image::ARGB, 1016, 780, true);
    const auto paint = [&]
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    };
    paint();
    // The transport stops: nothing moves, nothing is repainted.
    sim.setPlaying (false);
    sim.runSilence (2048);
    for (int i = 0; i < 2; ++i)
        panel.timerCallback();
    paint();
    const auto& capture = find<ui::CapturePlate> (panel, "capturePlate");
    const int before = capture.scopeRepaintsForTests();
    for (int i = 0; i < 10; ++i)
        panel.timerCallback();
    EXPECT_EQ (capture.scopeRepaintsForTests(), before);

    // Playing moves the grains; Space's rings move even when the audio does not.
    sim.setPlaying (true);
    sim.runSilence (2048);
    panel.timerCallback();
    panel.timerCallback();
    EXPECT_GT (capture.scopeRepaintsForTests(), before);
}

TEST (CaptureScope, HistoryLabelsReadTheSameOverFullScaleOutputAsOverSilence)
{
    // Every effect on (the Space halo too), so every label is lit but OUTPUT.
    auto frame = scopeFrames::busy();
    frame.reverb = 100.0f;
    frame.history.fill (0.0f);
    const auto silent = render (frame);
    frame.history.fill (1.0f);
    const auto loud = render (frame);

    // The labels' text boxes, as the band places them.
    const auto band = ui::scope::geometry (area).history;
    const auto font = ui::Fonts::caption (9.0f);
    const float y = band.getY() + 3.0f;
    struct Label
    {
        const char* text;
        juce::Rectangle<float> box;
    };
    std::vector<Label> labels{ { "OUTPUT", { band.getX() + 6.0f, y, font.getStringWidthFloat ("OUTPUT"), 11.0f } } };
    float right = band.getRight() - 8.0f;
    for (const char* text : { "DELAY", "GATE", "SPACE" })
    {
        const float width = font.getStringWidthFloat (text) + 6.0f;
        labels.push_back ({ text, { right - width + 6.0f, y, width - 6.0f, 11.0f } });
        right -= width + 8.0f;
    }

    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    // The text against what lies behind it: the box is mostly background, its
    // brightest pixels are the text.
    const auto contrast = [&luminance] (const juce::Image& image, juce::Rectangle<int> box)
    {
        std::vector<double> levels;
        for (int py = box.getY(); py < box.getBottom(); ++py)
            for (int px = box.getX(); px < box.getRight(); ++px)
                levels.push_back (luminance (image.getPixelAt (px, py)));
        std::sort (levels.begin(), levels.end());
        return (levels.back() + 0.05) / (levels[levels.size() / 2] + 0.05);
    };
    for (const auto& label : labels)
    {
        const auto box = label.box.getSmallestIntegerContainer();
        int differing = 0;
        for (int py = box.getY(); py < box.getBottom(); ++py)
            for (int px = box.getX(); px < box.getRight(); ++px)
                differing += near (silent.getPixelAt (px, py), loud.getPixelAt (px, py), 2) ? 0 : 1;
        EXPECT_EQ (differing, 0) << label.text << ": the output shows through";

        // Over full-scale columns each label stands out as well as over
        // silence (the dim grey of OUTPUT at 9 pixels reaches about 2.8:1).
        const double quiet = contrast (silent, box), full = contrast (loud, box);
        EXPECT_GE (full, 2.5) << label.text;
        EXPECT_GE (full, 0.95 * quiet) << label.text;
    }
}
