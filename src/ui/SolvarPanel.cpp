#include "SolvarPanel.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "ui/Fonts.h"
#include "vosk/SettingsFile.h"

#include <cmath>

namespace
{
struct KnobRow
{
    const juce::String* id;
    const char* caption;
    const char* hint;
};

// The knobs in panel order: the eight grain knobs, the effects' knobs, the two gains.
const std::array<KnobRow, SolvarPanel::numKnobs> knobRows{ {
    { &ids::stretch, "STRETCH",
      "How many times longer the capture plays: 1x is the original length, 32x is thirty-two times longer. Below 1x "
      "it plays faster. Starts at 4x." },
    { &ids::grain, "GRAIN",
      "The length of each grain, 2 to 500 ms. Long grains blur together; short ones sound grainy and, in Hard, turn "
      "into a rhythm." },
    { &ids::jitter, "JITTER",
      "Moves each grain's start by a random amount around the read head. A little loosens the pattern of the grains; "
      "a lot smears the timing." },
    { &ids::mix, "MIX",
      "The blend of the original input and the stretched sound. 100 % is only the stretch and 0 % only the input. "
      "The effects act on the stretched part." },
    { &ids::edge, "EDGE",
      "The fade at each end of a Hard grain. Short edges click and buzz; long ones fade each slice in and out. It "
      "does nothing in Smooth." },
    { &ids::scatter, "SCATTER", "The chance that a grain is dropped or repeated. At 0 % every grain plays." },
    { &ids::pitchScatter, "PITCH SCATTER",
      "Detunes each grain by a random amount, up to this many semitones either way." },
    { &ids::spread, "SPREAD", "Throws each grain to a different place in the stereo field. At 0 % nothing is moved." },
    { &ids::reverb, "REVERB",
      "How much reverb is mixed in. Choose the type with the box above. Works while Space is switched on." },
    { &ids::diffuse, "DIFFUSE",
      "Smears the sound before the reverb, so attacks blur into the tail. Works while Space is switched on." },
    { &ids::gateLength, "LENGTH",
      "How much of each open step stays open, 5 to 100 %. Works while Gate is switched on." },
    { &ids::gateDepth, "DEPTH",
      "How far the closed steps drop. At 100 % they are silent; at 0 % the gate does nothing. Works while Gate is "
      "switched on." },
    { &ids::gateEdge, "EDGE",
      "How long the gate's gain takes to move. Short is percussive; long rounds each step off. Works while Gate is "
      "switched on." },
    { &ids::delayFeedback, "FEEDBACK",
      "How much of each echo returns, up to 95 %. The loop cannot run away. Works while Delay is switched on." },
    { &ids::delayTone, "TONE",
      "A low-pass on the echoes, so each repeat is darker than the last. Works while Delay is switched on." },
    { &ids::delayMix, "MIX",
      "How loud the echoes are against the sound. At 0 % there are no echoes. Works while Delay is switched on." },
    { &ids::inGain, "GAIN",
      "The level into SOLVAR, before the capture, from -24 to +24 dB. It changes what is captured and what the dry "
      "part of Mix carries." },
    { &ids::outGain, "GAIN",
      "The final level, after everything else, from -24 to +24 dB. Turn it down if a heavy setting runs hot." },
} };

const char* const resetSuffix = " Double-click to reset it.";
const char* const reorderHint = "Press here and drag sideways to move this effect. Space, Gate and Delay can run in "
                                "any of six orders, and the arrows between the plates follow.";

constexpr std::array<double, 3> grabChoices{ 8.0, 16.0, 32.0 };
constexpr float greyedAlpha = 0.4f;

// Which knobs each switch greys out, by knob index.
struct Greying
{
    const juce::String* switchId;
    std::array<int, 3> knobs;
    int count;
};
const std::array<Greying, 4> greying{ {
    { &ids::texture, { 4, 0, 0 }, 1 },
    { &ids::spaceOn, { 8, 9, 0 }, 2 },
    { &ids::gateOn, { 10, 11, 12 }, 3 },
    { &ids::delayOn, { 13, 14, 15 }, 3 },
} };

juce::String latestVersionOf (const SolvarProcessor& processor)
{
    return processor.getUpdateCheck().latestVersion();
}
} // namespace

SolvarPanel::HintWindow::HintWindow (juce::Component* parent)
    : juce::TooltipWindow (parent, hintDelayMs)
{
    // The look and feel draws rounded hints; an opaque window would show black corners.
    setOpaque (false);
}

juce::String SolvarPanel::HintWindow::getTipFor (juce::Component& c)
{
    return enabled ? juce::TooltipWindow::getTipFor (c) : juce::String();
}

SolvarPanel::SolvarPanel (SolvarProcessor& p)
    : processor (p)
    , tree (p.getParameterTree())
    , inputMeter ("IN", p.getPublished().inputPeaks, ui::LevelMeter::Side::input)
    , outputMeter ("OUT", p.getPublished().outputPeaks, ui::LevelMeter::Side::output)
{
    lookAndFeel.applyTheme (theme);
    setLookAndFeel (&lookAndFeel);
    buildControls();
    setSize (ui::layout::baseWidth, ui::layout::baseHeight);
    applyTheme();
    timerCallback();
    startTimer (timerIntervalMs);
}

SolvarPanel::~SolvarPanel()
{
    stopTimer();
    // Every child draws with the panel's look and feel: let go of it before any of them dies.
    setLookAndFeel (nullptr);
}

void SolvarPanel::buildControls()
{
    gearButton.setName ("settings");
    gearButton.setTooltip ("Settings: the window size (Small, Medium or Large), and About SOLVAR.");
    gearButton.onClick = [this] { showSettingsMenu(); };
    gearButton.updateMark = latestVersionOf (processor).isNotEmpty();
    addAndMakeVisible (gearButton);

    fxOrder = parameterOrder();

    helpButton.setName ("help");
    helpButton.setTooltip ("Help is on: hover over any control to see what it does. Click to switch it off.");
    helpButton.setClickingTogglesState (true);
    const bool shown = vosk::showHintsFrom (vosk::readSettings().get());
    hints.enabled = shown;
    helpButton.setToggleState (shown, juce::dontSendNotification);
    helpButton.onClick = [this] { setHintsShown (helpButton.getToggleState()); };
    addAndMakeVisible (helpButton);

    aboutPanel.hostName = juce::PluginHostType().getHostDescription();
    aboutPanel.onClose = [this] { aboutPanel.setVisible (false); };
    aboutPanel.repaint();
    addChildComponent (aboutPanel);

    resetButton.setTooltip ("Double-click to put every knob, switch and choice back to its starting value, effects "
                            "included. Host or Manual and the capture length stay as they are. There is no undo.");
    resetButton.onReset = [this] { resetAll(); };
    addAndMakeVisible (resetButton);

    grabSecondsBox.addItemList ({ "8 s", "16 s", "32 s" }, 1);
    // The property comes back from the host's project as text: read it without
    // trusting its length or form.
    const auto stored = vosk::leadingInteger (tree.state.getProperty ("grabSeconds", 16).toString());
    grabSecondsBox.setSelectedItemIndex (stored < 9 ? 0 : (stored >= 32 ? 2 : 1), juce::dontSendNotification);
    grabSecondsBox.onChange = [this]
    { tree.state.setProperty ("grabSeconds", juce::roundToInt (grabChosenSeconds()), nullptr); };
    grabSecondsSelector.setTooltip ("How much to take: the last 8, 16 or 32 seconds.");
    grabHandle.setTooltip ("Drag the last 8, 16 or 32 seconds of what SOLVAR played onto a track in your DAW. Capture "
                           "first, then let it play: it takes what you heard, automation and effect tails included. "
                           "Files are saved in your Music folder, in SOLVAR Grabs.");
    grabHandle.makeFile = [this] { return processor.writeGrabFile (grabChosenSeconds()); };
    addAndMakeVisible (grabHandle);
    addAndMakeVisible (grabSecondsSelector);

    inputMeter.setTooltip ("Peak level going into SOLVAR, after the left GAIN knob. The figure on top is the loudest "
                           "peak since you last clicked it. Click to clear it.");
    outputMeter.setTooltip ("Peak level leaving SOLVAR, after everything else. Teal below -12 dB, amber to -3 dB, red "
                            "above. Click to clear the figure on top.");
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& k = knobs[i];
        const auto& row = knobRows[i];
        k.id = row.id;
        k.caption = row.caption;
        const bool gain = i >= 16;
        k.slider.setTooltip (juce::String (row.hint) + resetSuffix);
        k.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        k.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, gain ? 58 : 90, 18);
        addAndMakeVisible (k.slider);
        if (tree.getParameter (*row.id) != nullptr)
            k.attachment =
                std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, *row.id, k.slider);
        k.label.setText (row.caption, juce::dontSendNotification);
        k.label.setFont (ui::Fonts::caption (9.5f));
        k.label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (k.label);
    }

    const std::array<std::pair<juce::ComboBox*, const juce::String*>, 7> boxes{ {
        { &triggerBox, &ids::trigger },
        { &modeBox, &ids::mode },
        { &textureBox, &ids::texture },
        { &barsBox, &ids::bars },
        { &spaceTypeBox, &ids::spaceType },
        { &gatePresetBox, &ids::gatePreset },
        { &delayTimeBox, &ids::delayTime },
    } };
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        auto& [box, id] = boxes[i];
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (*id)))
            box->addItemList (choice->choices, 1);
        if (i >= 4)
            addAndMakeVisible (*box);
        if (tree.getParameter (*id) != nullptr)
            boxAttachments[i] =
                std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, *id, *box);
    }
    triggerSelector.setTooltip ("Host: Capture arms and recording starts at the next bar line of your DAW. Manual: it "
                                "records the moment you press Capture.");
    barsSelector.setTooltip ("How much to capture, in bars of your DAW's tempo: 2, 4, 8 or 16.");
    modeSelector.setTooltip ("Pitch-lock keeps the pitch while the sound lengthens. Varispeed lets the pitch fall as "
                             "the sound gets longer, like a slowed tape.");
    textureSelector.setTooltip ("Smooth blends overlapping grains into one stream. Hard lays them end to end with "
                                "almost no fade, so each is heard as a chopped slice.");
    spaceTypeBox.setTooltip ("The reverb type. Hall has a tail of about 3 seconds, Plate 1.8 and Room half a second.");
    gatePresetBox.setTooltip ("The rhythm the gate follows: straight divisions, offbeats, dotted and triplet values, "
                              "and clave and dance patterns. The arrows step through the list.");
    delayTimeBox.setTooltip ("The delay time, synced to your DAW's tempo from 1/16 to 1/2, with triplet and dotted "
                             "values, so the echoes land on the beat.");
    for (auto* selector : { &triggerSelector, &modeSelector, &textureSelector, &barsSelector })
        addAndMakeVisible (*selector);

    const std::array<std::tuple<ui::PowerButton*, const juce::String*, const char*>, 3> powers{ {
        { &spacePower, &ids::spaceOn, "Switches Space, the reverb, on or off. Its knobs grey out while it is off." },
        { &gatePower, &ids::gateOn,
          "Switches Gate, the rhythm patterns, on or off. Its knobs grey out while it is off." },
        { &delayPower, &ids::delayOn, "Switches Delay on or off. Its knobs grey out while it is off." },
    } };
    for (size_t i = 0; i < powers.size(); ++i)
    {
        auto& [button, id, hint] = powers[i];
        button->setName ("power");
        button->setTooltip (hint);
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
        if (tree.getParameter (*id) != nullptr)
            powerAttachments[i] =
                std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, *id, *button);
    }

    const std::array<std::tuple<juce::TextButton*, const juce::String*, const char*>, 5> toggles{ {
        { &freezeButton, &ids::freeze,
          "Stops the read head, so the grains keep sounding but from one spot in the capture." },
        { &syncButton, &ids::sync,
          "Snaps Stretch to 1/4, 1/2, 1, 2, 4, 8, 16 or 32, so the stretched sound lasts a whole number of captures." },
        { &reverseButton, &ids::reverse, "Plays the capture backwards. The timing is mirrored along with the sound." },
        { &pingPongButton, &ids::delayPing, "Alternates the echoes between left and right." },
        { &autoLevelButton, &ids::level,
          "Auto level: keeps the sound as loud after Space, Gate and Delay as it was before them, so a reverb does "
          "not swell it and a gate does not thin it. Slow, and within 9 dB either way." },
    } };
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        auto& [button, id, hint] = toggles[i];
        button->setTooltip (hint);
        button->setClickingTogglesState (true);
        button->onStateChange = [this, b = button] { styleLitButton (*b); };
        addAndMakeVisible (*button);
        if (tree.getParameter (*id) != nullptr)
            toggleAttachments[i] =
                std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, *id, *button);
    }

    captureButton.setTooltip ("Records 2, 4, 8 or 16 bars of what reaches SOLVAR. Manual starts at once; Host waits "
                              "for the next bar line. Capturing again replaces the old capture. SOLVAR makes sound "
                              "only while your DAW's transport runs.");
    captureButton.onClick = [this] { processor.getPublished().requestCapture(); };
    captureButton.getProperties().set ("bigText", true);
    addAndMakeVisible (captureButton);

    previousPattern.setName ("previous");
    previousPattern.setTooltip ("The previous gate pattern. Stepping also switches the gate on.");
    previousPattern.onClick = [this] { stepGate (-1); };
    nextPattern.setName ("next");
    nextPattern.setTooltip ("The next gate pattern. Stepping also switches the gate on.");
    nextPattern.onClick = [this] { stepGate (+1); };
    addAndMakeVisible (previousPattern);
    addAndMakeVisible (nextPattern);
}

void SolvarPanel::applyTheme()
{
    lookAndFeel.applyTheme (theme);
    gearButton.theme = theme;
    helpButton.theme = theme;
    aboutPanel.theme = theme;
    inputMeter.theme = theme;
    outputMeter.theme = theme;
    for (auto* s : { &grabSecondsSelector, &triggerSelector, &modeSelector, &textureSelector, &barsSelector })
        s->theme = theme;
    for (auto* b : { &spacePower, &gatePower, &delayPower })
        b->theme = theme;
    previousPattern.theme = theme;
    nextPattern.theme = theme;
    resetButton.theme = theme;
    grabHandle.theme = theme;
    for (auto* c : std::initializer_list<juce::Component*>{
             &gearButton, &helpButton, &aboutPanel, &inputMeter, &outputMeter, &grabSecondsSelector, &triggerSelector,
             &modeSelector, &textureSelector, &barsSelector, &spacePower, &gatePower, &delayPower, &previousPattern,
             &nextPattern, &resetButton, &grabHandle })
        c->repaint();

    for (auto& k : knobs)
    {
        k.slider.setColour (juce::Slider::textBoxTextColourId, theme.accentBright);
        k.label.setColour (juce::Label::textColourId, theme.textSecondary);
    }
    for (auto* b : { &captureButton, &freezeButton, &syncButton, &reverseButton, &pingPongButton, &autoLevelButton })
        styleLitButton (*b);
    sendLookAndFeelChange();
    repaint();
}

void SolvarPanel::styleLitButton (juce::TextButton& button, const ui::Theme& theme)
{
    const bool on = button.getToggleState();
    const auto fill = on ? theme.accent : theme.well;
    const auto text = on ? theme.accentLight : theme.textSecondary;
    button.setColour (juce::TextButton::buttonColourId, fill);
    button.setColour (juce::TextButton::buttonOnColourId, fill);
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text);
}

void SolvarPanel::stepGate (int direction)
{
    const int n = gatePresetBox.getNumItems();
    if (n < 1)
        return;
    const int index = (direction + n + gatePresetBox.getSelectedItemIndex()) % n;
    gatePresetBox.setSelectedId (gatePresetBox.getItemId (index), juce::sendNotificationSync);
    if (parameterValue (ids::gateOn, 1.0f) < 0.5f)
        setParameterInGesture (ids::gateOn, 1.0f);
}

void SolvarPanel::resetAll()
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || ranged->paramID == ids::trigger || ranged->paramID == ids::bars ||
            ranged->paramID == ids::capture)
            continue;
        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (ranged->getDefaultValue());
        ranged->endChangeGesture();
    }
    repaint();
}

void SolvarPanel::setHintsShown (bool shown)
{
    hints.enabled = shown;
    if (!shown)
        hints.hideTip();
    vosk::updateSettings ([shown] (juce::XmlElement& settings)
                          { settings.setAttribute ("showHints", shown ? "1" : "0"); });
}

juce::String SolvarPanel::tipAt (juce::Point<int> p) const
{
    for (int e = 0; e < 3; ++e)
        if (ui::layout::grabZone (e, fxPlates[static_cast<size_t> (e)]).contains (p))
            return reorderHint;

    const auto centre = footerArea.getCentre().toFloat();
    const auto x = static_cast<float> (p.x), y = static_cast<float> (p.y);
    const bool inReadoutRow = y >= centre.y - 11.0f && y < centre.y + 11.0f;
    if (inReadoutRow && x >= centre.x - 180.0f && x < centre.x + 16.0f)
        return "Where the capture stands: EMPTY until you capture, ARMED while it waits for the bar line, RECORDING, "
               "then READY.";
    if (inReadoutRow && x >= centre.x + 30.0f && x < centre.x + 180.0f)
        return "How long the capture is, in seconds, at your DAW's tempo.";
    if (scopeArea.contains (p))
        return "The capture. The waveform draws as it records, and afterwards a read head marks where the stretched "
               "sound is playing from.";
    return {};
}

juce::String SolvarPanel::getTooltip()
{
    const auto local = getLocalPoint (nullptr, juce::Desktop::getMousePosition().toFloat());
    return tipAt (local.roundToInt());
}

double SolvarPanel::grabChosenSeconds() const
{
    const int index = std::clamp (grabSecondsBox.getSelectedItemIndex(), 0, 2);
    return grabChoices[static_cast<size_t> (index)];
}

SolvarPanel::Knob* SolvarPanel::knob (const juce::String& id)
{
    for (auto& k : knobs)
        if (k.id != nullptr && id == *k.id)
            return &k;
    return nullptr;
}

float SolvarPanel::parameterValue (const juce::String& id, float fallback) const
{
    if (const auto* raw = tree.getRawParameterValue (id))
        return raw->load (std::memory_order_relaxed);
    return fallback;
}

int SolvarPanel::parameterOrder() const
{
    return std::clamp (juce::roundToInt (parameterValue (ids::fxOrder, static_cast<float> (fxOrder))), 0, 5);
}

void SolvarPanel::setParameterInGesture (const juce::String& id, float plainValue)
{
    auto* p = tree.getParameter (id);
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    p->endChangeGesture();
}

void SolvarPanel::repaintClipped (juce::Rectangle<int> area)
{
    repaint (area.getIntersection (getLocalBounds()));
}

void SolvarPanel::timerCallback()
{
    const int now = tick++;
    if (now % 2 == 0)
    {
        refreshScope (false);
        return;
    }
    fullTick();
}

namespace
{
bool sameGrains (const ui::scope::Grain& a, const ui::scope::Grain& b) noexcept
{
    return a.start == b.start && a.span == b.span && a.progress == b.progress && a.edge == b.edge &&
           a.reversed == b.reversed;
}

// Whether two frames show the same picture, leaving the animation clock aside.
bool samePicture (const ui::scope::Frame& a, const ui::scope::Frame& b) noexcept
{
    return a.status == b.status && a.progress == b.progress && a.readHead == b.readHead && a.overview == b.overview &&
           std::equal (a.grains.begin(), a.grains.end(), b.grains.begin(), sameGrains) && a.history == b.history &&
           a.tempo == b.tempo && a.captureSeconds == b.captureSeconds && a.freeze == b.freeze &&
           a.spaceOn == b.spaceOn && a.reverb == b.reverb && a.diffuse == b.diffuse && a.delayOn == b.delayOn &&
           a.delayMix == b.delayMix && a.delayTime == b.delayTime && a.delayFeedback == b.delayFeedback &&
           a.delayPing == b.delayPing && a.stretch == b.stretch && a.grain == b.grain && a.reverse == b.reverse &&
           a.bars == b.bars && a.gateOn == b.gateOn;
}
} // namespace

void SolvarPanel::refreshScope (bool anyState)
{
    const auto frame = ui::scope::read (processor.getPublished(), tree, 0.0);
    const bool live = frame.status == CaptureStatus::recording || frame.status == CaptureStatus::ready;
    if (!anyState && !live)
        return;
    if (ui::scope::isAnimated (frame) || !samePicture (frame, shownScope))
    {
        repaintClipped (scopeArea);
        ++scopeRepaints;
    }
}

void SolvarPanel::fullTick()
{
    const auto& published = processor.getPublished();

    const int order = parameterOrder();
    if (order != fxOrder && draggedFx < 0)
    {
        fxOrder = order;
        layoutFxRow();
        repaint();
    }

    const bool update = latestVersionOf (processor).isNotEmpty();
    if (update != gearButton.updateMark)
    {
        gearButton.updateMark = update;
        gearButton.repaint();
    }

    for (const auto& rule : greying)
    {
        const bool on = parameterValue (*rule.switchId, 1.0f) > 0.5f;
        const float alpha = on ? 1.0f : greyedAlpha;
        for (int i = 0; i < rule.count; ++i)
        {
            auto& k = knobs[static_cast<size_t> (rule.knobs[static_cast<size_t> (i)])];
            k.slider.setEnabled (on);
            if (k.slider.getAlpha() != alpha)
                k.slider.setAlpha (alpha);
            if (k.label.getAlpha() != alpha)
                k.label.setAlpha (alpha);
        }
    }

    const auto& history = processor.getGrabHistory();
    const double available = history.length() > 0 ? processor.grabSecondsAvailable() : 0.0;
    const double offered = std::floor (10.0 * std::min (grabChosenSeconds(), available) + 0.5) / 10.0;
    if (offered != grabHandle.secondsAvailable)
    {
        grabHandle.secondsAvailable = offered;
        grabHandle.setMouseCursor (grabHandle.isReady() ? juce::MouseCursor::DraggingHandCursor
                                                        : juce::MouseCursor::NormalCursor);
        grabHandle.repaint();
    }

    const auto status = published.captureStatus();
    const bool recording = status == CaptureStatus::recording;
    const bool armed = status == CaptureStatus::armed;
    const auto progress = published.capture.progress.load (std::memory_order_relaxed);
    const juce::String captureText = recording ? "Rec " + juce::String (juce::roundToInt (100.0f * progress)) + "%"
                                     : armed   ? juce::String ("Armed")
                                               : juce::String ("Capture");
    if (captureButton.getButtonText() != captureText)
        captureButton.setButtonText (captureText);
    if (captureButton.getToggleState() != (recording || armed))
    {
        captureButton.setToggleState (recording || armed, juce::dontSendNotification);
        styleLitButton (captureButton);
    }

    static constexpr std::array<const char*, 4> statusNames{ "EMPTY", "RECORDING", "READY", "ARMED" };
    const juce::String statusName = statusNames[static_cast<size_t> (std::clamp (static_cast<int> (status), 0, 3))];
    const juce::String length =
        juce::String (published.captureLengthSeconds.load (std::memory_order_relaxed), 1) + " S";
    if (statusName != statusText || length != lengthText)
    {
        statusText = statusName;
        lengthText = length;
        repaintClipped (footerArea);
    }

    refreshScope (true);
}
