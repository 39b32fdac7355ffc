#pragma once

#include "Timing.h"

namespace solvar
{
// Decides where in a block a capture starts. Manual starts at the block's
// first sample; Host arms on a request (a second request disarms) and starts
// at the sample where the host's next bar line falls.
class CaptureTrigger
{
public:
    void reset() noexcept { armed = barLineAtNextBlock = false; }

    // The sample offset in this block where a capture starts, or -1.
    int next (bool request, bool manual, const HostPosition& host, double sampleRate, int numSamples) noexcept;

    bool isArmed() const noexcept { return armed; }

private:
    bool armed = false;
    bool barLineAtNextBlock = false;
};
} // namespace solvar
