#include "CaptureTrigger.h"

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
// A position this close below a bar line counts as on it.
constexpr double barLineTolerance = 1.0e-6;
} // namespace

int CaptureTrigger::next (bool request, bool manual, const HostPosition& host, double sampleRate,
                          int numSamples) noexcept
{
    if (manual)
    {
        armed = false;
        barLineAtNextBlock = false;
        return request ? 0 : -1;
    }
    if (request)
        armed = !armed;
    if (!armed)
    {
        barLineAtNextBlock = false;
        return -1;
    }
    if (!host.playing || !host.hasPpq)
    {
        barLineAtNextBlock = false;
        return -1;
    }

    const double tempo = clampTempo (host.tempo);
    const double samplesPerBeat = 60.0 / tempo * sampleRate;
    if (barLineAtNextBlock)
    {
        barLineAtNextBlock = false;
        // Only if the host rolled on to it: a stop or a relocation in between
        // leaves the arm waiting for the next bar line.
        const double nearest = std::round (host.ppq / host.beatsPerBar) * host.beatsPerBar;
        if (std::abs (host.ppq - nearest) * samplesPerBeat <= 1.0)
        {
            armed = false;
            return 0;
        }
    }

    // Bar lines lie at whole bars of the current meter from ppq 0.
    const double bars = std::ceil (host.ppq / host.beatsPerBar - barLineTolerance);
    const double samplesToBar = (host.beatsPerBar * bars - host.ppq) * samplesPerBeat;
    if (samplesToBar >= numSamples)
        return -1;
    const auto offset = std::max (0L, std::lround (samplesToBar));
    // A bar line less than half a sample before the block's end rounds to the
    // next block's first sample; by then the position is past it, so remember it.
    if (offset >= numSamples)
    {
        barLineAtNextBlock = true;
        return -1;
    }
    armed = false;
    return static_cast<int> (offset);
}
} // namespace solvar
