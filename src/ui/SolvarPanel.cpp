/*
 * Connects the plates to the processor by polling: a timer tick reads the parameters and the
 * published atomics and pushes plain values into the plates, which answer through callbacks set in
 * the constructor. Half of the ticks only refresh the scope, the others run fullTick(). The theme
 * is held here and copied outward by applyTheme(), so a change of colours has to go through that
 * method. fxOrder caches the order parameter, and draggedFx, negative when nothing is dragged,
 * decides whether a tick may lay the effect row out again.
 */
#include "SolvarPanel.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "ui/PanelLayout.h"
#include "vosk/SettingsFile.h"

namespace
{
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
    // An empty tip keeps the tooltip window blank, so help can be switched without destroying and
    // rebuilding the window.
    return enabled ? juce::TooltipWindow::getTipFor (c) : juce::String();
}

SolvarPanel::SolvarPanel (SolvarProcessor& p)
    : processor (p)
    , tree (p.getParameterTree())
    , presetSource (ui::presetTargetFor (p))
    , header (p)
    , capture (p)
    , stretch (tree)
    , space (tree, ui::layout::space)
    , gate (tree, ui::layout::gate)
    , delay (tree, ui::layout::delay)
    , footer (p)
    , inputColumn (p, ui::LevelMeter::Side::input)
    , outputColumn (p, ui::LevelMeter::Side::output)
{
    lookAndFeel.applyTheme (theme);
    setLookAndFeel (&lookAndFeel);

    header.windowSize = [this] { return windowSizeIndex; };
    header.onWindowSize = [this] (int index)
    {
        // Tested at call time because the editor sets the callback after this constructor; calling
        // an empty std::function would throw.
        if (onWindowSize)
            onWindowSize (index);
    };
    header.onAbout = [this] { showAbout(); };
    header.onHelp = [this] (bool shown) { setHintsShown (shown); };
    // The stored choice is put in place directly, since setHintsShown() would also send it back
    // through updateSettings().
    const bool shown = vosk::showHintsFrom (vosk::readSettings().get());
    hints.enabled = shown;
    header.showHelp (shown);
    footer.onReset = [this] { resetAll(); };

    // fxOrder and the child plates are in place before setSize() below, which calls resized().
    fxOrder = parameterOrder();
    for (auto* plate : plates())
    {
        plate->onLayerChanged = [this] (juce::Rectangle<int> area) { faceChanged (area); };
        addAndMakeVisible (plate);
    }
    addAndMakeVisible (inputColumn);
    addAndMakeVisible (outputColumn);

    aboutPanel.hostName = juce::PluginHostType().getHostDescription();
    aboutPanel.onClose = [this] { aboutPanel.setVisible (false); };
    aboutPanel.repaint();
    addChildComponent (aboutPanel);

    setSize (ui::layout::baseWidth, ui::layout::baseHeight);
    applyTheme();
    // tick starts at 1, so this call takes the odd branch and runs a full tick: the plates hold
    // real values before the timer first fires.
    timerCallback();
    startTimer (timerIntervalMs);
}

SolvarPanel::~SolvarPanel()
{
    // The Timer base is destroyed after the plates, so the timer is stopped by hand while they
    // still exist.
    stopTimer();
    // An open menu of the panel draws with its look and feel and would stay on
    // screen after the window: close it with the panel.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && &window->getLookAndFeel() == &lookAndFeel)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            break;
        }
    // Every child draws with the panel's look and feel: let go of it before any of them dies.
    setLookAndFeel (nullptr);
}

std::array<ui::Plate*, 7> SolvarPanel::plates() noexcept
{
    // The effects must stay at indices 3 to 5, in the order of the effects array: layerOrder()
    // rotates exactly that range.
    return { &header, &capture, &stretch, &space, &gate, &delay, &footer };
}

std::array<ui::Plate*, 7> SolvarPanel::layerOrder() noexcept
{
    // With draggedFx 0, space, gate, delay becomes gate, delay, space; with 1 it becomes space,
    // delay, gate; with 2 the rotation changes nothing, as delay is already last.
    auto order = plates();
    // The dragged effect lies over its neighbours: it moves behind the other two effects.
    if (draggedFx >= 0)
        std::rotate (order.begin() + 3 + draggedFx, order.begin() + 4 + draggedFx, order.begin() + 6);
    return order;
}

void SolvarPanel::applyTheme()
{
    lookAndFeel.applyTheme (theme);
    aboutPanel.theme = theme;
    aboutPanel.repaint();
    for (auto* plate : plates())
        plate->setTheme (theme);
    inputColumn.setTheme (theme);
    outputColumn.setTheme (theme);
    // Sent after the plates have their copies, so a component that reacts to the change finds the
    // new colours.
    sendLookAndFeelChange();
    repaint();
}

// Each parameter gets its own gesture, so the host sees a complete edit for each. Default and set
// value are both normalised to 0..1, so no conversion is needed. The effect order is not among the
// exceptions: a reset order reaches the row through the next full tick.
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
    // Takes down a hint that is on the screen already; the flag alone only stops later ones.
    if (!shown)
        hints.hideTip();
    vosk::updateSettings ([shown] (juce::XmlElement& settings)
                          { settings.setAttribute ("showHints", shown ? "1" : "0"); });
}

void SolvarPanel::showAbout()
{
    aboutPanel.setBounds (getLocalBounds());
    aboutPanel.setVisible (true);
    aboutPanel.toFront (true);
}

// Takes p in the panel's coordinates and passes it on unshifted. The first plate with a non-empty
// tip wins, so the order of the list is the priority.
juce::String SolvarPanel::tipAt (juce::Point<int> p) const
{
    // The effects' grab zones first: they lie in their plates' headers.
    for (const auto* plate : { static_cast<const ui::Plate*> (&space), static_cast<const ui::Plate*> (&gate),
                               static_cast<const ui::Plate*> (&delay), static_cast<const ui::Plate*> (&footer),
                               static_cast<const ui::Plate*> (&capture) })
        if (auto tip = plate->tipAt (p); tip.isNotEmpty())
            return tip;
    return {};
}

juce::String SolvarPanel::getTooltip()
{
    // The conversion from screen coordinates also undoes the scale the editor applies to the
    // panel.
    const auto local = getLocalPoint (nullptr, juce::Desktop::getMousePosition().toFloat());
    return tipAt (local.roundToInt());
}

int SolvarPanel::parameterOrder() const
{
    // The three effects have 3! = 6 orders, numbered 0 to 5. Rounding absorbs float error, and the
    // current order is the fallback value.
    return std::clamp (juce::roundToInt (ui::controls::valueOf (tree, ids::fxOrder, static_cast<float> (fxOrder))), 0,
                       5);
}

void SolvarPanel::timerCallback()
{
    const int now = tick++;
    // At 33 ms a tick, the scope moves about 30 times a second and everything else about 15 times.
    if (now % 2 == 0)
    {
        capture.showScope (ui::scope::read (processor.getPublished(), tree, 0.0), false);
        return;
    }
    fullTick();
}

void SolvarPanel::fullTick()
{
    const auto& published = processor.getPublished();

    const int order = parameterOrder();
    // Automation or a preset may change the order at any time. During a drag the row stays put,
    // and a remaining difference is picked up by the first full tick after it.
    if (order != fxOrder && draggedFx < 0)
    {
        fxOrder = order;
        layoutFxRow();
    }

    header.showUpdate (latestVersionOf (processor).isNotEmpty());
    header.showPreset (presetSource->status());

    const auto on = [this] (const juce::String& id) { return ui::controls::valueOf (tree, id, 1.0f) > 0.5f; };
    stretch.showTexture (on (ids::texture));
    space.showOn (on (ids::spaceOn));
    gate.showOn (on (ids::gateOn));
    delay.showOn (on (ids::delayOn));

    const auto& history = processor.getGrabHistory();
    footer.showGrabAvailable (history.length() > 0 ? processor.grabSecondsAvailable() : 0.0);

    const auto status = published.captureStatus();
    // Relaxed loads are enough because each value is shown by itself; one tick may combine values
    // from slightly different moments.
    capture.showCapture (status, published.capture.progress.load (std::memory_order_relaxed));
    static constexpr std::array<const char*, 4> statusNames{ "EMPTY", "RECORDING", "READY", "ARMED" };
    // The clamp keeps the index inside the table, whose order has to match the values of
    // CaptureStatus.
    footer.showCapture (statusNames[static_cast<size_t> (std::clamp (static_cast<int> (status), 0, 3))],
                        juce::String (published.captureLengthSeconds.load (std::memory_order_relaxed), 1) + " S");

    capture.showScope (ui::scope::read (published, tree, 0.0), true);
}
