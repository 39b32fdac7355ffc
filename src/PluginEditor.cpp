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
