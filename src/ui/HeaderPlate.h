#pragma once

#include "ui/Plate.h"
#include "ui/PresetBar.h"
#include "ui/widgets/GearButton.h"
#include "ui/widgets/HelpButton.h"
#include "vosk/Opener.h"

class SolvarProcessor;

namespace ui
{
// The header: the wordmark, the preset bar, the help switch and the settings gear with its menu.
class HeaderPlate : public Plate
{
public:
    explicit HeaderPlate (SolvarProcessor&);

    // What the settings menu asks of the panel and the window.
    std::function<int()> windowSize;
    std::function<void (int)> onWindowSize;
    std::function<void()> onAbout;
    std::function<void (bool)> onHelp;
    // How the menu opens an address; tests replace it.
    vosk::Launcher launcher = vosk::launchDetached;

    void showHelp (bool shown);
    // The loaded preset and whether the sound changed since, for the preset bar.
    void showPreset (const PresetTarget::Status& status);
    void showUpdate (bool available);

    // The settings menu: built afresh on each click, its result handled on its own.
    enum MenuItem
    {
        aboutItem = 101,
        updateItem = 102,
        smallItem = 110,
        mediumItem = 111,
        largeItem = 112,
        keepCaptureItem = 120,
        wholeBarsItem = 121
    };
    juce::PopupMenu buildSettingsMenu();
    void handleSettingsResult (int result);
    std::function<void (int)> settingsResultCallback();

private:
    void paintLayer (juce::Graphics&) override;
    void themeChanged() override;
    void layout() override;
    void showSettingsMenu();

    // Between the title block and the help switch.
    PresetBar presetBar;
    SolvarProcessor& processor;
    GearButton gearButton;
    HelpButton helpButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderPlate)
};
} // namespace ui
