/*
 * Synthesises impulse responses for three rooms from seeded noise and discrete reflections, and
 * convolves the sound with them block by block. A requested room passes through a locked slot to a
 * background thread, which builds its kernel and posts it; process() takes it up at the start of a
 * call, swaps it into the idle convolver and fades over to it. load() takes a shorter way and
 * replaces the playing kernel directly. Each new request, load or prepare raises a shared number,
 * and that makes a kernel still being built out of date. prepare() has to come first, because
 * without a sample rate both load() and requestType() do nothing.
 */
#include "SpaceReverb.h"

#include "Smoothing.h"

#include <array>
#include <cmath>

namespace solvar
{
namespace
{
constexpr double twoPi = 6.283185307179586;
// The natural logarithm of 0.001, so an envelope built on it is down by 60 dB after decay seconds.
constexpr double lnThousandth = -6.907755278982137;
constexpr double mixGlideSeconds = 0.02;
// With the target at zero, a mix at or below this counts as silent and the convolution stops.
constexpr double mixIdle = 0.0005;

// Times are in seconds, filter corners in Hz and reflection times in milliseconds. Only the first
// reflections entries of the two arrays are used.
struct Room
{
    double length, decay, preDelay, onset, lowPassStart, lowPassEnd, highPass;
    int reflections;
    std::array<double, 6> reflectionMs, reflectionGain;
};

// Indexed by SpaceType, so the order must stay hall, room, plate.
constexpr std::array<Room, 3> rooms{ {
    { 3.9,
      3.4,
      0.022,
      0.045,
      7500.0,
      1800.0,
      60.0,
      6,
      { 23, 31, 43, 59, 71, 89 },
      { 0.5, 0.45, 0.4, 0.34, 0.3, 0.25 } },
    { 0.75,
      0.55,
      0.002,
      0.004,
      11000.0,
      3500.0,
      70.0,
      6,
      { 3.1, 5.3, 7.9, 11.7, 16.1, 22.3 },
      { 0.8, 0.7, 0.6, 0.5, 0.42, 0.35 } },
    { 2.3, 1.9, 0.0, 0.002, 14000.0, 6500.0, 200.0, 0, {}, {} },
} };

// One channel: darkening filtered noise under an exponential decay, early
// reflections, and a faded last tenth.
void synthesiseChannel (std::vector<float>& ir, const Room& room, double sr, uint32_t seed, double preDelayScale,
                        double reflectionScale, bool negateOdd)
{
    // Fills a buffer that must arrive zeroed, since the pre-delay is skipped rather than written.
    // The same seed and arguments give the same response again; the seed must not be zero, or the
    // generator would stay at zero.
    const auto length = ir.size();
    const double hp = std::exp (-twoPi * room.highPass / sr);
    uint32_t x = seed;
    const auto next = [&x]
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<float> (x >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    };

    double lp = 0.0, hs = 0.0;
    // In the hall at 48 kHz this is 1056 samples on the left; the right channel's scale of 1.07
    // makes it about 1130, so the two sides do not start together.
    const double preDelay = room.preDelay * preDelayScale * sr;
    for (size_t i = 0; i < length; ++i)
    {
        const double t0 = static_cast<double> (i) - preDelay;
        if (t0 < 0.0)
            continue;
        const double t = t0 / sr;
        const double envelope = std::exp (lnThousandth * t / room.decay);
        const double onset = 1.0 - std::exp (-t / room.onset);
        // The corner falls from lowPassStart towards lowPassEnd, so the tail darkens as it decays.
        // In the hall, after 0.35 * 3.4 = 1.19 s, it is 1800 + 5700 * 0.368, about 3900 Hz.
        const double cutoff =
            std::exp (-t / (0.35 * room.decay)) * (room.lowPassStart - room.lowPassEnd) + room.lowPassEnd;
        const double a = 1.0 - std::exp (-twoPi * cutoff / sr);
        const float r1 = next();
        const float r2 = next();
        // Averaging two draws makes values near zero more frequent than large ones.
        const double noise = (r1 + r2) * 0.5;
        lp += (noise - lp) * a;
        // hs follows the slow part of lp, so lp - hs below is the noise with its lows removed.
        hs += (lp - hs) * (1.0 - hp);
        ir[i] = static_cast<float> ((lp - hs) * envelope * onset);
    }

    for (int k = 0; k < room.reflections; ++k)
    {
        // The hall's first reflection, 23 ms at 48 kHz, lands on sample 1104 at the left and,
        // scaled by 1.09, on 1203 at the right.
        const auto index =
            static_cast<size_t> (room.reflectionMs[static_cast<size_t> (k)] * reflectionScale * 0.001 * sr);
        // With negateOdd the reflections 1, 3 and 5 are inverted, without it 0, 2 and 4, so each
        // reflection has opposite signs in the two channels.
        const bool negate = (k % 2 == 1) == negateOdd;
        const double gain = room.reflectionGain[static_cast<size_t> (k)] * 0.6;
        // Added after the noise loop, so reflections bypass its filters and envelope. One beyond
        // the end is left out.
        if (index < length)
            ir[index] += static_cast<float> (negate ? -gain : gain);
    }

    // Below ten samples the faded tenth would be empty. The raised cosine starts at 1 and ends
    // just above 0, so the response does not stop with a click.
    if (length >= 10)
    {
        const size_t fade = length / 10;
        for (size_t j = 0; j < fade; ++j)
            ir[length - fade + j] *=
                static_cast<float> (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * static_cast<double> (j) /
                                                          static_cast<double> (fade)));
    }
}
} // namespace

// A type outside 0 to 2 is clamped to the nearest room. The channels get different seeds,
// pre-delays and reflection times, which makes the response stereo.
juce::AudioBuffer<float> makeSpaceImpulse (int type, double sampleRate)
{
    const int t = std::clamp (type, 0, 2);
    const auto& room = rooms[static_cast<size_t> (t)];
    const auto length = static_cast<size_t> (room.length * sampleRate);
    std::vector<float> left (length, 0.0f), right (length, 0.0f);
    const auto step = static_cast<uint32_t> (12345u * static_cast<uint32_t> (t));
    synthesiseChannel (left, room, sampleRate, 0x9E3779C0u + step, 1.0, 1.0, true);
    synthesiseChannel (right, room, sampleRate, 0x3C6EF379u + step, 1.07, 1.09, false);

    double energy = 0.0;
    for (size_t i = 0; i < length; ++i)
        energy += static_cast<double> (left[i]) * left[i] + static_cast<double> (right[i]) * right[i];
    // One gain for both channels keeps their balance. A total energy of 8 gives 0.5, which brings
    // it to 8 * 0.25 = 2; a silent response is left alone.
    const double gain = energy > 0.0 ? std::sqrt (2.0 / energy) : 1.0;

    juce::AudioBuffer<float> ir (2, static_cast<int> (length));
    for (size_t i = 0; i < length; ++i)
    {
        ir.setSample (0, static_cast<int> (i), static_cast<float> (left[i] * gain));
        ir.setSample (1, static_cast<int> (i), static_cast<float> (right[i] * gain));
    }
    return ir;
}

// Truncates exactly as makeSpaceImpulse() does, so convolvers prepared for this length have room
// for any of the three.
int longestSpaceImpulse (double sampleRate)
{
    size_t longest = 0;
    for (const auto& room : rooms)
        longest = std::max (longest, static_cast<size_t> (room.length * sampleRate));
    return static_cast<int> (longest);
}

// Synthesises requested responses one at a time, newest request first.
class SpaceReverb::Builder : public juce::Thread
{
public:
    explicit Builder (SpaceReverb& reverbToFeed)
        : juce::Thread ("SOLVAR grain stretch impulse response")
        , reverb (reverbToFeed)
    {
    }

    ~Builder() override
    {
        // The flag has to be set before the notify: the thread may be in its endless wait and
        // checks the flag when it wakes.
        signalThreadShouldExit();
        notify();
        stopThread (stopTimeoutMs);
    }

    // Under the reverb's request lock.
    void wake()
    {
        // The thread starts with the first request and finds it pending on its first pass, so it
        // needs no notify then.
        if (!isThreadRunning())
            startThread (juce::Thread::Priority::background);
        notify();
    }

private:
    static constexpr int stopTimeoutMs = 4000;

    void run() override
    {
        while (!threadShouldExit())
        {
            Request request;
            {
                const juce::ScopedLock sl (reverb.requestLock);
                // Taking the request leaves a default one behind, type -1, so it is not built
                // twice. One that arrives during a build waits here for the next pass.
                std::swap (request, reverb.pending);
                // Cleared under the lock that requestType() holds while setting it, so a request
                // coming in just now cannot have its busy flag wiped.
                if (request.type < 0)
                    reverb.busy.store (false);
            }
            if (request.type < 0)
            {
                // A notify sent between releasing the lock and this wait is remembered, so the
                // wait returns at once and the request is not missed.
                wait (-1);
                continue;
            }
            // Built outside the lock, so requestType() and load() need not wait for the synthesis.
            auto kernel =
                std::make_unique<ConvolutionKernel> (makeSpaceImpulse (request.type, request.rate), request.rate);
            const juce::ScopedLock sl (reverb.requestLock);
            if (request.number == reverb.newest) // else asked for since, or prepared or loaded since
                reverb.post (std::move (kernel), request.type, request.rate);
        }
    }

    SpaceReverb& reverb;
};

SpaceReverb::SpaceReverb()
    : builder (std::make_unique<Builder> (*this))
{
}

SpaceReverb::~SpaceReverb()
{
    // Ends the thread first, while the lock and the delivery slot it uses still exist.
    builder.reset();
}

// Overwrites a request the builder has not taken yet, so only the latest of several quick choices
// is built.
void SpaceReverb::requestType (int type)
{
    const juce::ScopedLock sl (requestLock);
    if (type == requested || requestRate <= 0.0)
        return;
    requested = type;
    pending = { type, requestRate, ++newest };
    busy.store (true);
    builder->wake();
}

int SpaceReverb::requestedType() const
{
    const juce::ScopedLock sl (requestLock);
    return requested;
}

void SpaceReverb::post (std::unique_ptr<ConvolutionKernel> kernel, int type, double rate)
{
    deliveries.post (std::unique_ptr<Delivery> (new Delivery{ std::move (kernel), rate, type }));
}

// Raising the number outdates a build in progress: one made for request 4 finds newest at 5 and is
// thrown away. Setting pending to -1 withdraws a request not yet started, and clear() removes a
// finished one. busy is left to the builder, which clears it when it finds nothing pending.
void SpaceReverb::supersedeRequests (int type, double rate)
{
    const juce::ScopedLock sl (requestLock);
    ++newest;
    pending.type = -1;
    requested = type;
    requestRate = rate;
    deliveries.clear();
}

// Runs at the start of process(), so active still describes the previous call.
void SpaceReverb::takeDelivery() noexcept
{
    if (fadeDone < fadeLength)
        return; // one fade at a time: the newest response waits in the slot
    deliveries.take (
        [this] (Delivery& delivery)
        {
            // The idle convolver takes the new response; the delivery keeps
            // the one it had, to be freed off this thread.
            const auto next = static_cast<size_t> (1 - playing);
            std::swap (kernels[next], delivery.kernel);
            convolvers[next].setKernel (kernels[next].get());
            // Clears the input left from this convolver's last turn, which would otherwise sound
            // through the new room.
            convolvers[next].reset();
            if (active)
                fadeDone = 0; // both run until the new one has faded in
            else
                playing = static_cast<int> (next);
            loaded.store (delivery.type);
        });
}

// Leaves requested at -1, so a later requestType() is not taken for a repeat of the room chosen
// before.
void SpaceReverb::prepare (double rate, int channels)
{
    // Whatever was asked for is dropped, even if built already: load() gives
    // the room, and a response for another rate would not fit.
    supersedeRequests (-1, rate);
    sampleRate = rate;
    numChannels = std::clamp (channels, 1, 2);
    const int longest = longestSpaceImpulse (rate);
    for (auto& convolver : convolvers)
        convolver.prepare (numChannels, longest, rate);
    // Preparing leaves the convolvers without a response: the old ones may be
    // cut for another rate. load() gives the playing one its response.
    for (auto& kernel : kernels)
        kernel.reset();
    // Two channels even for mono, since process() fetches pointers to both.
    for (auto* buffer : { &gather, &wet, &incoming, &dry })
        buffer->setSize (2, blockSize);
    fadeLength = static_cast<int> (std::ceil (fadeSeconds * rate));
    // Equal values mean no fade is running. This must come before reset(), which would otherwise
    // take it for an unfinished fade and switch convolvers.
    fadeDone = fadeLength;
    mixGlide = glideCoefficient (mixGlideSeconds, rate);
    reset();
}

// Only the playing convolver is cleared; the other is reset by takeDelivery() before it is heard
// again.
void SpaceReverb::resetConvolution() noexcept
{
    if (fadeDone < fadeLength)
    {
        playing = 1 - playing; // a fade in progress ends on the new response
        fadeDone = fadeLength;
    }
    convolvers[static_cast<size_t> (playing)].reset();
}

void SpaceReverb::reset() noexcept
{
    for (auto* buffer : { &gather, &wet, &incoming, &dry })
        buffer->clear();
    resetConvolution();
    position = 0;
    active = false;
}

void SpaceReverb::load (int type)
{
    if (sampleRate <= 0.0)
        return;
    auto kernel = std::make_unique<ConvolutionKernel> (makeSpaceImpulse (type, sampleRate), sampleRate);
    // From here on a response asked for before this load is never posted,
    // and one posted already is dropped.
    supersedeRequests (type, sampleRate);
    const auto index = static_cast<size_t> (playing);
    // Detached first, because the assignment below frees the old kernel the convolver was pointing
    // to.
    convolvers[index].setKernel (nullptr);
    kernels[index] = std::move (kernel);
    convolvers[index].setKernel (kernels[index].get());
    convolvers[index].reset();
    fadeDone = fadeLength;
    loaded.store (type);
}

// The convolvers work in place, so each gets its own copy of the gathered block. While fading,
// both process the same input and the result is blended into wet.
void SpaceReverb::convolveGathered() noexcept
{
    float* wetChannels[2] = { wet.getWritePointer (0), wet.getWritePointer (1) };
    for (int ch = 0; ch < numChannels; ++ch)
        std::copy_n (gather.getReadPointer (ch), blockSize, wetChannels[ch]);
    if (fadeDone < fadeLength)
    {
        float* incomingChannels[2] = { incoming.getWritePointer (0), incoming.getWritePointer (1) };
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy_n (gather.getReadPointer (ch), blockSize, incomingChannels[ch]);
        convolvers[static_cast<size_t> (1 - playing)].process (incomingChannels);
        convolvers[static_cast<size_t> (playing)].process (wetChannels);
        const float step = 1.0f / static_cast<float> (fadeLength);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                // At 48 kHz the fade is 2400 samples: the first block ends at 512 / 2400, about
                // 0.21, and the fifth reaches 1 partway through and is held there by the min.
                const float g = std::min (static_cast<float> (fadeDone + i + 1) * step, 1.0f);
                wetChannels[ch][i] += (incomingChannels[ch][i] - wetChannels[ch][i]) * g;
            }
        fadeDone = std::min (fadeDone + blockSize, fadeLength);
        // The incoming convolver becomes the playing one only after a block that ended fully on
        // it, so the change is not heard.
        if (fadeDone == fadeLength)
            playing = 1 - playing;
        return;
    }
    convolvers[static_cast<size_t> (playing)].process (wetChannels);
}

// Both convolvers advance during a fade, as both must be ready for the next whole block.
void SpaceReverb::stepConvolution() noexcept
{
    convolvers[static_cast<size_t> (playing)].step();
    if (fadeDone < fadeLength)
        convolvers[static_cast<size_t> (1 - playing)].step();
}

// left must be valid; a null right means mono. The host's numSamples need not match blockSize,
// because position carries over between calls.
void SpaceReverb::process (float* left, float* right, int numSamples) noexcept
{
    takeDelivery();
    // With the target at zero the reverb stays active until the mix has glided down to mixIdle, so
    // turning it off does not cut the tail abruptly.
    const bool isActive = mixTarget > 0.0 || mix > mixIdle;
    if (!isActive && active)
    {
        // Done once on going idle, so that turning the reverb up later does not replay the tail of
        // old sound.
        resetConvolution();
        mix = mixTarget = 0.0;
        wet.clear();
    }
    active = isActive;

    float* io[2] = { left, right };
    const int count = right != nullptr ? std::min (numChannels, 2) : 1;
    float* dryLine[2] = { dry.getWritePointer (0), dry.getWritePointer (1) };
    float* gathered[2] = { gather.getWritePointer (0), gather.getWritePointer (1) };
    const float* convolved[2] = { wet.getReadPointer (0), wet.getReadPointer (1) };
    for (int i = 0; i < numSamples; ++i)
    {
        if (isActive)
        {
            mix = mixTarget + (mix - mixTarget) * mixGlide;
            // crossfadeAt starts at -1, outside the mix range, which forces the first calculation.
            // A mix of 0.5 gives both gains 0.707.
            if (mix != crossfadeAt) // the equal-power pair only changes while the mix glides
            {
                crossfadeAt = mix;
                sine = static_cast<float> (std::sin (mix * juce::MathConstants<double>::halfPi));
                cosine = static_cast<float> (std::cos (mix * juce::MathConstants<double>::halfPi));
            }
        }
        for (int ch = 0; ch < count; ++ch)
        {
            float& x = io[ch][i];
            // Read before the slot is overwritten, so it is the input from one block ago. The wet
            // sample at the same position comes from that same block, which keeps the two aligned.
            const float d = dryLine[ch][position];
            dryLine[ch][position] = x;
            // Gathered while idle as well, so a reverb turned on in mid-block still convolves a
            // complete block.
            gathered[ch][position] = x;
            // While idle the dry sound passes at full level with the same delay, so it does not
            // jump in time when the reverb starts or stops.
            x = isActive ? convolved[ch][position] * sine + d * cosine : d;
        }
        // A full block is convolved here and its result is played during the next one. The steps
        // in between fall on multiples of convolutionStep, never on position 0, which belongs to
        // the full block.
        if (++position == blockSize)
        {
            position = 0;
            if (isActive)
                convolveGathered();
        }
        else if (isActive && position % convolutionStep == 0)
            stepConvolution();
    }
}
} // namespace solvar
