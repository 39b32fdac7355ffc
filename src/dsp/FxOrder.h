#pragma once

#include <array>

namespace solvar
{
enum FxSlot
{
    fxSpace = 0,
    fxGate = 1,
    fxDelay = 2
};

// Each row lists the effects from first to last; the parameter fxOrder picks a row.
inline constexpr std::array<std::array<int, 3>, 6> fxOrders{ {
    { fxSpace, fxGate, fxDelay },
    { fxSpace, fxDelay, fxGate },
    { fxGate, fxSpace, fxDelay },
    { fxGate, fxDelay, fxSpace },
    { fxDelay, fxSpace, fxGate },
    { fxDelay, fxGate, fxSpace },
} };
} // namespace solvar
