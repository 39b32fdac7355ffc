#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
// "DRAG AUDIO": lit once half a second of played sound can be grabbed.
class GrabHandle : public juce::Component, public juce::SettableTooltipClient
{
public:
    ~GrabHandle() override;

    static constexpr double readySeconds = 0.5;

    std::function<juce::File()> makeFile; // writes the grab file for the drag
    bool hover = false;
    bool dragging = false;
    bool dragStarted = false;
    double secondsAvailable = 0.0;
    Theme theme{};

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isReady() const noexcept { return secondsAvailable >= readySeconds; }
};
} // namespace ui
