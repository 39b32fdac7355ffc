#pragma once

#include "ui/Knob.h"
#include "ui/PanelLayout.h"
#include "ui/Plate.h"
#include "ui/widgets/PowerButton.h"
#include "ui/widgets/StepArrow.h"

#include <array>

namespace ui
{
struct EffectRow;

// One effect's plate in the row: its title and grip, power switch, choice
// box, knobs and their well. Space, Gate and Delay differ in their row of the
// table and in the few controls of their header: Gate's arrows step its
// pattern, Delay has its ping-pong switch.
class EffectPlate : public Plate
{
public:
    // effect: layout::space, gate or delay.
    EffectPlate (juce::AudioProcessorValueTreeState&, int effectIndex);
    ~EffectPlate() override;

    // Places the plate and its controls where the row's layout puts them.
    void setLayout (const layout::FxPlate&);
    juce::Rectangle<int> plateArea() const noexcept { return area.plate; }
    juce::Rectangle<int> wellArea() const noexcept { return area.well; }
    // A lifted plate is being dragged: it floats over the others, its grip lit.
    void setLifted (bool lifted);
    bool isLifted() const noexcept { return lifted; }
    // Greys the knobs out while the effect is off.
    void showOn (bool on);

    juce::String tipAt (juce::Point<int>) const override;

private:
    void paintLayer (juce::Graphics&) override;
    void themeChanged() override;
    void stepPattern (int direction);

    juce::AudioProcessorValueTreeState& tree;
    const EffectRow& row;
    layout::FxPlate area;
    bool lifted = false;
    juce::Image glass;

    PowerButton power;
    juce::ComboBox choice;
    StepArrow previous{ false }, next{ true };
    juce::TextButton pingPong{ "Ping-pong" };
    std::array<std::unique_ptr<Knob>, 3> knobs;
    int knobCount = 0;
    // The header's controls from left to right, as the layout places them.
    std::array<juce::Component*, 4> header{};
    std::unique_ptr<controls::Tree::ButtonAttachment> powerAttachment, pingPongAttachment;
    std::unique_ptr<controls::Tree::ComboBoxAttachment> choiceAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPlate)
};
} // namespace ui
