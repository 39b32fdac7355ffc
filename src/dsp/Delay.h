#pragma once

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
    // Takes the settings; the first block after prepare jumps to them.
    void set (const Settings& newSettings) noexcept;
    void snap() noexcept;
    void process (float* left, float* right, int numSamples, double tempo) noexcept;

    double delaySamples() const noexcept { return currentSamples; }
    size_t lineLength() const noexcept { return length; }
    const std::vector<float>& line (int channel) const noexcept { return channel == 0 ? lineLeft : lineRight; }

private:
    double sampleRate = 48000.0;
    double targetSamples = 0.0;
    size_t length = 0;
    size_t writeIndex = 0;
    std::vector<float> lineLeft, lineRight;
    double mixCurrent = 0.0, mixTarget = 0.0, mixGlide = 0.0;
    double feedbackCurrent = 0.35, feedbackTarget = 0.35, feedbackGlide = 0.0;
    double currentSamples = 0.0;
    double timeGlide = 0.0;
    Settings settings;
    std::array<float, 2> toneState{};
    bool snapTime = true;
};
} // namespace solvar
