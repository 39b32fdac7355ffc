#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
// The three embedded Inter typefaces and the fonts the editor draws with.
struct Fonts
{
    static juce::Typeface::Ptr regular();
    static juce::Typeface::Ptr medium();
    static juce::Typeface::Ptr semibold();

    // Medium, spaced out by 0.14 of the height.
    static juce::Font caption (float height);
    // Regular.
    static juce::Font body (float height);
    // Medium, for numbers and readouts.
    static juce::Font value (float height);
};
} // namespace ui
