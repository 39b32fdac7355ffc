#pragma once

#include "ParameterTable.h"
#include "dsp/EngineSettings.h"

namespace params
{
// What one block's parameter values ask of the engine: each value turned into
// the unit its DSP object works in, and an effect that is switched off turned
// into its silent setting.
solvar::EngineSettings engineSettings (const BlockParams& block) noexcept;
} // namespace params
