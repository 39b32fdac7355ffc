#pragma once

#include "Delay.h"
#include "Diffuser.h"
#include "Gate.h"
#include "SolvarCore.h"
#include "SpaceReverb.h"

namespace solvar
{
// What the block flow takes from its owner once per block: plain values in
// the units each DSP object works in, already clamped and switched (an effect
// that is off arrives as its silent setting).
struct EngineSettings
{
    SolvarCore::Settings grains;
    Diffuser::Settings diffuser;
    SpaceReverb::Settings space;
    Gate::Settings gate;
    Delay::Settings delay;
    int spaceType = 0;          // the room the reverb loads when prepared
    int fxOrder = 0;            // row of fxOrders
    int barsIndex = 1;          // capture length: 2, 4, 8 or 16 bars
    bool manualTrigger = false; // else a capture waits for the host's next bar line
    bool captureSwitch = false; // turning it on asks for a capture
    bool levelMatch = true;
};
} // namespace solvar
