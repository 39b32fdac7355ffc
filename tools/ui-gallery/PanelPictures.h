#pragma once

#include <juce_graphics/juce_graphics.h>

namespace gallery
{
// Writes a PNG file and prints its path.
bool savePng (const juce::Image& image, const juce::File& file);

// Compares every PNG picture in before with its namesake in after, pixel for
// pixel, and prints each that differs (or is missing) with the differing area.
bool compareFolders (const juce::File& before, const juce::File& after);

// The editor at each window size in each capture state, at each effect order,
// with a hint showing and with a plate lifted by a drag.
bool writePanelPictures (const juce::File& folder);

// The capture scope in each state (empty, armed, recording, ready with grains,
// frozen, reversed, Space and Delay on, 2 and 16 bars) at 1x and 2x.
bool writeScopePictures (const juce::File& folder);

// The header's preset bar at the three window sizes in each of its states, its menu open.
bool writePresetBarPictures (const juce::File& folder);
} // namespace gallery
