#pragma once

#include "ui/Plate.h"
#include "ui/widgets/GrabHandle.h"
#include "ui/widgets/ResetButton.h"
#include "ui/widgets/Segmented.h"

class SolvarProcessor;

namespace ui
{
// The footer: the grab handle and its seconds, the state and length
// readouts, and reset.
class FooterPlate : public Plate
{
public:
    explicit FooterPlate (SolvarProcessor&);

    std::function<void()> onReset;

    // The seconds of played sound the history holds; the handle offers what
    // of the chosen length exists.
    void showGrabAvailable (double seconds);
    // The capture's state ("EMPTY", "RECORDING", "READY", "ARMED") and length.
    void showCapture (const juce::String& status, const juce::String& length);

    // The grab length chosen: 8, 16 or 32 seconds.
    double grabChosenSeconds() const;
    // For tests only: what the readouts show, which a test cannot read off the plate's layer.
    const juce::String& shownStatusForTests() const noexcept { return statusText; }
    const juce::String& shownLengthForTests() const noexcept { return lengthText; }

    juce::String tipAt (juce::Point<int>) const override;

private:
    void paintLayer (juce::Graphics&) override;
    void paintOverLayer (juce::Graphics&) override;
    void themeChanged() override;
    void layout() override;

    SolvarProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    ResetButton resetButton;
    GrabHandle grabHandle;
    juce::ComboBox grabSecondsBox;
    Segmented grabSecondsSelector{ grabSecondsBox };
    juce::String statusText, lengthText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterPlate)
};
} // namespace ui
