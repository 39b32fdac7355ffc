#pragma once

#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace ui
{
// A rotary knob with its caption above, bound to a parameter. The slider's
// component ID is the parameter's ID and the caption's that ID and
// "Caption", as hosts' accessibility and the tests find them.
class Knob
{
public:
    // Its caption and hint come from the table of knobs.
    Knob (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, int valueBoxWidth);

    // The slider and its caption, for a plate to add.
    std::array<juce::Component*, 2> parts() noexcept { return { &slider, &label }; }
    // Places the caption and the slider, in the parent's coordinates.
    void setBounds (juce::Rectangle<int> caption, juce::Rectangle<int> knob);
    void applyTheme (const Theme&);
    // A knob whose switch is off is greyed out and takes no input.
    void setGreyed (bool greyed);

    juce::Slider slider;
    juce::Label label;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};
} // namespace ui
