// The capture: recording the input, a finished capture handed over from
// another thread, and what a thread saving the project may read meanwhile.
#include "SolvarCore.h"

#include "Timing.h"

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
// Long enough to hide the join: at 48 kHz the fade takes 1920 samples.
constexpr double crossfadeSeconds = 0.04;

// How a captured frame counts, the same whether recorded or restored: a
// sample that is not a finite number is silence (one would poison the energy
// and every grain that reads it), the overview bin its position falls in, and
// its energy.
float finiteOrSilence (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// Multiplying before dividing keeps the bin exact in integers, and length must be above zero. A
// position below length already lands under bins; the clamp catches position == length.
size_t overviewBin (int64_t position, int64_t length) noexcept
{
    constexpr auto bins = static_cast<int64_t> (CaptureDisplay::overviewBins);
    return static_cast<size_t> (std::min<int64_t> (position * bins / length, bins - 1));
}

// The mean of the two squared channels, in double because a whole capture of these is summed. Left
// 0.6 and right 0.8 give (0.36 + 0.64) / 2 = 0.5.
double frameEnergy (float left, float right) noexcept
{
    return (static_cast<double> (left) * left + static_cast<double> (right) * right) / 2.0;
}
} // namespace

void SolvarCore::startCapture (int64_t lengthSamples) noexcept
{
    // The replacing state opens before the first sample is overwritten and stays open until
    // record() stores the last frame or adopt() puts another capture in place.
    beginReplacing();
    adoptedPending = false;
    targetLength = std::min (recordedLength (lengthSamples, rate), capacity);
    // Only a finished capture is faded from. Restarting during a recording gives 0, since the
    // status is then not ready.
    crossfade = captureStatus == CaptureStatus::ready ? static_cast<int> (crossfadeSeconds * rate) : 0;
    writePosition = 0;
    energySum = 0.0;
    captureStatus = CaptureStatus::recording;
    clearOverview();
    display.progress.store (0.0f, std::memory_order_relaxed);
}

// Takes one frame per call and keeps peaks and energy as it goes, so finishing needs no second
// pass over the buffer. grainLength matters only on the last frame, which starts the grains.
void SolvarCore::record (float left, float right, int grainLength) noexcept
{
    left = finiteOrSilence (left);
    right = finiteOrSilence (right);

    const auto at = static_cast<size_t> (writePosition);
    storeSharedSample (&captureLeft[at], left);
    storeSharedSample (&captureRight[at], right);

    const auto bin = overviewBin (writePosition, targetLength);
    const float level = std::max (std::abs (left), std::abs (right));
    // The plain array holds the running peak for comparison; the atomic copy for display is
    // written only when the peak rises.
    if (level > overviewPeaks[bin])
    {
        overviewPeaks[bin] = level;
        display.overview[bin].store (level, std::memory_order_relaxed);
    }

    energySum += frameEnergy (left, right);

    if (++writePosition < targetLength)
        return;

    // captured has to be set first: share() publishes it, and wrap() divides by it as soon as the
    // first grains are spawned below.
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

// Publishes pointers as well as the length, because adopt() swaps the buffers and so moves the
// samples elsewhere. Called between beginReplacing() and endReplacing().
void SolvarCore::share() noexcept
{
    sharedLeft.store (captureLeft.data(), std::memory_order_release);
    sharedRight.store (captureRight.data(), std::memory_order_release);
    sharedLength.store (captured, std::memory_order_release);
}

// An odd count means the capture is being replaced. A second call during a replacement leaves it
// odd, so a recording restarted halfway goes 4, 5, 5 and then 6 at its end.
void SolvarCore::beginReplacing() noexcept
{
    const auto count = sequence.load (std::memory_order_relaxed);
    if (count % 2 != 0)
        return;
    // Every sample stored from here on releases, so no reader sees one
    // without seeing this odd count after it.
    sequence.store (count + 1, std::memory_order_relaxed);
}

// The release store keeps the new samples and their length ahead of the even count, so a reader
// that sees this count also sees them.
void SolvarCore::endReplacing() noexcept
{
    const auto count = sequence.load (std::memory_order_relaxed);
    if (count % 2 != 0)
        sequence.store (count + 1, std::memory_order_release);
}

void SolvarCore::clearOverview() noexcept
{
    overviewPeaks.fill (0.0f);
    for (auto& bin : display.overview)
        bin.store (0.0f, std::memory_order_relaxed);
}

// Both channels get the full capacity for the rate, however short the capture, because adopt()
// swaps whole buffers and refuses any whose size differs from the core's.
std::unique_ptr<CaptureTransfer> CaptureTransfer::sized (double sampleRate)
{
    const auto capacity = static_cast<size_t> (solvar::captureCapacity (sampleRate));
    auto transfer = std::make_unique<CaptureTransfer>();
    transfer->left.assign (capacity, 0.0f);
    transfer->right.assign (capacity, 0.0f);
    return transfer;
}

// Does the work that grows with the capture's length here, so adopt() only swaps buffers and
// copies results. On false, nothing in the transfer has changed.
bool CaptureTransfer::finish (int64_t capturedLength, double sampleRate) noexcept
{
    // recordedLength() confines a length to what a recording may have, so a length it returns
    // unchanged is within the limits.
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

bool SolvarCore::adopt (CaptureTransfer& transfer) noexcept
{
    // The same rules as a recording: at least 0.1 s, at most the buffer.
    if (transfer.left.size() != captureLeft.size() || transfer.right.size() != captureRight.size() ||
        transfer.length != recordedLength (transfer.length, rate))
        return false;
    beginReplacing();
    // Swapping neither allocates nor frees: the transfer leaves with the core's previous samples
    // and its owner disposes of them.
    captureLeft.swap (transfer.left);
    captureRight.swap (transfer.right);
    crossfade = 0;
    switchOffVoices();
    // Leaves the positions as a completed recording would, which also ends one that was still
    // running.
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
    // Unlike record(), this starts no grains, having no grain length to start them with. The flag
    // notes the adoption until startCapture() clears it.
    adoptedPending = true;
    return true;
}
} // namespace solvar
