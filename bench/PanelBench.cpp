// What the open editor costs: one full paint of the panel at the base size,
// one paint of the area the fast timer tick repaints, and the busiest scope,
// each into an image.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "helpers/HostSim.h"
#include "helpers/ScopeFrames.h"
#include "ui/PanelLayout.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A processor with a capture playing and every effect on, its editor open.
struct OpenEditor
{
    OpenEditor()
    {
        setParameter (processor, ids::trigger, 1.0f);
        for (const auto* id : { &ids::spaceOn, &ids::gateOn, &ids::delayOn })
            setParameter (processor, *id, 1.0f);
        setParameter (processor, ids::reverb, 40.0f);
        setParameter (processor, ids::delayMix, 30.0f);
        processor.getPublished().requestCapture();
        juce::AudioBuffer<float> input (2, 48000 * 11);
        for (int i = 0; i < input.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                input.setSample (ch, i, 0.3f * std::sin (0.02f * static_cast<float> (i)));
        sim.run (input);
        editor = std::make_unique<SolvarEditor> (processor);
        editor->applySize (1);
        editor->panel.timerCallback();
        editor->panel.timerCallback();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    SolvarProcessor processor;
    HostSim sim{ processor, 48000.0, 512 };
    std::unique_ptr<SolvarEditor> editor;
};

OpenEditor& openEditor()
{
    static OpenEditor open;
    return open;
}

void paintPanel (benchmark::State& state, bool fastTickOnly, float pixelScale)
{
    auto& panel = openEditor().editor->panel;
    const auto area = fastTickOnly ? ui::layout::scopeArea : panel.getLocalBounds();
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1016 * pixelScale), juce::roundToInt (780 * pixelScale),
                       true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        g.reduceClipRegion (area);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (area.getCentreX(), area.getCentreY()));
    }
}

void fullPanelPaint (benchmark::State& state)
{
    paintPanel (state, false, 1.0f);
}
void fastTickPaint (benchmark::State& state)
{
    paintPanel (state, true, 1.0f);
}
void fullPanelPaintAt2x (benchmark::State& state)
{
    paintPanel (state, false, 2.0f);
}

// One scope paint while ready with eight grains, Space and Delay on; the
// waveform pictures are made on the first paint and reused.
void scopePaint (benchmark::State& state, float pixelScale)
{
    const juce::Rectangle<int> area{ 110, 164, 796, 160 };
    const auto theme = ui::darkTheme();
    auto frame = scopeFrames::busy();
    ui::scope::WaveCache cache;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1016 * pixelScale), juce::roundToInt (340 * pixelScale),
                       true);
    for (auto _ : state)
    {
        frame.time += 0.033;
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        ui::scope::paint (g, area, frame, theme, cache);
        benchmark::DoNotOptimize (image.getPixelAt (500, 200));
    }
}

void scopePaintBusy (benchmark::State& state)
{
    scopePaint (state, 1.0f);
}
void scopePaintBusyAt2x (benchmark::State& state)
{
    scopePaint (state, 2.0f);
}
} // namespace

BENCHMARK (scopePaintBusy)->Unit (benchmark::kMillisecond);
BENCHMARK (scopePaintBusyAt2x)->Unit (benchmark::kMillisecond);
BENCHMARK (fullPanelPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (fastTickPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (fullPanelPaintAt2x)->Unit (benchmark::kMillisecond);
