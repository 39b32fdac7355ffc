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
constexpr double crossfadeSeconds = 0.04;
constexpr double transportFadeSeconds = 0.008;
constexpr double transportFadeSnap = 0.0001;
constexpr double transportFadeSilent = 0.0005;
constexpr double mixGlideSeconds = 0.015;
constexpr double stretchGlideSeconds = 0.03;
constexpr double readinessGlideSeconds = 0.005;
constexpr int minGrain = 32;
constexpr double dropChance = 0.35;
constexpr double repeatChance = 0.7; // drop + repeat
constexpr double alignMinGrainSeconds = 0.02;
constexpr double zeroCrossSeconds = 0.001;

// How a captured frame counts, the same whether recorded or restored: a
// sample that is not a finite number is silence (one would poison the energy
// and every grain that reads it), the overview bin its position falls in, and
// its energy.
float finiteOrSilence (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

size_t overviewBin (int64_t position, int64_t length) noexcept
{
    constexpr auto bins = static_cast<int64_t> (CaptureDisplay::overviewBins);
    return static_cast<size_t> (std::min<int64_t> (position * bins / length, bins - 1));
}

double frameEnergy (float left, float right) noexcept
{
    return (static_cast<double> (left) * left + static_cast<double> (right) * right) / 2.0;
}
} // namespace

SolvarCore::SolvarCore (CaptureDisplay& displayToWrite)
    : display (displayToWrite)
{
    for (int i = 0; i < windowSize; ++i)
        window[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * i / windowSize));
    window[windowSize] = 0.0f;
}

void SolvarCore::prepare (double sampleRate)
{
    rate = sampleRate;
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

void SolvarCore::share() noexcept
{
    sharedLeft.store (captureLeft.data(), std::memory_order_release);
    sharedRight.store (captureRight.data(), std::memory_order_release);
    sharedLength.store (captured, std::memory_order_release);
}

void SolvarCore::reset() noexcept
{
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

void SolvarCore::clearOverview() noexcept
{
    overviewPeaks.fill (0.0f);
    for (auto& bin : display.overview)
        bin.store (0.0f, std::memory_order_relaxed);
}

void SolvarCore::snapSmoothers() noexcept
{
    mixSmoother.snap();
    stretchSmoother.snap();
}

std::unique_ptr<CaptureTransfer> CaptureTransfer::sized (double sampleRate)
{
    const auto capacity = static_cast<size_t> (solvar::captureCapacity (sampleRate));
    auto transfer = std::make_unique<CaptureTransfer>();
    transfer->left.assign (capacity, 0.0f);
    transfer->right.assign (capacity, 0.0f);
    return transfer;
}

bool CaptureTransfer::finish (int64_t capturedLength, double sampleRate) noexcept
{
    if (capturedLength != recordedLength (capturedLength, sampleRate) ||
        capturedLength > static_cast<int64_t> (left.size()))
        return false;
    length = capturedLength;
    energySum = 0.0;
    overview.fill (0.0f);
    for (int64_t i = 0; i < length; ++i)
    {
        auto& l = left[static_cast<size_t> (i)];
        auto& r = right[static_cast<size_t> (i)];
        l = finiteOrSilence (l);
        r = finiteOrSilence (r);
        auto& peak = overview[overviewBin (i, length)];
        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
        energySum += frameEnergy (l, r);
    }
    return true;
}

void SolvarCore::beginReplacing() noexcept
{
    const auto count = sequence.load (std::memory_order_relaxed);
    if (count % 2 != 0)
        return;
    // Every sample stored from here on releases, so no reader sees one
    // without seeing this odd count after it.
    sequence.store (count + 1, std::memory_order_relaxed);
}

void SolvarCore::endReplacing() noexcept
{
    const auto count = sequence.load (std::memory_order_relaxed);
    if (count % 2 != 0)
        sequence.store (count + 1, std::memory_order_release);
}

bool SolvarCore::adopt (CaptureTransfer& transfer) noexcept
{
    // The same rules as a recording: at least 0.1 s, at most the buffer.
    if (transfer.left.size() != captureLeft.size() || transfer.right.size() != captureRight.size() ||
        transfer.length != recordedLength (transfer.length, rate))
        return false;
    beginReplacing();
    captureLeft.swap (transfer.left);
    captureRight.swap (transfer.right);
    crossfade = 0;
    switchOffVoices();
    writePosition = targetLength = captured = transfer.length;
    share();
    endReplacing();
    energySum = transfer.energySum;
    captureMeanEnergy = static_cast<float> (energySum / static_cast<double> (captured));
    overviewPeaks = transfer.overview;
    for (size_t bin = 0; bin < overviewPeaks.size(); ++bin)
        display.overview[bin].store (overviewPeaks[bin], std::memory_order_relaxed);
    display.progress.store (1.0f, std::memory_order_relaxed);
    captureStatus = CaptureStatus::ready;
    readiness.current = 0.0;
    readHead = spawnPhase = 0.0;
    hasLastSpawn = false;
    readySamples = soundingSamples = 0;
    adoptedPending = true;
    return true;
}

void SolvarCore::startCapture (int64_t lengthSamples) noexcept
{
    beginReplacing();
    adoptedPending = false;
    targetLength = std::min (recordedLength (lengthSamples, rate), capacity);
    crossfade = captureStatus == CaptureStatus::ready ? static_cast<int> (crossfadeSeconds * rate) : 0;
    writePosition = 0;
    energySum = 0.0;
    captureStatus = CaptureStatus::recording;
    clearOverview();
    display.progress.store (0.0f, std::memory_order_relaxed);
}

void SolvarCore::switchOffVoices() noexcept
{
    for (auto& voice : voices)
        voice.active = false;
}

double SolvarCore::wrap (double x) const noexcept
{
    const auto length = static_cast<double> (captured);
    const double w = x - std::floor (x / length) * length;
    return w >= length ? 0.0 : w;
}

float SolvarCore::nextRandom() noexcept
{
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return static_cast<float> (randomState >> 8) * (1.0f / 16777216.0f);
}

void SolvarCore::record (float left, float right, int grainLength) noexcept
{
    left = finiteOrSilence (left);
    right = finiteOrSilence (right);

    const auto at = static_cast<size_t> (writePosition);
    storeSharedSample (&captureLeft[at], left);
    storeSharedSample (&captureRight[at], right);

    const auto bin = overviewBin (writePosition, targetLength);
    const float level = std::max (std::abs (left), std::abs (right));
    if (level > overviewPeaks[bin])
    {
        overviewPeaks[bin] = level;
        display.overview[bin].store (level, std::memory_order_relaxed);
    }

    energySum += frameEnergy (left, right);

    if (++writePosition < targetLength)
        return;

    captured = targetLength;
    share();
    endReplacing();
    captureMeanEnergy = static_cast<float> (energySum / static_cast<double> (captured));
    captureStatus = CaptureStatus::ready;
    switchOffVoices();
    readHead = spawnPhase = 0.0;
    hasLastSpawn = false;
    readySamples = soundingSamples = 0;
    startFirstGrains (grainLength);
}

void SolvarCore::startFirstGrains (int g) noexcept
{
    const double speed = 1.0 / stretchSmoother.current;
    if (settings.hard)
    {
        spawn (0.0, 0, g, speed, settings.varispeed, settings.jitter, true);
        return;
    }
    // Four pre-aged grains, so the overlap is complete from the first sample.
    for (int quarter : { 3, 2, 1, 0 })
    {
        const int age = static_cast<int> (quarter * 0.25 * g);
        spawn (wrap (-speed * age), age, g, speed, settings.varispeed, settings.jitter, false);
    }
}

void SolvarCore::spawn (double position, int age, int length, double speed, bool varispeed, float jitter,
                        bool hard) noexcept
{
    const bool fresh = age == 0;
    bool repeat = false;
    if (fresh && settings.scatter > 0.0f)
    {
        const float r = nextRandom();
        if (r < dropChance * settings.scatter)
        {
            hasLastSpawn = false;
            return;
        }
        repeat = r < repeatChance * settings.scatter && hasLastSpawn;
    }

    GrainVoice* voice = nullptr;
    for (auto& v : voices)
        if (!v.active)
        {
            voice = &v;
            break;
        }
    if (voice == nullptr)
        return;

    double m = varispeed ? speed : 1.0;
    if (fresh && settings.pitchScatter > 0.0f)
    {
        const float r = nextRandom();
        m *= std::pow (2.0, settings.pitchScatter * (2.0 * r - 1.0) / 12.0);
    }
    if (!hard)
        position += (speed - m) * 0.5 * length;

    const float r = nextRandom();
    double start = lastSpawn;
    if (!repeat)
    {
        start = wrap (jitter * (2.0 * r - 1.0) * length * m + position);

        if (fresh && !varispeed && !hard && settings.pitchScatter == 0.0f &&
            length >= static_cast<int> (alignMinGrainSeconds * rate))
        {
            const GrainVoice* youngest = nullptr;
            for (const auto& v : voices)
                if (v.active && (youngest == nullptr || v.age < youngest->age))
                    youngest = &v;
            if (youngest != nullptr && youngest->reverse == reverseLatch)
                start = wrap (aligner.align (view(), rate, start, youngest->position));
        }

        if (fresh && hard)
        {
            const auto c = static_cast<int64_t> (std::floor (start));
            const int reach = std::max (static_cast<int> (zeroCrossSeconds * rate), 8);
            const auto capture = view();
            const auto crossing = [&capture] (int64_t a, double& found)
            {
                const float s0 = capture.mono (a), s1 = capture.mono (a + 1);
                if ((s0 <= 0.0f && s1 > 0.0f) || (s0 >= 0.0f && s1 < 0.0f))
                {
                    found = static_cast<double> (std::abs (s1) < std::abs (s0) ? a + 1 : a);
                    return true;
                }
                return false;
            };
            for (int d = 0; d <= reach; ++d)
                if (crossing (c - d, start) || crossing (c + d, start))
                    break;
            start = wrap (start);
        }
    }
    lastSpawn = start;
    hasLastSpawn = true;

    voice->reverse = reverseLatch;
    voice->increment = m;
    voice->length = length;
    voice->age = age;
    if (hard)
    {
        voice->fade = std::min (length / 2, static_cast<int> (settings.edgeMs * 0.001 * rate));
        if (voice->fade < 5)
            voice->fade = 4;
        voice->amplitude = static_cast<float> (1.0 / std::sqrt (std::max (1.0 - 1.25 * voice->fade / length, 0.3)));
    }
    else
    {
        voice->fade = 0;
        voice->amplitude = 0.5f;
    }
    voice->position = wrap (age * m + start);
    voice->leftGain = voice->rightGain = 1.0f;

    if (fresh && settings.spread > 0.0f)
    {
        const float rs = nextRandom();
        const double theta = (settings.spread * (2.0 * rs - 1.0) + 1.0) * pi / 4.0;
        voice->leftGain = static_cast<float> (std::min (std::sqrt (2.0) * std::cos (theta), 1.0));
        voice->rightGain = static_cast<float> (std::min (std::sqrt (2.0) * std::sin (theta), 1.0));
    }
    voice->active = true;
}

void SolvarCore::processSplit (float* left, float* right, int numSamples, float* wetLeft, float* wetRight) noexcept
{
    const int g = std::max (minGrain, static_cast<int> (settings.grainMs * 0.001 * rate));
    const double interval = settings.hard ? g : g / 4.0;
    if (adoptedPending)
    {
        adoptedPending = false;
        if (captureStatus == CaptureStatus::ready)
            startFirstGrains (g);
    }

    if (settings.reverse != reverseLatch)
    {
        reverseLatch = settings.reverse;
        if (captured > 0)
            readHead = std::max (0.0, static_cast<double> (captured) - 1.0 - readHead);
        hasLastSpawn = false;
    }

    const float* capL = captureLeft.data();
    const float* capR = captureRight.data();
    const bool stereo = right != nullptr;
    for (int i = 0; i < numSamples; ++i)
    {
        if (captureStatus == CaptureStatus::recording)
            record (left[i], stereo ? right[i] : left[i], g);

        const bool active = captureStatus == CaptureStatus::ready || crossfade > 0;
        const double fadeTarget = running ? 1.0 : 0.0;
        transportFade += (fadeTarget - transportFade) * fadeCoefficient;
        if (std::abs (transportFade - fadeTarget) < transportFadeSnap)
            transportFade = fadeTarget;

        double sumL = 0.0, sumR = 0.0;
        // What the grains read, weighted by how much each one sounds: the
        // level the wet output is measured against.
        double readPower = 0.0, readWeight = 0.0;
        if (active && captured > 0 && transportFade > transportFadeSilent)
        {
            const double speed = 1.0 / stretchSmoother.step();
            spawnPhase += 1.0;
            if (spawnPhase >= interval)
            {
                spawnPhase -= interval;
                spawn (readHead, 0, g, speed, settings.varispeed, settings.jitter, settings.hard);
            }

            const auto length = static_cast<double> (captured);
            for (auto& v : voices)
            {
                if (!v.active)
                    continue;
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
                readPower += w * (heardL * heardL + heardR * heardR);
                readWeight += w;

                v.position += v.increment;
                if (v.position >= length)
                    v.position -= length;
                else if (v.position < 0.0)
                    v.position += length;
                if (++v.age >= v.length)
                    v.active = false;
            }

            if (!settings.freeze)
            {
                readHead += speed;
                if (readHead >= length)
                    readHead -= length;
            }

            if (crossfade > 0 && captureStatus != CaptureStatus::ready && --crossfade == 0)
                switchOffVoices();
        }

        sumL = softClip (sumL * transportFade);
        sumR = softClip (sumR * transportFade);

        readiness.target = captureStatus == CaptureStatus::ready ? 1.0 : 0.0;
        readiness.step();
        mixSmoother.step();
        const double mix = mixSmoother.current;
        const double dryGain = (1.0 - readiness.current) * mix + (1.0 - mix);
        const double wetGain = mix * readiness.current;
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
        double start = (voice.position - voice.age * voice.increment) / length;
        const double span = voice.length * voice.increment / length;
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
    if (captureStatus == CaptureStatus::recording)
        p = static_cast<float> (static_cast<double> (writePosition) /
                                static_cast<double> (targetLength < 2 ? 1 : targetLength));
    else if (captureStatus == CaptureStatus::ready)
        p = 1.0f;
    display.progress.store (p, std::memory_order_relaxed);
}
} // namespace solvar
