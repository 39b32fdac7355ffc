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

// How a response is cut. The head runs on partitions as long as the block the
// convolver is given and is finished within that block; the rest runs on long
// partitions whose work is spread evenly over the blocks of one partition.
// The long level starts two of its partitions into the response, which is what
// leaves it a whole partition's time to finish in.
struct PartitionShape
{
    int size;        // samples per partition
    int offset;      // where in the response the level starts
    int maxSegments; // 0: as many as the response needs
};

inline constexpr int convolutionBlock = 512;
using PartitionLayout = std::array<PartitionShape, 2>;

// The layout for a sample rate: up to 48 kHz the long partitions are 4096
// samples from 8192 on; at twice, four or eight times the rate, they are as
// long in time, so that a block's share of the work stays about the same.
PartitionLayout partitionLayout (double sampleRate) noexcept;

// A response (one or two channels) cut into partitions and transformed once.
// Built off the audio thread; the convolver only reads it.
class ConvolutionKernel
{
public:
    ConvolutionKernel (const juce::AudioBuffer<float>& response, double sampleRate);

    int length() const noexcept { return responseLength; }
    int channels() const noexcept { return numChannels; }
    int segments (size_t level) const noexcept { return levels[level].segments; }
    const PartitionLayout& layout() const noexcept { return shapes; }

    // The spectrum of one partition, scaled so that the inverse transform
    // needs no further gain: real parts, then imaginary parts `stride` later.
    const float* spectrum (size_t level, int channel, int segment) const noexcept;

    // Segments of each level for a response of this length.
    static int segmentsFor (const PartitionLayout& layout, size_t level, int length) noexcept;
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
    PartitionLayout shapes;
    int responseLength = 0;
    int numChannels = 0;
    std::array<Level, std::tuple_size_v<PartitionLayout>> levels;
};

// Convolution with no latency beyond the block: each call takes exactly
// `convolutionBlock` samples per channel and gives back their convolution with
// the kernel. Uniformly partitioned overlap-save in the frequency domain on
// every level (FFTW's transforms); the long level's transforms and sums run a slice per block, so
// every block costs about the same. Bit for bit deterministic.
class PartitionedConvolver
{
public:
    // Message thread: sizes everything for responses up to maxLength samples at the rate.
    void prepare (int channels, int maxLength, double sampleRate);
    // Kernels must have been built for no more than maxLength samples at the
    // same rate (a kernel cut otherwise plays nothing); the convolver does not
    // own them. Takes effect from the next block, with whatever input history
    // the convolver holds.
    void setKernel (const ConvolutionKernel* kernel) noexcept;
    // Forgets all input: the next block starts from silence.
    void reset() noexcept;
    // Audio thread: in place, `convolutionBlock` samples per channel.
    void process (float* const* channels) noexcept;

private:
    struct Level
    {
        int size = 0, offset = 0, capacity = 0;
        size_t stride = 0;
        fftwf_plan_s* forwardPlan = nullptr; // owned by the process-wide plan cache
        fftwf_plan_s* inversePlan = nullptr;
        std::array<AlignedFloats, 2> history; // input spectra, a ring of `capacity`
        std::array<AlignedFloats, 2> sum;     // the spectrum being summed
    };

    void runSlot (size_t level, int slot, int64_t job) noexcept;
    void forward (Level& level, int channel, int64_t job) noexcept;
    void accumulate (size_t level, int channel, int from, int to, int64_t job) noexcept;
    void inverse (Level& level, int channel, int64_t job) noexcept;

    const ConvolutionKernel* current = nullptr;
    PartitionLayout shapes = partitionLayout (48000.0);
    int numChannels = 2;
    std::array<Level, std::tuple_size_v<PartitionLayout>> levels;
    std::array<AlignedFloats, 2> input, output; // rings of the input and of the summed output
    int inputMask = 0, outputMask = 0;
    AlignedFloats scratch;         // one transform's time-domain samples
    AlignedFloats spectrumScratch; // and its spectrum, interleaved
    int64_t samples = 0;           // since the last reset
};
} // namespace solvar
