#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "vosk/SettingsFile.h"

#include <algorithm>

SolvarEditor::SolvarEditor (SolvarProcessor& p)
    : juce::AudioProcessorEditor (p)
    , panel (p)
{
    addAndMakeVisible (panel);
    panel.onWindowSize = [this] (int index) { chooseSize (index); };
    applySize (vosk::windowSizeFrom (vosk::readSettings().get()));
}

SolvarEditor::~SolvarEditor()
{
    if (auto* w = window.getComponent())
        w->removeComponentListener (this);
}

void SolvarEditor::resized()
{
    // The panel keeps its base bounds; only its transform changes. As a window
    // of its own, the editor repaints whole once the window has its size.
    if (isOnDesktop())
        repaint();
}

void SolvarEditor::parentHierarchyChanged()
{
    watchWindow();
}

void SolvarEditor::watchWindow()
{
    auto* top = getTopLevelComponent();
    if (top == this)
        top = nullptr;
    if (top == window.getComponent())
        return;
    if (auto* w = window.getComponent())
        w->removeComponentListener (this);
    window = top;
    if (top != nullptr)
        top->addComponentListener (this);
}

void SolvarEditor::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (wasResized && component.isOnDesktop())
        component.repaint();
}

juce::Rectangle<int> SolvarEditor::windowBounds (int sizeIndex) noexcept
{
    const float s = sizeScales[static_cast<size_t> (std::clamp (sizeIndex, 0, 2))];
    return { juce::roundToInt (static_cast<float> (ui::layout::baseWidth) * s),
             juce::roundToInt (static_cast<float> (ui::layout::baseHeight) * s) };
}

void SolvarEditor::applySize (int sizeIndex)
{
    const int i = std::clamp (sizeIndex, 0, 2);
    panel.windowSizeIndex = i;
    // The panel keeps its base bounds; only its transform and the window change.
    panel.setTransform (juce::AffineTransform::scale (sizeScales[static_cast<size_t> (i)]));
    const auto size = windowBounds (i);
    setSize (size.getWidth(), size.getHeight());
}

void SolvarEditor::chooseSize (int sizeIndex)
{
    const int i = std::clamp (sizeIndex, 0, 2);
    applySize (i);
    // A failed write only means the next window opens at the old size.
    vosk::updateSettings ([i] (juce::XmlElement& settings) { settings.setAttribute ("windowSize", juce::String (i)); });
}

// The panel's settings menu lives here with the window it sizes.
juce::PopupMenu SolvarPanel::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    const auto version = processor.getUpdateCheck().latestVersion();
    if (version.isNotEmpty())
    {
        juce::PopupMenu::Item update (juce::String (juce::CharPointer_UTF8 ("Update available  \xc2\xb7  ")) + version);
        update.itemID = updateItem;
        update.colour = theme.accentLight;
        menu.addItem (std::move (update));
        menu.addSeparator();
    }
    menu.addSectionHeader ("Window size");
    menu.addItem (smallItem, "Small", true, windowSizeIndex == 0);
    menu.addItem (mediumItem, "Medium", true, windowSizeIndex == 1);
    menu.addItem (largeItem, "Large", true, windowSizeIndex == 2);
    menu.addSeparator();
    menu.addItem (keepCaptureItem, "Keep capture in project", true, processor.keepsCaptureInProject());
    menu.addItem (wholeBarsItem, "Grab whole bars", true, vosk::grabWholeBarsFrom (vosk::readSettings().get()));
    menu.addSeparator();
    menu.addItem (aboutItem, "About SOLVAR grain stretch");
    return menu;
}

void SolvarPanel::showSettingsMenu()
{
    auto menu = buildSettingsMenu();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&gearButton), settingsResultCallback());
}

std::function<void (int)> SolvarPanel::settingsResultCallback()
{
    // The menu may close after the window did: hold only a safe pointer.
    return [safe = juce::Component::SafePointer<SolvarPanel> (this)] (int result)
    {
        if (auto* panel = safe.getComponent())
            panel->handleSettingsResult (result);
    };
}

void SolvarPanel::handleSettingsResult (int result)
{
    switch (result)
    {
        case aboutItem:
            aboutPanel.setBounds (getLocalBounds());
            aboutPanel.setVisible (true);
            aboutPanel.toFront (true);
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
            break;
        default:
            break;
    }
}
