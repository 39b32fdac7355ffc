#pragma once

#include <cmath>

namespace solvar
{
// Per-sample coefficient of a one-pole glide with time constant tau:
// value = target + (value - target) * coefficient.
inline double glideCoefficient (double tauSeconds, double sampleRate) noexcept
{
    return std::exp (-1.0 / (tauSeconds * sampleRate));
}

// A smoothed value stepped once per sample toward its target.
struct OnePole
{
    double current = 0.0;
    double target = 0.0;
    double coefficient = 0.0;

    void setTimeConstant (double tauSeconds, double sampleRate) noexcept
    {
        coefficient = glideCoefficient (tauSeconds, sampleRate);
    }

    void snap() noexcept { current = target; }

    double step() noexcept
    {
        current = target + (current - target) * coefficient;
        return current;
    }
};

// Decibels to linear gain; -100 dB or below is silence.
inline double decibelsToGain (double decibels) noexcept
{
    return decibels <= -100.0 ? 0.0 : std::pow (10.0, decibels / 20.0);
}

// Passes values up to 2 in magnitude unchanged and bends larger ones into
// 2 + tanh (|x| - 2), so nothing ever exceeds 3.
template <typename T> T softClip (T x) noexcept
{
    constexpr T knee = 2;
    const T a = std::abs (x);
    return a > knee ? std::copysign (knee + std::tanh (a - knee), x) : x;
}

// Tempo-synced beats (quarter notes) to samples.
inline double beatsToSamples (double beats, double tempo, double sampleRate) noexcept
{
    return beats * 60.0 / tempo * sampleRate;
}
} // namespace solvar
