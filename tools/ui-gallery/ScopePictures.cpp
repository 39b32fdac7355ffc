// The capture scope alone in each of its states, from made-up frames, at 1x
// and 2x pixel scale.
#include "PanelPictures.h"

#include "ui/CaptureScope.h"

#include <cmath>

namespace gallery
{
namespace
{
ui::scope::Frame baseFrame()
{
    ui::scope::Frame f;
    f.tempo = 120.0f;
    f.captureSeconds = 8.0f;
    for (size_t j = 0; j < f.overview.size(); ++j)
    {
        // A struck chord on every beat: 16 beats over the capture.
        const double beat = std::fmod (static_cast<double> (j) / 32.0, 1.0);
        f.overview[j] = static_cast<float> (0.85 * std::exp (-4.0 * beat) + 0.05);
    }
    for (size_t j = 0; j < f.history.size(); ++j)
        f.history[j] = static_cast<float> (0.4 + 0.3 * std::sin (0.2 * static_cast<double> (j)));
    f.time = 1.3;
    return f;
}

ui::scope::Frame withGrains (ui::scope::Frame f)
{
    f.status = CaptureStatus::ready;
    f.progress = 1.0f;
    f.readHead = 0.42f;
    const float starts[] = { 0.36f, 0.39f, 0.41f, 0.44f, 0.47f, 0.95f, 0.30f, 0.5f };
    for (size_t v = 0; v < f.grains.size(); ++v)
        f.grains[v] = { starts[v], 0.06f, static_cast<float> (v) / 8.0f + 0.05f, v % 2 == 0 ? 0.1f : 0.0f,
                        f.reverse > 0.5f ? 1.0f : 0.0f };
    f.grains[7].progress = -1.0f; // a free voice
    return f;
}

bool writeScope (const juce::File& folder, const juce::String& name, const ui::scope::Frame& frame)
{
    const juce::Rectangle<int> area (10, 10, 796, 160);
    for (const int scale : { 1, 2 })
    {
        juce::Image image (juce::Image::ARGB, 816 * scale, 180 * scale, true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
            const auto theme = ui::darkTheme();
            g.fillAll (theme.surface);
            ui::scope::WaveCache cache;
            ui::scope::paintGlass (g, area, theme);
            ui::scope::paint (g, area, frame, theme, cache);
        }
        if (!savePng (image, folder.getChildFile ("scope-" + name + "@" + juce::String (scale) + "x.png")))
            return false;
    }
    return true;
}
} // namespace

bool writeScopePictures (const juce::File& folder)
{
    const auto base = baseFrame();
    bool ok = true;

    auto f = base;
    ok &= writeScope (folder, "empty", f);
    f.status = CaptureStatus::armed;
    ok &= writeScope (folder, "armed", f);

    for (const float progress : { 0.3f, 1.0f })
    {
        f = base;
        f.status = CaptureStatus::recording;
        f.progress = progress;
        for (size_t j = static_cast<size_t> (std::ceil (512.0f * progress)); j < f.overview.size(); ++j)
            f.overview[j] = 0.0f;
        ok &= writeScope (folder, "recording-" + juce::String (juce::roundToInt (progress * 100.0f)), f);
    }

    ok &= writeScope (folder, "ready-grains", withGrains (base));
    f = withGrains (base);
    f.freeze = 1.0f;
    ok &= writeScope (folder, "ready-frozen", f);
    f = base;
    f.reverse = 1.0f;
    ok &= writeScope (folder, "ready-reversed", withGrains (f));
    f = withGrains (base);
    f.spaceOn = 1.0f;
    f.reverb = 60.0f;
    f.diffuse = 40.0f;
    f.delayOn = 1.0f;
    f.delayMix = 45.0f;
    f.delayFeedback = 60.0f;
    f.delayPing = 1.0f;
    f.delayTime = 4.0f;
    ok &= writeScope (folder, "ready-space-delay", f);
    for (const float bars : { 0.0f, 3.0f })
    {
        f = withGrains (base);
        f.bars = bars;
        ok &= writeScope (folder, "ready-" + juce::String (bars == 0.0f ? 2 : 16) + "-bars", f);
    }
    return ok;
}
} // namespace gallery
