#include "PartitionedConvolver.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace solvar
{
PartitionLayout partitionLayout (double sampleRate) noexcept
{
    int scale = 1;
    while (scale < 8 && sampleRate > 48000.0 * scale * 1.41)
        scale *= 2;
    // The head ends where the long partitions begin, two of them in: each has
    // a whole partition's time before its first output sample is read.
    const int size = 4096 * scale;
    return { { { convolutionBlock, 0, 2 * size / convolutionBlock }, { size, 2 * size, 0 } } };
}

namespace
{
constexpr size_t vectorFloats = 16;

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

int ConvolutionKernel::segmentsFor (const PartitionLayout& layout, size_t level, int length) noexcept
{
    const auto& shape = layout[level];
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

ConvolutionKernel::ConvolutionKernel (const juce::AudioBuffer<float>& response, double sampleRate)
    : shapes (partitionLayout (sampleRate))
    , responseLength (response.getNumSamples())
    , numChannels (std::clamp (response.getNumChannels(), 1, 2))
{
    for (size_t l = 0; l < levels.size(); ++l)
    {
        auto& level = levels[l];
        const auto& shape = shapes[l];
        level.segments = segmentsFor (shapes, l, responseLength);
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
    const bool fits =
        kernel == nullptr || (kernel->layout()[1].size == shapes[1].size &&
                              ConvolutionKernel::segmentsFor (shapes, 1, kernel->length()) <= levels[1].capacity);
    current = fits ? kernel : nullptr;
}

void PartitionedConvolver::prepare (int channels, int maxLength, double sampleRate)
{
    current = nullptr;
    shapes = partitionLayout (sampleRate);
    numChannels = std::clamp (channels, 1, 2);
    int reach = convolutionBlock;
    int history = convolutionBlock;
    int longest = convolutionBlock;
    for (size_t l = 0; l < levels.size(); ++l)
    {
        auto& level = levels[l];
        const auto& shape = shapes[l];
        level.size = shape.size;
        level.offset = shape.offset;
        level.capacity = std::max (ConvolutionKernel::segmentsFor (shapes, l, maxLength), 1);
        level.stride = ConvolutionKernel::strideFor (shape.size);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto i = static_cast<size_t> (ch);
            const bool used = ch < numChannels && ConvolutionKernel::segmentsFor (shapes, l, maxLength) > 0;
            level.history[i] =
                used ? AlignedFloats (static_cast<size_t> (level.capacity) * 2 * level.stride) : AlignedFloats();
            level.sum[i] = used ? AlignedFloats (2 * level.stride) : AlignedFloats();
        }
        const auto& plans = plansFor (2 * shape.size);
        level.forwardPlan = plans.forward;
        level.inversePlan = plans.inverse;
        // A partition's transform reads its window up to a block after the
        // partition ends; its output lands up to a partition past its offset.
        history = std::max (history, 2 * shape.size + 2 * convolutionBlock);
        reach = std::max (reach, shape.offset + shape.size + 2 * convolutionBlock);
        longest = std::max (longest, 2 * shape.size);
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
    // reset. The spectra are only read for partitions heard since.
    for (auto& ring : output)
        ring.clear();
    samples = 0;
}

void PartitionedConvolver::process (float* const* channels) noexcept
{
    constexpr int block = convolutionBlock;
    const auto at = static_cast<size_t> (samples & inputMask);
    for (int ch = 0; ch < numChannels; ++ch)
        std::copy_n (channels[ch], block, input[static_cast<size_t> (ch)].data() + at);
    samples += block;

    if (current != nullptr)
    {
        const int64_t blocks = samples / block;
        for (size_t l = 0; l < levels.size(); ++l)
        {
            const int slots = levels[l].size / block;
            if (current->segments (l) > 0 && blocks >= slots)
                runSlot (l, static_cast<int> (blocks % slots), blocks / slots - 1);
        }
    }

    const auto from = static_cast<size_t> ((samples - block) & outputMask);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* ring = output[static_cast<size_t> (ch)].data() + from;
        std::copy_n (ring, block, channels[ch]);
        std::fill_n (ring, block, 0.0f);
    }
}

// One block's share of a partition's work. The first slots transform the new
// input (a channel each), the last two transform back (a channel each), and
// the products with the response's segments are spread over the slots between.
void PartitionedConvolver::runSlot (size_t l, int slot, int64_t job) noexcept
{
    auto& level = levels[l];
    const int slots = level.size / convolutionBlock;
    const int heard = static_cast<int> (std::min<int64_t> (current->segments (l), job + 1));
    if (slot == 0)
        for (int ch = 0; ch < numChannels; ++ch)
            level.sum[static_cast<size_t> (ch)].clear();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const int first = slots == 1 ? 0 : ch;
        const int last = slots == 1 ? 0 : slots - numChannels + ch;
        const int span = std::max (last - first, 1);
        if (slot == first)
            forward (level, ch, job);
        if (slot >= first && slot < first + span)
        {
            const int part = slot - first;
            accumulate (l, ch, heard * part / span, heard * (part + 1) / span, job);
        }
        if (slot == last)
            inverse (level, ch, job);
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

void PartitionedConvolver::accumulate (size_t l, int ch, int from, int to, int64_t job) noexcept
{
    auto& level = levels[l];
    const int kernelChannel = std::min (ch, current->channels() - 1);
    float* sumRe = level.sum[static_cast<size_t> (ch)].data();
    float* sumIm = sumRe + level.stride;
    for (int k = from; k < to; ++k)
    {
        const auto index = static_cast<size_t> ((job - k) % level.capacity);
        const float* xRe = level.history[static_cast<size_t> (ch)].data() + index * 2 * level.stride;
        const float* hRe = current->spectrum (l, kernelChannel, k);
        multiplyAdd (sumRe, sumIm, xRe, xRe + level.stride, hRe, hRe + level.stride, level.stride);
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
