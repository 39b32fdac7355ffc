#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{
// "?": switches the hover hints on and off.
class HelpButton : public juce::Button
{
public:
    HelpButton();
    ~HelpButton() override;

    Theme theme = darkTheme();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

} // namespace ui
