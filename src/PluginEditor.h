#pragma once

#include "ui/SolvarPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class SolvarProcessor;

// The plug-in's window: the panel, scaled as a whole to one of three sizes.
// The size is the user's choice, kept in the settings file for every instance.
class SolvarEditor : public juce::AudioProcessorEditor, private juce::ComponentListener
{
public:
    explicit SolvarEditor (SolvarProcessor&);
    ~SolvarEditor() override;

    // Small, Medium, Large.
    static constexpr std::array<float, 3> sizeScales{ 0.85f, 1.0f, 1.25f };

    // The window size of an index (clamped to 0..2).
    static juce::Rectangle<int> windowBounds (int sizeIndex) noexcept;

    // Applies a size to the open window; chooseSize also saves it for the next window.
    void applySize (int sizeIndex);
    void chooseSize (int sizeIndex);

    void resized() override;
    void parentHierarchyChanged() override;

    SolvarPanel panel;

private:
    // JUCE asks a resized window to repaint before its native window knows the
    // new size, and that request is cut to the old size: the gained part would
    // stay unpainted. Once the window has its new size, it is repainted whole.
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void watchWindow();
    juce::Component::SafePointer<juce::Component> window; // the window the editor sits in, when not itself

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvarEditor)
};
