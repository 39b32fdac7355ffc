#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace solvar
{
// What the host's play head said for one block, with the defaults used for
// whatever it left out.
struct HostPosition
{
    double tempo = 120.0;     // as reported; the block flow clamps it
    double beatsPerBar = 4.0; // numerator * 4 / denominator
    int numerator = 4, denominator = 4;
    double ppq = 0.0;     // quarter notes at the block's first sample
    bool hasPpq = false;  // bar sync and the gate's lock need a ppq
    bool playing = false; // the host reports its transport rolling
    bool running = true;  // the engine's transport flag (true without a position)
};

constexpr double minTempo = 20.0;
constexpr double maxTempo = 400.0;
constexpr double defaultTempo = 120.0;

// Tempo as the block flow uses it: 20..400 quarter notes per minute.
inline double clampTempo (double tempo) noexcept
{
    return std::isfinite (tempo) ? std::clamp (tempo, minTempo, maxTempo) : defaultTempo;
}

// Samples that the bar count (index 0..3: 2, 4, 8 or 16 bars) lasts at a tempo.
inline int64_t captureLengthSamples (double sampleRate, int barsIndex, double beatsPerBar, double tempo) noexcept
{
    const auto bars = static_cast<double> (2 << std::clamp (barsIndex, 0, 3));
    return std::llround (sampleRate * bars * beatsPerBar * 60.0 / clampTempo (tempo));
}

constexpr double minCaptureSeconds = 0.1;
constexpr double maxCaptureSeconds = 100.0;

// The capture buffer's size at a sample rate.
inline int64_t captureCapacity (double sampleRate) noexcept
{
    return static_cast<int64_t> (std::ceil (maxCaptureSeconds * sampleRate));
}

// What a capture of the requested length records: at least 0.1 s, at most the buffer.
inline int64_t recordedLength (int64_t requested, double sampleRate) noexcept
{
    const auto floor = static_cast<int64_t> (minCaptureSeconds * sampleRate);
    return std::min (std::max (requested, floor), captureCapacity (sampleRate));
}

// The stretch that plays: with sync on, the nearest power of two in 0.25..32
// (halves rounded away from zero).
inline float effectiveStretch (float stretch, bool sync) noexcept
{
    const float s = std::clamp (stretch, 0.25f, 32.0f);
    return sync ? std::exp2 (std::round (std::log2 (s))) : s;
}
} // namespace solvar
