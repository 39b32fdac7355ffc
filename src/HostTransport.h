#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the host's play head said for one block, with the defaults used for
// whatever it left out.
struct HostPosition
{
    double tempo = 120.0;     // as reported; the processor clamps it
    double beatsPerBar = 4.0; // numerator * 4 / denominator
    double ppq = 0.0;         // quarter notes at the block's first sample
    bool hasPpq = false;      // bar sync and the gate's lock need a ppq
    bool playing = false;     // the host reports its transport rolling
    bool running = true;      // the engine's transport flag (true without a position)
};

// Reads the play head once per block. Some hosts (LV2 hosts among them)
// report a position only in blocks where the transport starts, stops,
// locates or changes tempo, and some give the time in samples but no
// quarter-note position. This carries the last report forward block by block
// and derives the quarter notes from the time at a constant tempo, so the
// block flow always sees a rolling position while the host's transport rolls.
class HostTransport
{
public:
    void reset() noexcept { haveReport = false; }

    HostPosition read (juce::AudioPlayHead* playHead, double sampleRate, int numSamples) noexcept;

private:
    bool haveReport = false;
    HostPosition carried;
};
