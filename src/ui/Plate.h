#pragma once

#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ui
{
// A region of the panel's face: a component that owns its controls, lays
// them out and draws the region.
//
// What does not change between ticks (the plate, its captions and wells) is
// the plate's layer: the panel keeps the face's layers in one image at the
// context's pixel scale and draws a plate's layer again only when the plate
// says it changed, so a change repaints this plate alone. What changes (a
// readout's value, the scope) is drawn over it on each paint.
//
// A plate draws in its parent's coordinates, the panel's, which are those of
// the layout tables, and its controls sit on a sheet that undoes the plate's
// position, so they too are placed in the panel's coordinates. Each pixel is
// then computed as the panel itself would: a control's origin is one product
// of the scale, not the sum of two rounded ones. A plate takes no mouse
// clicks itself, only its controls do: a press on the plate reaches the panel.
class Plate : public juce::Component
{
public:
    Plate();

    // Draws the layer, in the panel's coordinates, over what lies beneath.
    void drawLayer (juce::Graphics&);
    // For tests only: how many times the layer has been drawn.
    int layerBuildsForTests() const noexcept { return builds; }
    // Called with an area of the panel whose layer must be drawn again.
    std::function<void (juce::Rectangle<int>)> onLayerChanged;

    // The hint for a point of the panel that no control covers.
    virtual juce::String tipAt (juce::Point<int>) const { return {}; }

    // Leaves out of a context's clip what the opaque controls cover, as the
    // panel's own paint would for opaque children of its own; clip is the
    // area of the panel to look at.
    void excludeOpaqueControls (juce::Graphics&, juce::Rectangle<int> clip) const;

    void setTheme (const Theme&);
    void paint (juce::Graphics&) final;
    void moved() override;
    void resized() override;

protected:
    virtual void paintLayer (juce::Graphics&) = 0;
    // What is drawn over the layer on each paint, in the panel's coordinates.
    virtual void paintOverLayer (juce::Graphics&) {}
    // Restyles the controls after a change of theme.
    virtual void themeChanged() {}
    // Lays the controls out, from the plate's bounds.
    virtual void layout() {}

    // Says the layer changed: the panel draws it again and repaints it.
    void layerChanged();
    // Repaints an area of the panel inside this plate.
    void repaintInPanel (juce::Rectangle<int> area);
    // Adds a control to the plate's sheet, shown or hidden.
    void addControl (juce::Component& control, bool visible = true);
    // Places a control at an area of the panel.
    static void place (juce::Component& control, juce::Rectangle<int> panelArea) { control.setBounds (panelArea); }

    Theme theme = darkTheme();

private:
    // The controls' parent, in the panel's coordinates.
    juce::Component sheet;
    juce::Rectangle<int> drawnBounds;
    int builds = 0;
};
} // namespace ui

namespace ui::controls
{
using Tree = juce::AudioProcessorValueTreeState;

// A toggle lit in the accent colour while on.
void styleLitButton (juce::TextButton&, const Theme&);

// Makes a button a toggle of a parameter, with its hint and the parameter's ID as its component ID.
std::unique_ptr<Tree::ButtonAttachment> attachToggle (juce::Button&, Tree&, const juce::String& id,
                                                      const juce::String& hint);

// Fills a box with a choice parameter's choices and binds it.
std::unique_ptr<Tree::ComboBoxAttachment> attachChoices (juce::ComboBox&, Tree&, const juce::String& id);

// Sets a parameter to a plain value as one gesture, as a host records it.
void setInGesture (Tree&, const juce::String& id, float plainValue);

// A parameter's plain value, or fallback when there is none.
float valueOf (const Tree&, const juce::String& id, float fallback);
} // namespace ui::controls
