// The Standalone application: the framework's window, player and options,
// with a tempo and meter for the application's own transport added to the
// options window and kept with the application's settings.
#include "PluginProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The framework's window, as its own application would include it.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

namespace
{
// Keys in the application's settings: store() writes them and applySavedTransport() reads them
// back, so renaming one orphans the values users have already saved.
const char* const tempoKey = "standaloneTempo";
const char* const numeratorKey = "standaloneMeterNumerator";
const char* const denominatorKey = "standaloneMeterDenominator";
// Each value doubles as its item ID in the denominator box, so none may be 0, which a JUCE combo
// box keeps for "nothing selected".
constexpr int denominators[] = { 1, 2, 4, 8, 16, 32 };

// Null when the holder has no processor or one of another type, since dynamic_cast of a null
// pointer gives null as well; callers check for it. The clock belongs to the processor, and a
// reset replaces the processor, so callers fetch the pointer anew and don't keep it.
StandaloneClock* clockOf (juce::StandalonePluginHolder& holder)
{
    auto* processor = dynamic_cast<SolvarProcessor*> (holder.processor.get());
    return processor != nullptr ? &processor->getStandaloneClock() : nullptr;
}

// The tempo and meter the settings hold, handed to the processor's clock.
void applySavedTransport (juce::StandalonePluginHolder& holder)
{
    auto* clock = clockOf (holder);
    if (clock == nullptr || holder.settings == nullptr)
        return;
    // The tempo travels as text and tempoFromSetting() turns it into a number; a meter key that
    // isn't there reads as 4, so a first run hands the clock 4/4.
    clock->set (StandaloneClock::tempoFromSetting (holder.settings->getValue (tempoKey)),
                holder.settings->getIntValue (numeratorKey, 4), holder.settings->getIntValue (denominatorKey, 4));
}

// The options window: the tempo and meter on top, then the framework's own
// device choices and its input mute.
class OptionsPanel : public juce::Component
{
public:
    // Shows the clock's present values and routes later edits to store(). The device selector
    // allows from no channels up to the given maxima, leaves out the MIDI choices, groups channels
    // in stereo pairs and keeps its advanced settings in view. The holder must outlive the panel,
    // which keeps a reference to it.
    OptionsPanel (juce::StandalonePluginHolder& holderToUse, int maxInputs, int maxOutputs)
        : holder (holderToUse)
        , devices (holder.deviceManager, 0, maxInputs, 0, maxOutputs, false, false, true, false)
    {
        auto* clock = clockOf (holder);
        tempo.setSliderStyle (juce::Slider::IncDecButtons);
        tempo.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 24);
        // Has to come before setValue(), because a slider clips to its current range: 120 set
        // against the initial range of 0 to 10 would be cut to 10. The limits equal minTempo and
        // maxTempo in Timing.h.
        tempo.setRange (20.0, 400.0, 0.1);
        // A slider notifies asynchronously by default, so without dontSendNotification this call
        // would reach onValueChange, set below, and count as an edit.
        tempo.setValue (clock != nullptr ? clock->tempo() : StandaloneClock::defaultTempo, juce::dontSendNotification);
        tempo.setTextValueSuffix (" BPM");
        tempo.onValueChange = [this] { store(); };
        // The item ID is the number itself, so store() can use getSelectedId() as the numerator
        // without a lookup.
        for (int n = 1; n <= 32; ++n)
            numerator.addItem (juce::String (n), n);
        for (const int d : denominators)
            denominator.addItem (juce::String (d), d);
        // The items must already be in the boxes, since an ID is looked up among them.
        numerator.setSelectedId (clock != nullptr ? clock->numerator() : 4, juce::dontSendNotification);
        denominator.setSelectedId (clock != nullptr ? clock->denominator() : 4, juce::dontSendNotification);
        numerator.onChange = denominator.onChange = [this] { store(); };

        // An attached label places itself to the left of its control and joins the same parent, so
        // neither the list below nor resized() handles it. The slash isn't attached and needs
        // both.
        tempoLabel.attachToComponent (&tempo, true);
        meterLabel.attachToComponent (&numerator, true);
        note.setText ("Without a host, bar lines count from when audio starts.", juce::dontSendNotification);
        note.setColour (juce::Label::textColourId, note.findColour (juce::Label::textColourId).withAlpha (0.7f));
        mute.setClickingTogglesState (true);
        // Button and holder now share one value, so a click mutes the input without a handler
        // here, and a change made elsewhere shows on the button.
        mute.getToggleStateValue().referTo (holder.shouldMuteInput);
        muteLabel.attachToComponent (&mute, true);
        for (auto* c :
             std::initializer_list<juce::Component*>{ &tempo, &numerator, &slash, &denominator, &note, &devices })
            addAndMakeVisible (c);
        // Left out, the button stays invisible, and resized() then gives it no row.
        if (holder.getProcessorHasPotentialFeedbackLoop())
            addAndMakeVisible (mute);
        // Promises that paint() covers every pixel, which its fillAll() does; a see-through
        // background would break that promise.
        setOpaque (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    // Cuts rows off the top in order and leaves the rest to the device selector. At
    // showOptions()'s 500 by 440 the controls start at x 175, with the labels to their left. With
    // rows of 24, the selector gets 440 - 24 - 86 = 330 in height, or 298 when the mute row shows.
    void resized() override
    {
        auto r = getLocalBounds().reduced (0, 12);
        const int row = devices.getItemHeight();
        const int left = getWidth() * 35 / 100;
        auto line = r.removeFromTop (row);
        tempo.setBounds (line.withTrimmedLeft (left).withWidth (160));
        r.removeFromTop (6);
        line = r.removeFromTop (row).withTrimmedLeft (left);
        numerator.setBounds (line.removeFromLeft (64));
        slash.setBounds (line.removeFromLeft (20));
        denominator.setBounds (line.removeFromLeft (64));
        note.setBounds (r.removeFromTop (row).withTrimmedLeft (left - 4));
        r.removeFromTop (8);
        if (mute.isVisible())
        {
            mute.setBounds (r.removeFromTop (row).withTrimmedLeft (left).withWidth (getWidth() * 60 / 100));
            r.removeFromTop (8);
        }
        devices.setBounds (r);
    }

private:
    // Runs on an edit of any of the three controls and passes on all three values: to the clock,
    // so the change applies at once, and to the settings for the next start. Either half is
    // skipped when its target is missing.
    void store()
    {
        const double bpm = tempo.getValue();
        const int beats = numerator.getSelectedId(), unit = denominator.getSelectedId();
        if (auto* clock = clockOf (holder))
            clock->set (bpm, beats, unit);
        if (holder.settings != nullptr)
        {
            holder.settings->setValue (tempoKey, bpm);
            holder.settings->setValue (numeratorKey, beats);
            holder.settings->setValue (denominatorKey, unit);
        }
    }

    // Must stay declared before devices, whose initialiser reads it; members are built in
    // declaration order.
    juce::StandalonePluginHolder& holder;
    juce::AudioDeviceSelectorComponent devices;
    juce::Slider tempo;
    juce::ComboBox numerator, denominator;
    juce::Label tempoLabel{ {}, "Tempo:" }, meterLabel{ {}, "Meter:" }, slash{ {}, "/" }, note,
        muteLabel{ {}, "Feedback Loop:" };
    juce::ToggleButton mute{ "Mute audio input" };
};

// Takes over the Options button from the framework's window: the first menu item opens
// OptionsPanel, the others go on to the framework's own handler.
class SolvarStandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    using StandaloneFilterWindow::StandaloneFilterWindow;

    void showOptions()
    {
        // Used when the processor has no main bus in that direction. Otherwise the bus's default
        // layout, not its current one, sets how many channels the panel offers.
        int inputs = 2, outputs = 2;
        if (auto* bus = pluginHolder->processor->getBus (true, 0))
            inputs = bus->getDefaultLayout().size();
        if (auto* bus = pluginHolder->processor->getBus (false, 0))
            outputs = bus->getDefaultLayout().size();
        auto content = std::make_unique<OptionsPanel> (*pluginHolder, inputs, outputs);
        content->setSize (500, 440);

        juce::DialogWindow::LaunchOptions options;
        // The dialog now owns the panel and deletes it on closing. The local pointer is null from
        // here on, which is why the colour below is read through options.content.
        options.content.setOwned (content.release());
        options.dialogTitle = "Audio/MIDI Settings";
        options.dialogBackgroundColour =
            options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        options.launchAsync();
    }

private:
    // The Options button: the framework's menu, with this window's options.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Audio/MIDI Settings, Tempo and Meter...");
        menu.addSeparator();
        // IDs 2 to 4 are passed to handleMenuResult(), so they must keep the framework's
        // numbering.
        menu.addItem (2, "Save current state...");
        menu.addItem (3, "Load a saved state...");
        menu.addSeparator();
        menu.addItem (4, "Reset to default state");
        // Returns at once and the choice arrives later, when the window may be gone; the
        // SafePointer then gives null. A result of 0 means the menu was dismissed.
        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [safe = juce::Component::SafePointer<SolvarStandaloneWindow> (this)] (int result)
                            {
                                auto* window = safe.getComponent();
                                if (window == nullptr || result == 0)
                                    return;
                                if (result == 1)
                                    window->showOptions();
                                else
                                    window->handleMenuResult (result);
                                if (result == 4) // a new processor: give it the transport again
                                    applySavedTransport (*window->pluginHolder);
                            });
    }
};

class SolvarStandaloneApp : public juce::JUCEApplication
{
public:
    // The storage parameters must be in place before initialise() asks for the user settings.
    SolvarStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The final false leaves the settings owned by properties, so properties must outlive the
        // window.
        window = std::make_unique<SolvarStandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);
        // The window's holder has made its processor by now, so there is a clock to set before the
        // window appears.
        applySavedTransport (*window->pluginHolder);
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The window goes first because it uses the settings; anything it writes while closing is
        // still caught by the save.
        window = nullptr;
        properties.saveIfNeeded();
    }

    // Saves the state, then quits only once no modal component is open. If some had to be
    // cancelled, it tries again after 100 ms, so that they can close before the window they refer
    // to is destroyed.
    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             // Looked up again, since the application may have
                                             // ended during the delay.
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        else
            quit();
    }

private:
    // Declared before the window and so destroyed after it.
    juce::ApplicationProperties properties;
    std::unique_ptr<SolvarStandaloneWindow> window;
};
} // namespace

// JUCE's start-up code calls this by name, so it has to stay outside the unnamed namespace. The
// caller takes ownership of the application.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new SolvarStandaloneApp();
}
