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

    // Hands files to the operating system's drag and drop; finished runs when
    // the drop is over. False when no drag could start. Tests replace it.
    using ExternalDrag =
        std::function<bool (const juce::StringArray& files, juce::Component& source, std::function<void()> finished)>;
    static bool performExternalDrag (const juce::StringArray& files, juce::Component& source,
                                     std::function<void()> finished);
    ExternalDrag externalDrag = performExternalDrag;

    // How far the mouse moves from the press before the drag starts.
    static constexpr int dragThreshold = 6;
    bool hover = false;
    bool dragging = false;
    bool dragStarted = false;
    double secondsAvailable = 0.0;
    Theme theme{};

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isReady() const noexcept { return secondsAvailable >= readySeconds; }
};
} // namespace ui
