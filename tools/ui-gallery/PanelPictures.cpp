// The whole editor as a host shows it: every window size, every effect order,
// and the capture states, with a processor fed a test signal.
#include "PanelPictures.h"

#include "PluginEditor.h"
#include "helpers/Find.h"
#include "helpers/HostSim.h"
#include "helpers/Mouse.h"
#include "ui/PanelLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>

namespace gallery
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A chord struck on every beat at 120 beats per minute, with a little noise:
// enough shape for the waveform and the meters to show something.
juce::AudioBuffer<float> testSignal (double seconds)
{
    const int n = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, n);
    juce::Random random (20261216);
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const double beat = std::fmod (t, 0.5);
        const double bar = std::fmod (t, 2.0);
        const double envelope = std::exp (-beat * (bar < 0.5 ? 4.0 : 9.0));
        double s = 0.0;
        for (const double f : { 110.0, 164.8, 220.0, 277.2 })
            s += std::sin (2.0 * juce::MathConstants<double>::pi * f * t);
        const auto noise = 0.05f * (random.nextFloat() - 0.5f);
        const auto v = static_cast<float> (0.18 * envelope * s) + noise;
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, 0.9f * v);
    }
    return buffer;
}

enum class State
{
    empty,
    armed,
    recording,
    ready
};

const char* stateName (State s)
{
    switch (s)
    {
        case State::empty:
            return "empty";
        case State::armed:
            return "armed";
        case State::recording:
            return "recording";
        case State::ready:
            return "ready";
    }
    return "";
}

// Drives a processor into a capture state the way a host and a user would.
void drive (SolvarProcessor& processor, HostSim& sim, State state)
{
    const bool manual = state != State::armed;
    setParameter (processor, ids::trigger, manual ? 1.0f : 0.0f);
    sim.run (testSignal (0.5));
    if (state == State::empty)
        return;
    processor.getPublished().requestCapture();
    if (state == State::armed)
    {
        // Half-way through a bar of a stopped transport: the capture waits for the bar line.
        sim.setPlaying (false);
        sim.locate (2.0);
        sim.run (testSignal (0.2));
        return;
    }
    const double length = 8.0; // four bars at 120 beats per minute
    sim.run (testSignal (state == State::recording ? 0.42 * length : length + 3.0));
}

struct Picture
{
    State state = State::ready;
    int size = 1;
    int order = 0;
    bool effects = false;
    bool hint = false;
    bool dragging = false;
};

bool render (const juce::File& folder, const juce::String& name, const Picture& picture)
{
    SolvarProcessor processor;
    HostSim sim (processor, sampleRate, blockSize);
    setParameter (processor, ids::fxOrder, static_cast<float> (picture.order));
    if (picture.effects)
    {
        for (const auto* id : { &ids::spaceOn, &ids::gateOn, &ids::delayOn })
            setParameter (processor, *id, 1.0f);
        setParameter (processor, ids::reverb, 45.0f);
        setParameter (processor, ids::delayMix, 30.0f);
        setParameter (processor, ids::texture, 1.0f);
    }
    drive (processor, sim, picture.state);

    SolvarEditor editor (processor);
    editor.applySize (picture.size);
    auto& panel = editor.panel;
    // A fixed moment, so the scope's animations come out the same on every run.
    find<ui::CapturePlate> (panel, "capturePlate").clock = [] { return 1000.0; };
    // Two ticks: the full one reads the state, the fast one repaints the scope.
    panel.timerCallback();
    panel.timerCallback();
    for (const auto* column : { "inputColumn", "outputColumn" })
    {
        auto& meters = find<ui::MeterColumn> (panel, column);
        meters.update (1.0);
        meters.update (1.05);
    }
    if (picture.dragging)
    {
        // A press on the Space plate's title lifts it.
        const auto plate = find<ui::EffectPlate> (panel, "space").plateArea();
        const auto title = plate.getPosition() + juce::Point<int> (20, 20);
        panel.mouseDown (mouseAt (panel, title, title));
    }
    if (picture.hint)
    {
        auto& hints = childOfType<SolvarPanel::HintWindow> (panel);
        hints.enabled = true;
        find<juce::Button> (panel, "help").setToggleState (true, juce::dontSendNotification);
        auto& stretch = find<juce::Slider> (panel, ids::stretch);
        const auto at = stretch.localPointToGlobal (stretch.getLocalBounds().getCentre());
        hints.displayTip (at, stretch.getTooltip());
    }
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    return savePng (image, folder.getChildFile (name + ".png"));
}
} // namespace

bool savePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
        return false;
    std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    return true;
}

bool writePanelPictures (const juce::File& folder)
{
    bool ok = true;
    static constexpr std::array<const char*, 3> sizes{ "small", "medium", "large" };
    for (const auto state : { State::empty, State::armed, State::recording, State::ready })
        for (int size = 0; size < 3; ++size)
            ok &= render (folder, juce::String ("panel-") + stateName (state) + "-" + sizes[static_cast<size_t> (size)],
                          { state, size, 0, false, false, false });
    for (int order = 0; order < 6; ++order)
        ok &= render (folder, "panel-order-" + juce::String (order), { State::ready, 1, order, true, false, false });
    ok &= render (folder, "panel-hint", { State::ready, 1, 0, true, true, false });
    ok &= render (folder, "panel-dragging-space", { State::ready, 1, 2, true, false, true });
    return ok;
}
} // namespace gallery
