// The grain engine's life and its block: the read head's walk through the
// capture, the voices summed under their windows, the transport fade and the
// dry/wet mix, and what the scope is shown. The capture is in
// SolvarCoreCapture.cpp, where each grain starts in SolvarCoreGrains.cpp.
#include "SolvarCore.h"

#include "Timing.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double transportFadeSeconds = 0.008;
constexpr double transportFadeSnap = 0.0001;
constexpr double transportFadeSilent = 0.0005;
constexpr double mixGlideSeconds = 0.015;
constexpr double stretchGlideSeconds = 0.03;
constexpr double readinessGlideSeconds = 0.005;
constexpr int minGrain = 32;
} // namespace

SolvarCore::SolvarCore (CaptureDisplay& displayToWrite)
    : display (displayToWrite)
{
    // One raised-cosine hump over 4096 steps, reaching 1 at entry 2048. The extra entry at the end
    // lets the lookup in processSplit read k + 1 when k is 4095.
    for (int i = 0; i < windowSize; ++i)
        window[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * i / windowSize));
    window[windowSize] = 0.0f;
}

void SolvarCore::prepare (double sampleRate)
{
    rate = sampleRate;
    // The share of the remaining distance covered per sample, so the complement of what OnePole
    // calls its coefficient.
    fadeCoefficient = 1.0 - std::exp (-1.0 / (transportFadeSeconds * rate));
    capacity = solvar::captureCapacity (rate);
    captureLeft.assign (static_cast<size_t> (capacity), 0.0f);
    captureRight.assign (static_cast<size_t> (capacity), 0.0f);
    sharedRate.store (rate);
    mixSmoother.setTimeConstant (mixGlideSeconds, rate);
    stretchSmoother.setTimeConstant (stretchGlideSeconds, rate);
    readiness.setTimeConstant (readinessGlideSeconds, rate);
    reset();
}

void SolvarCore::reset() noexcept
{
    // The lengths change between beginReplacing and endReplacing, so a copy running in
    // readFinishedCapture on another thread finds the sequence moved and is dropped.
    beginReplacing();
    captureStatus = CaptureStatus::empty;
    crossfade = 0;
    switchOffVoices();
    writePosition = targetLength = captured = 0;
    share();
    endReplacing();
    energySum = 0.0;
    captureMeanEnergy = 0.0f;
    readHead = spawnPhase = 0.0;
    readySamples = soundingSamples = 0;
    readEnergy = 0.0;
    hasLastSpawn = false;
    reverseLatch = settings.reverse;

    // Current and target are set together, so the first block after a reset does not glide in from
    // old values.
    mixSmoother.current = mixSmoother.target = settings.mix;
    stretchSmoother.current = stretchSmoother.target = std::clamp (static_cast<double> (settings.stretch), 0.25, 32.0);
    readiness.current = readiness.target = 0.0;

    clearOverview();
    display.progress.store (0.0f, std::memory_order_relaxed);
    display.readHead.store (0.0f, std::memory_order_relaxed);
}

void SolvarCore::set (const Settings& newSettings) noexcept
{
    settings = newSettings;
    mixSmoother.target = settings.mix;
    stretchSmoother.target = settings.stretch;
}

// Called after set, this makes new mix and stretch values apply at once. Readiness is left out and
// still glides.
void SolvarCore::snapSmoothers() noexcept
{
    mixSmoother.snap();
    stretchSmoother.snap();
}

// The grain length and spawn interval are fixed for the whole call; each sample then records,
// moves the transport fade, sums the voices and mixes, in that order.
void SolvarCore::processSplit (float* left, float* right, int numSamples, float* wetLeft, float* wetRight) noexcept
{
    // 100 ms at 48 kHz gives 4800 samples. Soft grains then start every 1200 samples, so four
    // overlap; hard ones start every 4800, end to end.
    const int g = std::max (minGrain, static_cast<int> (settings.grainMs * 0.001 * rate));
    const double interval = settings.hard ? g : g / 4.0;
    if (adoptedPending)
    {
        adoptedPending = false;
        // A reset between the adoption and this call leaves the capture empty, and the pending
        // start is then dropped.
        if (captureStatus == CaptureStatus::ready)
            startFirstGrains (g);
    }

    if (settings.reverse != reverseLatch)
    {
        reverseLatch = settings.reverse;
        // Mirroring keeps the head on the same sample, since locate mirrors reversed positions the
        // same way: with 1000 captured, head 200 becomes 799, which reads 999 - 799 = 200. A head
        // between 999 and 1000 would go negative, hence the floor at 0.
        if (captured > 0)
            readHead = std::max (0.0, static_cast<double> (captured) - 1.0 - readHead);
        hasLastSpawn = false;
    }

    const float* capL = captureLeft.data();
    const float* capR = captureRight.data();
    const bool stereo = right != nullptr;
    for (int i = 0; i < numSamples; ++i)
    {
        // Must come before the mix below overwrites left[i] and right[i], or the capture would
        // record the output. Mono input fills both channels.
        if (captureStatus == CaptureStatus::recording)
            record (left[i], stereo ? right[i] : left[i], g);

        // While crossfade runs, the old grains keep sounding although the status is no longer
        // ready.
        const bool active = captureStatus == CaptureStatus::ready || crossfade > 0;
        const double fadeTarget = running ? 1.0 : 0.0;
        transportFade += (fadeTarget - transportFade) * fadeCoefficient;
        // The exponential only creeps toward its target; the snap lands it on exactly 0 or 1,
        // after about 74 ms for a full swing.
        if (std::abs (transportFade - fadeTarget) < transportFadeSnap)
            transportFade = fadeTarget;

        double sumL = 0.0, sumR = 0.0;
        // What the grains read, weighted by how much each one sounds: the
        // level the wet output is measured against.
        double readPower = 0.0, readWeight = 0.0;
        // Once the fade is inaudible, the voices, read head, spawn phase and crossfade count all
        // stand still, and they resume from there when the transport rolls.
        if (active && captured > 0 && transportFade > transportFadeSilent)
        {
            // A stretch of 4 gives 0.25, so the read head needs four output samples to pass one
            // captured sample.
            const double speed = 1.0 / stretchSmoother.step();
            spawnPhase += 1.0;
            if (spawnPhase >= interval)
            {
                // Subtracting keeps the fraction, so uneven intervals average out: at 8.25, grains
                // start on samples 9, 17, 25 and 33.
                spawnPhase -= interval;
                spawn (readHead, 0, g, speed, settings.varispeed, settings.jitter, settings.hard);
            }

            const auto length = static_cast<double> (captured);
            for (auto& v : voices)
            {
                if (!v.active)
                    continue;
                // Without a fade the hump spans the whole grain. With one, q climbs to 0.5, the
                // window's peak, over the first fade samples, holds there, and falls over the last
                // ones. For length 1000 and fade 72, age 0 gives 1/72 of the climb, age 71 the
                // full level, and age 999 is back at 1/72.
                const double q =
                    v.fade == 0
                        ? static_cast<double> (v.age) / v.length
                        : std::min (std::min (v.length - v.age, v.age + 1) / static_cast<double> (v.fade), 1.0) * 0.5;
                const double x = std::clamp (q, 0.0, 1.0) * windowSize;
                const int k = std::min (static_cast<int> (x), windowSize - 1);
                const auto ku = static_cast<size_t> (k);
                const float w = (window[ku] + (window[ku + 1] - window[ku]) * static_cast<float> (x - k)) * v.amplitude;

                // The interpolation weights are shared by both channels.
                double fraction = 0.0;
                const auto base = SincReader::locate (captured, v.position, v.reverse, fraction);
                // The weights depend on nothing but the fraction, so they stay valid across a
                // wrap. The initial -1 matches no real fraction and forces the first computation.
                if (fraction != v.tapsFraction)
                {
                    reader.weightsFor (fraction, v.taps);
                    v.tapsFraction = fraction;
                }
                const float l = SincReader::apply (capL, captured, base, v.taps);
                const float r = stereo ? SincReader::apply (capR, captured, base, v.taps) : 0.0f;
                sumL += v.leftGain * w * l;
                if (stereo)
                    sumR += v.rightGain * w * r;
                const double heardL = v.leftGain * l, heardR = v.rightGain * r;
                // The squares leave out the window, which counts as the weight instead. Weights 1
                // and 0.5 on squares 0.04 and 0.01 average to 0.045 / 1.5 = 0.03.
                readPower += w * (heardL * heardL + heardR * heardR);
                readWeight += w;

                // A single correction brings the position back into the capture as long as the
                // increment is shorter than the capture.
                v.position += v.increment;
                if (v.position >= length)
                    v.position -= length;
                else if (v.position < 0.0)
                    v.position += length;
                if (++v.age >= v.length)
                    v.active = false;
            }

            // Frozen, the head stays put while spawning goes on, so new grains keep starting
            // around the same place.
            if (!settings.freeze)
            {
                readHead += speed;
                if (readHead >= length)
                    readHead -= length;
            }

            // The count runs only until the new capture is ready; reaching 0 before that silences
            // the old grains.
            if (crossfade > 0 && captureStatus != CaptureStatus::ready && --crossfade == 0)
                switchOffVoices();
        }

        sumL = softClip (sumL * transportFade);
        sumR = softClip (sumR * transportFade);

        readiness.target = captureStatus == CaptureStatus::ready ? 1.0 : 0.0;
        readiness.step();
        mixSmoother.step();
        const double mix = mixSmoother.current;
        // The two gains always add up to 1. At mix 1 the input passes untouched until the capture
        // is ready, then gives way to the grains; at mix 0.3 with readiness halfway, dry is 0.85
        // and wet 0.15.
        const double dryGain = (1.0 - readiness.current) * mix + (1.0 - mix);
        const double wetGain = mix * readiness.current;
        // The weight is 0 when no voice sounds, or when those that do are at the zero start of
        // their window.
        if (readWeight > 0.0)
        {
            const double scale = transportFade * wetGain;
            readEnergy += readPower / readWeight * scale * scale;
        }

        if (wetLeft != nullptr)
        {
            left[i] = static_cast<float> (left[i] * dryGain);
            wetLeft[i] = static_cast<float> (sumL * wetGain);
            if (stereo)
            {
                right[i] = static_cast<float> (right[i] * dryGain);
                if (wetRight != nullptr)
                    wetRight[i] = static_cast<float> (sumR * wetGain);
            }
        }
        else
        {
            left[i] = static_cast<float> (left[i] * dryGain + sumL * wetGain);
            if (stereo)
                right[i] = static_cast<float> (right[i] * dryGain + sumR * wetGain);
        }

        if (captureStatus == CaptureStatus::ready)
        {
            ++readySamples;
            // A stopped transport silences the wet output; it fades in again when the transport rolls.
            soundingSamples = running ? soundingSamples + 1 : 0;
        }
    }

    publishAfterCall();
}

// Runs once per call, so the scope sees the state after the last sample. The stores are separate,
// and a reader may catch values from two calls.
void SolvarCore::publishAfterCall() noexcept
{
    const auto length = static_cast<double> (captured);
    float head = captured > 0 ? static_cast<float> (readHead / length) : 0.0f;
    if (reverseLatch)
        head = 1.0f - head;
    display.readHead.store (head, std::memory_order_relaxed);

    for (size_t v = 0; v < voices.size(); ++v)
    {
        const auto& voice = voices[v];
        auto& grain = display.grains[v];
        if (!voice.active || captured <= 0)
        {
            grain.progress.store (-1.0f, std::memory_order_relaxed);
            continue;
        }
        // Walks back from the present position to where the grain began. With 1000 captured,
        // position 20 at age 50 and increment 1 gives -0.03, which the floor below wraps to 0.97.
        double start = (voice.position - voice.age * voice.increment) / length;
        const double span = voice.length * voice.increment / length;
        // A reversed grain covers the mirrored stretch, whose left edge is its end: start 0.05
        // with span 0.2 becomes 0.75.
        if (voice.reverse)
            start = 1.0 - (start + span);
        grain.start.store (static_cast<float> (start - std::floor (start)), std::memory_order_relaxed);
        grain.span.store (static_cast<float> (std::min (std::abs (span), 1.0)), std::memory_order_relaxed);
        grain.progress.store (static_cast<float> (voice.age) / static_cast<float> (voice.length),
                              std::memory_order_relaxed);
        grain.edge.store (static_cast<float> (voice.fade) / static_cast<float> (voice.length),
                          std::memory_order_relaxed);
        grain.reversed.store (voice.reverse ? 1.0f : 0.0f, std::memory_order_relaxed);
    }

    float p = 0.0f;
    // A target below 2 divides by 1, so a zero length cannot make the progress infinite or not a
    // number.
    if (captureStatus == CaptureStatus::recording)
        p = static_cast<float> (static_cast<double> (writePosition) /
                                static_cast<double> (targetLength < 2 ? 1 : targetLength));
    else if (captureStatus == CaptureStatus::ready)
        p = 1.0f;
    display.progress.store (p, std::memory_order_relaxed);
}
} // namespace solvar
