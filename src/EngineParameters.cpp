/*
 * Translates one block's parameter values into the settings the DSP objects take. Percentages
 * become fractions, switches become booleans and choices become indices. It keeps no state, so the
 * result depends on the given values alone.
 */
#include "EngineParameters.h"

#include "dsp/Timing.h"

#include <cmath>

namespace params
{
solvar::EngineSettings engineSettings (const BlockParams& p) noexcept
{
    solvar::EngineSettings e;

    auto& s = e.grains;
    s.stretch = solvar::effectiveStretch (p[stretch], p.on (sync));
    s.grainMs = p[grain];
    s.jitter = p[jitter] / 100.0f;
    s.mix = p[mix] / 100.0f;
    s.freeze = p.on (freeze);
    // A two-way choice arrives as a float, so 0.5 is the dividing line between 0 and 1.
    s.varispeed = p[mode] >= 0.5f;
    s.hard = p[texture] >= 0.5f;
    s.edgeMs = p[edge];
    s.scatter = p[scatter] / 100.0f;
    s.pitchScatter = p[pitchScatter];
    s.reverse = p.on (reverse);
    s.spread = p[spread] / 100.0f;

    // One switch governs both diffuser and reverb: off sends 0 to each, whatever their knobs say,
    // while the space type is still passed on.
    const bool spaceIsOn = p.on (spaceOn);
    e.diffuser.amount = spaceIsOn ? p[diffuse] / 100.0f : 0.0f;
    e.space.mix = spaceIsOn ? p[reverb] / 100.0 : 0.0;
    e.spaceType = p.choice (spaceType);

    // Choice k of the pattern list is row k + 1 of the gate's table; row 0 is "Off".
    e.gate.row = p.on (gateOn) ? p.choice (gatePreset) + 1 : 0;
    e.gate.openFraction = p[gateLength] / 100.0f;
    e.gate.depth = p[gateDepth] / 100.0f;
    e.gate.edgeMs = p[gateEdge];

    e.delay.timeIndex = p.choice (delayTime);
    e.delay.feedback = p[delayFeedback] / 100.0f;
    e.delay.toneHz = p[delayTone];
    e.delay.mix = p.on (delayOn) ? p[delayMix] / 100.0f : 0.0f;
    e.delay.ping = p.on (delayPing);

    // Halves go to the even neighbour.
    e.fxOrder = static_cast<int> (std::nearbyint (p[fxOrder]));
    e.barsIndex = p.choice (bars);
    e.manualTrigger = p.on (trigger);
    e.captureSwitch = p.on (capture);
    e.levelMatch = p.on (level);
    return e;
}
} // namespace params
