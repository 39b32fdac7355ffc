/*
 * Turns each host block into the dry signal plus a processed wet one. process adopts any offered
 * capture, asks the trigger where a recording starts and splits the block at that sample.
 * processSegment cuts each part into chunks that fit the wet buffer and the level window, and
 * processChunk takes a chunk through grains, gains, effects and limiter before mixing. Settings
 * are applied once per block, and results for display go out through atomics in Published. prepare
 * has to run before process, since it sizes the buffers.
 */
#include "Engine.h"

#include "FxOrder.h"

#include <algorithm>
#include <cmath>

namespace solvar
{
// The two constants have to agree, so changing one alone stops the build.
static_assert (LevelMatch::effectsDelay == SpaceReverb::blockSize);

namespace
{
constexpr double fallbackSampleRate = 48000.0;
constexpr double scopeSlicesPerSecond = 40.0;
// The wet output fades in when a capture becomes ready (5 ms) and when the
// transport rolls (8 ms); both are within 1 % of their end after this long.
constexpr double fadeInSeconds = 0.04;
} // namespace

Engine::Engine (Published& publishedState)
    : published (publishedState)
    , grains (publishedState.capture)
{
}

void Engine::applyEffectSettings (const EngineSettings& settings) noexcept
{
    diffuser.set (settings.diffuser);
    space.set (settings.space);
    rhythm.set (settings.gate);
    echo.set (settings.delay);
}

void Engine::prepare (double sampleRate, int maxBlock, int numChannels, const EngineSettings& settings)
{
    const double newRate = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
    // Hosts re-prepare for a new block size or an engine restart; at the same
    // rate the user's capture is still right, so it stays.
    const bool keepCapture = prepared && newRate == rate;
    // rate starts out at 48000, so without the prepared flag a first call at 48 kHz would pass for
    // a repeat and skip grains.prepare.
    rate = newRate;
    maxChunk = std::max (1, maxBlock);
    channels = std::clamp (numChannels, 1, 2);

    grains.set (settings.grains);
    if (!keepCapture)
        grains.prepare (rate);
    wet.setSize (2, maxChunk, false, true, false);

    // The settings go in before the prepare calls because Diffuser and Delay reset themselves
    // there and jump to the levels they hold by then.
    applyEffectSettings (settings);
    diffuser.prepare (rate);
    rhythm.prepare (rate);
    echo.prepare (rate);
    space.prepare (rate, channels);
    space.load (settings.spaceType);
    levels.prepare (rate);
    limiter.prepare (rate);
    resetAround (keepCapture);
    settleCaptureSwitch();
    prepared = true;
}

void Engine::reset() noexcept
{
    resetAround (false);
}

void Engine::resetAround (bool keepCapture) noexcept
{
    if (!keepCapture)
    {
        grains.reset();
        // Zero says that the current capture came from no offer.
        playingOffer.store (0, std::memory_order_release);
    }
    diffuser.reset();
    rhythm.reset();
    echo.reset();
    space.reset();
    levels.reset();
    limiter.reset();
    trigger.reset();
    wet.clear();
    // scopeCount is left out on purpose of this clearing: the published history count keeps rising
    // across resets.
    scopePeak = 0.0f;
    scopeSamples = 0;
    lastStatus = grains.status();
    startedInBlock = false;
    published.status.store (static_cast<int> (lastStatus), std::memory_order_relaxed);
    // The smoothers can't jump yet, since the settings to jump to arrive with the next block.
    snapPending = true;
}

void Engine::reloadSpaceIfChanged (int spaceType)
{
    space.requestType (spaceType);
}

void Engine::process (const EngineSettings& settings, const HostPosition& reported, float* left, float* right,
                      int n) noexcept
{
    grains.set (settings.grains);
    adoptedInBlock = false;
    captureOffers.take (
        [this] (CaptureTransfer& transfer)
        {
            // A refused transfer leaves the offer numbers, the trigger and the levels as they
            // were.
            if (!grains.adopt (transfer))
                return;
            adoptedInBlock = true;
            adoptedOffer.store (transfer.offer, std::memory_order_release);
            playingOffer.store (transfer.offer, std::memory_order_release);
            trigger.reset(); // an armed capture would record over it
            levels.reset();
        });

    HostPosition host = reported;
    host.tempo = clampTempo (host.tempo);
    grains.setRunning (host.running);
    published.tempo.store (static_cast<float> (host.tempo), std::memory_order_relaxed);
    published.meterNumerator.store (host.numerator, std::memory_order_relaxed);
    published.meterDenominator.store (host.denominator, std::memory_order_relaxed);

    const auto captureSamples = captureLengthSamples (rate, settings.barsIndex, host.beatsPerBar, host.tempo);
    published.captureLengthSeconds.store (static_cast<double> (captureSamples) / rate, std::memory_order_relaxed);

    const bool switchOn = settings.captureSwitch;
    // The exchange comes first so that it runs in every block, switch on or off. After
    // settleCaptureSwitch it returns false once, so that block just records the switch's position;
    // later blocks report a change from off to on.
    const bool switchedOn = captureSwitchSettled.exchange (true) && switchOn && !captureSwitch;
    captureSwitch = switchOn;
    // The exchange stands on the left so that a pending request is consumed even when the switch
    // was turned on too. Left behind, it would count as a second request in the next block and
    // disarm a waiting trigger.
    const bool request = published.captureRequest.exchange (false) || switchedOn;
    const int start = trigger.next (request, settings.manualTrigger, host, rate, n);

    applyEffectSettings (settings);
    // This has to follow the new settings, or the smoothers would jump to old targets.
    if (snapPending)
    {
        grains.snapSmoothers();
        diffuser.snap();
        space.snap();
        echo.snap();
        snapPending = false;
    }
    fxOrder = std::clamp (settings.fxOrder, 0, static_cast<int> (fxOrders.size()) - 1);

    window.channels = right != nullptr ? 2 : 1;
    window.running = host.running;
    window.freeze = settings.grains.freeze;
    window.mix = settings.grains.mix;
    window.levelOn = settings.levelMatch;

    // The trigger returns -1 when nothing starts in this block.
    startedInBlock = start >= 0 && start < n;
    if (startedInBlock)
    {
        // With a start at 100 in a block of 512, the first 100 samples still play the old state
        // and the other 412 run after startCapture.
        if (start > 0)
            processSegment (left, right, start, host.ppq, host);
        grains.startCapture (captureSamples);
        playingOffer.store (0, std::memory_order_release);
        levels.reset();
        // Moves the position on to the start sample: 480 samples at 120 BPM and 48 kHz are 480 *
        // 120 / (48000 * 60) = 0.02 beats.
        const double ppq = host.ppq + start * (host.tempo / (rate * 60.0));
        processSegment (left + start, right != nullptr ? right + start : nullptr, n - start, ppq, host);
    }
    else
    {
        processSegment (left, right, n, host.ppq, host);
    }

    // Waiting for a bar line takes precedence over whatever state the grains are in.
    lastStatus = trigger.isArmed() ? CaptureStatus::armed : grains.status();
    published.status.store (static_cast<int> (lastStatus), std::memory_order_relaxed);
}

void Engine::processSegment (float* left, float* right, int length, double ppq, const HostPosition& host) noexcept
{
    const double beatsPerSample = host.tempo / (rate * 60.0);
    int done = 0;
    while (done < length)
    {
        // No chunk may outgrow the wet buffer or cross the end of a level window. All three limits
        // have to be at least 1, or the loop would not move on.
        const int k = std::min ({ length - done, maxChunk, levels.samplesLeftInWindow() });
        processChunk (left + done, right != nullptr ? right + done : nullptr, k, ppq, host);
        done += k;
        ppq += k * beatsPerSample;
    }
}

void Engine::processChunk (float* left, float* right, int length, double chunkPpq, const HostPosition& host) noexcept
{
    float* wetLeft = wet.getWritePointer (0);
    float* wetRight = right != nullptr ? wet.getWritePointer (1) : nullptr;
    grains.processSplit (left, right, length, wetLeft, wetRight);

    // The energy is taken right after the grains have run, so it belongs to this chunk and is
    // known before the engine gain is applied.
    levels.measureRead (grains.takeReadEnergy());
    levels.applyEngineGain (wetLeft, wetRight, length);
    for (const int effect : fxOrders[static_cast<size_t> (fxOrder)])
        runEffect (effect, wetLeft, wetRight, length, chunkPpq, host);
    levels.applyLevelGain (wetLeft, wetRight, length);
    limiter.process (wetLeft, wetRight, length);
    // The scope sees the limited wet sound alone, as the dry is added only afterwards.
    gatherScopePeak (wetLeft, wetRight, length);

    juce::FloatVectorOperations::add (left, wetLeft, length);
    if (right != nullptr)
        juce::FloatVectorOperations::add (right, wetRight, length);

    // Read after the grains have run, so the level match judges the state this chunk ended in.
    window.ready = grains.status() == CaptureStatus::ready;
    // A whole level window has to lie behind the fade-in, so quiet fading samples don't count: at
    // 48 kHz that is the window plus 1920 samples.
    window.fadedIn = grains.samplesSounding() >= levels.windowLength() + static_cast<int64_t> (fadeInSeconds * rate);
    window.captureEnergy = grains.meanEnergy();
    levels.advance (length, window);
}

void Engine::runEffect (int effect, float* left, float* right, int length, double chunkPpq,
                        const HostPosition& host) noexcept
{
    switch (effect)
    {
        // The diffuser belongs to Space and feeds the reverb wherever Space sits in the order.
        case fxSpace:
            diffuser.process (left, right, length);
            space.process (left, right, length);
            break;
        case fxGate:
            rhythm.process (left, right, length, host.tempo, chunkPpq, host.hasPpq, host.playing);
            break;
        case fxDelay:
            echo.process (left, right, length, host.tempo);
            break;
        default:
            break;
    }
}

void Engine::gatherScopePeak (const float* left, const float* right, int length) noexcept
{
    const auto magnitude = [length] (const float* x)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (x, length);
        // Takes the larger excursion of either sign: a range of -0.8 to 0.5 gives 0.8.
        return std::max (-range.getStart(), range.getEnd());
    };
    scopePeak = std::max ({ scopePeak, magnitude (left), right != nullptr ? magnitude (right) : 0.0f });
    scopeSamples += length;
    // Checked once per chunk, so a slice can run over: at 48 kHz it needs 1200 samples, which
    // chunks of 512 reach at 1536.
    if (scopeSamples >= static_cast<int> (rate / scopeSlicesPerSecond))
    {
        const int count = scopeCount;
        // The count goes on rising while the remainder picks the slot, so the newest peak
        // overwrites the oldest.
        published.wetHistory[static_cast<size_t> (count % Published::wetHistorySize)].store (scopePeak,
                                                                                             std::memory_order_relaxed);
        scopeCount = count + 1;
        published.wetHistoryCount.store (scopeCount, std::memory_order_relaxed);
        scopePeak = 0.0f;
        scopeSamples = 0;
    }
}
} // namespace solvar
