// The editor on a real window of the desktop: the hint window, which shows
// hints only to the application in front, and the grab drag through JUCE's own
// external drag. These tests own the display while they run.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "helpers/BareX11.h"
#include "helpers/Find.h"
#include "helpers/HostSim.h"
#include "helpers/MessagePump.h"
#include "helpers/Mouse.h"
#include "helpers/Signals.h"
#include "ui/PresetBar.h"
#include "vosk/SettingsFile.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

TEST (Desktop, HintsShowOnlyWhileHelpIsOnAndTheChoiceIsKept)
{
    vosk::settingsFile().deleteFile();
    SolvarProcessor processor;
    auto panel = std::make_unique<SolvarPanel> (processor);
    auto& p = *panel;
    auto& stretch = find<juce::Slider> (p, ids::stretch);
    auto& hints = childOfType<SolvarPanel::HintWindow> (p);
    auto& help = find<juce::Button> (p, "help");
    EXPECT_FALSE (hints.enabled);
    EXPECT_EQ (hints.getTipFor (stretch), "");
    EXPECT_TRUE (stretch.getTooltip().endsWith (" Double-click to reset it."));

    // On a window with the focus, as in a host, the hint window finds the knob's hint once help is on.
    p.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    p.setVisible (true);
    p.toFront (true);
    pumpMessages (300);
    ASSERT_TRUE (juce::Process::isForegroundProcess()) << "the test window never became active";
    EXPECT_EQ (hints.getTipFor (stretch), "");
    help.setToggleState (true, juce::dontSendNotification);
    help.onClick();
    EXPECT_EQ (hints.getTipFor (stretch), stretch.getTooltip());
    EXPECT_EQ (vosk::readSettings()->getStringAttribute ("showHints"), "1");
    {
        SolvarPanel reopened (processor);
        EXPECT_TRUE (childOfType<SolvarPanel::HintWindow> (reopened).enabled);
        EXPECT_TRUE (find<juce::Button> (reopened, "help").getToggleState());
    }

    hints.displayTip (stretch.localPointToGlobal (stretch.getLocalBounds().getCentre()), "shown");
    help.setToggleState (false, juce::dontSendNotification);
    help.onClick();
    EXPECT_FALSE (hints.isVisible()); // hidden at once
    EXPECT_EQ (hints.getTipFor (stretch), "");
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
    auto& handle = find<ui::GrabHandle> (panel, "grab");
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

namespace
{
// Dark or light, the colour a window shows where nothing was painted.
bool unpainted (uint32_t rgb)
{
    return rgb == 0x000000 || rgb == 0xffffff;
}

// How many of a grid of points in an area of the screen show nothing painted:
// a 3 x 3 patch of pure black or white (the brushed ground has single black
// specks, never a patch).
int unpaintedPoints (const ScreenArea& area)
{
    const auto picture = screenshot (area);
    const auto at = [&picture] (int x, int y) { return picture.rgb[static_cast<size_t> (y * picture.width + x)]; };
    int n = 0;
    for (int y = 2; y + 1 < picture.height; y += 8)
        for (int x = 2; x + 1 < picture.width; x += 8)
        {
            bool blank = unpainted (at (x, y));
            for (int dy = -1; dy <= 1 && blank; ++dy)
                for (int dx = -1; dx <= 1 && blank; ++dx)
                    blank = at (x + dx, y + dy) == at (x, y);
            n += blank ? 1 : 0;
        }
    return n;
}
} // namespace

TEST (Desktop, AnEnlargedWindowIsPaintedWholeAtOnce)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "these tests need a display: run them under xvfb-run";
    vosk::settingsFile().deleteFile();
    SolvarProcessor processor;

    // Once in a window of its own as a host gives it, once as the window itself.
    for (const bool hosted : { true, false })
    {
        SCOPED_TRACE (hosted ? "in a host's window" : "as its own window");
        auto editor = std::make_unique<SolvarEditor> (processor);
        std::unique_ptr<juce::DocumentWindow> window;
        juce::Component* top = editor.get();
        if (hosted)
        {
            window = std::make_unique<juce::DocumentWindow> ("host", juce::Colours::grey, 0, false);
            window->setUsingNativeTitleBar (false);
            window->setTitleBarHeight (0);
            window->setContentNonOwned (editor.get(), true);
            top = window.get();
        }
        top->setTopLeftPosition (20, 20);
        top->addToDesktop (0);
        top->setVisible (true);
        pumpMessages (400);
        ASSERT_EQ (editor->getWidth(), 1016);

        find<ui::HeaderPlate> (editor->panel, "header").handleSettingsResult (ui::HeaderPlate::largeItem);
        pumpMessages (500);
        ASSERT_GE (top->getWidth(), 1270);
        const auto at = top->getScreenPosition();
        // The part the window gained, right of and below the medium size.
        EXPECT_EQ (unpaintedPoints ({ at.x + 1030, at.y + 20, 230, 940 }), 0);
        EXPECT_EQ (unpaintedPoints ({ at.x + 20, at.y + 800, 1000, 160 }), 0);

        if (hosted)
            window->clearContentComponent();
        top->removeFromDesktop();
        editor.reset();
        window.reset();
        vosk::settingsFile().deleteFile();
    }
}

TEST (Desktop, APresetIsNamedByTypingIntoTheBarOnItsWindow)
{
    vosk::settingsFile().deleteFile();
    presets::userFolder().deleteRecursively();
    SolvarProcessor processor;
    SolvarEditor editor (processor);
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    editor.toFront (true);
    pumpMessages (300);
    auto& bar = find<ui::PresetBar> (editor.panel, "presets");
    auto& nameEntry = find<juce::TextEditor> (bar, "presetName");
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto type = [peer] (const juce::String& text)
    {
        for (const auto c : text)
            peer->handleKeyPress (juce::KeyPress (static_cast<int> (c), {}, c));
    };

    // "Save as..." from the menu: the entry takes the keys at once, and Enter saves.
    bar.menuResultCallback() (ui::PresetBarModel::saveAsItem);
    pumpMessages (100);
    ASSERT_TRUE (nameEntry.hasKeyboardFocus (true));
    type ("Evening");
    EXPECT_EQ (nameEntry.getText(), "Evening");
    // The entry tells of Enter and Escape through the message loop.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (100);
    EXPECT_TRUE (presets::presetFile ("Evening").existsAsFile());
    EXPECT_EQ (processor.presetStatus().name, "Evening");
    EXPECT_FALSE (nameEntry.isVisible());

    // Escape leaves a rename without touching the file.
    bar.menuResultCallback() (ui::PresetBarModel::renameItem);
    pumpMessages (100);
    ASSERT_TRUE (nameEntry.hasKeyboardFocus (true));
    type ("Dawn");
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (100);
    EXPECT_FALSE (nameEntry.isVisible());
    EXPECT_TRUE (presets::presetFile ("Evening").existsAsFile());
    EXPECT_EQ (processor.presetStatus().name, "Evening");
    presets::userFolder().deleteRecursively();
}

TEST (Desktop, ClosingTheWindowTakesItsOpenMenusWithIt)
{
    vosk::settingsFile().deleteFile();
    SolvarProcessor processor;
    auto& desktop = juce::Desktop::getInstance();
    for (const auto* menu : { "settings", "presets" })
    {
        SCOPED_TRACE (menu);
        auto editor = std::make_unique<SolvarEditor> (processor);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        editor->toFront (true);
        pumpMessages (300);
        const int windows = desktop.getNumComponents();
        if (juce::String (menu) == "settings")
            find<juce::Button> (editor->panel, "settings").onClick();
        else
            find<ui::PresetBar> (editor->panel, "presets").showMenu();
        ASSERT_GT (desktop.getNumComponents(), windows) << "the menu did not open";

        // The menu draws with the panel's look and feel, which goes with the
        // window: no menu may stay on screen once the window is closed.
        editor.reset();
        int shown = 0;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            shown += desktop.getComponent (i)->isVisible() ? 1 : 0;
        EXPECT_EQ (shown, 0);
        pumpMessages (300);
    }
}
