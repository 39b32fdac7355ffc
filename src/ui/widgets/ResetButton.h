#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
// "RESET ALL"; a double click calls onReset and flashes the button for 250 ms.
class ResetButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    ~ResetButton() override;

    std::function<void()> onReset;
    bool hover = false;
    bool flash = false; // for 250 ms after a double click
    Theme theme{};

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ResetButton)
};
} // namespace ui
