#pragma once

#include "ui/AboutPanel.h"
#include "ui/CapturePlate.h"
#include "ui/EffectPlate.h"
#include "ui/FooterPlate.h"
#include "ui/HeaderPlate.h"
#include "ui/LookAndFeel.h"
#include "ui/MeterColumn.h"
#include "ui/StretchPlate.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class SolvarProcessor;

// The whole face of the plug-in, always laid out at 1016 x 780; the editor
// scales it. It composes the plates (header, capture, stretch, the three
// effects, footer) and the two meter columns, lays them out from the layout
// tables, runs the drag that reorders the effects, and owns the one timer
// that reads the published state and the parameters and hands each plate
// the plain values it shows.
//
// It talks to the processor only through the parameter tree, the published
// state, the grab file, the update check and the preset status. The controls are found through
// the component tree: their component IDs are the parameters' IDs.
class SolvarPanel : public juce::Component, public juce::TooltipClient, private juce::Timer
{
public:
    explicit SolvarPanel (SolvarProcessor&);
    ~SolvarPanel() override;

    // A hint window that shows nothing while help is off.
    class HintWindow : public juce::TooltipWindow
    {
    public:
        explicit HintWindow (juce::Component* parent);
        bool enabled = false;
        juce::String getTipFor (juce::Component&) override;
    };

    static constexpr int timerIntervalMs = 33;
    static constexpr int hintDelayMs = 500;

    // Window size (the editor sets the callback and the index it applied).
    std::function<void (int)> onWindowSize;
    int windowSizeIndex = 1;

    // One tick of the refresh timer; every second one is a full tick. Public so
    // a test or a picture drives the ticks where no message loop runs.
    void timerCallback() override;

    juce::String tipAt (juce::Point<int> p) const;
    juce::String getTooltip() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void fullTick();
    void applyTheme();
    void resetAll();
    void setHintsShown (bool shown);
    void showAbout();
    int parameterOrder() const;
    void layoutFxRow();
    void setDragged (int dragged);
    int grabZoneAt (juce::Point<int>) const;
    // The area a plate drag repaints: the lifted plate reaches outside the row.
    juce::Rectangle<int> fxRowRepaintArea() const;
    std::array<ui::Plate*, 7> plates() noexcept;
    // The plates in the order their layers are drawn: the dragged effect last.
    std::array<ui::Plate*, 7> layerOrder() noexcept;
    void faceChanged (juce::Rectangle<int> area);
    void drawFace (juce::Rectangle<int> deviceArea);
    void drawOrderMarks (juce::Graphics&);

    SolvarProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    // Where the tick reads which preset the sound came from, as the preset bar reads it.
    std::unique_ptr<ui::PresetTarget> presetSource;
    ui::Theme theme = ui::darkTheme();
    ui::VoskLookAndFeel lookAndFeel;
    juce::Image ground;
    HintWindow hints{ this };
    int tick = 1;
    int fxOrder = 0;
    int draggedFx = -1;

    ui::HeaderPlate header;
    ui::CapturePlate capture;
    ui::StretchPlate stretch;
    ui::EffectPlate space, gate, delay;
    std::array<ui::EffectPlate*, 3> effects{ &space, &gate, &delay };
    ui::FooterPlate footer;
    ui::MeterColumn inputColumn, outputColumn;
    ui::AboutPanel aboutPanel;

    // The face: the ground, the frame and every plate's layer, at the pixel
    // scale of the last paint, over the floor (the ground and the frame
    // alone); the areas whose layers changed since.
    juce::Image face, floor;
    float faceScale = 0.0f;
    juce::RectangleList<int> staleFace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvarPanel)
};
