#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// A row of segments that shows and selects the items of a hidden combo box,
// so the box's parameter attachment does the binding.
class Segmented : public juce::Component, public juce::SettableTooltipClient, private juce::ComboBox::Listener
{
public:
    explicit Segmented (juce::ComboBox& box);
    ~Segmented() override;

    Theme theme{};

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    int getHoverIndex() const noexcept { return hoverIndex; }
    // The selected segment, or -1 when none is.
    int getSelectedIndex() const noexcept { return box->getSelectedItemIndex(); }
    int getNumSegments() const noexcept { return box->getNumItems(); }
    juce::String getSegmentText (int index) const { return box->getItemText (index); }
    // The segment under x, or -1 when there is none.
    int segmentAt (float x) const noexcept;
    // What a click at x does: selects that segment's item unless it is selected already.
    void selectAt (float x);

    static constexpr float textHeight = 9.5f;
    static constexpr float textMargin = 3.0f; // kept clear on each side of an item's text
    // The caption font for an item, its letters closer where it would not fit the room.
    static juce::Font itemFont (const juce::String& text, float room);

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox* box;
    int hoverIndex = -1;
};
} // namespace ui
