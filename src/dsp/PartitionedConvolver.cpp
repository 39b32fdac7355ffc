#include "PartitionedConvolver.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace solvar
{
namespace
{
constexpr size_t vectorFloats = 16;
constexpr double pi = 3.14159265358979323846;
// The steps of a long partition's work. Each transform runs in two halves,
// a step each: the even samples, then the odd ones. The forward transforms
// of its input (channel by channel) come first; the products run on the
// steps between; the inverse transforms leave the partition's last two
// steps, the second of which ends the head's block, free.
constexpr int64_t firstProductStep = 5;
constexpr int64_t stepsAfterProducts = 6;
// The head's products for a block are summed over the steps before the block.
constexpr int headShares = convolutionSteps - 1;

struct Plans
{
    fftwf_plan forward = nullptr; // real samples to interleaved complex
    fftwf_plan inverse = nullptr; // interleaved complex to real samples
};

// FFTW's planner is not thread-safe, its execution on new arrays is. Plans are
// made once per transform size on whichever non-audio thread first needs them,
// under one lock, and kept for the life of the process. The estimate planner
// always picks the same algorithm, so results are the same on every run.
const Plans& plansFor (int transformSize)
{
    static std::mutex lock;
    static auto* plans = new std::map<int, Plans>(); // never freed: plans outlive every user
    const std::lock_guard<std::mutex> guard (lock);
    auto& p = (*plans)[transformSize];
    if (p.forward == nullptr)
    {
        const auto size = static_cast<size_t> (transformSize);
        AlignedFloats time (size), spectrum (size + 2);
        auto* complex = reinterpret_cast<fftwf_complex*> (spectrum.data());
        p.forward = fftwf_plan_dft_r2c_1d (transformSize, time.data(), complex, FFTW_ESTIMATE);
        p.inverse = fftwf_plan_dft_c2r_1d (transformSize, complex, time.data(), FFTW_ESTIMATE);
        jassert (p.forward != nullptr && p.inverse != nullptr);
    }
    return p;
}

// FFTW's interleaved transforms are much the faster at these sizes; the
// spectra are kept split, real parts then imaginary parts, so that the
// products are plain loops that vectorise. `spectrum` holds bins * 2 floats.
void forwardSplit (fftwf_plan plan, float* time, float* spectrum, float* re, float* im, size_t bins) noexcept
{
    fftwf_execute_dft_r2c (plan, time, reinterpret_cast<fftwf_complex*> (spectrum));
    for (size_t b = 0; b < bins; ++b)
    {
        re[b] = spectrum[2 * b];
        im[b] = spectrum[2 * b + 1];
    }
}

void inverseSplit (fftwf_plan plan, const float* re, const float* im, float* spectrum, float* time,
                   size_t bins) noexcept
{
    for (size_t b = 0; b < bins; ++b)
    {
        spectrum[2 * b] = re[b];
        spectrum[2 * b + 1] = im[b];
    }
    fftwf_execute_dft_c2r (plan, reinterpret_cast<fftwf_complex*> (spectrum), time);
}

void multiplyAdd (float* __restrict sumRe, float* __restrict sumIm, const float* __restrict xRe,
                  const float* __restrict xIm, const float* __restrict hRe, const float* __restrict hIm,
                  size_t count) noexcept
{
    for (size_t b = 0; b < count; ++b)
    {
        sumRe[b] += xRe[b] * hRe[b] - xIm[b] * hIm[b];
        sumIm[b] += xRe[b] * hIm[b] + xIm[b] * hRe[b];
    }
}

int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}
} // namespace

AlignedFloats::AlignedFloats (size_t n)
    : values (fftwf_alloc_real (std::max<size_t> (n, 1)))
    , count (n)
{
    if (values == nullptr)
        throw std::bad_alloc();
    clear();
}

void AlignedFloats::clear() noexcept
{
    std::fill_n (values.get(), count, 0.0f);
}

void AlignedFloats::Free::operator() (float* p) const noexcept
{
    fftwf_free (p);
}

int ConvolutionKernel::segmentsFor (size_t level, int length) noexcept
{
    const auto& shape = partitionLayout[level];
    const int rest = length - shape.offset;
    if (rest <= 0)
        return 0;
    const int segments = (rest + shape.size - 1) / shape.size;
    return shape.maxSegments > 0 ? std::min (segments, shape.maxSegments) : segments;
}

size_t ConvolutionKernel::strideFor (int partitionSize) noexcept
{
    const auto bins = static_cast<size_t> (partitionSize) + 1;
    return (bins + vectorFloats - 1) / vectorFloats * vectorFloats;
}

ConvolutionKernel::ConvolutionKernel (const juce::AudioBuffer<float>& response, double rate)
    : sampleRate (rate)
    , responseLength (response.getNumSamples())
    , numChannels (std::clamp (response.getNumChannels(), 1, 2))
{
    for (size_t l = 0; l < levels.size(); ++l)
    {
        auto& level = levels[l];
        const auto& shape = partitionLayout[l];
        level.segments = segmentsFor (l, responseLength);
        level.stride = strideFor (shape.size);
        if (level.segments == 0)
            continue;
        const int transformSize = 2 * shape.size;
        const auto& plans = plansFor (transformSize);
        AlignedFloats time (static_cast<size_t> (transformSize)), scratch (static_cast<size_t> (transformSize) + 2);
        level.spectra = AlignedFloats (static_cast<size_t> (numChannels * level.segments) * 2 * level.stride);
        const float gain = 1.0f / static_cast<float> (transformSize);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int k = 0; k < level.segments; ++k)
            {
                time.clear();
                const int from = shape.offset + k * shape.size;
                const int count = std::min (shape.size, responseLength - from);
                std::copy_n (response.getReadPointer (ch, from), count, time.data());
                auto* re = const_cast<float*> (spectrum (l, ch, k));
                auto* im = re + level.stride;
                forwardSplit (plans.forward, time.data(), scratch.data(), re, im, static_cast<size_t> (shape.size) + 1);
                for (size_t b = 0; b < level.stride; ++b)
                {
                    re[b] *= gain;
                    im[b] *= gain;
                }
            }
    }
}

const float* ConvolutionKernel::spectrum (size_t level, int channel, int segment) const noexcept
{
    const auto& l = levels[level];
    const auto index = static_cast<size_t> (channel * l.segments + segment);
    return l.spectra.data() + index * 2 * l.stride;
}

void PartitionedConvolver::setKernel (const ConvolutionKernel* kernel) noexcept
{
    const bool fits = kernel == nullptr || (kernel->rate() == rate &&
                                            ConvolutionKernel::segmentsFor (1, kernel->length()) <= levels[1].capacity);
    current = fits ? kernel : nullptr;
}

void PartitionedConvolver::prepare (int channels, int maxLength, double sampleRate)
{
    current = nullptr;
    rate = sampleRate;
    numChannels = std::clamp (channels, 1, 2);
    int reach = convolutionBlock;
    int history = convolutionBlock;
    int longest = convolutionBlock;
    for (size_t l = 0; l < levels.size(); ++l)
    {
        auto& level = levels[l];
        const auto& shape = partitionLayout[l];
        const int needed = ConvolutionKernel::segmentsFor (l, maxLength);
        level.size = shape.size;
        level.offset = shape.offset;
        level.capacity = std::max (needed, 1);
        level.stride = ConvolutionKernel::strideFor (shape.size);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto i = static_cast<size_t> (ch);
            const bool used = ch < numChannels && needed > 0;
            level.history[i] =
                used ? AlignedFloats (static_cast<size_t> (level.capacity) * 2 * level.stride) : AlignedFloats();
            level.sum[i] = used ? AlignedFloats (2 * level.stride) : AlignedFloats();
        }
        // The head transforms whole; the long level in halves (see forwardHalf).
        level.halves = l > 0;
        const auto& plans = plansFor (level.halves ? shape.size : 2 * shape.size);
        level.forwardPlan = plans.forward;
        level.inversePlan = plans.inverse;
        if (level.halves)
        {
            const auto count = static_cast<size_t> (shape.size / 2 + 1);
            level.twiddle = AlignedFloats (2 * count);
            level.pending = AlignedFloats (static_cast<size_t> (shape.size) + 2);
            for (size_t k = 0; k < count; ++k)
            {
                const double angle = -pi * static_cast<double> (k) / shape.size;
                level.twiddle.data()[k] = static_cast<float> (std::cos (angle));
                level.twiddle.data()[count + k] = static_cast<float> (std::sin (angle));
            }
        }
        // A partition's transform reads its window up to a block after the
        // partition ends; its output lands up to a partition past its offset.
        history = std::max (history, 2 * shape.size + 2 * convolutionBlock);
        reach = std::max (reach, shape.offset + shape.size + 2 * convolutionBlock);
        longest = std::max (longest, level.halves ? shape.size : 2 * shape.size);
    }
    inputMask = nextPowerOfTwo (history) - 1;
    outputMask = nextPowerOfTwo (reach) - 1;
    for (int ch = 0; ch < 2; ++ch)
    {
        input[static_cast<size_t> (ch)] = AlignedFloats (static_cast<size_t> (inputMask + 1));
        output[static_cast<size_t> (ch)] = AlignedFloats (static_cast<size_t> (outputMask + 1));
    }
    scratch = AlignedFloats (static_cast<size_t> (longest));
    spectrumScratch = AlignedFloats (static_cast<size_t> (longest) + 2);
    reset();
}

void PartitionedConvolver::reset() noexcept
{
    // The input ring need not be cleared: windows never reach before the
    // reset. The spectra are only read for partitions heard since, and each
    // sum is cleared when its partition's work begins.
    for (auto& ring : output)
        ring.clear();
    samples = 0;
    steps = 0;
}

void PartitionedConvolver::step() noexcept
{
    if (steps % convolutionSteps != convolutionSteps - 1) // the last needs the block
        runStep (++steps);
}

void PartitionedConvolver::process (float* const* channels) noexcept
{
    constexpr int block = convolutionBlock;
    const auto at = static_cast<size_t> (samples & inputMask);
    for (int ch = 0; ch < numChannels; ++ch)
        std::copy_n (channels[ch], block, input[static_cast<size_t> (ch)].data() + at);
    samples += block;
    while (steps < samples / convolutionStep)
        runStep (++steps);

    const auto from = static_cast<size_t> ((samples - block) & outputMask);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* ring = output[static_cast<size_t> (ch)].data() + from;
        std::copy_n (ring, block, channels[ch]);
        std::fill_n (ring, block, 0.0f);
    }
}

// Step n (from 1 after a reset) belongs to the head's block (n - 1) / 8 and
// ends it when n is a multiple of 8. A long partition's work takes the steps
// of the partition after its own, when all its input is in.
void PartitionedConvolver::runStep (int64_t n) noexcept
{
    if (current == nullptr || current->segments (0) == 0)
        return;
    if (current->segments (1) > 0)
    {
        const int64_t perPartition = levels[1].size / convolutionStep;
        const int64_t job = (n - 1) / perPartition - 1;
        if (job >= 0)
            longStep ((n - 1) % perPartition + 1, job);
    }
    headStep (static_cast<int> ((n - 1) % convolutionSteps), (n - 1) / convolutionSteps);
}

int PartitionedConvolver::heard (size_t level, int64_t job) const noexcept
{
    return static_cast<int> (std::min<int64_t> (current->segments (level), job + 1));
}

void PartitionedConvolver::headStep (int share, int64_t block) noexcept
{
    auto& level = levels[0];
    // Each channel's products, with the response's segments after the first:
    // groups of bins, in segment order for each bin, cut into equal shares.
    const int64_t groups = static_cast<int64_t> (level.stride / vectorFloats);
    const int64_t units = (heard (0, block) - 1) * groups;
    if (share < headShares)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (share == 0)
                level.sum[static_cast<size_t> (ch)].clear();
            accumulate (0, ch, block, 1, units * share / headShares, units * (share + 1) / headShares);
        }
        return;
    }
    // The block is in: its own transform, its product with the first segment, and back.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        forward (level, ch, block);
        accumulate (0, ch, block, 0, 0, groups);
        inverse (level, ch, block);
    }
}

void PartitionedConvolver::longStep (int64_t n, int64_t job) noexcept
{
    auto& level = levels[1];
    const int64_t perPartition = level.size / convolutionStep;
    const int64_t productSteps = perPartition - firstProductStep - stepsAfterProducts + 1;
    const int64_t units = heard (1, job) * static_cast<int64_t> (level.stride / vectorFloats);
    const int64_t firstInverseStep = perPartition - stepsAfterProducts + 1;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const int64_t forwardStep = 1 + 2 * ch;
        const int64_t inverseStep = firstInverseStep + 2 * ch;
        if (n == forwardStep || n == forwardStep + 1)
        {
            if (n == 1)
                for (auto& sum : level.sum)
                    sum.clear();
            forwardHalf (level, ch, job, static_cast<int> (n - forwardStep));
        }
        else if (n >= firstProductStep && n < firstProductStep + productSteps)
        {
            const int64_t share = n - firstProductStep;
            accumulate (1, ch, job, 0, units * share / productSteps, units * (share + 1) / productSteps);
        }
        else if (n == inverseStep || n == inverseStep + 1)
            inverseHalf (level, ch, job, static_cast<int> (n - inverseStep));
    }
}

void PartitionedConvolver::forward (Level& level, int ch, int64_t job) noexcept
{
    // Overlap-save: the partition and the one before it.
    const int64_t start = (job - 1) * level.size;
    const int length = 2 * level.size;
    const float* ring = input[static_cast<size_t> (ch)].data();
    float* time = scratch.data();
    int i = 0;
    if (start < 0) // before the reset: silence
    {
        i = static_cast<int> (-start);
        std::fill_n (time, i, 0.0f);
    }
    while (i < length)
    {
        const auto at = static_cast<int> ((start + i) & inputMask);
        const int run = std::min (length - i, inputMask + 1 - at);
        std::copy_n (ring + at, run, time + i);
        i += run;
    }
    const auto index = static_cast<size_t> (job % level.capacity);
    float* re = level.history[static_cast<size_t> (ch)].data() + index * 2 * level.stride;
    forwardSplit (level.forwardPlan, time, spectrumScratch.data(), re, re + level.stride,
                  static_cast<size_t> (level.size) + 1);
}

// Half of a long partition's forward transform: the window's even samples
// (half 0), or its odd ones (half 1), transformed at half the size; the odd
// half then joins both into the whole spectrum by one radix-2 pass. Its bins
// k and size - k come from the halves' bin k, their spectra being symmetric.
void PartitionedConvolver::forwardHalf (Level& level, int ch, int64_t job, int half) noexcept
{
    const int size = level.size;
    const int64_t start = (job - 1) * size + half; // overlap-save: the partition and the one before it
    const float* ring = input[static_cast<size_t> (ch)].data();
    float* time = scratch.data();
    int i = 0;
    for (; i < size && start + 2 * i < 0; ++i) // before the reset: silence
        time[i] = 0.0f;
    for (; i < size; ++i)
        time[i] = ring[(start + 2 * i) & inputMask];
    float* spectrum = half == 0 ? level.pending.data() : spectrumScratch.data();
    fftwf_execute_dft_r2c (level.forwardPlan, time, reinterpret_cast<fftwf_complex*> (spectrum));
    if (half == 0)
        return;

    const float* even = level.pending.data();
    const float* odd = spectrum;
    const auto count = static_cast<size_t> (size / 2 + 1);
    const float* wRe = level.twiddle.data();
    const float* wIm = wRe + count;
    const auto index = static_cast<size_t> (job % level.capacity);
    float* re = level.history[static_cast<size_t> (ch)].data() + index * 2 * level.stride;
    float* im = re + level.stride;
    const auto whole = static_cast<size_t> (size);
    for (size_t k = 0; k < count; ++k)
    {
        const float eRe = even[2 * k], eIm = even[2 * k + 1];
        const float oRe = odd[2 * k], oIm = odd[2 * k + 1];
        const float pRe = wRe[k] * oRe - wIm[k] * oIm;
        const float pIm = wRe[k] * oIm + wIm[k] * oRe;
        re[k] = eRe + pRe;
        im[k] = eIm + pIm;
        re[whole - k] = eRe - pRe;
        im[whole - k] = pIm - eIm;
    }
}

// Half of a long partition's inverse transform: the second half of the
// window's even samples (half 0) or odd ones (half 1), each from half-size
// spectra folded out of the whole one, added to the output in place.
void PartitionedConvolver::inverseHalf (Level& level, int ch, int64_t job, int half) noexcept
{
    const int size = level.size;
    const auto count = static_cast<size_t> (size / 2 + 1);
    const auto whole = static_cast<size_t> (size);
    const float* re = level.sum[static_cast<size_t> (ch)].data();
    const float* im = re + level.stride;
    const float* wRe = level.twiddle.data();
    const float* wIm = wRe + count;
    float* spectrum = spectrumScratch.data();
    for (size_t k = 0; k < count; ++k)
    {
        // The bin k and the conjugate of bin size - k, which is bin k + size.
        const float aRe = re[k], aIm = im[k];
        const float bRe = re[whole - k], bIm = -im[whole - k];
        if (half == 0)
        {
            spectrum[2 * k] = aRe + bRe;
            spectrum[2 * k + 1] = aIm + bIm;
        }
        else
        {
            const float dRe = aRe - bRe, dIm = aIm - bIm;
            spectrum[2 * k] = dRe * wRe[k] + dIm * wIm[k];
            spectrum[2 * k + 1] = dIm * wRe[k] - dRe * wIm[k];
        }
    }
    float* time = scratch.data();
    fftwf_execute_dft_c2r (level.inversePlan, reinterpret_cast<fftwf_complex*> (spectrum), time);
    // Sample 2m + half of the window, from m = size / 2, is heard `offset` samples on.
    const int64_t start = job * size + level.offset + half - size;
    float* ring = output[static_cast<size_t> (ch)].data();
    for (int m = size / 2; m < size; ++m)
        ring[(start + 2 * m) & outputMask] += time[m];
}

// Units from..to of a partition's products: unit u is the u-th group of
// vector-wide bins, counting through the segments from firstSegment on, so
// each bin's sum takes its terms in segment order however the units are cut.
void PartitionedConvolver::accumulate (size_t l, int ch, int64_t job, int firstSegment, int64_t from,
                                       int64_t to) noexcept
{
    auto& level = levels[l];
    const int64_t groups = static_cast<int64_t> (level.stride / vectorFloats);
    const int kernelChannel = std::min (ch, current->channels() - 1);
    float* sumRe = level.sum[static_cast<size_t> (ch)].data();
    float* sumIm = sumRe + level.stride;
    for (int64_t unit = from; unit < to;)
    {
        const int k = firstSegment + static_cast<int> (unit / groups);
        const int64_t group = unit % groups;
        const int64_t count = std::min (groups - group, to - unit);
        const auto index = static_cast<size_t> ((job - k) % level.capacity);
        const float* xRe = level.history[static_cast<size_t> (ch)].data() + index * 2 * level.stride;
        const float* hRe = current->spectrum (l, kernelChannel, k);
        const auto bin = static_cast<size_t> (group) * vectorFloats;
        multiplyAdd (sumRe + bin, sumIm + bin, xRe + bin, xRe + level.stride + bin, hRe + bin, hRe + level.stride + bin,
                     static_cast<size_t> (count) * vectorFloats);
        unit += count;
    }
}

void PartitionedConvolver::inverse (Level& level, int ch, int64_t job) noexcept
{
    float* re = level.sum[static_cast<size_t> (ch)].data();
    float* time = scratch.data();
    inverseSplit (level.inversePlan, re, re + level.stride, spectrumScratch.data(), time,
                  static_cast<size_t> (level.size) + 1);
    // The second half is the partition's convolution; it is heard `offset` samples on.
    const int64_t start = job * level.size + level.offset;
    float* ring = output[static_cast<size_t> (ch)].data();
    for (int i = 0; i < level.size; ++i)
        ring[(start + i) & outputMask] += time[level.size + i];
}
} // namespace solvar
