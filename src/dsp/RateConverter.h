#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace solvar
{
// Converts a finished recording from one sample rate to another, off the
// audio thread. A windowed-sinc filter centred on each output instant, so the
// result starts where the input did; it cuts at the lower of the two
// Nyquist frequencies, so nothing above the new rate's reach folds back as an
// alias. The input is pulled in order, a stretch at a time, and never held whole.
class RateConverter
{
public:
    RateConverter (double fromRate, double toRate);

    // Frames the converted recording holds for inputFrames at the old rate.
    int64_t outputFrames (int64_t inputFrames) const noexcept;

    // Fills the next n input samples into the buffer it is handed.
    using Pull = std::function<bool (float*, int64_t)>;

    // Writes outFrames converted samples of one channel of inFrames samples.
    // False when pull fails.
    bool run (const Pull& pull, int64_t inFrames, float* out, int64_t outFrames) const;

private:
    double step = 1.0; // input samples per output sample
    int reach = 0;     // taps either side of the output instant
    static constexpr int phases = 128;
    // phases + 1 rows of 2 * reach + 2 weights, for fractions 0, 1/phases .. 1.
    std::vector<float> table;
    int rowLength = 0;
};
} // namespace solvar
