// The capture scope alone in each of its states, from made-up frames, at 1x
// and 2x pixel scale.
#include "PanelPictures.h"

#include "helpers/ScopeFrames.h"
#include "ui/CaptureScope.h"

#include <cmath>

namespace gallery
{
namespace
{
// Stops at the first picture that cannot be saved, so a failure at 1x leaves 2x undrawn.
bool writeScope (const juce::File& folder, const juce::String& name, const ui::scope::Frame& frame)
{
    const juce::Rectangle<int> area (10, 10, 796, 160);
    for (const int scale : { 1, 2 })
    {
        // The scope's 796 by 160 plus a margin of 10 on every side gives 816 by 180, or 1632 by
        // 360 at 2x.
        juce::Image image (juce::Image::ARGB, 816 * scale, 180 * scale, true);
        {
            // The inner block ends the Graphics before the image is saved, so all drawing has
            // reached the image by then.
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
            const auto theme = ui::darkTheme();
            g.fillAll (theme.surface);
            // New for each scale and frame, so nothing cached from another picture can show up in
            // this one.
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
    const auto base = scopeFrames::base();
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
        // Blanks the part of the overview not yet recorded: at 0.3 that is from ceil(153.6) = 154
        // on, at 1.0 from 512 on.
        for (size_t j = static_cast<size_t> (std::ceil (512.0f * progress)); j < f.overview.size(); ++j)
            f.overview[j] = 0.0f;
        ok &= writeScope (folder, "recording-" + juce::String (juce::roundToInt (progress * 100.0f)), f);
    }

    ok &= writeScope (folder, "ready-grains", scopeFrames::ready (base));
    f = scopeFrames::ready (base);
    f.freeze = 1.0f;
    ok &= writeScope (folder, "ready-frozen", f);
    f = base;
    // Set before ready() is called, so the frame is made ready with reverse already on; freeze
    // above is set on the finished frame.
    f.reverse = 1.0f;
    ok &= writeScope (folder, "ready-reversed", scopeFrames::ready (f));
    f = scopeFrames::busy();
    ok &= writeScope (folder, "ready-space-delay", f);
    // The value is the position of the choice, not a number of bars: 0 is named 2 bars in the file
    // and 3 is named 16.
    for (const float bars : { 0.0f, 3.0f })
    {
        f = scopeFrames::ready (base);
        f.bars = bars;
        ok &= writeScope (folder, "ready-" + juce::String (bars == 0.0f ? 2 : 16) + "-bars", f);
    }
    return ok;
}
} // namespace gallery
