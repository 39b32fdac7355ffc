/*
 * Holds the title, preset bar, help switch and settings gear, and turns menu choices into
 * callbacks or into changes of the processor and the settings file. The owner sets the callbacks
 * and pushes state in through showHelp, showPreset and showUpdate. A click on the gear builds the
 * menu, opens it asynchronously and hands the chosen ID to handleSettingsResult. Those steps are
 * separate functions, so each can be called without a menu on screen.
 */
#include "HeaderPlate.h"

#include "PluginProcessor.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/PanelLayout.h"
#include "ui/PlateFaces.h"
#include "vosk/BuildInfo.h"
#include "vosk/SettingsFile.h"

namespace ui
{
namespace
{
// Cuts the area from the top down: 13 pixels for the maker's name, up to 34 for the wordmark and
// what is left for the line below. removeFromTop shrinks area as it goes, so the order of the cuts
// matters. A title area 60 high leaves 13 for the last line.
void drawTitle (juce::Graphics& g, juce::Rectangle<int> titleArea, const Theme& theme)
{
    auto area = titleArea.toFloat().withTrimmedLeft (8.0f).withTrimmedRight (8.0f);
    const auto maker = area.removeFromTop (13.0f).withTrimmedTop (2.0f);
    // Used for the font and for legibleColour alike, so the colour is chosen for the size that is
    // drawn.
    constexpr float makerHeight = 8.5f;
    faces::drawEngraved (g, Fonts::caption (makerHeight).withExtraKerningFactor (0.45f),
                         juce::String (vosk::buildInfo::makerName).toUpperCase(), maker,
                         juce::Justification::centredLeft,
                         legibleColour (theme.textSecondary, theme.text, makerHeight, pixelScaleOf (g)), theme);
    const auto wordmark = area.removeFromTop (std::min (area.getHeight(), 34.0f));
    faces::drawEngraved (g, juce::Font (Fonts::semibold()).withHeight (33.0f).withExtraKerningFactor (0.3f), "SOLVAR",
                         wordmark, juce::Justification::centredLeft, theme.titleText, theme);
    g.setFont (Fonts::caption (10.0f).withExtraKerningFactor (0.38f));
    g.setColour (theme.accentLight);
    g.drawText ("CAPTURE AND STRETCH", area, juce::Justification::centredLeft, false);
}
} // namespace

HeaderPlate::HeaderPlate (SolvarProcessor& p)
    : presetBar (p)
    , processor (p)
{
    setComponentID ("header");
    gearButton.setName ("settings");
    gearButton.setComponentID ("settings");
    gearButton.setTooltip ("Settings: the window size (Small, Medium or Large), and About SOLVAR.");
    gearButton.onClick = [this] { showSettingsMenu(); };
    // An empty version means there is no update to show. A result that arrives later comes in
    // through showUpdate.
    gearButton.updateMark = processor.getUpdateCheck().latestVersion().isNotEmpty();
    addControl (gearButton);

    helpButton.setName ("help");
    helpButton.setComponentID ("help");
    helpButton.setTooltip ("Help is on: hover over any control to see what it does. Click to switch it off.");
    helpButton.setClickingTogglesState (true);
    helpButton.onClick = [this]
    {
        // The button flips its state before onClick runs, so this passes on the new state and not
        // the old one.
        if (onHelp)
            onHelp (helpButton.getToggleState());
    };
    addControl (helpButton);

    presetBar.setComponentID ("presets");
    addControl (presetBar);
}

void HeaderPlate::showHelp (bool shown)
{
    // Without a notification onClick stays quiet, so setting the switch from outside does not call
    // onHelp back.
    helpButton.setToggleState (shown, juce::dontSendNotification);
}

void HeaderPlate::showPreset (const PresetTarget::Status& status)
{
    presetBar.showStatus (status);
}

void HeaderPlate::showUpdate (bool available)
{
    if (available == gearButton.updateMark)
        return;
    gearButton.updateMark = available;
    gearButton.repaint();
}

void HeaderPlate::layout()
{
    place (gearButton, layout::gearButton);
    place (helpButton, layout::helpButton);
    place (presetBar, layout::presetBar);
}

void HeaderPlate::themeChanged()
{
    gearButton.theme = theme;
    helpButton.theme = theme;
    presetBar.applyTheme (theme);
    gearButton.repaint();
    helpButton.repaint();
}

void HeaderPlate::paintLayer (juce::Graphics& g)
{
    faces::drawPanelPlate (g, layout::headerArea, 10.0f, 0.62f, 0.0f, theme);
    drawTitle (g, layout::titleArea, theme);
}

// Reads the current state for its ticks at each call, so a menu is right for the moment it was
// built and should not be kept. The item IDs are what handleSettingsResult switches on.
juce::PopupMenu HeaderPlate::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    const auto version = processor.getUpdateCheck().latestVersion();
    if (version.isNotEmpty())
    {
        // The separator is not ASCII, so the text has to be marked as UTF-8 for juce::String to
        // read it correctly.
        juce::PopupMenu::Item update (juce::String (juce::CharPointer_UTF8 ("Update available  \xc2\xb7  ")) + version);
        update.itemID = updateItem;
        update.colour = theme.accentLight;
        menu.addItem (std::move (update));
        menu.addSeparator();
    }
    // With no callback set, Medium is ticked. The values 0, 1 and 2 are the same ones onWindowSize
    // receives.
    const int size = windowSize ? windowSize() : 1;
    menu.addSectionHeader ("Window size");
    menu.addItem (smallItem, "Small", true, size == 0);
    menu.addItem (mediumItem, "Medium", true, size == 1);
    menu.addItem (largeItem, "Large", true, size == 2);
    menu.addSeparator();
    menu.addItem (keepCaptureItem, "Keep capture in project", true, processor.keepsCaptureInProject());
    menu.addItem (wholeBarsItem, "Grab whole bars", true, vosk::grabWholeBarsFrom (vosk::readSettings().get()));
    menu.addSeparator();
    menu.addItem (aboutItem, "About SOLVAR grain stretch");
    return menu;
}

// Returns while the menu is still open; the choice arrives later through the callback.
void HeaderPlate::showSettingsMenu()
{
    auto menu = buildSettingsMenu();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&gearButton), settingsResultCallback());
}

std::function<void (int)> HeaderPlate::settingsResultCallback()
{
    // The menu may close after the window did: hold only a safe pointer.
    return [safe = juce::Component::SafePointer<HeaderPlate> (this)] (int result)
    {
        if (auto* header = safe.getComponent())
            header->handleSettingsResult (result);
    };
}

// Takes an ID from MenuItem. A menu closed without a choice reports 0, which ends in the default
// case and changes nothing.
void HeaderPlate::handleSettingsResult (int result)
{
    switch (result)
    {
        case aboutItem:
            if (onAbout)
                onAbout();
            break;
        case updateItem:
            // Only ever a checked https:// page of the maker's download host, opened without a shell.
            vosk::openAddress (processor.getUpdateCheck().latestUrl(), launcher);
            break;
        case keepCaptureItem:
            processor.setKeepCaptureInProject (!processor.keepsCaptureInProject());
            break;
        case wholeBarsItem:
        {
            // Reads the setting again instead of relying on the tick, so the flip starts from what
            // the file holds now, even if it changed while the menu was open.
            const bool wholeBars = !vosk::grabWholeBarsFrom (vosk::readSettings().get());
            vosk::updateSettings ([wholeBars] (juce::XmlElement& settings)
                                  { settings.setAttribute ("grabWholeBars", wholeBars ? "1" : "0"); });
            break;
        }
        case smallItem:
        case mediumItem:
        case largeItem:
            if (onWindowSize)
                onWindowSize (result - smallItem);
            // The three size IDs have to stay consecutive, as the offset from smallItem is the
            // size: 112 - 110 = 2 for Large.
            break;
        default:
            break;
    }
}
} // namespace ui
