/*
 * Makes a rotary slider and its caption for one parameter, with the texts looked up by parameter
 * ID in a static table. The constructor sets both parts up and attaches the slider to the tree;
 * bounds, colours and greying are then applied from outside. EffectPlate, for one, adds the parts
 * to itself and calls setBounds, applyTheme and setGreyed on them.
 */
#include "Knob.h"

#include "Parameters.h"
#include "ui/Fonts.h"

#include <array>

namespace ui
{
namespace
{
// The ID is held as a pointer to the shared string, and rowOf compares the text it points to.
struct KnobRow
{
    const juce::String* id;
    const char* caption;
    const char* hint;
};

// Every knob of the panel: the eight grain knobs, the effects' knobs, the two gains.
const std::array<KnobRow, 18> knobRows{ {
    { &ids::stretch, "STRETCH",
      "How many times longer the capture plays: 1x is the original length, 32x is thirty-two times longer. Below 1x "
      "it plays faster. Starts at 4x." },
    { &ids::grain, "GRAIN",
      "The length of each grain, 2 to 500 ms. Long grains blur together; short ones sound grainy and, in Hard, turn "
      "into a rhythm." },
    { &ids::jitter, "JITTER",
      "Moves each grain's start by a random amount around the read head. A little loosens the pattern of the grains; "
      "a lot smears the timing." },
    { &ids::mix, "MIX",
      "The blend of the original input and the stretched sound. 100 % is only the stretch and 0 % only the input. "
      "The effects act on the stretched part." },
    { &ids::edge, "EDGE",
      "The fade at each end of a Hard grain. Short edges click and buzz; long ones fade each slice in and out. It "
      "does nothing in Smooth." },
    { &ids::scatter, "SCATTER", "The chance that a grain is dropped or repeated. At 0 % every grain plays." },
    { &ids::pitchScatter, "PITCH SCATTER",
      "Detunes each grain by a random amount, up to this many semitones either way." },
    { &ids::spread, "SPREAD", "Throws each grain to a different place in the stereo field. At 0 % nothing is moved." },
    { &ids::reverb, "REVERB",
      "How much reverb is mixed in. Choose the type with the box above. Works while Space is switched on." },
    { &ids::diffuse, "DIFFUSE",
      "Smears the sound before the reverb, so attacks blur into the tail. Works while Space is switched on." },
    { &ids::gateLength, "LENGTH",
      "How much of each open step stays open, 5 to 100 %. Works while Gate is switched on." },
    { &ids::gateDepth, "DEPTH",
      "How far the closed steps drop. At 100 % they are silent; at 0 % the gate does nothing. Works while Gate is "
      "switched on." },
    { &ids::gateEdge, "EDGE",
      "How long the gate's gain takes to move. Short is percussive; long rounds each step off. Works while Gate is "
      "switched on." },
    { &ids::delayFeedback, "FEEDBACK",
      "How much of each echo returns, up to 95 %. The loop cannot run away. Works while Delay is switched on." },
    { &ids::delayTone, "TONE",
      "A low-pass on the echoes, so each repeat is darker than the last. Works while Delay is switched on." },
    { &ids::delayMix, "MIX",
      "How loud the echoes are against the sound. At 0 % there are no echoes. Works while Delay is switched on." },
    { &ids::inGain, "GAIN",
      "The level into SOLVAR, before the capture, from -24 to +24 dB. It changes what is captured and what the dry "
      "part of Mix carries." },
    { &ids::outGain, "GAIN",
      "The final level, after everything else, from -24 to +24 dB. Turn it down if a heavy setting runs hot." },
} };

// Appended directly to a hint, hence the leading space.
const char* const resetSuffix = " Double-click to reset it.";
// JUCE keeps a component's alpha in steps of 1/255. 0.4 is exactly 102/255 and reads back
// unchanged, which the comparisons in setGreyed need. A value such as 0.45 would read back as
// 115/255, about 0.451, and count as different at every call.
constexpr float greyedAlpha = 0.4f;

// A linear search, run once per knob at construction. An unknown ID stops at the assertion in
// debug builds; otherwise the knob gets the caption and hint of STRETCH.
const KnobRow& rowOf (const juce::String& id)
{
    for (const auto& row : knobRows)
        if (*row.id == id)
            return row;
    jassertfalse; // every knob has a row
    return knobRows.front();
}
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, int valueBoxWidth)
{
    const auto& row = rowOf (parameterId);
    slider.setComponentID (parameterId);
    slider.setTooltip (juce::String (row.hint) + resetSuffix);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The false leaves the value box editable, so a number can be typed in as well as dragged.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, 18);
    // The attachment needs an existing parameter. With an unknown ID the slider is still built but
    // controls nothing. The attachment also gives the slider its range and the default that a
    // double-click returns to, as the tooltip promises.
    if (tree.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);
    // The suffix keeps the caption's ID apart from the slider's, which is the bare parameter ID.
    label.setComponentID (parameterId + "Caption");
    label.setText (row.caption, juce::dontSendNotification);
    label.setFont (Fonts::caption (9.5f));
    label.setJustificationType (juce::Justification::centred);
}

void Knob::setBounds (juce::Rectangle<int> caption, juce::Rectangle<int> knob)
{
    label.setBounds (caption);
    slider.setBounds (knob);
}

void Knob::applyTheme (const Theme& theme)
{
    slider.setColour (juce::Slider::textBoxTextColourId, theme.accentBright);
    label.setColour (juce::Label::textColourId, theme.textSecondary);
}

// Disabling stops the slider from taking input, and the alpha shows it on both parts. The caption
// is only dimmed, as it has no input to block.
void Knob::setGreyed (bool greyed)
{
    const float alpha = greyed ? greyedAlpha : 1.0f;
    slider.setEnabled (!greyed);
    // Alpha is set only when it differs, so repeating the same state costs next to nothing.
    if (slider.getAlpha() != alpha)
        slider.setAlpha (alpha);
    if (label.getAlpha() != alpha)
        label.setAlpha (alpha);
}
} // namespace ui
