#pragma once

#include "CaptureTrigger.h"
#include "EngineSettings.h"
#include "Handover.h"
#include "LevelMatch.h"
#include "PeakLimiter.h"
#include "Published.h"
#include "SolvarCore.h"
#include "SpaceReverb.h"
#include "Timing.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace solvar
{
// The block flow between the input gain and the output gain: the capture
// trigger, the grain engine, the engine level match, Space, Gate and Delay in
// the chosen order, the level match, the limiter and the scope's peaks, with
// the wet sound added to the dry. Owns every DSP object by value and publishes
// what the editor shows into a Published it is handed.
class Engine
{
public:
    explicit Engine (Published& published);

    // Message thread: sizes every buffer and clears the effects; the next
    // block starts every glide at its setting. A capture made at the same
    // sample rate is kept; at another rate the engine returns to EMPTY.
    void prepare (double sampleRate, int maxBlock, int channels, const EngineSettings& settings);
    // Back to the state prepare leaves, without allocating.
    void reset() noexcept;

    // One block in place; right is null for mono. n may exceed maxBlock: the
    // work is chunked.
    void process (const EngineSettings& settings, const HostPosition& host, float* left, float* right, int n) noexcept;

    // The Capture switch's next state is taken as it stands, without a
    // request: after prepare and after a project's state is restored, a switch
    // saved on is not a press.
    void settleCaptureSwitch() noexcept { captureSwitchSettled.store (false); }

    // Message thread: asks the reverb for a new response when the room type
    // changed; the audio thread loads it once it is built.
    void reloadSpaceIfChanged (int spaceType);
    int loadedSpaceType() const noexcept { return space.loadedType(); }
    int requestedSpaceType() const noexcept { return space.requestedType(); }

    // Any thread but the audio thread: a finished capture (from a saved
    // project) for the next block to adopt; the newest offer wins. Posting
    // frees the buffers the last adoption left in the slot.
    void offerCapture (std::unique_ptr<CaptureTransfer> transfer) { captureOffers.post (std::move (transfer)); }
    bool captureOfferWaiting() const noexcept { return captureOffers.waiting(); }
    bool captureAdoptedInLastBlock() const noexcept { return adoptedInBlock; }
    // The offer number (CaptureTransfer::offer) of the last offer adopted, and
    // of the offer the current capture came from (0 once a recording, or a
    // prepare at another rate, replaced it). Written by the audio thread.
    uint64_t lastAdoptedOffer() const noexcept { return adoptedOffer.load (std::memory_order_acquire); }
    uint64_t offerPlaying() const noexcept { return playingOffer.load (std::memory_order_acquire); }

    // What the last block left: ARMED while waiting for a bar line, else the capture's state.
    CaptureStatus status() const noexcept { return lastStatus; }
    bool captureStartedInLastBlock() const noexcept { return startedInBlock; }
    double sampleRate() const noexcept { return rate; }

    const SolvarCore& core() const noexcept { return grains; }
    const LevelMatch& levelMatch() const noexcept { return levels; }
    const Delay& delay() const noexcept { return echo; }
    const Gate& gate() const noexcept { return rhythm; }

private:
    void resetAround (bool keepCapture) noexcept;
    void applyEffectSettings (const EngineSettings& settings) noexcept;
    void processSegment (float* left, float* right, int length, double ppq, const HostPosition& host) noexcept;
    void processChunk (float* left, float* right, int length, double chunkPpq, const HostPosition& host) noexcept;
    void runEffect (int effect, float* left, float* right, int length, double chunkPpq,
                    const HostPosition& host) noexcept;
    void gatherScopePeak (const float* left, const float* right, int length) noexcept;

    Published& published;
    SolvarCore grains;
    Diffuser diffuser;
    Gate rhythm;
    Delay echo;
    SpaceReverb space;
    LevelMatch levels;
    PeakLimiter limiter;
    CaptureTrigger trigger;

    juce::AudioBuffer<float> wet;
    double rate = 48000.0;
    int maxChunk = 1;
    int channels = 2;
    bool snapPending = true;
    bool prepared = false;

    // Read once per block.
    int fxOrder = 0;
    LevelMatch::WindowInputs window;

    float scopePeak = 0.0f;
    int scopeSamples = 0;
    int scopeCount = 0;
    CaptureStatus lastStatus = CaptureStatus::empty;
    bool startedInBlock = false;
    bool adoptedInBlock = false;
    Handover<CaptureTransfer> captureOffers;
    std::atomic<uint64_t> adoptedOffer{ 0 }, playingOffer{ 0 };
    // The Capture switch as the last block saw it: turning it on asks for a capture.
    bool captureSwitch = false;
    std::atomic<bool> captureSwitchSettled{ false };
};
} // namespace solvar
