// The editor on a real window of the desktop: the hint window, which shows
// hints only to the application in front, and the grab drag through JUCE's own
// external drag. These tests own the display while they run.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "helpers/BareX11.h"
#include "helpers/HostSim.h"
#include "helpers/MessagePump.h"
#include "helpers/Mouse.h"
#include "helpers/Signals.h"
#include "vosk/SettingsFile.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

TEST (Desktop, HintsShowOnlyWhileHelpIsOnAndTheChoiceIsKept)
{
    vosk::settingsFile().deleteFile();
    SolvarProcessor processor;
    auto panel = std::make_unique<SolvarPanel> (processor);
    auto& p = *panel;
    auto& stretch = p.knobs[0].slider;
    EXPECT_FALSE (p.hints.enabled);
    EXPECT_EQ (p.hints.getTipFor (stretch), "");
    EXPECT_TRUE (stretch.getTooltip().endsWith (" Double-click to reset it."));

    // On a window with the focus, as in a host, the hint window finds the knob's hint once help is on.
    p.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    p.setVisible (true);
    p.toFront (true);
    pumpMessages (300);
    ASSERT_TRUE (juce::Process::isForegroundProcess()) << "the test window never became active";
    EXPECT_EQ (p.hints.getTipFor (stretch), "");
    p.helpButton.setToggleState (true, juce::dontSendNotification);
    p.helpButton.onClick();
    EXPECT_EQ (p.hints.getTipFor (stretch), stretch.getTooltip());
    EXPECT_EQ (vosk::readSettings()->getStringAttribute ("showHints"), "1");
    {
        SolvarPanel reopened (processor);
        EXPECT_TRUE (reopened.hints.enabled);
        EXPECT_TRUE (reopened.helpButton.getToggleState());
    }

    p.hints.displayTip (stretch.localPointToGlobal (stretch.getLocalBounds().getCentre()), "shown");
    p.helpButton.setToggleState (false, juce::dontSendNotification);
    p.helpButton.onClick();
    EXPECT_FALSE (p.hints.isVisible()); // hidden at once
    EXPECT_EQ (p.hints.getTipFor (stretch), "");
    EXPECT_EQ (vosk::readSettings()->getStringAttribute ("showHints"), "0");
}

TEST (Desktop, GrabDragStartsTheDesktopsDragWithTheWrittenFile)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "these tests need a display: run them under xvfb-run";

    SolvarProcessor processor;
    HostSim sim (processor, 48000.0, 512);
    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::bars, 0.0f); // 4 s at 120 beats per minute
    processor.getPublished().requestCapture();
    sim.run (signals::sine (2, 6 * 48000, 440.0, 48000.0));
    ASSERT_GT (processor.grabSecondsAvailable(), 1.5);

    SolvarEditor editor (processor);
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    pumpMessages (200);
    auto& panel = editor.panel;
    panel.timerCallback();
    auto& handle = panel.grabHandle;
    ASSERT_TRUE (handle.isReady());

    // What a user's press and pull do, delivered to the handle on its window.
    const juce::Point<int> press{ 30, 11 };
    handle.mouseDown (mouseAt (handle, press, press));
    handle.mouseDrag (mouseAt (handle, { press.x + 12, press.y }, press));
    EXPECT_TRUE (handle.dragStarted);
    EXPECT_TRUE (handle.dragging) << "the desktop's drag did not start";

    // JUCE's X11 drag claims the drag-and-drop selection for the editor's window.
    const auto window = reinterpret_cast<unsigned long> (editor.getPeer()->getNativeHandle());
    EXPECT_EQ (selectionOwner ("XdndSelection"), window);

    // The file was written before the drag began: the last seconds that played.
    const auto files = solvar::defaultGrabFolder().findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 1);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (files[0]));
    ASSERT_NE (reader, nullptr);
    EXPECT_NEAR (static_cast<double> (reader->lengthInSamples) / reader->sampleRate, processor.grabSecondsAvailable(),
                 0.05);
    handle.mouseUp (mouseAt (handle, press, press));
    files[0].deleteFile();
}
