#pragma once

#include "ui/CaptureScope.h"

#include <cmath>

// Made-up scope frames for pictures, tests and benchmarks.
namespace scopeFrames
{
// Four bars at 120 beats per minute: a chord struck on every beat, and an
// output history that swells and fades.
inline ui::scope::Frame base()
{
    ui::scope::Frame f;
    f.tempo = 120.0f;
    f.captureSeconds = 8.0f;
    for (size_t j = 0; j < f.overview.size(); ++j)
    {
        const double beat = std::fmod (static_cast<double> (j) / 32.0, 1.0);
        f.overview[j] = static_cast<float> (0.85 * std::exp (-4.0 * beat) + 0.05);
    }
    for (size_t j = 0; j < f.history.size(); ++j)
        f.history[j] = static_cast<float> (0.4 + 0.3 * std::sin (0.2 * static_cast<double> (j)));
    f.time = 1.3;
    return f;
}

// Ready, the read head a little before the middle, seven grains around it and
// one across the capture's end.
inline ui::scope::Frame ready (ui::scope::Frame f = base())
{
    f.status = CaptureStatus::ready;
    f.progress = 1.0f;
    f.readHead = 0.42f;
    const float starts[] = { 0.36f, 0.39f, 0.41f, 0.44f, 0.47f, 0.95f, 0.30f, 0.5f };
    for (size_t v = 0; v < f.grains.size(); ++v)
        f.grains[v] = { starts[v], 0.06f, static_cast<float> (v) / 8.0f + 0.05f, v % 2 == 0 ? 0.1f : 0.0f,
                        f.reverse > 0.5f ? 1.0f : 0.0f };
    return f;
}

// Ready with every effect drawn: Space rings and sparks, ping-pong echoes.
inline ui::scope::Frame busy()
{
    auto f = ready();
    f.spaceOn = 1.0f;
    f.reverb = 60.0f;
    f.diffuse = 40.0f;
    f.delayOn = 1.0f;
    f.delayMix = 45.0f;
    f.delayFeedback = 60.0f;
    f.delayPing = 1.0f;
    f.delayTime = 4.0f;
    f.gateOn = 1.0f;
    return f;
}
} // namespace scopeFrames
