#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// The settings gear, with a dot when a newer version is known.
class GearButton : public juce::Button
{
public:
    GearButton();
    ~GearButton() override;

    Theme theme = darkTheme();
    bool updateMark = false;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace ui
