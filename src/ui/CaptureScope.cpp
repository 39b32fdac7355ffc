// The capture scope: the glass screen in the capture plate.
#include "SolvarPanel.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "ui/CaptureScope.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"

namespace ui::scope
{
Geometry geometry (juce::Rectangle<int> scopeArea) noexcept
{
    const auto s = scopeArea.toFloat();
    const float left = s.getX() + 6.0f, top = s.getY() + 4.0f, width = s.getWidth() - 12.0f;
    const float m = std::max (s.getHeight() - 8.0f, 0.0f);
    const float strip = std::min (m, 14.0f);
    float rest = m - strip;
    rest -= std::min (rest, 2.0f);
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
    return 8 << std::clamp (barsIndex, 0, 3);
}
} // namespace ui::scope

void SolvarPanel::paintScopeGlass (juce::Graphics& g)
{
    const auto s = scopeArea.toFloat();
    ui::drawScreen (g, s.expanded (5.0f), 7.0f, theme);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff070a0d), 0.0f, s.getY(), juce::Colour (0xff0e151a), 0.0f,
                                             s.getBottom(), false));
    g.fillRoundedRectangle (s, 4.0f);
    g.setColour (ui::black (0x8c));
    g.drawLine (s.getX() + 4.0f, s.getY() + 0.8f, s.getRight() - 4.0f, s.getY() + 0.8f, 1.6f);
    g.setColour (ui::black (0xcc));
    g.drawRoundedRectangle (s.reduced (0.5f), 4.0f, 1.0f);

    const auto wave = ui::scope::geometry (scopeArea).wave;
    g.setColour (ui::white (0x0b));
    for (const float q : { 0.25f, 0.5f, 0.75f })
        g.fillRect (juce::Rectangle<float> (wave.getX(), std::trunc (wave.getY() + q * wave.getHeight()),
                                            wave.getWidth(), 1.0f));
}

void SolvarPanel::paintScope (juce::Graphics& g)
{
    // Everything inside the glass stays inside it: the fast tick repaints only this rectangle.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (scopeArea);
    const auto geo = ui::scope::geometry (scopeArea);
    const auto& wave = geo.wave;

    const auto status = processor.getPublished().captureStatus();
    if (status == CaptureStatus::empty || status == CaptureStatus::armed)
    {
        g.setFont (ui::Fonts::caption (10.0f));
        g.setColour (theme.textDim);
        g.drawText (status == CaptureStatus::armed ? "WAITING FOR THE NEXT BAR LINE" : "NO CAPTURE YET. PRESS CAPTURE",
                    wave, juce::Justification::centred, false);
    }

    const auto* barsValue = tree.getRawParameterValue (ids::bars);
    const int ticks = ui::scope::rulerTicks (
        barsValue != nullptr ? static_cast<int> (std::trunc (barsValue->load (std::memory_order_relaxed))) : 1);
    const auto& strip = geo.labels;
    g.setFont (ui::Fonts::body (8.5f));
    for (int i = 0; i <= ticks; ++i)
    {
        const float x = strip.getX() + static_cast<float> (i) * strip.getWidth() / static_cast<float> (ticks);
        const bool barLine = i % 4 == 0;
        g.setColour (ui::white (barLine ? 0x59 : 0x29));
        g.fillRect (juce::Rectangle<float> (x, strip.getY() + 1.0f, 1.0f, barLine ? 5.0f : 2.5f));
        if (barLine && i < ticks)
        {
            g.setColour (ui::white (0x61));
            g.drawText (juce::String (i / 4 + 1),
                        juce::Rectangle<float> (static_cast<float> (juce::roundToInt (x + 3.0f)),
                                                static_cast<float> (juce::roundToInt (strip.getY() + 3.0f)), 24.0f,
                                                10.0f),
                        juce::Justification::centredLeft, false);
        }
    }
}
