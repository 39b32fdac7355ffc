#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// An effect's on switch: a power symbol, lit amber while on.
class PowerButton : public juce::Button
{
public:
    PowerButton();
    ~PowerButton() override;

    Theme theme{};

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

} // namespace ui
