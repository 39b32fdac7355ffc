#pragma once

#include "dsp/Timing.h"

#include <juce_audio_processors/juce_audio_processors.h>

using solvar::HostPosition;

// Reads the play head once per block. Some hosts (LV2 hosts among them)
// report a position only in blocks where the transport starts, stops,
// locates or changes tempo, and some give the time in samples but no
// quarter-note position. This carries the last report forward block by block
// and derives the quarter notes from the time at a constant tempo, so the
// block flow always sees a rolling position while the host's transport rolls.
class HostTransport
{
public:
    void reset() noexcept { haveReport = haveTempo = false; }

    HostPosition read (juce::AudioPlayHead* playHead, double sampleRate, int numSamples) noexcept;

private:
    bool haveReport = false;
    bool haveTempo = false;
    double lastTempo = 0.0;
    HostPosition carried;
};
