/*
 * Lists the selectable note lengths in quarter-note beats, so a length lasts beats * 60 / tempo
 * seconds; settings pick one by position.
 */
#pragma once

#include <array>

namespace solvar
{
struct DelayTime
{
    const char* label;
    double beats;
};

inline constexpr std::array<DelayTime, 11> delayTimes{ {
    { "1/16", 1.0 / 4.0 },
    { "1/16 T", 1.0 / 6.0 },
    { "1/16 .", 3.0 / 8.0 },
    { "1/8", 1.0 / 2.0 },
    { "1/8 T", 1.0 / 3.0 },
    { "1/8 .", 3.0 / 4.0 },
    { "1/4", 1.0 },
    { "1/4 T", 2.0 / 3.0 },
    { "1/4 .", 3.0 / 2.0 },
    { "1/2", 2.0 },
    { "1/2 T", 4.0 / 3.0 },
} };
} // namespace solvar
