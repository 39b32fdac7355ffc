#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace solvar
{
// A read-only view of a finished capture, as the grains read it.
struct CaptureView
{
    const float* left = nullptr;
    const float* right = nullptr;
    int64_t length = 0;
    bool reversed = false;

    // left + right at a reader index, circular, mirrored when reversed.
    float mono (int64_t index) const noexcept
    {
        int64_t j = index;
        if (j < 0 || j >= length)
        {
            j %= length;
            if (j < 0)
                j += length;
        }
        if (reversed)
            j = length - 1 - j;
        const auto at = static_cast<size_t> (j);
        return left[at] + right[at];
    }
};

// Moves a candidate grain start to where the capture best continues what the
// reference position is about to play: normalised cross-correlation over
// 15 ms within 8 ms either side, a coarse pass and a fine one.
class AlignmentSearch
{
public:
    static constexpr int maxWindow = 4096;

    double align (const CaptureView& capture, double sampleRate, double candidate, double reference) const noexcept;

private:
    mutable std::array<float, maxWindow> scratch{};
    // The candidate's neighbourhood: the window plus the search radius on
    // both sides (8 ms and the fine pass, up to 384 kHz).
    mutable std::array<float, 3 * maxWindow> region{};
    // The coarse pass reads every h-th sample, and its offsets move by h, so
    // all of it reads one decimated copy of each, laid out contiguously.
    mutable std::array<double, maxWindow> coarseReference{};
    mutable std::array<double, 3 * maxWindow> coarseRegion{};
};
} // namespace solvar
