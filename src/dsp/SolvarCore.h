#pragma once

#include "Smoothing.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace solvar
{
// Capture and grain engine: records the input into the capture buffer, then
// plays it back stretched through up to eight windowed grains that read the
// capture with a 12-tap windowed-sinc interpolator around a slow read head.
class SolvarCore
{
public:
    static constexpr int numVoices = 8;
    static constexpr int overviewBins = 512;
    static constexpr int statusEmpty = 0;
    static constexpr int statusRecording = 1;
    static constexpr int statusReady = 2;

    // Written by the processor once per block.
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

    SolvarCore();

    // Sizes the capture (100 s) and empties it. Message thread.
    void prepare (double sampleRate);

    Settings settings;
    void setRunning (bool isRunning) noexcept { running = isRunning; }
    // The mix and stretch settings become the smoothers' targets.
    void updateTargets() noexcept;
    void snapSmoothers() noexcept;

    // Starts recording a new capture of the given length in samples.
    void startCapture (int64_t lengthSamples) noexcept;

    // Processes numSamples in place: records while recording, leaves the dry
    // signal scaled by the dry gain in left/right and writes the wet signal to
    // wetLeft/wetRight (summed into left/right when those are null). right and
    // wetRight are null for mono.
    void processSplit (float* left, float* right, int numSamples, float* wetLeft, float* wetRight) noexcept;

    int status() const noexcept { return captureStatus; }
    float meanEnergy() const noexcept { return captureMeanEnergy; }
    int64_t capturedLength() const noexcept { return captured; }
    // Samples played since the current capture became ready, the completing sample included.
    int64_t samplesSinceReady() const noexcept { return readySamples; }
    double sampleRate() const noexcept { return rate; }
    int64_t captureCapacity() const noexcept { return capacity; }
    // The recorded samples of one capture channel (0 left, 1 right).
    const float* captureData (int channel) const noexcept
    {
        return channel == 0 ? captureLeft.data() : captureRight.data();
    }

    // Published for the editor; written by the audio thread with relaxed stores.
    struct GrainDisplay
    {
        std::atomic<float> start{ 0.0f }, span{ 0.0f }, progress{ -1.0f }, edge{ 0.0f }, reversed{ 0.0f };
    };
    std::array<std::atomic<float>, overviewBins> overview{};
    std::array<GrainDisplay, numVoices> grainDisplay{};
    std::atomic<int> publishedStatus{ statusEmpty };
    std::atomic<float> progress{ 0.0f };
    std::atomic<float> readHeadPosition{ 0.0f };

    // Interpolated read of one capture channel at a reader position.
    float readSinc (const float* channel, int64_t length, double position, bool reverse) const noexcept;
    // Moves a candidate grain start to where the capture best continues what
    // the reference position is about to play.
    double alignStart (double candidate, double reference) const noexcept;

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
    };

    static constexpr int sincTaps = 12;
    static constexpr int sincRows = 512;
    static constexpr int windowSize = 4096;

    using Taps = std::array<float, 12>;
    // Interpolation weights for a reader position; returns the capture index they centre on.
    int64_t sincWeights (int64_t length, double position, bool reverse, Taps& taps) const noexcept;
#if defined(__GNUC__)
    __attribute__ ((always_inline))
#endif
    static inline float
    applyTaps (const float* channel, int64_t length, int64_t index, const Taps& taps) noexcept;

    void record (float left, float right, int grainLength) noexcept;
    void startFirstGrains (int grainLength) noexcept;
    void spawn (double position, int age, int length, double speed, bool varispeed, float jitter, bool hard) noexcept;
    void switchOffVoices() noexcept;
    double wrap (double x) const noexcept;
    float mono (int64_t index) const noexcept; // left + right at a reader index, circular
    float nextRandom() noexcept;
    void publishAfterCall() noexcept;

    std::array<std::array<float, sincTaps>, sincRows + 1> sinc{};
    double rate = 48000.0;
    bool running = true;
    double gate = 1.0;
    double gateCoefficient = 0.01;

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
    int captureStatus = statusEmpty;
    int crossfade = 0;
    int64_t readySamples = 0;

    std::array<GrainVoice, numVoices> voices{};
    double readHead = 0.0;
    double spawnPhase = 0.0;
    double lastSpawn = 0.0;
    bool hasLastSpawn = false;
    bool reverseLatch = false;

    uint32_t randomState = 0x2545F491u;

    std::array<float, windowSize + 1> window{};
    mutable std::array<float, windowSize> scratch{};
    // The candidate's neighbourhood for the alignment search: the window plus
    // the search radius on both sides (8 ms and the fine pass, up to 384 kHz).
    mutable std::array<float, 3 * windowSize> region{};
};
} // namespace solvar
