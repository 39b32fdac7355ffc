#include "SolvarCore.h"

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double captureSeconds = 100.0;
constexpr double minCaptureSeconds = 0.1;
constexpr double crossfadeSeconds = 0.04;
constexpr double gateSeconds = 0.008;
constexpr double gateSnap = 0.0001;
constexpr double gateSilent = 0.0005;
constexpr double mixGlideSeconds = 0.015;
constexpr double stretchGlideSeconds = 0.03;
constexpr double readinessGlideSeconds = 0.005;
constexpr int minGrain = 32;
constexpr double kaiserBeta = 8.5;
constexpr double sincHalfWidth = 6.0;
constexpr double dropChance = 0.35;
constexpr double repeatChance = 0.7; // drop + repeat
constexpr double alignMinGrainSeconds = 0.02;
constexpr double alignWindowSeconds = 0.015;
constexpr double alignRadiusSeconds = 0.008;
constexpr double zeroCrossSeconds = 0.001;

double besselI0 (double z)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        const double factor = (z / 2.0) / k;
        term *= factor * factor;
        sum += term;
        if (term < 1.0e-16 * sum)
            break;
    }
    return sum;
}

} // namespace

SolvarCore::SolvarCore()
{
    const double i0Beta = besselI0 (kaiserBeta);
    for (int row = 0; row <= sincRows; ++row)
        for (int m = 0; m < sincTaps; ++m)
        {
            const double u = (m - 5) - row / static_cast<double> (sincRows);
            const double pu = pi * u;
            const double s = std::abs (pu) < 1.0e-12 ? 1.0 : std::sin (pu) / pu;
            const double ratio = u / sincHalfWidth;
            const double kaiser = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - ratio * ratio))) / i0Beta;
            sinc[static_cast<size_t> (row)][static_cast<size_t> (m)] = static_cast<float> (s * kaiser);
        }

    for (int i = 0; i < windowSize; ++i)
        window[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * i / windowSize));
    window[windowSize] = 0.0f;
}

void SolvarCore::prepare (double sampleRate)
{
    rate = sampleRate;
    gateCoefficient = 1.0 - std::exp (-1.0 / (gateSeconds * rate));
    capacity = static_cast<int64_t> (std::ceil (captureSeconds * rate));
    captureLeft.assign (static_cast<size_t> (capacity), 0.0f);
    captureRight.assign (static_cast<size_t> (capacity), 0.0f);

    captureStatus = statusEmpty;
    publishedStatus.store (statusEmpty, std::memory_order_relaxed);
    crossfade = 0;
    switchOffVoices();
    writePosition = targetLength = captured = 0;
    energySum = 0.0;
    captureMeanEnergy = 0.0f;
    readHead = spawnPhase = 0.0;
    readySamples = 0;
    hasLastSpawn = false;
    reverseLatch = settings.reverse;

    mixSmoother.setTimeConstant (mixGlideSeconds, rate);
    stretchSmoother.setTimeConstant (stretchGlideSeconds, rate);
    readiness.setTimeConstant (readinessGlideSeconds, rate);
    mixSmoother.current = mixSmoother.target = settings.mix;
    stretchSmoother.current = stretchSmoother.target = std::clamp (static_cast<double> (settings.stretch), 0.25, 32.0);
    readiness.current = readiness.target = 0.0;

    for (auto& bin : overview)
        bin.store (0.0f, std::memory_order_relaxed);
    progress.store (0.0f, std::memory_order_relaxed);
    readHeadPosition.store (0.0f, std::memory_order_relaxed);
}

void SolvarCore::updateTargets() noexcept
{
    mixSmoother.target = settings.mix;
    stretchSmoother.target = settings.stretch;
}

void SolvarCore::snapSmoothers() noexcept
{
    mixSmoother.snap();
    stretchSmoother.snap();
}

void SolvarCore::startCapture (int64_t lengthSamples) noexcept
{
    const auto floor = static_cast<int64_t> (minCaptureSeconds * rate);
    targetLength = std::min (std::max (lengthSamples, floor), capacity);
    crossfade = captureStatus == statusReady ? static_cast<int> (crossfadeSeconds * rate) : 0;
    writePosition = 0;
    energySum = 0.0;
    captureStatus = statusRecording;
    publishedStatus.store (statusRecording, std::memory_order_relaxed);
    for (auto& bin : overview)
        bin.store (0.0f, std::memory_order_relaxed);
    progress.store (0.0f, std::memory_order_relaxed);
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

float SolvarCore::mono (int64_t index) const noexcept
{
    int64_t j = index;
    if (j < 0 || j >= captured)
    {
        j %= captured;
        if (j < 0)
            j += captured;
    }
    if (reverseLatch)
        j = captured - 1 - j;
    const auto at = static_cast<size_t> (j);
    return captureLeft[at] + captureRight[at];
}

void SolvarCore::record (float left, float right, int grainLength) noexcept
{
    const auto at = static_cast<size_t> (writePosition);
    captureLeft[at] = left;
    captureRight[at] = right;

    const auto bin =
        static_cast<size_t> (std::min<int64_t> (writePosition * overviewBins / targetLength, overviewBins - 1));
    const float level = std::max (std::abs (left), std::abs (right));
    if (level > overview[bin].load (std::memory_order_relaxed))
        overview[bin].store (level, std::memory_order_relaxed);

    energySum += (static_cast<double> (left) * left + static_cast<double> (right) * right) / 2.0;

    if (++writePosition < targetLength)
        return;

    captured = targetLength;
    captureMeanEnergy = static_cast<float> (energySum / static_cast<double> (captured));
    captureStatus = statusReady;
    publishedStatus.store (statusReady, std::memory_order_relaxed);
    switchOffVoices();
    readHead = spawnPhase = 0.0;
    hasLastSpawn = false;
    readySamples = 0;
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
                start = wrap (alignStart (start, youngest->position));
        }

        if (fresh && hard)
        {
            const auto c = static_cast<int64_t> (std::floor (start));
            const int reach = std::max (static_cast<int> (zeroCrossSeconds * rate), 8);
            const auto crossing = [this] (int64_t a, double& found)
            {
                const float s0 = mono (a), s1 = mono (a + 1);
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

int64_t SolvarCore::sincWeights (int64_t length, double position, bool reverse, Taps& taps) const noexcept
{
    double x = position;
    if (reverse)
    {
        x = static_cast<double> (length) - 1.0 - position;
        if (x < 0.0)
            x += static_cast<double> (length);
    }
    const auto i = static_cast<int64_t> (x);
    const double f = (x - static_cast<double> (i)) * sincRows;
    const int row = std::min (static_cast<int> (f), sincRows - 1);
    const auto t = static_cast<float> (f - row);
    const auto& a = sinc[static_cast<size_t> (row)];
    const auto& b = sinc[static_cast<size_t> (row + 1)];
    for (size_t m = 0; m < sincTaps; ++m)
        taps[m] = a[m] + (b[m] - a[m]) * t;
    return i;
}

float SolvarCore::applyTaps (const float* channel, int64_t length, int64_t i, const Taps& taps) noexcept
{
    const float* p = channel + (i - 5);
    std::array<float, sincTaps> wrapped;
    if (i - 5 < 0 || i + 6 >= length)
    {
        for (size_t m = 0; m < sincTaps; ++m)
        {
            int64_t j = (i - 5 + static_cast<int64_t> (m)) % length;
            if (j < 0)
                j += length;
            wrapped[m] = channel[j];
        }
        p = wrapped.data();
    }
    // Four running sums, so the compiler can keep them in one vector register.
    float s0 = taps[0] * p[0], s1 = taps[1] * p[1], s2 = taps[2] * p[2], s3 = taps[3] * p[3];
    s0 += taps[4] * p[4];
    s1 += taps[5] * p[5];
    s2 += taps[6] * p[6];
    s3 += taps[7] * p[7];
    s0 += taps[8] * p[8];
    s1 += taps[9] * p[9];
    s2 += taps[10] * p[10];
    s3 += taps[11] * p[11];
    return (s0 + s1) + (s2 + s3);
}

float SolvarCore::readSinc (const float* channel, int64_t length, double position, bool reverse) const noexcept
{
    Taps taps{};
    const auto i = sincWeights (length, position, reverse, taps);
    return applyTaps (channel, length, i, taps);
}

double SolvarCore::alignStart (double candidate, double reference) const noexcept
{
    const int rawWindow = static_cast<int> (alignWindowSeconds * rate);
    const int n = rawWindow <= 32 ? 32 : rawWindow;
    const int rawRadius = static_cast<int> (alignRadiusSeconds * rate);
    const int radius = rawRadius <= 8 ? 8 : rawRadius;
    if (captured < 4 * (n + 2 * radius) || rawWindow > windowSize)
        return candidate;

    const int u = std::max (1, static_cast<int> (rate / 48000.0 + 0.5));
    const auto ref0 = static_cast<int64_t> (reference);
    for (int k = 0; k < n; ++k)
        scratch[static_cast<size_t> (k)] = mono (ref0 + k);

    // The stretch of capture every offset can reach, read once.
    const auto base = static_cast<int64_t> (std::floor (candidate));
    const int reach = radius + 3 * u;
    const int span = 2 * reach + n;
    for (int k = 0; k < span; ++k)
        region[static_cast<size_t> (k)] = mono (base - reach + k);

    // Four running sums per total (element j of the window goes to sum j mod 4)
    // keep the loop in registers.
    const float* ref = scratch.data();
    const auto score = [&] (int x, int h)
    {
        const float* s = region.data() + (x + reach);
        double c[4] = {}, e[4] = {};
        int k = 0;
        for (; k + 3 * h < n; k += 4 * h)
            for (int lane = 0; lane < 4; ++lane)
            {
                const double v = s[k + lane * h];
                c[lane] += ref[k + lane * h] * v;
                e[lane] += v * v;
            }
        for (int lane = 0; k < n; k += h, ++lane)
        {
            const double v = s[k];
            c[lane] += ref[k] * v;
            e[lane] += v * v;
        }
        const double corr = (c[0] + c[1]) + (c[2] + c[3]);
        const double energy = (e[0] + e[1]) + (e[2] + e[3]);
        return corr / std::sqrt (energy + 1.0e-9) -
               0.002 * std::abs (x) / radius * std::sqrt (n / static_cast<double> (h));
    };

    int best = -radius;
    double bestScore = score (best, 4 * u);
    for (int x = -radius + 4 * u; x <= radius; x += 4 * u)
        if (const double s = score (x, 4 * u); s > bestScore)
        {
            bestScore = s;
            best = x;
        }

    const int coarse = best;
    bestScore = score (coarse - 3 * u, 2 * u);
    best = coarse - 3 * u;
    for (int x = coarse - 2 * u; x <= coarse + 3 * u; x += u)
        if (const double s = score (x, 2 * u); s > bestScore)
        {
            bestScore = s;
            best = x;
        }
    return candidate + best;
}

void SolvarCore::processSplit (float* left, float* right, int numSamples, float* wetLeft, float* wetRight) noexcept
{
    const int g = std::max (minGrain, static_cast<int> (settings.grainMs * 0.001 * rate));
    const double interval = settings.hard ? g : g / 4.0;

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
    Taps taps{};

    for (int i = 0; i < numSamples; ++i)
    {
        if (captureStatus == statusRecording)
            record (left[i], stereo ? right[i] : left[i], g);

        const bool active = captureStatus == statusReady || crossfade > 0;
        const double gateTarget = running ? 1.0 : 0.0;
        gate += (gateTarget - gate) * gateCoefficient;
        if (std::abs (gate - gateTarget) < gateSnap)
            gate = gateTarget;

        double sumL = 0.0, sumR = 0.0;
        if (active && captured > 0 && gate > gateSilent)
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
                const auto base = sincWeights (captured, v.position, v.reverse, taps);
                const float l = applyTaps (capL, captured, base, taps);
                const float r = stereo ? applyTaps (capR, captured, base, taps) : 0.0f;
                sumL += v.leftGain * w * l;
                if (stereo)
                    sumR += v.rightGain * w * r;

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

            if (crossfade > 0 && captureStatus != statusReady && --crossfade == 0)
                switchOffVoices();
        }

        sumL = softClip (sumL * gate);
        sumR = softClip (sumR * gate);

        readiness.target = captureStatus == statusReady ? 1.0 : 0.0;
        readiness.step();
        mixSmoother.step();
        const double mix = mixSmoother.current;
        const double dryGain = (1.0 - readiness.current) * mix + (1.0 - mix);
        const double wetGain = mix * readiness.current;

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

        if (captureStatus == statusReady)
            ++readySamples;
    }

    publishAfterCall();
}

void SolvarCore::publishAfterCall() noexcept
{
    const auto length = static_cast<double> (captured);
    float head = captured > 0 ? static_cast<float> (readHead / length) : 0.0f;
    if (reverseLatch)
        head = 1.0f - head;
    readHeadPosition.store (head, std::memory_order_relaxed);

    for (size_t v = 0; v < voices.size(); ++v)
    {
        const auto& voice = voices[v];
        auto& display = grainDisplay[v];
        if (!voice.active || captured <= 0)
        {
            display.progress.store (-1.0f, std::memory_order_relaxed);
            continue;
        }
        double start = (voice.position - voice.age * voice.increment) / length;
        const double span = voice.length * voice.increment / length;
        if (voice.reverse)
            start = 1.0 - (start + span);
        display.start.store (static_cast<float> (start - std::floor (start)), std::memory_order_relaxed);
        display.span.store (static_cast<float> (std::min (std::abs (span), 1.0)), std::memory_order_relaxed);
        display.progress.store (static_cast<float> (voice.age) / static_cast<float> (voice.length),
                                std::memory_order_relaxed);
        display.edge.store (static_cast<float> (voice.fade) / static_cast<float> (voice.length),
                            std::memory_order_relaxed);
        display.reversed.store (voice.reverse ? 1.0f : 0.0f, std::memory_order_relaxed);
    }

    float p = 0.0f;
    if (captureStatus == statusRecording)
        p = static_cast<float> (static_cast<double> (writePosition) /
                                static_cast<double> (targetLength < 2 ? 1 : targetLength));
    else if (captureStatus == statusReady)
        p = 1.0f;
    progress.store (p, std::memory_order_relaxed);
}
} // namespace solvar
