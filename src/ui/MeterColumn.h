#pragma once

#include "ui/Knob.h"
#include "ui/Plate.h"
#include "ui/widgets/LevelMeter.h"

class SolvarProcessor;

namespace ui
{
// A meter column at one side of the panel: the level meter and its gain knob
// under it. It draws nothing of its own: the ground shows through.
class MeterColumn : public Plate
{
public:
    MeterColumn (SolvarProcessor&, LevelMeter::Side);

    // The panel's ground, which the meter draws its glass over.
    void setGround (const juce::Image& ground);
    // One update of the meter at time t (seconds); the display's vertical blank calls it.
    void update (double t) { meter.update (t); }
    // Where a column stands in the panel.
    static juce::Rectangle<int> area (LevelMeter::Side);

private:
    void paintLayer (juce::Graphics&) override {}
    void themeChanged() override;
    void layout() override;

    LevelMeter::Side side;
    LevelMeter meter;
    Knob gain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterColumn)
};
} // namespace ui
