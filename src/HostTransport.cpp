#include "HostTransport.h"

#include <cmath>

namespace
{
// The finest position a host is known to round its quarter notes to.
constexpr double hostTick = 1.0 / 1920.0;
} // namespace

HostPosition HostTransport::read (juce::AudioPlayHead* playHead, double sampleRate, int numSamples) noexcept
{
    // Without a play head there is no transport to follow: the engine runs and
    // bar sync is impossible.
    if (playHead == nullptr)
        return {};

    HostPosition host;
    if (const auto position = playHead->getPosition())
    {
        host.playing = position->getIsPlaying();
        host.running = host.playing;
        // A tempo of 0 or below is still the host's tempo: it clamps to the slowest, 20.
        if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm))
            host.tempo = solvar::clampTempo (*bpm);
        const auto samples = position->getTimeInSamples();
        if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
        {
            host.ppq = *ppq;
            host.hasPpq = true;
            // Some hosts round the quarter notes to a tick of their own while
            // the time in samples is exact. Where both agree within a tick at
            // a tempo that held since the last block, the samples place the
            // bar lines to the sample; a tempo ramp or a loop keeps the host's
            // quarter notes.
            const bool steady = haveTempo && position->getBpm() && host.tempo == lastTempo;
            if (samples && steady && sampleRate > 0.0)
            {
                const double fromSamples = static_cast<double> (*samples) / sampleRate * host.tempo / 60.0;
                if (std::abs (fromSamples - *ppq) <= hostTick)
                    host.ppq = fromSamples;
            }
        }
        else if (samples && position->getBpm() && sampleRate > 0.0)
        {
            host.ppq = static_cast<double> (*samples) / sampleRate * host.tempo / 60.0;
            host.hasPpq = true;
        }
        if (const auto signature = position->getTimeSignature())
            if (signature->numerator >= 1 && signature->denominator >= 1)
            {
                host.beatsPerBar = signature->numerator * 4.0 / signature->denominator;
                host.numerator = signature->numerator;
                host.denominator = signature->denominator;
            }
        haveReport = true;
        haveTempo = position->getBpm().hasValue();
        lastTempo = host.tempo;
    }
    else if (haveReport)
    {
        host = carried;
    }
    else
    {
        return {};
    }

    carried = host;
    if (host.playing && host.hasPpq)
        carried.ppq += numSamples * host.tempo / (60.0 * sampleRate);
    return host;
}
