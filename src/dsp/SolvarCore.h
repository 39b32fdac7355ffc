#pragma once

#include "AlignmentSearch.h"
#include "Published.h"
#include "SincReader.h"
#include "Smoothing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace solvar
{
// Capture samples are written by the audio thread and may be read meanwhile by
// a thread saving the project (which then finds the capture's sequence moved
// and drops what it read). Each such access is atomic: a store releases, so
// a reader that sees a new sample also sees the sequence count that came
// before it, and a load acquires, so the count read after a copy is read
// after every sample of it. Both are plain moves on the usual processors.
inline void storeSharedSample (float* at, float value) noexcept
{
    __atomic_store (at, &value, __ATOMIC_RELEASE);
}
inline float loadSharedSample (const float* at) noexcept
{
    float value = 0.0f;
    __atomic_load (at, &value, __ATOMIC_ACQUIRE);
    return value;
}

// A finished capture made off the audio thread (from a saved project), in
// buffers sized like the engine's, so that adopting it only swaps them.
struct CaptureTransfer
{
    std::vector<float> left, right;
    int64_t length = 0;
    double energySum = 0.0;
    std::array<float, CaptureDisplay::overviewBins> overview{};
    uint64_t offer = 0; // which offer it is, for whoever made it

    // Empty buffers the size of the engine's at a sample rate.
    static std::unique_ptr<CaptureTransfer> sized (double sampleRate);
    // Once the first length samples are written: silences samples that are
    // not numbers and works out the overview and energy as recording would
    // have. False when a recording could not have that length.
    bool finish (int64_t capturedLength, double sampleRate) noexcept;
};

// Capture and grain engine: records the input into the capture buffer, then
// plays it back stretched through up to eight windowed grains that read the
// capture with a 12-tap windowed-sinc interpolator around a slow read head.
class SolvarCore
{
public:
    static constexpr int numVoices = CaptureDisplay::numVoices;
    static constexpr int overviewBins = CaptureDisplay::overviewBins;

    // Handed in once per block.
    struct Settings
    {
        float stretch = 4.0f;
        float grainMs = 120.0f;
        float jitter = 0.25f;
        float mix = 1.0f;
        bool freeze = false;
        bool varispeed = false;
        bool hard = false;
        float edgeMs = 1.5f;
        float scatter = 0.0f;
        float pitchScatter = 0.0f;
        bool reverse = false;
        float spread = 0.0f;
    };

    // The engine publishes the overview, the grains, the progress and the read
    // head into display.
    explicit SolvarCore (CaptureDisplay& display);

    // Sizes the capture (100 s) and empties it. Message thread.
    void prepare (double sampleRate);
    // Back to EMPTY with every voice off; the capture buffers keep their size.
    void reset() noexcept;

    // The mix and stretch settings become the smoothers' targets.
    void set (const Settings& newSettings) noexcept;
    const Settings& currentSettings() const noexcept { return settings; }
    void setRunning (bool isRunning) noexcept { running = isRunning; }
    void snapSmoothers() noexcept;

    // Starts recording a new capture of the given length in samples.
    void startCapture (int64_t lengthSamples) noexcept;
    // The transfer becomes the capture, READY and played from its start as a
    // freshly recorded one; the transfer is left holding the old buffers.
    // False (nothing changes) when it does not fit the prepared buffers.
    bool adopt (CaptureTransfer& transfer) noexcept;

    // For readers on other threads (saving a project): where the finished
    // capture's samples are and how many it holds.
    struct SharedCapture
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int64_t length = 0;
        double sampleRate = 0.0;
    };
    // Calls copy (capture) with the finished capture, if there is one, and
    // says whether it stayed the same throughout: the sequence count is odd
    // while a capture is being replaced (recording or adopted) and moves on
    // with every replacement, so a copy is whole only if the count was even
    // and unchanged before and after it. The buffers themselves must be kept
    // alive by the caller (no prepare, and nothing freeing the hand-over slot).
    template <typename Copy> bool readFinishedCapture (Copy&& copy) const
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if (before % 2 != 0)
            return false;
        const SharedCapture capture{ sharedLeft.load (std::memory_order_acquire),
                                     sharedRight.load (std::memory_order_acquire),
                                     sharedLength.load (std::memory_order_acquire),
                                     sharedRate.load (std::memory_order_acquire) };
        if (capture.length < 1 || capture.left == nullptr)
            return false;
        copy (capture); // reads every sample with loadSharedSample
        return sequence.load (std::memory_order_acquire) == before;
    }

    // Processes numSamples in place: records while recording, leaves the dry
    // signal scaled by the dry gain in left/right and writes the wet signal to
    // wetLeft/wetRight (summed into left/right when those are null). right and
    // wetRight are null for mono.
    void processSplit (float* left, float* right, int numSamples, float* wetLeft, float* wetRight) noexcept;

    CaptureStatus status() const noexcept { return captureStatus; }
    float meanEnergy() const noexcept { return captureMeanEnergy; }
    int64_t capturedLength() const noexcept { return captured; }
    // Samples played since the current capture became ready, the completing sample included.
    int64_t samplesSinceReady() const noexcept { return readySamples; }
    // The energy of the capture where the grains read, weighted by how much
    // each grain sounds and scaled by the wet output's fades and mix, summed
    // over both channels and the samples since the last take: the wet
    // output's energy if the grains played the capture at its own level.
    double takeReadEnergy() noexcept { return std::exchange (readEnergy, 0.0); }
    // Samples the current capture has sounded since the wet output last began
    // to fade in: READY with the transport rolling, without a break.
    int64_t samplesSounding() const noexcept { return soundingSamples; }
    double sampleRate() const noexcept { return rate; }
    int64_t captureCapacity() const noexcept { return capacity; }
    // The recorded samples of one capture channel (0 left, 1 right).
    const float* captureData (int channel) const noexcept
    {
        return channel == 0 ? captureLeft.data() : captureRight.data();
    }

    // Interpolated read of one capture channel at a reader position.
    float readSinc (const float* channel, int64_t length, double position, bool reverse) const noexcept
    {
        return reader.read (channel, length, position, reverse);
    }

private:
    struct GrainVoice
    {
        bool active = false;
        bool reverse = false;
        double position = 0.0;
        double increment = 1.0;
        int age = 0;
        int length = 1;
        int fade = 0;
        float amplitude = 0.5f;
        float leftGain = 1.0f;
        float rightGain = 1.0f;
        // The interpolation weights last used and the fraction they are for:
        // a grain at the original pitch moves by whole samples and keeps them.
        double tapsFraction = -1.0;
        SincReader::Taps taps{};
    };

    static constexpr int windowSize = 4096;

    void record (float left, float right, int grainLength) noexcept;
    void startFirstGrains (int grainLength) noexcept;
    void spawn (double position, int age, int length, double speed, bool varispeed, float jitter, bool hard) noexcept;
    void switchOffVoices() noexcept;
    double wrap (double x) const noexcept;
    void clearOverview() noexcept;
    CaptureView view() const noexcept { return { captureLeft.data(), captureRight.data(), captured, reverseLatch }; }
    float nextRandom() noexcept;
    void publishAfterCall() noexcept;

    CaptureDisplay& display;
    SincReader reader;
    AlignmentSearch aligner;
    Settings settings;
    double rate = 48000.0;
    bool running = true;
    // Fades the wet output out while the host's transport is stopped.
    double transportFade = 1.0;
    double fadeCoefficient = 0.01;

    OnePole mixSmoother{ 1.0, 1.0, 0.0 };
    OnePole stretchSmoother{ 4.0, 4.0, 0.0 };
    OnePole readiness{ 0.0, 0.0, 0.0 };

    std::vector<float> captureLeft, captureRight;
    int64_t capacity = 0;
    int64_t writePosition = 0;
    int64_t targetLength = 0;
    int64_t captured = 0;
    double energySum = 0.0;
    float captureMeanEnergy = 0.0f;
    CaptureStatus captureStatus = CaptureStatus::empty;
    int crossfade = 0;
    int64_t readySamples = 0;
    int64_t soundingSamples = 0;
    double readEnergy = 0.0;
    bool adoptedPending = false; // the first grains start with the next call
    std::atomic<uint32_t> sequence{ 0 };
    std::atomic<const float*> sharedLeft{ nullptr }, sharedRight{ nullptr };
    std::atomic<int64_t> sharedLength{ 0 };
    std::atomic<double> sharedRate{ 0.0 };
    void share() noexcept;
    void beginReplacing() noexcept;
    void endReplacing() noexcept;

    std::array<GrainVoice, numVoices> voices{};
    double readHead = 0.0;
    double spawnPhase = 0.0;
    double lastSpawn = 0.0;
    bool hasLastSpawn = false;
    bool reverseLatch = false;

    uint32_t randomState = 0x2545F491u;

    std::array<float, windowSize + 1> window{};
    std::array<float, overviewBins> overviewPeaks{};
};
} // namespace solvar
