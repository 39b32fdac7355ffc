#pragma once

#include "dsp/SolvarCore.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

// A capture kept in the project: stored after the parameters' XML in the
// plug-in's state, so that a state without it, or a version that does not
// know it, reads exactly as before. The samples are stored exactly (32-bit
// floats, little-endian, left then right), compressed with zlib, and checked
// on the way back in: any fault and there is no capture.
//
// A restored capture is held as it came, still compressed: saving it again
// writes the same bytes, and it is converted straight into the engine's
// buffers at whatever rate the instance is prepared at, never unpacked whole.
class SavedCapture
{
public:
    // How the samples are packed, all readable as one zlib stream. Recorded
    // sound as floats barely repeats: zlib's run-length strategy stores it as
    // small as its default level 6 (silence smaller still) at about three
    // times the speed; the levels are there to compare.
    enum class Packing
    {
        runLength,
        level1,
        level6
    };

    // Appends a capture to a state that holds the framework's XML block. The
    // samples may be read while the audio thread replaces them (the caller
    // checks the capture's sequence around this), so each is read atomically.
    static void append (juce::MemoryBlock& state, const float* left, const float* right, int64_t frames,
                        double sampleRate, Packing packing = Packing::runLength);
    // The capture after the XML block of a state, if there is one, whole and
    // at least as long as a recording can be.
    static std::optional<SavedCapture> read (const void* data, size_t size);

    double sampleRate() const noexcept { return rate; }
    int64_t frames() const noexcept { return length; }

    // Appends it to a state exactly as it was read.
    void appendTo (juce::MemoryBlock& state) const;
    // The capture at another rate (the same at its own), ready for the engine
    // to adopt; null when it cannot be made.
    std::unique_ptr<solvar::CaptureTransfer> convert (double engineRate) const;

private:
    double rate = 0.0;
    int64_t length = 0;
    juce::MemoryBlock stored; // the header and the compressed samples
};
