#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace solvar
{
// 12-tap windowed-sinc (Kaiser, beta 8.5) interpolation of a circular buffer,
// from a table of 512 fractional rows with linear blending between rows.
class SincReader
{
public:
    static constexpr int taps = 12;
    static constexpr int rows = 512;
    using Taps = std::array<float, taps>;

    SincReader();

    // Weights for a reader position (mirrored when reverse); returns the
    // buffer index they centre on. Both channels of a read share them.
    int64_t weights (int64_t length, double position, bool reverse, Taps& out) const noexcept;

    // The same in two steps: where a position falls (the buffer index and the
    // fraction past it), and the weights of a fraction. A reader moving by
    // whole samples keeps its fraction, and so its weights.
    static int64_t locate (int64_t length, double position, bool reverse, double& fraction) noexcept;
    void weightsFor (double fraction, Taps& out) const noexcept;

    // The weighted sum around index, wrapping at the buffer's ends.
#if defined(__GNUC__)
    __attribute__ ((always_inline))
#endif
    static inline float
    apply (const float* channel, int64_t length, int64_t index, const Taps& w) noexcept
    {
        const float* p = channel + (index - 5);
        std::array<float, taps> wrapped;
        if (index - 5 < 0 || index + 6 >= length)
        {
            for (size_t m = 0; m < taps; ++m)
            {
                int64_t j = (index - 5 + static_cast<int64_t> (m)) % length;
                if (j < 0)
                    j += length;
                wrapped[m] = channel[j];
            }
            p = wrapped.data();
        }
        // Four running sums, lane m taking taps m, m + 4 and m + 8, then
        // (s0 + s1) + (s2 + s3). The vector form does exactly these sums.
#if defined(__SSE2__)
        __m128 sums = _mm_mul_ps (_mm_loadu_ps (w.data()), _mm_loadu_ps (p));
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_loadu_ps (w.data() + 4), _mm_loadu_ps (p + 4)));
        sums = _mm_add_ps (sums, _mm_mul_ps (_mm_loadu_ps (w.data() + 8), _mm_loadu_ps (p + 8)));
        const __m128 pairs = _mm_add_ps (sums, _mm_shuffle_ps (sums, sums, _MM_SHUFFLE (2, 3, 0, 1)));
        return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_movehl_ps (pairs, pairs)));
#else
        float s0 = w[0] * p[0], s1 = w[1] * p[1], s2 = w[2] * p[2], s3 = w[3] * p[3];
        s0 += w[4] * p[4];
        s1 += w[5] * p[5];
        s2 += w[6] * p[6];
        s3 += w[7] * p[7];
        s0 += w[8] * p[8];
        s1 += w[9] * p[9];
        s2 += w[10] * p[10];
        s3 += w[11] * p[11];
        return (s0 + s1) + (s2 + s3);
#endif
    }

    // One interpolated read of a channel.
    float read (const float* channel, int64_t length, double position, bool reverse) const noexcept
    {
        Taps w{};
        const auto index = weights (length, position, reverse, w);
        return apply (channel, length, index, w);
    }

private:
    std::array<std::array<float, taps>, rows + 1> table{};
};
inline int64_t SincReader::locate (int64_t length, double position, bool reverse, double& fraction) noexcept
{
    double x = position;
    if (reverse)
    {
        x = static_cast<double> (length) - 1.0 - position;
        if (x < 0.0)
            x += static_cast<double> (length);
    }
    const auto i = static_cast<int64_t> (x);
    fraction = x - static_cast<double> (i);
    return i;
}

inline void SincReader::weightsFor (double fraction, Taps& out) const noexcept
{
    const double f = fraction * rows;
    const int row = std::min (static_cast<int> (f), rows - 1);
    const auto t = static_cast<float> (f - row);
    const auto& a = table[static_cast<size_t> (row)];
    const auto& b = table[static_cast<size_t> (row + 1)];
    for (size_t m = 0; m < taps; ++m)
        out[m] = a[m] + (b[m] - a[m]) * t;
}

inline int64_t SincReader::weights (int64_t length, double position, bool reverse, Taps& out) const noexcept
{
    double fraction = 0.0;
    const auto i = locate (length, position, reverse, fraction);
    weightsFor (fraction, out);
    return i;
}
} // namespace solvar
