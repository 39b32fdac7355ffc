/*
 * Builds the table that weightsFor blends at read time: row r holds twelve sinc weights under a
 * Kaiser window, for a reader r / 512 of a sample past tap 5. The extra row, number 512, gives the
 * last fractions a row above them to blend with.
 */
#include "SincReader.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace solvar
{
namespace
{
constexpr double kaiserBeta = 8.5;
constexpr double halfWidth = 6.0;

double besselI0 (double z)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        const double factor = (z / 2.0) / k;
        term *= factor * factor;
        sum += term;
        if (term < 1.0e-16 * sum)
            break;
    }
    return sum;
}
} // namespace

SincReader::SincReader()
{
    constexpr double pi = juce::MathConstants<double>::pi;
    const double i0Beta = besselI0 (kaiserBeta);
    for (int row = 0; row <= rows; ++row)
        for (int m = 0; m < taps; ++m)
        {
            // Row 0 has u = 0 at tap 5; row 512 has it at tap 6, the next sample.
            const double u = (m - 5) - row / static_cast<double> (rows);
            const double pu = pi * u;
            const double s = std::abs (pu) < 1.0e-12 ? 1.0 : std::sin (pu) / pu;
            const double ratio = u / halfWidth;
            const double kaiser = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - ratio * ratio))) / i0Beta;
            table[static_cast<size_t> (row)][static_cast<size_t> (m)] = static_cast<float> (s * kaiser);
        }
}

} // namespace solvar
