#pragma once

// Everything that crosses between the audio thread and the editor (or the
// renderer), in one place. Plain atomics, no locks: a reader may see a value
// one block old, which only ever affects one drawing.

#include <array>
#include <atomic>
#include <cstdint>

enum class CaptureStatus : int
{
    empty = 0,
    recording = 1,
    ready = 2,
    armed = 3 // waiting for the host's next bar line
};

// What the scope draws of the capture and its grains. Written by the grain
// engine on the audio thread (relaxed stores), read by the editor.
struct CaptureDisplay
{
    static constexpr int overviewBins = 512;
    static constexpr int numVoices = 8;

    // One grain voice: start and span as fractions of the capture, progress
    // 0..1 (below 0 when the voice is silent), edge as a fraction of the
    // grain, reversed 1 or 0.
    struct Grain
    {
        std::atomic<float> start{ 0.0f }, span{ 0.0f }, progress{ -1.0f }, edge{ 0.0f }, reversed{ 0.0f };
    };

    std::array<std::atomic<float>, overviewBins> overview{}; // peak per 1/512 of the capture
    std::array<Grain, numVoices> grains{};
    std::atomic<float> progress{ 0.0f }; // 0..1 while recording, 1 when ready, 0 when empty
    std::atomic<float> readHead{ 0.0f }; // 0..1 of the capture, mirrored when reversed
};

struct Published
{
    // Audio thread writes; the editor's meters take them by exchange with 0.
    // Each slot is the largest absolute sample since it was last taken.
    std::array<std::atomic<float>, 2> inputPeaks{};
    std::array<std::atomic<float>, 2> outputPeaks{};

    // Audio thread writes once per block; the editor and the renderer read.
    std::atomic<float> tempo{ 120.0f }; // clamped to 20..400
    std::atomic<int> meterNumerator{ 4 }, meterDenominator{ 4 };
    std::atomic<int> status{ static_cast<int> (CaptureStatus::empty) };
    std::atomic<double> captureLengthSeconds{ 0.0 }; // the chosen bars at the current tempo
    CaptureDisplay capture;

    // Audio thread writes: wet peaks per 25 ms slice, newest at count - 1 modulo the size.
    static constexpr int wetHistorySize = 160;
    std::array<std::atomic<float>, wetHistorySize> wetHistory{};
    std::atomic<int> wetHistoryCount{ 0 };

    // Audio thread writes after each block: the samples the grab history can offer.
    std::atomic<int64_t> grabSamplesAvailable{ 0 };

    // The editor's one request into the audio path: the next block consumes it.
    std::atomic<bool> captureRequest{ false };

    CaptureStatus captureStatus() const noexcept
    {
        return static_cast<CaptureStatus> (status.load (std::memory_order_relaxed));
    }
    void requestCapture() noexcept { captureRequest.store (true, std::memory_order_relaxed); }
};
