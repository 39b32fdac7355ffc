#pragma once

#include "ui/CaptureScope.h"
#include "ui/Plate.h"
#include "ui/widgets/Segmented.h"

class SolvarProcessor;

namespace ui
{
// The capture plate: Host or Manual, the capture length in bars, the
// Capture button and the scope.
class CapturePlate : public Plate
{
public:
    explicit CapturePlate (SolvarProcessor&);
    ~CapturePlate() override;

    // The seconds the scope's animations run on; pictures and tests fix it.
    std::function<double()> clock;

    // The capture's state and the recording's progress (0..1), for the button.
    void showCapture (CaptureStatus, float progress);
    // A new frame for the scope: repainted when it shows something new or
    // moves by itself. Unless anyState, only while recording or ready.
    void showScope (const scope::Frame&, bool anyState);
    // For tests only: how many times the scope was repainted.
    int scopeRepaintsForTests() const noexcept { return repaints; }

    juce::String tipAt (juce::Point<int>) const override;

private:
    void paintLayer (juce::Graphics&) override;
    void paintOverLayer (juce::Graphics&) override;
    void themeChanged() override;
    void layout() override;

    juce::ComboBox triggerBox, barsBox;
    Segmented triggerSelector{ triggerBox }, barsSelector{ barsBox };
    std::array<std::unique_ptr<controls::Tree::ComboBoxAttachment>, 2> boxAttachments;
    juce::TextButton captureButton{ "Capture" };
    scope::WaveCache waves; // the capture's waveform pictures and the content they show
    scope::Frame latest;    // the frame the next paint shows
    scope::Frame shown;     // what the scope last showed, so a still scope is not repainted
    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CapturePlate)
};
} // namespace ui
