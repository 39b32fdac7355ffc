#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

// A capture kept in the project: stored after the parameters' XML in the
// plug-in's state, so that a state without it, or a version that does not
// know it, reads exactly as before. The samples are stored exactly (32-bit
// floats, little-endian, left then right), compressed with zlib, and checked
// on the way back in: any fault and there is no capture.
struct SavedCapture
{
    double sampleRate = 0.0;
    std::vector<float> left, right;

    int64_t frames() const noexcept { return static_cast<int64_t> (left.size()); }

    // Appends the capture to a state that holds the framework's XML block.
    static void append (juce::MemoryBlock& state, const float* left, const float* right, int64_t frames,
                        double sampleRate);
    // The capture after the XML block of a state, if there is one and it is whole.
    static std::optional<SavedCapture> read (const void* data, size_t size);

    // The same capture at another rate (windowed-sinc interpolation), at most maxFrames long.
    SavedCapture resampled (double rate, int64_t maxFrames) const;
};
