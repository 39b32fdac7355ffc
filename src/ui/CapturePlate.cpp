/*
 * Connects the capture controls to the processor and repaints the scope only when there is
 * something new to see. The trigger and bars selectors work through combo boxes attached to
 * parameters, while the button only requests a capture; its text and light follow later through
 * showCapture(). showScope() stores each accepted frame in latest and compares it with shown.
 * paintOverLayer() copies latest to shown as it draws, so the comparison is with the last painted
 * frame, not the last delivered one.
 */
#include "CapturePlate.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "ui/Fonts.h"
#include "ui/PanelLayout.h"
#include "ui/PlateFaces.h"

namespace ui
{
namespace
{
// Compares exactly, with no tolerance. A grain field that gets drawn must be listed here, or a
// change in it alone causes no repaint.
bool sameGrains (const scope::Grain& a, const scope::Grain& b) noexcept
{
    return a.start == b.start && a.span == b.span && a.progress == b.progress && a.edge == b.edge &&
           a.reversed == b.reversed;
}

// Whether two frames show the same picture, leaving the animation clock aside.
bool samePicture (const scope::Frame& a, const scope::Frame& b) noexcept
{
    // The same rule holds for the frame's fields. std::equal walks the length of a's grains, so b
    // must hold at least as many.
    return a.status == b.status && a.progress == b.progress && a.readHead == b.readHead && a.overview == b.overview &&
           std::equal (a.grains.begin(), a.grains.end(), b.grains.begin(), sameGrains) && a.history == b.history &&
           a.tempo == b.tempo && a.captureSeconds == b.captureSeconds && a.freeze == b.freeze &&
           a.spaceOn == b.spaceOn && a.reverb == b.reverb && a.diffuse == b.diffuse && a.delayOn == b.delayOn &&
           a.delayMix == b.delayMix && a.delayTime == b.delayTime && a.delayFeedback == b.delayFeedback &&
           a.delayPing == b.delayPing && a.stretch == b.stretch && a.grain == b.grain && a.reverse == b.reverse &&
           a.bars == b.bars && a.gateOn == b.gateOn;
}
} // namespace

CapturePlate::CapturePlate (SolvarProcessor& processor)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; })
{
    setComponentID ("capturePlate");
    auto& tree = processor.getParameterTree();
    // An attachment links box and parameter only while it exists, so both are kept as members.
    boxAttachments[0] = controls::attachChoices (triggerBox, tree, ids::trigger);
    boxAttachments[1] = controls::attachChoices (barsBox, tree, ids::bars);
    triggerSelector.setComponentID (ids::trigger);
    triggerSelector.setTooltip ("Host: Capture arms and recording starts at the next bar line of your DAW. Manual: it "
                                "records the moment you press Capture.");
    barsSelector.setComponentID (ids::bars);
    barsSelector.setTooltip ("How much to capture, in bars of your DAW's tempo: 2, 4, 8 or 16.");
    addControl (triggerSelector);
    addControl (barsSelector);

    captureButton.setComponentID ("captureButton");
    captureButton.setTooltip ("Records 2, 4, 8 or 16 bars of what reaches SOLVAR. Manual starts at once; Host waits "
                              "for the next bar line. Capturing again replaces the old capture. SOLVAR makes sound "
                              "only while your DAW's transport runs.");
    // Holds the processor by reference, so it must outlive the plate.
    captureButton.onClick = [&processor] { processor.getPublished().requestCapture(); };
    captureButton.getProperties().set ("bigText", true);
    addControl (captureButton);
}

CapturePlate::~CapturePlate() = default;

// Sets text and light only when they differ, so repeated calls with the same state cost no
// repaint. A progress of 0.426 reads "Rec 43%"; armed and recording both light the button.
void CapturePlate::showCapture (CaptureStatus status, float progress)
{
    const bool recording = status == CaptureStatus::recording;
    const bool armed = status == CaptureStatus::armed;
    const juce::String text = recording ? "Rec " + juce::String (juce::roundToInt (100.0f * progress)) + "%"
                              : armed   ? juce::String ("Armed")
                                        : juce::String ("Capture");
    if (captureButton.getButtonText() != text)
        captureButton.setButtonText (text);
    if (captureButton.getToggleState() != (recording || armed))
    {
        // A notification here would count as a click and run onClick, requesting another capture.
        captureButton.setToggleState (recording || armed, juce::dontSendNotification);
        controls::styleLitButton (captureButton, theme);
    }
}

void CapturePlate::showScope (const scope::Frame& frame, bool anyState)
{
    const bool live = frame.status == CaptureStatus::recording || frame.status == CaptureStatus::ready;
    // The frame is dropped entirely, so latest keeps the previous one.
    if (!anyState && !live)
        return;
    latest = frame;
    // If several frames arrive before a paint, each is compared with what is still on screen, and
    // the paint then draws the newest.
    if (scope::isAnimated (frame) || !samePicture (frame, shown))
    {
        repaintInPanel (layout::scopeArea);
        ++repaints;
    }
}

juce::String CapturePlate::tipAt (juce::Point<int> p) const
{
    if (layout::scopeArea.contains (p))
        return "The capture. The waveform draws as it records, and afterwards a read head marks where the stretched "
               "sound is playing from.";
    return {};
}

void CapturePlate::layout()
{
    place (triggerSelector, layout::triggerSelector);
    place (barsSelector, layout::barsSelector);
    place (captureButton, layout::captureButton);
}

void CapturePlate::themeChanged()
{
    for (auto* s : { &triggerSelector, &barsSelector })
    {
        // Each selector holds its own copy of the theme, so the new one has to be passed on.
        s->theme = theme;
        s->repaint();
    }
    controls::styleLitButton (captureButton, theme);
}

void CapturePlate::paintLayer (juce::Graphics& g)
{
    const auto& area = layout::captureArea;
    faces::drawPanelPlate (g, area, 8.0f, 0.66f, 0.0f, theme);
    faces::drawEngraved (g, Fonts::caption (10.0f), "CAPTURE",
                         juce::Rectangle<int> (area.getX() + 16, area.getY() + 10, 60, 22).toFloat(),
                         juce::Justification::centredLeft, theme.text, theme);
    faces::drawDivider (g, layout::captureDividerX, area.getY() + 12, 28);
    scope::paintGlass (g, layout::scopeArea, theme);
}

void CapturePlate::paintOverLayer (juce::Graphics& g)
{
    // A repaint elsewhere on the plate must not touch shown: marking a frame as shown without
    // drawing it would make showScope() skip the repaint it needs.
    if (!g.clipRegionIntersects (layout::scopeArea.expanded (1)))
        return;
    shown = latest;
    // Read at paint time, so animation follows the clock and not the arrival of frames;
    // samePicture() leaves this field out.
    shown.time = clock();
    scope::paint (g, layout::scopeArea, shown, theme, waves);
}
} // namespace ui
