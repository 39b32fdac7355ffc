// The main panel driven the way a user drives it, headless: where everything
// sits, the plate drag and what the host sees of it, the gate arrows, reset,
// hints, and what the refresh timer shows of the processor's state.
#include "PluginProcessor.h"
#include "helpers/HostSim.h"
#include "helpers/Mouse.h"
#include "helpers/Signals.h"
#include "ui/SolvarPanel.h"
#include "vosk/SettingsFile.h"

#include <gtest/gtest.h>

namespace
{
// Counts what a host would record of one parameter.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    explicit ChangeCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~ChangeCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
    juce::AudioProcessorParameter& parameter;
    int changes = 0, gestures = 0;
};

class Panel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vosk::settingsFile().deleteFile();
        panel = std::make_unique<SolvarPanel> (processor);
    }

    void fullTicks (int n)
    {
        for (int i = 0; i < 2 * n; ++i)
            panel->timerCallback();
    }

    int order() { return juce::roundToInt (getParameter (processor, ids::fxOrder)); }

    SolvarProcessor processor;
    HostSim sim{ processor, 48000.0, 512 };
    std::unique_ptr<SolvarPanel> panel;
};
} // namespace

TEST_F (Panel, ChildrenSitWhereTheTablesPutThem)
{
    struct Case
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    auto& p = *panel;
    const Case cases[] = {
        { &p.helpButton, { 922, 34, 22, 22 } },
        { &p.gearButton, { 950, 34, 22, 22 } },
        { &p.triggerSelector, { 178, 129, 140, 24 } },
        { &p.barsSelector, { 328, 129, 190, 24 } },
        { &p.captureButton, { 722, 126, 190, 30 } },
        { &p.modeSelector, { 188, 360, 170, 24 } },
        { &p.textureSelector, { 366, 360, 130, 24 } },
        { &p.reverseButton, { 518, 360, 82, 24 } },
        { &p.freezeButton, { 608, 360, 82, 24 } },
        { &p.syncButton, { 698, 360, 82, 24 } },
        { &p.autoLevelButton, { 794, 360, 110, 24 } },
        { &p.inputMeter, { 22, 116, 54, 498 } },
        { &p.outputMeter, { 940, 116, 54, 498 } },
        { &p.grabHandle, { 34, 731, 150, 22 } },
        { &p.grabSecondsSelector, { 190, 731, 120, 22 } },
        { &p.resetButton, { 812, 731, 170, 22 } },
        // The effect row in the default order.
        { &p.spaceTypeBox, { 158, 564, 74, 24 } },
        { &p.spacePower, { 240, 564, 44, 24 } },
        { &p.previousPattern, { 368, 564, 24, 24 } },
        { &p.gatePresetBox, { 396, 564, 123, 24 } },
        { &p.nextPattern, { 523, 564, 24, 24 } },
        { &p.gatePower, { 555, 564, 44, 24 } },
        { &p.delayTimeBox, { 695, 564, 73, 24 } },
        { &p.pingPongButton, { 774, 564, 88, 24 } },
        { &p.delayPower, { 870, 564, 44, 24 } },
        // Knob cells: stretch, mix, edge, an effect knob on each plate, the gains.
        { &p.knobs[0].label, { 112, 414, 95, 14 } },
        { &p.knobs[0].slider, { 112, 428, 95, 102 } },
        { &p.knobs[3].slider, { 809, 428, 95, 102 } },
        { &p.knobs[4].label, { 413, 414, 95, 14 } },
        { &p.knobs[9].label, { 193, 598, 85, 14 } },
        { &p.knobs[9].slider, { 193, 612, 85, 94 } },
        { &p.knobs[10].slider, { 330, 612, 87, 94 } },
        { &p.knobs[15].label, { 819, 598, 87, 14 } },
        { &p.knobs[16].label, { 22, 614, 54, 14 } },
        { &p.knobs[16].slider, { 22, 628, 54, 90 } },
        { &p.knobs[17].slider, { 940, 628, 54, 90 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.component->getName() << " " << c.bounds.toString();

    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 1016, 780));
    EXPECT_EQ (p.scopeArea, juce::Rectangle<int> (110, 164, 796, 160));
    EXPECT_EQ (p.fxWells[1], juce::Rectangle<int> (324, 594, 275, 116));
    EXPECT_EQ (p.dividers, (std::vector<int>{ 405, 801 }));
    EXPECT_EQ (p.captureDividerX, 712);

    // The hidden boxes behind the selectors have no parent; the three effect boxes are on the panel.
    for (auto* box : { &p.triggerBox, &p.modeBox, &p.textureBox, &p.barsBox, &p.grabSecondsBox })
        EXPECT_EQ (box->getParentComponent(), nullptr);
    for (auto* box : { &p.spaceTypeBox, &p.gatePresetBox, &p.delayTimeBox })
        EXPECT_EQ (box->getParentComponent(), &p);
    // Each choice box lists its parameter's choices.
    EXPECT_EQ (p.barsBox.getNumItems(), 4);
    EXPECT_EQ (p.barsBox.getItemText (3), "16 bars");
    EXPECT_EQ (p.gatePresetBox.getItemId (0), 1);
}

TEST_F (Panel, DraggingTheSpaceTitleAcrossTheRowWritesOneChangePerNewOrder)
{
    ChangeCounter counter (*processor.getParameterTree().getParameter (ids::fxOrder));
    auto& p = *panel;
    const juce::Point<int> title{ 88 + 20, 554 + 20 };

    p.mouseDown (mouseAt (p, title, title));
    EXPECT_EQ (p.draggedFx, 0);
    EXPECT_EQ (p.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    for (int x = title.x; x <= 900; x += 7)
        p.mouseDrag (mouseAt (p, { x, title.y }, title));
    p.mouseUp (mouseAt (p, { 900, title.y }, title));

    EXPECT_EQ (order(), 3); // Gate, Delay, Space
    EXPECT_EQ (p.fxOrder, 3);
    EXPECT_EQ (p.draggedFx, -1);
    EXPECT_EQ (counter.changes, 2); // through Gate, Space, Delay to Gate, Delay, Space
    EXPECT_EQ (counter.gestures, 2);
    // The Space controls went with their plate to the right end.
    EXPECT_EQ (p.fxPlates[0], juce::Rectangle<int> (718, 554, 210, 164));
    EXPECT_GT (p.spacePower.getX(), p.delayPower.getX());

    // A press and release in place writes nothing; neither does a press on a well.
    counter.changes = 0;
    const juce::Point<int> gateTitle{ p.fxPlates[1].getX() + 20, 574 };
    p.mouseDown (mouseAt (p, gateTitle, gateTitle));
    p.mouseDrag (mouseAt (p, gateTitle, gateTitle));
    p.mouseUp (mouseAt (p, gateTitle, gateTitle));
    const auto well = p.fxWells[2].getCentre();
    p.mouseDown (mouseAt (p, well, well));
    EXPECT_EQ (p.draggedFx, -1);
    p.mouseDrag (mouseAt (p, { 100, well.y }, well));
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (order(), 3);
}

TEST_F (Panel, HostChangesOfTheOrderMoveThePlatesButNotDuringADrag)
{
    auto& p = *panel;
    setParameter (processor, ids::fxOrder, 5.0f);
    fullTicks (2);
    EXPECT_EQ (p.fxOrder, 5);
    EXPECT_EQ (p.fxPlates[2].getX(), 88);  // Delay first
    EXPECT_EQ (p.fxPlates[1].getX(), 403); // then Gate
    EXPECT_EQ (p.fxPlates[0].getX(), 718); // then Space

    const juce::Point<int> title{ 88 + 20, 574 };
    p.mouseDown (mouseAt (p, title, title));
    setParameter (processor, ids::fxOrder, 0.0f);
    fullTicks (3);
    EXPECT_EQ (p.fxOrder, 5);
    p.mouseUp (mouseAt (p, title, title));
    fullTicks (1);
    EXPECT_EQ (p.fxOrder, 0);
}

TEST_F (Panel, GateArrowsWrapAtBothEndsAndSwitchTheGateOn)
{
    auto& p = *panel;
    const int last = p.gatePresetBox.getNumItems() - 1;
    ASSERT_GT (last, 1);

    setParameter (processor, ids::gatePreset, 0.0f);
    setParameter (processor, ids::gateOn, 0.0f);
    p.previousPattern.onClick();
    EXPECT_EQ (juce::roundToInt (getParameter (processor, ids::gatePreset)), last);
    EXPECT_EQ (getParameter (processor, ids::gateOn), 1.0f);

    setParameter (processor, ids::gateOn, 0.0f);
    p.nextPattern.onClick();
    EXPECT_EQ (juce::roundToInt (getParameter (processor, ids::gatePreset)), 0);
    EXPECT_EQ (getParameter (processor, ids::gateOn), 1.0f);

    p.nextPattern.onClick();
    EXPECT_EQ (juce::roundToInt (getParameter (processor, ids::gatePreset)), 1);
}

TEST_F (Panel, ResetRestoresEveryDefaultButTriggerBarsAndTheCaptureSwitch)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
    const auto trigger = getParameter (processor, ids::trigger);
    const auto bars = getParameter (processor, ids::bars);
    const auto captureSwitch = getParameter (processor, ids::capture);
    fullTicks (1);
    ASSERT_EQ (panel->fxOrder, 5);

    panel->resetButton.onReset();
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        if (ranged->paramID == ids::trigger || ranged->paramID == ids::bars || ranged->paramID == ids::capture)
            continue;
        EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
    }
    EXPECT_EQ (getParameter (processor, ids::trigger), trigger);
    EXPECT_EQ (getParameter (processor, ids::bars), bars);
    EXPECT_EQ (getParameter (processor, ids::capture), captureSwitch);
    fullTicks (1);
    EXPECT_EQ (panel->fxOrder, 0); // the plates follow on the next tick
}

TEST_F (Panel, GreyingFollowsTextureAndTheEffectSwitchesWithinOneFullTick)
{
    struct Case
    {
        const juce::String* switchId;
        std::vector<int> knobs;
    };
    const Case cases[] = {
        { &ids::texture, { 4 } },
        { &ids::spaceOn, { 8, 9 } },
        { &ids::gateOn, { 10, 11, 12 } },
        { &ids::delayOn, { 13, 14, 15 } },
    };
    for (const auto& c : cases)
        for (const float on : { 1.0f, 0.0f, 1.0f })
        {
            setParameter (processor, *c.switchId, on);
            fullTicks (1);
            for (const int k : c.knobs)
            {
                const auto& knob = panel->knobs[static_cast<size_t> (k)];
                EXPECT_EQ (knob.slider.isEnabled(), on > 0.5f) << *c.switchId << " knob " << k;
                EXPECT_FLOAT_EQ (knob.slider.getAlpha(), on > 0.5f ? 1.0f : 0.4f);
                EXPECT_FLOAT_EQ (knob.label.getAlpha(), on > 0.5f ? 1.0f : 0.4f);
            }
            EXPECT_TRUE (panel->knobs[0].slider.isEnabled()); // the rest stay as they are
        }
}

TEST_F (Panel, CaptureButtonAndReadoutsFollowTheCapture)
{
    auto& p = *panel;
    sim.runSilence (512);
    fullTicks (1);
    EXPECT_EQ (p.captureButton.getButtonText(), "Capture");
    EXPECT_FALSE (p.captureButton.getToggleState());
    EXPECT_EQ (p.statusText, "EMPTY");
    EXPECT_EQ (p.lengthText, "8.0 S"); // four bars at 120 beats per minute

    // Host trigger with the transport stopped: armed, lit, waiting.
    sim.setPlaying (false);
    p.captureButton.onClick();
    sim.runSilence (1024);
    fullTicks (1);
    EXPECT_EQ (p.captureButton.getButtonText(), "Armed");
    EXPECT_TRUE (p.captureButton.getToggleState());
    EXPECT_EQ (p.captureButton.findColour (juce::TextButton::buttonColourId), p.theme.accent);
    EXPECT_EQ (p.statusText, "ARMED");

    // Manual: records at once, "Rec N%" while it runs, then ready and unlit.
    setParameter (processor, ids::trigger, 1.0f);
    sim.setPlaying (true);
    p.captureButton.onClick();
    sim.run (signals::sine (2, 2 * 48000, 220.0, 48000.0));
    fullTicks (1);
    EXPECT_EQ (p.statusText, "RECORDING");
    EXPECT_EQ (p.captureButton.getButtonText(), "Rec 25%");
    EXPECT_TRUE (p.captureButton.getToggleState());
    EXPECT_EQ (p.captureButton.findColour (juce::TextButton::textColourOffId), p.theme.accentLight);

    sim.run (signals::sine (2, 7 * 48000, 220.0, 48000.0));
    fullTicks (1);
    EXPECT_EQ (p.statusText, "READY");
    EXPECT_EQ (p.captureButton.getButtonText(), "Capture");
    EXPECT_FALSE (p.captureButton.getToggleState());
    EXPECT_EQ (p.captureButton.findColour (juce::TextButton::buttonColourId), p.theme.well);
    EXPECT_EQ (p.captureButton.findColour (juce::TextButton::textColourOffId), p.theme.textSecondary);
}

TEST_F (Panel, GrabHandleOffersTheChosenSecondsThatExist)
{
    auto& p = *panel;
    fullTicks (1);
    EXPECT_EQ (p.grabHandle.secondsAvailable, 0.0);
    EXPECT_EQ (p.grabHandle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::bars, 0.0f); // two bars: 4 s
    processor.getPublished().requestCapture();
    // The history holds what played once the capture was ready: run up to that
    // block's end, then 7.34 s more in blocks that end there exactly.
    for (int i = 0; i < 1000 && processor.getPublished().captureStatus() != CaptureStatus::ready; ++i)
        sim.run (signals::sine (2, 320, 220.0, 48000.0));
    ASSERT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
    const double before = processor.grabSecondsAvailable();
    sim.run (signals::sine (2, static_cast<int> ((7.34 - before) * 48000.0 + 0.5), 220.0, 48000.0), { 320 });
    ASSERT_NEAR (processor.grabSecondsAvailable(), 7.34, 1e-6);

    p.grabSecondsSelector.selectAt (static_cast<float> (p.grabSecondsSelector.getWidth()) - 5.0f); // "32 s"
    EXPECT_EQ (static_cast<int> (processor.getParameterTree().state.getProperty ("grabSeconds")), 32);
    fullTicks (1);
    EXPECT_DOUBLE_EQ (p.grabHandle.secondsAvailable, 7.3);
    EXPECT_EQ (p.grabHandle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    p.grabSecondsSelector.selectAt (2.0f); // "8 s" is less than what exists
    fullTicks (1);
    EXPECT_DOUBLE_EQ (p.grabHandle.secondsAvailable, 7.3);
    p.grabSecondsBox.setSelectedItemIndex (0);
    EXPECT_EQ (static_cast<int> (processor.getParameterTree().state.getProperty ("grabSeconds")), 8);

    // A new panel selects what the state holds.
    processor.getParameterTree().state.setProperty ("grabSeconds", 32, nullptr);
    SolvarPanel second (processor);
    EXPECT_EQ (second.grabSecondsBox.getSelectedItemIndex(), 2);
    EXPECT_DOUBLE_EQ (second.grabChosenSeconds(), 32.0);
}

TEST_F (Panel, PaintedAreasHaveHintsOfTheirOwn)
{
    struct Case
    {
        juce::Point<int> at;
        const char* startsWith;
    };
    const Case cases[] = {
        { { 95, 560 }, "Press here and drag sideways" }, // Space title in the default order
        { { 370, 600 }, "" },                            // Gate well: its knobs have their own hints
        { { 328, 742 }, "Where the capture stands" },    // left end of the status readout
        { { 523, 752 }, "Where the capture stands" },    // just inside its right end
        { { 524, 742 }, "" },                            // between the readouts
        { { 538, 731 }, "How long the capture is" },     // length readout
        { { 688, 742 }, "" },                            // past its right end
        { { 500, 250 }, "The capture. The waveform" },   // the scope
        { { 60, 60 }, "" },                              // the title
    };
    for (const auto& c : cases)
    {
        const auto tip = panel->tipAt (c.at);
        if (juce::String (c.startsWith).isEmpty())
            EXPECT_EQ (tip, "") << c.at.toString();
        else
            EXPECT_TRUE (tip.startsWith (c.startsWith)) << c.at.toString() << " " << tip;
    }
}

TEST_F (Panel, PaintsGripsAndTheStatusInTheirColours)
{
    auto& p = *panel;
    setParameter (processor, ids::trigger, 1.0f);
    p.captureButton.onClick();
    sim.run (signals::sine (2, 48000, 220.0, 48000.0));
    fullTicks (1);
    const juce::Point<int> title{ p.fxPlates[1].getX() + 20, 574 };
    p.mouseDown (mouseAt (p, title, title)); // lifts the Gate plate

    juce::Image image (juce::Image::ARGB, 1016, 780, true);
    {
        juce::Graphics g (image);
        p.paintEntireComponent (g, true);
    }
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
               std::abs (a.getBlue() - b.getBlue()) <= 2;
    };
    for (size_t e = 0; e < 3; ++e)
    {
        const auto grip = image.getPixelAt (p.fxPlates[e].getX() + 6, p.fxPlates[e].getY() + 22);
        const auto expected = e == 1 ? p.theme.accentLight : p.theme.textSecondary;
        EXPECT_TRUE (near (grip, expected)) << e << " " << grip.toString();
    }

    // The status value "RECORDING" is drawn in the recording red, right-aligned in its screen.
    int red = 0;
    for (int y = 735; y < 750; ++y)
        for (int x = 420; x < 522; ++x)
            red += near (image.getPixelAt (x, y), juce::Colour (0xffe5484d)) ? 1 : 0;
    EXPECT_GT (red, 10);
    p.mouseUp (mouseAt (p, title, title));
}

TEST_F (Panel, TheStaticLayerIsRedrawnOnlyWhenTheOrderTheDragOrThePixelScaleChanges)
{
    auto& p = *panel;
    juce::Image image (juce::Image::ARGB, 1016, 780, true);
    const auto paintAt = [&] (float scale)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        p.paintEntireComponent (g, true);
    };
    paintAt (1.0f);
    const int first = p.staticLayerBuilds;
    paintAt (1.0f);
    p.timerCallback(); // ticks repaint areas, they do not rebuild
    p.timerCallback();
    paintAt (1.0f);
    EXPECT_EQ (p.staticLayerBuilds, first);

    setParameter (processor, ids::fxOrder, 4.0f);
    fullTicks (1);
    paintAt (1.0f);
    EXPECT_EQ (p.staticLayerBuilds, first + 1);
    paintAt (0.85f);
    EXPECT_EQ (p.staticLayerBuilds, first + 2);
    const juce::Point<int> title{ p.fxPlates[0].getX() + 20, 574 };
    p.mouseDown (mouseAt (p, title, title));
    paintAt (0.85f);
    paintAt (0.85f);
    EXPECT_EQ (p.staticLayerBuilds, first + 3);
    p.mouseUp (mouseAt (p, title, title));
}

TEST_F (Panel, AnyGrabLengthAProjectHoldsSelectsOneOfTheThree)
{
    struct Case
    {
        juce::var stored;
        int index;
    };
    const Case cases[] = {
        { "8", 0 },         { "9", 1 },   { "16", 1 }, { "31", 1 },   { "32", 2 },    { "64", 2 },
        { "-5", 0 },        { "abc", 0 }, { "", 0 },   { "16.9", 1 }, { 1.0e300, 0 }, { "99999999999999999999999", 0 },
        { juce::var(), 0 },
    };
    for (const auto& c : cases)
    {
        processor.getParameterTree().state.setProperty ("grabSeconds", c.stored, nullptr);
        SolvarPanel reopened (processor);
        EXPECT_EQ (reopened.grabSecondsBox.getSelectedItemIndex(), c.index) << c.stored.toString();
    }
}

TEST_F (Panel, TheWellsShowTheirBrushedGlassWhole)
{
    auto& p = *panel;
    juce::Image image (juce::Image::ARGB, 1016, 780, true);
    {
        juce::Graphics g (image);
        p.paintEntireComponent (g, true);
    }
    // A point in each well left of its first knob and below the top shadow:
    // nothing but the glass picture lies there.
    const std::array<juce::Rectangle<int>, 4> wells{ p.grainWell, p.fxWells[0], p.fxWells[1], p.fxWells[2] };
    for (size_t i = 0; i < wells.size(); ++i)
    {
        ASSERT_TRUE (p.glassCache[i].isValid());
        for (const int dy : { 30, wells[i].getHeight() / 2, wells[i].getHeight() - 12 })
        {
            const juce::Point<int> at (wells[i].getX() + 3, wells[i].getY() + dy);
            const auto drawn = image.getPixelAt (at.x, at.y);
            const auto glass = p.glassCache[i].getPixelAt (3, dy);
            EXPECT_NEAR (drawn.getRed(), glass.getRed(), 2) << i << " " << at.toString() << " " << drawn.toString();
            EXPECT_NEAR (drawn.getGreen(), glass.getGreen(), 2) << i << " " << at.toString() << " " << drawn.toString();
            EXPECT_NEAR (drawn.getBlue(), glass.getBlue(), 2) << i << " " << at.toString() << " " << drawn.toString();
        }
    }
}
