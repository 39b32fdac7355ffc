#pragma once

#include "Smoothing.h"

namespace solvar
{
// Rhythmic gate locked to the host's musical position: a pattern of open and
// closed steps, each open step open for its first part, with one-pole edges.
class Gate
{
public:
    struct Settings
    {
        int row = 0; // row of gatePresets, 0 is "Off"
        float openFraction = 0.5f;
        float depth = 1.0f;
        float edgeMs = 3.0f;
    };

    void prepare (double sampleRate) noexcept;
    // Fully open, unsynced.
    void reset() noexcept;
    void set (const Settings& newSettings) noexcept { settings = newSettings; }

    // tempo in quarter notes per minute; hostPpq is the host position at the
    // first sample of this sub-block.
    void process (float* left, float* right, int numSamples, double tempo, double hostPpq, bool hasPpq,
                  bool playing) noexcept;

    double position() const noexcept { return pos; }
    double gain() const noexcept { return gateGain.current; }

private:
    Settings settings;
    double sampleRate = 48000.0;
    OnePole gateGain{ 1.0, 1.0, 0.0 };
    double pos = 0.0;
    bool synced = false;
};
} // namespace solvar
