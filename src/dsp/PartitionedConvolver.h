#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <tuple>

struct fftwf_plan_s;

namespace solvar
{
// Floats in memory aligned for FFTW's vector code, zeroed when allocated.
class AlignedFloats
{
public:
    AlignedFloats() = default;
    explicit AlignedFloats (size_t count);

    float* data() noexcept { return values.get(); }
    const float* data() const noexcept { return values.get(); }
    size_t size() const noexcept { return count; }
    void clear() noexcept;

private:
    struct Free
    {
        void operator() (float* p) const noexcept;
    };
    std::unique_ptr<float[], Free> values;
    size_t count = 0;
};

// How a response is cut: the same at every rate, since what a step may cost
// shrinks with the rate while the transforms do not. The head runs on
// partitions as long as the block the convolver is given; each is finished
// within its block, from products with the older partitions summed over the
// steps before it. The rest runs on long partitions from two of them into the
// response, which leaves each a whole partition's time: its transforms (in
// halves, one half of one channel per step) and then its products, spread
// evenly over the steps between. Shorter long partitions would cost more
// products per sample; longer ones, a transform too large for one step.
struct PartitionShape
{
    int size;        // samples per partition
    int offset;      // where in the response the level starts
    int maxSegments; // 0: as many as the response needs
};

inline constexpr int convolutionBlock = 512;
// The work between two blocks comes in steps, one as each 64 samples of the
// next block are gathered, so that small host blocks share it evenly.
inline constexpr int convolutionSteps = 8;
inline constexpr int convolutionStep = convolutionBlock / convolutionSteps;

using PartitionLayout = std::array<PartitionShape, 2>;
inline constexpr int longPartition = 8192;
inline constexpr PartitionLayout partitionLayout{ { { convolutionBlock, 0, 2 * longPartition / convolutionBlock },
                                                    { longPartition, 2 * longPartition, 0 } } };

// A response (one or two channels) cut into partitions and transformed once.
// Built off the audio thread; the convolver only reads it.
class ConvolutionKernel
{
public:
    ConvolutionKernel (const juce::AudioBuffer<float>& response, double sampleRate);

    int length() const noexcept { return responseLength; }
    int channels() const noexcept { return numChannels; }
    double rate() const noexcept { return sampleRate; }
    int segments (size_t level) const noexcept { return levels[level].segments; }

    // The spectrum of one partition, scaled so that the inverse transform
    // needs no further gain: real parts, then imaginary parts `stride` later.
    const float* spectrum (size_t level, int channel, int segment) const noexcept;

    // Segments of each level for a response of this length.
    static int segmentsFor (size_t level, int length) noexcept;
    // Floats between a spectrum's real and imaginary parts: a whole number of
    // vector widths past the bins of a partition of this size.
    static size_t strideFor (int partitionSize) noexcept;

private:
    struct Level
    {
        int segments = 0;
        size_t stride = 0;
        AlignedFloats spectra; // [channel][segment][re | im]
    };
    double sampleRate = 0.0;
    int responseLength = 0;
    int numChannels = 0;
    std::array<Level, std::tuple_size_v<PartitionLayout>> levels;
};

// Convolution with no latency beyond the block: each call takes exactly
// `convolutionBlock` samples per channel and gives back their convolution with
// the kernel. Uniformly partitioned overlap-save in the frequency domain on
// both levels (FFTW's transforms). The work comes in steps of a fixed order
// and content, whoever calls them, so the output is the same bit for bit
// whether or not step() runs between the blocks.
class PartitionedConvolver
{
public:
    // Message thread: sizes everything for responses up to maxLength samples at the rate.
    void prepare (int channels, int maxLength, double sampleRate);
    // Kernels must have been built for no more than maxLength samples at the
    // same rate (any other kernel plays nothing); the convolver does not own
    // them. Takes effect from the next step, with whatever input history the
    // convolver holds; partitions under way come out incomplete unless the
    // convolver is reset with it.
    void setKernel (const ConvolutionKernel* kernel) noexcept;
    // Forgets all input: the next block starts from silence.
    void reset() noexcept;
    // Audio thread, as each further `convolutionStep` samples of the next
    // block are gathered: the share of the work that does not need that
    // block. Calls beyond the block's first seven do nothing.
    void step() noexcept;
    // Audio thread: in place, `convolutionBlock` samples per channel. Runs
    // whatever steps have not run, then the one that needs this block.
    void process (float* const* channels) noexcept;

private:
    struct Level
    {
        int size = 0, offset = 0, capacity = 0;
        size_t stride = 0;
        bool halves = false;                 // transforms in two halves, a step each
        fftwf_plan_s* forwardPlan = nullptr; // owned by the process-wide plan cache
        fftwf_plan_s* inversePlan = nullptr;
        std::array<AlignedFloats, 2> history; // input spectra, a ring of `capacity`
        std::array<AlignedFloats, 2> sum;     // the spectrum being summed
        AlignedFloats twiddle;                // halves: the radix-2 pass's factors, real then imaginary
        AlignedFloats pending;                // halves: the even half's spectrum until the odd one comes
    };

    void runStep (int64_t step) noexcept;
    void headStep (int share, int64_t block) noexcept;
    void longStep (int64_t indexInPartition, int64_t job) noexcept;
    void forward (Level& level, int channel, int64_t job) noexcept;
    void accumulate (size_t level, int channel, int64_t job, int firstSegment, int64_t from, int64_t to) noexcept;
    void inverse (Level& level, int channel, int64_t job) noexcept;
    void forwardHalf (Level& level, int channel, int64_t job, int half) noexcept;
    void inverseHalf (Level& level, int channel, int64_t job, int half) noexcept;
    int heard (size_t level, int64_t job) const noexcept;

    const ConvolutionKernel* current = nullptr;
    double rate = 0.0;
    int numChannels = 2;
    std::array<Level, std::tuple_size_v<PartitionLayout>> levels;
    std::array<AlignedFloats, 2> input, output; // rings of the input and of the summed output
    int inputMask = 0, outputMask = 0;
    AlignedFloats scratch;         // one transform's time-domain samples
    AlignedFloats spectrumScratch; // and its spectrum, interleaved
    int64_t samples = 0;           // since the last reset
    int64_t steps = 0;             // run since the last reset
};
} // namespace solvar
