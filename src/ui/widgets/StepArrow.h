#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// One step of the gate pattern, back or forward.
class StepArrow : public juce::Button
{
public:
    explicit StepArrow (bool pointsForward);
    ~StepArrow() override;

    bool forward;
    Theme theme{};

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace ui
