#pragma once

#include "Smoothing.h"

#include <array>
#include <cstddef>
#include <vector>

namespace solvar
{
// Tempo-synced echo: 6-second lines, a 120 ms time glide, a low-pass inside
// the feedback loop only, a soft limit on what is written, and ping-pong.
class Delay
{
public:
    struct Settings
    {
        int timeIndex = 3;
        float feedback = 0.35f;
        float toneHz = 6000.0f;
        float mix = 0.0f;
        bool ping = true;
    };

    void prepare (double sampleRate);
    // Empties the lines and the loop's filter; levels jump to their settings.
    void reset() noexcept;
    // Takes the settings; the first block after prepare jumps to them.
    void set (const Settings& newSettings) noexcept;
    void snap() noexcept;
    void process (float* left, float* right, int numSamples, double tempo) noexcept;

    double delaySamples() const noexcept { return time.current; }
    size_t lineLength() const noexcept { return length; }
    const std::vector<float>& line (int channel) const noexcept { return channel == 0 ? lineLeft : lineRight; }

private:
    double sampleRate = 48000.0;
    size_t length = 0;
    size_t writeIndex = 0;
    std::vector<float> lineLeft, lineRight;
    OnePole mix;
    OnePole feedback{ 0.35, 0.35, 0.0 };
    OnePole time; // delay in samples
    Settings settings;
    std::array<float, 2> toneState{};
    bool snapTime = true;
};
} // namespace solvar
