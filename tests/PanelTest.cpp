// The main panel driven the way a user drives it, headless: where everything
// sits, the plate drag and what the host sees of it, the gate arrows, reset,
// hints, and what the refresh timer shows of the processor's state.
#include "PluginProcessor.h"
#include "helpers/Find.h"
#include "helpers/HostSim.h"
#include "helpers/Mouse.h"
#include "helpers/Signals.h"
#include "ui/PlateFaces.h"
#include "ui/SolvarPanel.h"
#include "vosk/SettingsFile.h"

#include "dsp/FxOrder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Counts what a host would record of one parameter.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so the parameter must outlive the counter.
    explicit ChangeCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~ChangeCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    // Called at both ends of a gesture; only the start is counted, so one complete gesture adds
    // one.
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
    juce::AudioProcessorParameter& parameter;
    int changes = 0, gestures = 0;
};

// A processor, a simulated host and one panel, made anew for each test. The panel is declared last
// and so destroyed first, while the processor it was built on still exists.
class Panel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings left by an earlier run or test would otherwise shape the new panel, so the file
        // goes before the panel is built.
        vosk::settingsFile().deleteFile();
        panel = std::make_unique<SolvarPanel> (processor);
    }

    // Calls the timer callback directly, so no message loop or waiting is needed. One full tick is
    // two callbacks: fullTicks (3) makes six.
    void fullTicks (int n)
    {
        for (int i = 0; i < 2 * n; ++i)
            panel->timerCallback();
    }

    // The parameter holds its choice as a float; the result is the row of solvar::fxOrders, 0 to
    // 5.
    int order() { return juce::roundToInt (getParameter (processor, ids::fxOrder)); }

    // The controls, found by their IDs as a host's accessibility finds them.
    template <typename Type> Type& get (const juce::String& id) { return find<Type> (*panel, id); }
    juce::Slider& knob (const juce::String& id) { return get<juce::Slider> (id); }
    juce::Label& caption (const juce::String& id) { return get<juce::Label> (id + "Caption"); }
    ui::EffectPlate& plate (const char* name) { return get<ui::EffectPlate> (name); }
    // Turns an effect number into its plate. The names must stay in the numbering that
    // solvar::fxOrders uses: Space 0, Gate 1, Delay 2. The argument must be below 3.
    ui::EffectPlate& plate (size_t effect)
    {
        static constexpr std::array<const char*, 3> names{ "space", "gate", "delay" };
        return plate (names[effect]);
    }
    // Measured in the panel's coordinates, because the controls on a plate have positions relative
    // to that plate.
    juce::Rectangle<int> bounds (const juce::String& id) { return boundsIn (*panel, get<juce::Component> (id)); }

    // The order the plates stand in, from left to right.
    int shownOrder()
    {
        // Sorts the effect numbers by the left edge of their plates and looks the result up in the
        // table of orders. With Gate at 88, Delay at 403 and Space at 718 it gets { 1, 2, 0 },
        // which is order 3. It reads the plates and not the parameter, so a test can tell the two
        // apart.
        std::array<int, 3> effects{ 0, 1, 2 };
        std::sort (effects.begin(), effects.end(),
                   [this] (int a, int b) {
                       return plate (static_cast<size_t> (a)).plateArea().getX() <
                              plate (static_cast<size_t> (b)).plateArea().getX();
                   });
        for (int r = 0; r < 6; ++r)
            if (solvar::fxOrders[static_cast<size_t> (r)] == effects)
                return r;
        return -1;
    }
    // The lifted effect, -1 for none.
    int lifted()
    {
        for (size_t e = 0; e < 3; ++e)
            if (plate (e).isLifted())
                return static_cast<int> (e);
        return -1;
    }

    SolvarProcessor processor;
    HostSim sim{ processor, 48000.0, 512 };
    std::unique_ptr<SolvarPanel> panel;
};
} // namespace

TEST_F (Panel, ChildrenSitWhereTheTablesPutThem)
{
    struct Case
    {
        juce::String id;
        juce::Rectangle<int> bounds;
    };
    auto& p = *panel;
    // Positions at the panel's unscaled size. The effect row's entries hold only for order 0,
    // which a new processor starts with.
    const Case cases[] = {
        { "help", { 922, 34, 22, 22 } },
        { "settings", { 950, 34, 22, 22 } },
        { "presets", { 488, 40, 412, 58 } },
        { ids::trigger, { 178, 129, 140, 24 } },
        { ids::bars, { 328, 129, 190, 24 } },
        { "captureButton", { 722, 126, 190, 30 } },
        { ids::mode, { 188, 360, 170, 24 } },
        { ids::texture, { 366, 360, 130, 24 } },
        { ids::reverse, { 518, 360, 82, 24 } },
        { ids::freeze, { 608, 360, 82, 24 } },
        { ids::sync, { 698, 360, 82, 24 } },
        { ids::level, { 794, 360, 110, 24 } },
        { "inputMeter", { 22, 116, 54, 498 } },
        { "outputMeter", { 940, 116, 54, 498 } },
        { "grab", { 34, 731, 150, 22 } },
        { "grabSeconds", { 190, 731, 120, 22 } },
        { "reset", { 812, 731, 170, 22 } },
        // The effect row in the default order.
        { ids::spaceType, { 158, 564, 74, 24 } },
        { ids::spaceOn, { 240, 564, 44, 24 } },
        { "previousPattern", { 368, 564, 24, 24 } },
        { ids::gatePreset, { 396, 564, 123, 24 } },
        { "nextPattern", { 523, 564, 24, 24 } },
        { ids::gateOn, { 555, 564, 44, 24 } },
        { ids::delayTime, { 695, 564, 73, 24 } },
        { ids::delayPing, { 774, 564, 88, 24 } },
        { ids::delayOn, { 870, 564, 44, 24 } },
        // Knob cells: stretch, mix, edge, an effect knob on each plate, the gains.
        { ids::stretch + "Caption", { 112, 414, 95, 14 } },
        { ids::stretch, { 112, 428, 95, 102 } },
        { ids::mix, { 809, 428, 95, 102 } },
        { ids::edge + "Caption", { 413, 414, 95, 14 } },
        { ids::diffuse + "Caption", { 193, 598, 85, 14 } },
        { ids::diffuse, { 193, 612, 85, 94 } },
        { ids::gateLength, { 330, 612, 87, 94 } },
        { ids::delayMix + "Caption", { 819, 598, 87, 14 } },
        { ids::inGain + "Caption", { 22, 614, 54, 14 } },
        { ids::inGain, { 22, 628, 54, 90 } },
        { ids::outGain, { 940, 628, 54, 90 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bounds (c.id), c.bounds) << c.id << " " << c.bounds.toString();

    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 1016, 780));
    // The scope's hint covers the scope and no more.
    EXPECT_TRUE (p.tipAt ({ 110, 164 }).startsWith ("The capture."));
    // The two inner corners and the two points just outside them fix the scope's hint area at x
    // 110 to 905 and y 164 to 323, that is 796 by 160.
    EXPECT_TRUE (p.tipAt ({ 905, 323 }).startsWith ("The capture."));
    EXPECT_EQ (p.tipAt ({ 109, 164 }), "");
    EXPECT_EQ (p.tipAt ({ 906, 324 }), "");
    EXPECT_EQ (plate ("gate").wellArea(), juce::Rectangle<int> (324, 594, 275, 116));
    EXPECT_EQ (ui::layout::grainDividers, (std::array<int, 2>{ 405, 801 }));
    EXPECT_EQ (ui::layout::captureDividerX, 712);

    // The hidden boxes behind the selectors are not in the tree: the selectors
    // stand for them. The three effect boxes are shown on their plates.
    for (const auto* id : { &ids::trigger, &ids::mode, &ids::texture, &ids::bars })
        EXPECT_NE (dynamic_cast<ui::Segmented*> (findById (p, *id)), nullptr) << *id;
    // Exactly three, so a hidden box that found its way back into the tree would be noticed.
    EXPECT_TRUE (allOfType<juce::ComboBox> (p).size() == 3);
    for (const auto* id : { &ids::spaceType, &ids::gatePreset, &ids::delayTime })
        EXPECT_TRUE (get<juce::ComboBox> (*id).isVisible()) << *id;
    // Each choice lists its parameter's choices.
    EXPECT_EQ (get<ui::Segmented> (ids::bars).getNumSegments(), 4);
    EXPECT_EQ (get<ui::Segmented> (ids::bars).getSegmentText (3), "16 bars");
    // Item IDs are the choice's index plus one, since a JUCE combo box uses 0 for no selection.
    EXPECT_EQ (get<juce::ComboBox> (ids::gatePreset).getItemId (0), 1);
}

TEST_F (Panel, DraggingTheSpaceTitleAcrossTheRowWritesOneChangePerNewOrder)
{
    // Registered before the first press, so it sees each write of the whole drag.
    ChangeCounter counter (*processor.getParameterTree().getParameter (ids::fxOrder));
    auto& p = *panel;
    // 20 pixels in from the plate's corner, at (108, 574): left of the type box at 158 and above
    // the well at 594, so the press lands on the part that can be grabbed.
    const juce::Point<int> title{ 88 + 20, 554 + 20 };

    p.mouseDown (mouseAt (p, title, title));
    EXPECT_EQ (lifted(), 0);
    EXPECT_EQ (p.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    // Small steps, as a hand would make, so the pointer passes the Gate's centre near 461 and the
    // Delay's near 776 at different moments. One jump to 900 would go straight to the last order
    // and write a single change.
    for (int x = title.x; x <= 900; x += 7)
        p.mouseDrag (mouseAt (p, { x, title.y }, title));
    p.mouseUp (mouseAt (p, { 900, title.y }, title));

    EXPECT_EQ (order(), 3); // Gate, Delay, Space
    EXPECT_EQ (shownOrder(), 3);
    EXPECT_EQ (lifted(), -1);
    // Some 114 drag events give two writes, because a move that leaves the order as it was is not
    // written.
    EXPECT_EQ (counter.changes, 2); // through Gate, Space, Delay to Gate, Delay, Space
    // Each write is wrapped in a gesture of its own, which a host needs to record it as a user's
    // edit.
    EXPECT_EQ (counter.gestures, 2);
    // The Space controls went with their plate to the right end.
    EXPECT_EQ (plate ("space").plateArea(), juce::Rectangle<int> (718, 554, 210, 164));
    EXPECT_GT (bounds (ids::spaceOn).getX(), bounds (ids::delayOn).getX());

    // A press and release in place writes nothing; neither does a press on a well.
    counter.changes = 0;
    // The Gate has moved to the left end by now, so its place is asked for rather than written
    // down.
    const juce::Point<int> gateTitle{ plate ("gate").plateArea().getX() + 20, 574 };
    p.mouseDown (mouseAt (p, gateTitle, gateTitle));
    p.mouseDrag (mouseAt (p, gateTitle, gateTitle));
    p.mouseUp (mouseAt (p, gateTitle, gateTitle));
    // The well belongs to the knobs: a press there lifts nothing, and the long drag that follows
    // must not move a plate either.
    const auto well = plate ("delay").wellArea().getCentre();
    p.mouseDown (mouseAt (p, well, well));
    EXPECT_EQ (lifted(), -1);
    p.mouseDrag (mouseAt (p, { 100, well.y }, well));
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (order(), 3);
}

TEST_F (Panel, HostChangesOfTheOrderMoveThePlatesButNotDuringADrag)
{
    auto& p = *panel;
    setParameter (processor, ids::fxOrder, 5.0f);
    // The panel learns of the host's change from its timer, not at the moment it is made.
    fullTicks (2);
    EXPECT_EQ (shownOrder(), 5);
    EXPECT_EQ (plate ("delay").plateArea().getX(), 88);  // Delay first
    EXPECT_EQ (plate ("gate").plateArea().getX(), 403);  // then Gate
    EXPECT_EQ (plate ("space").plateArea().getX(), 718); // then Space

    // In order 5 the Delay stands at the left end, so this point, which is the Space title in
    // order 0, now lifts the Delay.
    const juce::Point<int> title{ 88 + 20, 574 };
    p.mouseDown (mouseAt (p, title, title));
    // The host writes while the plate is held. The plates must stay as they are through three full
    // ticks, or they would move under the user's pointer.
    setParameter (processor, ids::fxOrder, 0.0f);
    fullTicks (3);
    EXPECT_EQ (shownOrder(), 5);
    // Released where it was pressed, so the drag writes no order of its own and the next tick
    // shows the host's 0.
    p.mouseUp (mouseAt (p, title, title));
    fullTicks (1);
    EXPECT_EQ (shownOrder(), 0);
}

TEST_F (Panel, GateArrowsWrapAtBothEndsAndSwitchTheGateOn)
{
    // Item positions match the parameter's values, so this is also the highest pattern number.
    const int last = get<juce::ComboBox> (ids::gatePreset).getNumItems() - 1;
    // With only two patterns, a step back and a step forward from the first would end on the same
    // one and the wrap could not be told apart.
    ASSERT_GT (last, 1);

    setParameter (processor, ids::gatePreset, 0.0f);
    setParameter (processor, ids::gateOn, 0.0f);
    get<juce::Button> ("previousPattern").onClick();
    EXPECT_EQ (juce::roundToInt (getParameter (processor, ids::gatePreset)), last);
    EXPECT_EQ (getParameter (processor, ids::gateOn), 1.0f);

    // Switched off again so that the second arrow has to switch it on by itself.
    setParameter (processor, ids::gateOn, 0.0f);
    get<juce::Button> ("nextPattern").onClick();
    EXPECT_EQ (juce::roundToInt (getParameter (processor, ids::gatePreset)), 0);
    EXPECT_EQ (getParameter (processor, ids::gateOn), 1.0f);

    // The plain step, from 0 to 1, with no wrap.
    get<juce::Button> ("nextPattern").onClick();
    EXPECT_EQ (juce::roundToInt (getParameter (processor, ids::gatePreset)), 1);
}

TEST_F (Panel, ResetRestoresEveryDefaultButTriggerBarsAndTheCaptureSwitch)
{
    // Moves each parameter far from its default in normalised terms: to 0 if the default lies
    // above the middle, otherwise to 1. Without this, a reset that skipped a parameter would go
    // unnoticed.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
    // Read after the move, so these three hold values that differ from their defaults when the
    // reset comes.
    const auto trigger = getParameter (processor, ids::trigger);
    const auto bars = getParameter (processor, ids::bars);
    const auto captureSwitch = getParameter (processor, ids::capture);
    fullTicks (1);
    // Shows that the move reached the panel: the order's default is 0, so it went to the top of
    // its range, 5.
    ASSERT_EQ (shownOrder(), 5);

    get<ui::ResetButton> ("reset").onReset();
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // The ID and the default are compared through this type, so the test stops if a parameter
        // is of another kind.
        ASSERT_NE (ranged, nullptr);
        if (ranged->paramID == ids::trigger || ranged->paramID == ids::bars || ranged->paramID == ids::capture)
            continue;
        // Both sides are normalised to 0 to 1, so one comparison serves switches, choices and
        // knobs alike.
        EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
    }
    EXPECT_EQ (getParameter (processor, ids::trigger), trigger);
    EXPECT_EQ (getParameter (processor, ids::bars), bars);
    EXPECT_EQ (getParameter (processor, ids::capture), captureSwitch);
    fullTicks (1);
    EXPECT_EQ (shownOrder(), 0); // the plates follow on the next tick
}

TEST_F (Panel, GreyingFollowsTextureAndTheEffectSwitchesWithinOneFullTick)
{
    struct Case
    {
        const juce::String* switchId;
        std::vector<const juce::String*> knobs;
    };
    // Each row pairs a parameter with the knobs that matter only while it is 1. For the texture, 1
    // is "Hard", the setting in which the edge knob has an effect.
    const Case cases[] = {
        { &ids::texture, { &ids::edge } },
        { &ids::spaceOn, { &ids::reverb, &ids::diffuse } },
        { &ids::gateOn, { &ids::gateLength, &ids::gateDepth, &ids::gateEdge } },
        { &ids::delayOn, { &ids::delayFeedback, &ids::delayTone, &ids::delayMix } },
    };
    // On, off and on again covers a change in both directions, whatever the switch's state was
    // before.
    for (const auto& c : cases)
        for (const float on : { 1.0f, 0.0f, 1.0f })
        {
            setParameter (processor, *c.switchId, on);
            fullTicks (1);
            for (const auto* k : c.knobs)
            {
                EXPECT_EQ (knob (*k).isEnabled(), on > 0.5f) << *c.switchId << " knob " << *k;
                // Disabling a knob does not touch its caption, which is a separate component, so
                // both opacities are checked.
                EXPECT_FLOAT_EQ (knob (*k).getAlpha(), on > 0.5f ? 1.0f : 0.4f);
                EXPECT_FLOAT_EQ (caption (*k).getAlpha(), on > 0.5f ? 1.0f : 0.4f);
            }
            EXPECT_TRUE (knob (ids::stretch).isEnabled()); // the rest stay as they are
        }
}

TEST_F (Panel, CaptureButtonAndReadoutsFollowTheCapture)
{
    auto& captureButton = get<juce::TextButton> ("captureButton");
    auto& footer = get<ui::FooterPlate> ("footer");
    const auto theme = ui::darkTheme();
    // Gives the processor a block to handle before the panel reads its state.
    sim.runSilence (512);
    fullTicks (1);
    EXPECT_EQ (captureButton.getButtonText(), "Capture");
    EXPECT_FALSE (captureButton.getToggleState());
    EXPECT_EQ (footer.shownStatusForTests(), "EMPTY");
    // Four bars of four beats are 16 beats, and at 120 beats per minute each lasts half a second.
    EXPECT_EQ (footer.shownLengthForTests(), "8.0 S"); // four bars at 120 beats per minute

    // Host trigger with the transport stopped: armed, lit, waiting.
    sim.setPlaying (false);
    captureButton.onClick();
    // Audio keeps arriving but the transport stands still, so the capture must wait however many
    // samples pass.
    sim.runSilence (1024);
    fullTicks (1);
    EXPECT_EQ (captureButton.getButtonText(), "Armed");
    EXPECT_TRUE (captureButton.getToggleState());
    EXPECT_EQ (captureButton.findColour (juce::TextButton::buttonColourId), theme.accent);
    EXPECT_EQ (footer.shownStatusForTests(), "ARMED");

    // Manual: records at once, "Rec N%" while it runs, then ready and unlit.
    setParameter (processor, ids::trigger, 1.0f);
    sim.setPlaying (true);
    captureButton.onClick();
    // Two seconds of the eight make the 25% that the button shows.
    sim.run (signals::sine (2, 2 * 48000, 220.0, 48000.0));
    fullTicks (1);
    EXPECT_EQ (footer.shownStatusForTests(), "RECORDING");
    EXPECT_EQ (captureButton.getButtonText(), "Rec 25%");
    EXPECT_TRUE (captureButton.getToggleState());
    EXPECT_EQ (captureButton.findColour (juce::TextButton::textColourOffId), theme.accentLight);

    // Seven more seconds bring the total to nine, past the capture's end, so the status no longer
    // depends on exactly where a block falls.
    sim.run (signals::sine (2, 7 * 48000, 220.0, 48000.0));
    fullTicks (1);
    EXPECT_EQ (footer.shownStatusForTests(), "READY");
    EXPECT_EQ (captureButton.getButtonText(), "Capture");
    EXPECT_FALSE (captureButton.getToggleState());
    EXPECT_EQ (captureButton.findColour (juce::TextButton::buttonColourId), theme.well);
    EXPECT_EQ (captureButton.findColour (juce::TextButton::textColourOffId), theme.textSecondary);
}

TEST_F (Panel, GrabHandleOffersTheChosenSecondsThatExist)
{
    auto& grabHandle = get<ui::GrabHandle> ("grab");
    auto& grabSeconds = get<ui::Segmented> ("grabSeconds");
    fullTicks (1);
    // Nothing has been captured or played yet, so there is nothing to drag and the cursor must not
    // promise it.
    EXPECT_EQ (grabHandle.secondsAvailable, 0.0);
    EXPECT_EQ (grabHandle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::bars, 0.0f); // two bars: 4 s
    processor.getPublished().requestCapture();
    // The history holds what played once the capture was ready: run up to that
    // block's end, then 7.34 s more in blocks that end there exactly.
    for (int i = 0; i < 1000 && processor.getPublished().captureStatus() != CaptureStatus::ready; ++i)
        sim.run (signals::sine (2, 320, 220.0, 48000.0));
    ASSERT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
    const double before = processor.grabSecondsAvailable();
    // Plays only what is missing to 7.34 seconds, as some history may already exist. The 0.5
    // rounds to the nearest sample. 7.34 seconds are 352320 samples, or 1101 blocks of 320.
    sim.run (signals::sine (2, static_cast<int> ((7.34 - before) * 48000.0 + 0.5), 220.0, 48000.0), { 320 });
    ASSERT_NEAR (processor.grabSecondsAvailable(), 7.34, 1e-6);

    // The argument is a position across the control, so 5 pixels from the right edge falls in the
    // last of its three segments.
    grabSeconds.selectAt (static_cast<float> (grabSeconds.getWidth()) - 5.0f); // "32 s"
    EXPECT_EQ (static_cast<int> (processor.getParameterTree().state.getProperty ("grabSeconds")), 32);
    fullTicks (1);
    // The handle offers the smaller of the choice and the history, in tenths: 7.34 becomes 7.3.
    EXPECT_DOUBLE_EQ (grabHandle.secondsAvailable, 7.3);
    EXPECT_EQ (grabHandle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    grabSeconds.selectAt (2.0f); // "8 s" is less than what exists
    fullTicks (1);
    // Both 8 and 32 exceed the 7.34 seconds held, so the offer stays the same while the stored
    // choice changes.
    EXPECT_DOUBLE_EQ (grabHandle.secondsAvailable, 7.3);
    EXPECT_EQ (grabSeconds.getSelectedIndex(), 0);
    EXPECT_EQ (static_cast<int> (processor.getParameterTree().state.getProperty ("grabSeconds")), 8);

    // A new panel selects what the state holds.
    processor.getParameterTree().state.setProperty ("grabSeconds", 32, nullptr);
    // Built without a tick, which shows that the constructor itself reads the stored choice.
    SolvarPanel second (processor);
    EXPECT_EQ (find<ui::Segmented> (second, "grabSeconds").getSelectedIndex(), 2);
    EXPECT_DOUBLE_EQ (find<ui::FooterPlate> (second, "footer").grabChosenSeconds(), 32.0);
}

TEST_F (Panel, PaintedAreasHaveHintsOfTheirOwn)
{
    struct Case
    {
        juce::Point<int> at;
        const char* startsWith;
    };
    // Several points sit right at an edge, so moving a readout by one pixel fails here: the status
    // hint still applies at x 523 but not at 524.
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
        // Any text starts with an empty string, so the places without a hint need an exact
        // comparison.
        if (juce::String (c.startsWith).isEmpty())
            EXPECT_EQ (tip, "") << c.at.toString();
        else
            EXPECT_TRUE (tip.startsWith (c.startsWith)) << c.at.toString() << " " << tip;
    }
}

TEST_F (Panel, PaintsGripsAndTheStatusInTheirColours)
{
    auto& p = *panel;
    const auto theme = ui::darkTheme();
    setParameter (processor, ids::trigger, 1.0f);
    get<juce::TextButton> ("captureButton").onClick();
    // One second of an eight-second capture, so it is still recording when the panel is painted.
    sim.run (signals::sine (2, 48000, 220.0, 48000.0));
    fullTicks (1);
    const juce::Point<int> title{ plate ("gate").plateArea().getX() + 20, 574 };
    p.mouseDown (mouseAt (p, title, title)); // lifts the Gate plate

    // The same size as the panel and unscaled, so a pixel's position in the image is its position
    // on the panel.
    juce::Image image (juce::Image::ARGB, 1016, 780, true);
    {
        juce::Graphics g (image);
        p.paintEntireComponent (g, true);
    }
    // Allows a difference of 2 in 255 per channel, for the rounding that blending brings.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
               std::abs (a.getBlue() - b.getBlue()) <= 2;
    };
    for (size_t e = 0; e < 3; ++e)
    {
        const auto area = plate (e).plateArea();
        const auto grip = image.getPixelAt (area.getX() + 6, area.getY() + 22);
        // The Gate, effect 1, is being held, and only its grip takes the bright accent; the other
        // two keep the resting colour.
        const auto expected = e == 1 ? theme.accentLight : theme.textSecondary;
        EXPECT_TRUE (near (grip, expected)) << e << " " << grip.toString();
    }

    // The status value "RECORDING" is drawn in the recording red, right-aligned in its screen.
    int red = 0;
    // Looks at the right part of the status screen. The letters' smoothed edges are blends that do
    // not match, so the count asks for a few solid pixels and not for a shape.
    for (int y = 735; y < 750; ++y)
        for (int x = 420; x < 522; ++x)
            red += near (image.getPixelAt (x, y), juce::Colour (0xffe5484d)) ? 1 : 0;
    EXPECT_GT (red, 10);
    p.mouseUp (mouseAt (p, title, title));
}

TEST_F (Panel, ThePlatesLayersAreRedrawnOnlyWhenTheOrderTheDragOrThePixelScaleChanges)
{
    auto& p = *panel;
    juce::Image image (juce::Image::ARGB, 1016, 780, true);
    // Painting at another scale stands for a window on a display with another pixel density.
    const auto paintAt = [&] (float scale)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        p.paintEntireComponent (g, true);
    };
    // Adds up the count of every plate in the tree, so an unchanged sum means that none was
    // redrawn between two readings.
    const auto builds = [&]
    {
        int n = 0;
        for (const auto* plate : allOfType<ui::Plate> (p))
            n += plate->layerBuildsForTests();
        return n;
    };
    auto& header = get<ui::HeaderPlate> ("header");
    // The first paint has to build the layers; the readings that follow are compared with this
    // one.
    paintAt (1.0f);
    const int first = builds();
    paintAt (1.0f);
    p.timerCallback(); // ticks repaint areas, they do not redraw layers
    p.timerCallback();
    paintAt (1.0f);
    EXPECT_EQ (builds(), first);

    setParameter (processor, ids::fxOrder, 4.0f);
    fullTicks (1);
    // Taken before the repaint, so that a rise in the total can be pinned on the effect row and
    // not on the header.
    const int headerBuilds = header.layerBuildsForTests();
    paintAt (1.0f);
    const int reordered = builds();
    EXPECT_GT (reordered, first);
    paintAt (1.0f);
    EXPECT_EQ (builds(), reordered);
    EXPECT_EQ (header.layerBuildsForTests(), headerBuilds) << "the header was redrawn for a change in the effect row";
    // Layers are kept as pixels, so ones made for another scale cannot be reused sharply and must
    // be built again.
    paintAt (0.85f);
    const int rescaled = builds();
    EXPECT_GT (rescaled, reordered);
    // In order 4 the Space plate no longer stands at the left end, so its position is looked up.
    const juce::Point<int> title{ plate ("space").plateArea().getX() + 20, 574 };
    p.mouseDown (mouseAt (p, title, title));
    paintAt (0.85f);
    const int lifted = builds();
    EXPECT_GT (lifted, rescaled);
    paintAt (0.85f);
    // A held plate is cached as well: holding it still costs no further redraw.
    EXPECT_EQ (builds(), lifted);
    p.mouseUp (mouseAt (p, title, title));
}

TEST_F (Panel, AnyGrabLengthAProjectHoldsSelectsOneOfTheThree)
{
    struct Case
    {
        juce::var stored;
        int index;
    };
    // Up to 8 selects the first length, 32 and above the last, and what lies between the middle
    // one, so both 9 and 31 give 16 seconds. Text that is no number, a missing value and numbers
    // too large for an integer fall back to the first. The values are mostly strings because a
    // saved project may hold the property as text.
    const Case cases[] = {
        { "8", 0 },         { "9", 1 },   { "16", 1 }, { "31", 1 },   { "32", 2 },    { "64", 2 },
        { "-5", 0 },        { "abc", 0 }, { "", 0 },   { "16.9", 1 }, { 1.0e300, 0 }, { "99999999999999999999999", 0 },
        { juce::var(), 0 },
    };
    for (const auto& c : cases)
    {
        processor.getParameterTree().state.setProperty ("grabSeconds", c.stored, nullptr);
        // The stored value is read when a panel is built, so each case needs a new one.
        SolvarPanel reopened (processor);
        EXPECT_EQ (find<ui::Segmented> (reopened, "grabSeconds").getSelectedIndex(), c.index) << c.stored.toString();
    }
}

TEST_F (Panel, TheWellsShowTheirBrushedGlassWhole)
{
    auto& p = *panel;
    const auto theme = ui::darkTheme();
    juce::Image image (juce::Image::ARGB, 1016, 780, true);
    {
        juce::Graphics g (image);
        p.paintEntireComponent (g, true);
    }
    // A point in each well left of its first knob and below the top shadow:
    // nothing but the glass picture lies there.
    const std::array<juce::Rectangle<int>, 4> wells{ ui::layout::grainWell, plate ("space").wellArea(),
                                                     plate ("gate").wellArea(), plate ("delay").wellArea() };
    for (size_t i = 0; i < wells.size(); ++i)
    {
        // Draws the glass alone for a well of the same size, as the reference to compare with.
        const auto glassImage = ui::faces::makeGlass (wells[i], theme);
        ASSERT_TRUE (glassImage.isValid());
        // Three heights, near the top, in the middle and near the bottom: 30, 58 and 104 in an
        // effect well, which is 116 tall. A picture cut short or shifted would differ at one of
        // them.
        for (const int dy : { 30, wells[i].getHeight() / 2, wells[i].getHeight() - 12 })
        {
            const juce::Point<int> at (wells[i].getX() + 3, wells[i].getY() + dy);
            const auto drawn = image.getPixelAt (at.x, at.y);
            // The picture's own origin is the well's corner, so the point 3 across and dy down is
            // the one read from the panel above.
            const auto glass = glassImage.getPixelAt (3, dy);
            EXPECT_NEAR (drawn.getRed(), glass.getRed(), 2) << i << " " << at.toString() << " " << drawn.toString();
            EXPECT_NEAR (drawn.getGreen(), glass.getGreen(), 2) << i << " " << at.toString() << " " << drawn.toString();
            EXPECT_NEAR (drawn.getBlue(), glass.getBlue(), 2) << i << " " << at.toString() << " " << drawn.toString();
        }
    }
}

TEST_F (Panel, APlateRedrawnAfterAChangeLooksAsIfTheWholeFaceWereDrawnAfresh)
{
    for (const float scale : { 1.0f, 0.85f, 1.25f })
    {
        const auto paint = [scale] (SolvarPanel& target)
        {
            // A fixed clock gives both panels the same moment in whatever the capture plate draws
            // by time.
            find<ui::CapturePlate> (target, "capturePlate").clock = [] { return 10.0; };
            juce::Image image (juce::Image::ARGB, 1016, 780, true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            target.paintEntireComponent (g, true);
            return image;
        };
        // The pass before left another order in the processor, so each scale starts again from 0.
        setParameter (processor, ids::fxOrder, 0.0f);
        SolvarPanel p (processor);
        // Fills the layers first, so that the later paints are redraws of an existing face and not
        // first drawings.
        paint (p);
        // Lift a plate, drag it to a new order and let go: only the row's layers are drawn again.
        const juce::Point<int> title{ 88 + 20, 574 };
        p.mouseDown (mouseAt (p, title, title));
        // A paint after each step matters: it makes the layers of the lifted state exist, so that
        // leftovers from it could show in the final picture.
        paint (p);
        // x 500 is past the Gate's centre but short of the Delay's, which gives order 2: Gate,
        // Space, Delay.
        p.mouseDrag (mouseAt (p, { 500, title.y }, title));
        paint (p);
        p.mouseUp (mouseAt (p, { 500, title.y }, title));
        // If the drag had changed nothing, the comparison below would prove nothing.
        ASSERT_NE (order(), 0);
        const auto redrawn = paint (p);

        // Built on the same processor, so it shows the same state, but it has no layers from
        // before.
        SolvarPanel fresh (processor);
        const auto whole = paint (fresh);
        int differing = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                differing += redrawn.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
        // No tolerance here: both pictures come from the same drawing code at the same scale and
        // must agree in each pixel.
        EXPECT_EQ (differing, 0) << "at " << scale;
    }
}

TEST_F (Panel, WhatAPeerRepaintsOfEachChangeMatchesAFreshDrawingOfTheFace)
{
    // The panel is buffered as a window's peer buffers it: only the areas
    // repainted since the last paint are drawn again into the kept image.
    const auto fixClock = [] (SolvarPanel& target)
    { find<ui::CapturePlate> (target, "capturePlate").clock = [] { return 10.0; }; };
    const auto paint = [] (SolvarPanel& target, float scale)
    {
        // Large enough for the whole panel at the largest scale tried: 1016 by 780 times 1.25.
        juce::Image image (juce::Image::ARGB, 1270, 975, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        target.paintEntireComponent (g, true);
        return image;
    };
    const auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };
    // One step of the sequence: a name for the failure message and the action, which gets the
    // panel under test for the steps that use the mouse.
    struct Change
    {
        const char* what;
        std::function<void (SolvarPanel&)> make;
    };
    // Valid for as long as the Space stands first, which holds until the host's order is changed,
    // after the mouse steps.
    const juce::Point<int> spaceTitle{ 88 + 20, 574 };
    // The steps run in this order on one panel and build on each other. The third leaves the plate
    // lifted and the fourth releases it, so the two must stay together, and the host's order comes
    // after them because the plates do not follow it during a drag.
    const std::vector<Change> changes{
        { "the space switch", [&] (SolvarPanel&) { setParameter (processor, ids::spaceOn, 1.0f); } },
        { "the texture", [&] (SolvarPanel&) { setParameter (processor, ids::texture, 1.0f); } },
        { "a value under the lifted plate",
          [&] (SolvarPanel& p)
          {
              p.mouseDown (mouseAt (p, spaceTitle, spaceTitle));
              setParameter (processor, ids::reverb, 90.0f);
              setParameter (processor, ids::spaceOn, 0.0f);
          } },
        { "letting go", [&] (SolvarPanel& p) { p.mouseUp (mouseAt (p, spaceTitle, spaceTitle)); } },
        { "the host's order", [&] (SolvarPanel&) { setParameter (processor, ids::fxOrder, 5.0f); } },
        { "the delay and gate switches",
          [&] (SolvarPanel&)
          {
              setParameter (processor, ids::delayOn, 1.0f);
              setParameter (processor, ids::gateOn, 1.0f);
          } },
        { "the mode", [&] (SolvarPanel&) { setParameter (processor, ids::mode, 1.0f); } },
    };
    for (const float scale : { 1.0f, 0.85f, 1.25f })
    {
        // The steps leave the parameters changed, so each scale sets back those that the steps
        // switch before a new panel is made.
        setParameter (processor, ids::fxOrder, 0.0f);
        for (const auto* id : { &ids::spaceOn, &ids::gateOn, &ids::delayOn, &ids::texture, &ids::mode })
            setParameter (processor, *id, 0.0f);
        SolvarPanel p (processor);
        fixClock (p);
        p.setBufferedToImage (true);
        // Fills the buffer; from here on only areas marked for repainting are drawn again.
        paint (p, scale);
        for (const auto& change : changes)
        {
            change.make (p);
            // One full tick, so the panel has seen the change and asked for its repaints. An area
            // it forgot to mark would keep its old pixels and differ from the fresh panel.
            for (int i = 0; i < 2; ++i)
                p.timerCallback();
            const auto kept = paint (p, scale);

            SolvarPanel fresh (processor);
            fixClock (fresh);
            // A new panel knows nothing of the drag on the other one, so the same press puts it in
            // the same state before the two are compared.
            if (find<ui::EffectPlate> (p, "space").isLifted())
                fresh.mouseDown (mouseAt (fresh, spaceTitle, spaceTitle));
            for (int i = 0; i < 2; ++i)
                fresh.timerCallback();
            EXPECT_EQ (differing (kept, paint (fresh, scale)), 0) << "after " << change.what << " at " << scale;
            // Ends the press on the fresh panel before it is destroyed; the panel under test keeps
            // its own until the next step.
            if (find<ui::EffectPlate> (fresh, "space").isLifted())
                fresh.mouseUp (mouseAt (fresh, spaceTitle, spaceTitle));
        }
    }
}
