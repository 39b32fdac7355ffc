/*
 * Joins a level meter and a gain knob into one column, for either the input or the output. The
 * side given at construction selects the peaks, the parameter, the component IDs and the
 * rectangles, and stays the key for later layout. Theme and background are handed on to the parts
 * from here, and layout() and area() read the same rectangles.
 */
#include "MeterColumn.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "ui/PanelLayout.h"

namespace ui
{
namespace
{
bool isInput (LevelMeter::Side side) noexcept
{
    return side == LevelMeter::Side::input;
}

struct ColumnLayout
{
    juce::Rectangle<int> meter, label, slider;
};

// layout() uses these rectangles as they are, without subtracting any position of the column.
ColumnLayout columnLayout (LevelMeter::Side side)
{
    if (isInput (side))
        return { layout::inputMeter, layout::inGainLabel, layout::inGainSlider };
    return { layout::outputMeter, layout::outGainLabel, layout::outGainSlider };
}
} // namespace

// The initialisers read the argument s rather than the member, so they don't depend on the order
// in which members are declared.
MeterColumn::MeterColumn (SolvarProcessor& p, LevelMeter::Side s)
    : side (s)
    , meter (isInput (s) ? "IN" : "OUT", isInput (s) ? p.getPublished().inputPeaks : p.getPublished().outputPeaks, s)
    , gain (p.getParameterTree(), isInput (s) ? ids::inGain : ids::outGain, 58)
{
    setComponentID (isInput (s) ? "inputColumn" : "outputColumn");
    meter.setComponentID (isInput (s) ? "inputMeter" : "outputMeter");
    meter.setTooltip (isInput (s) ? "Peak level going into SOLVAR, after the left GAIN knob. The figure on top is the "
                                    "loudest peak since you last clicked it. Click to clear it."
                                  : "Peak level leaving SOLVAR, after everything else. Teal below -12 dB, amber to -3 "
                                    "dB, red above. Click to clear the figure on top.");
    addControl (meter);
    for (auto* part : gain.parts())
        addControl (*part);
}

void MeterColumn::setGround (const juce::Image& ground)
{
    if (!ground.isValid())
        return;
    // The meter needs its bounds first, so this belongs after layout(). The clip takes them as
    // pixels, so the image has to match the column's coordinates one to one.
    meter.backdrop = ground.getClippedImage (meter.getBounds());
    meter.repaint();
}

void MeterColumn::themeChanged()
{
    // The meter keeps its own theme and needs it before the repaint.
    meter.theme = theme;
    gain.applyTheme (theme);
    meter.repaint();
}

void MeterColumn::layout()
{
    const auto l = columnLayout (side);
    meter.setBounds (l.meter);
    gain.setBounds (l.label, l.slider);
}

juce::Rectangle<int> MeterColumn::area (LevelMeter::Side side)
{
    const auto l = columnLayout (side);
    return l.meter.getUnion (l.label).getUnion (l.slider);
}
} // namespace ui
