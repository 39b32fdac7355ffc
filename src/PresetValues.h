#pragma once

#include "ParameterTable.h"

#include <array>
#include <optional>

namespace presets
{
// A value per parameter; a sound parameter without one keeps its current
// value when applied, and workflow parameters never hold one.
using Values = std::array<std::optional<float>, params::count>;
} // namespace presets
