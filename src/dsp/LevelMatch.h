#pragma once

#include <array>

namespace solvar
{
// The two slow level mechanisms of the wet path, measured over 10 ms windows:
// the engine level match holds the grain output near the capture's own level
// (scaled by the mix), and the level match keeps the sound after the effects
// as loud as before them.
class LevelMatch
{
public:
    // The effects' own delay: the Space slot's, in every state.
    static constexpr int effectsDelay = 512;

    void prepare (double sampleRate) noexcept;
    // A new capture: window, averages and all four gains back to the start.
    void reset() noexcept;

    int windowLength() const noexcept { return length; }
    int samplesLeftInWindow() const noexcept { return length - count; }

    // Before the effects: measures the engine's output, applies the engine gain, measures again.
    void applyEngineGain (float* left, float* right, int numSamples) noexcept;
    // The energy of the capture the grains read for the same samples (SolvarCore::takeReadEnergy).
    void measureRead (double energy) noexcept { readEnergy += energy; }
    // After the effects: measures, then applies the level match gain.
    void applyLevelGain (float* left, float* right, int numSamples) noexcept;

    struct WindowInputs
    {
        int channels = 2;
        bool ready = false;  // the capture is READY
        bool fadedIn = true; // the window lies wholly after the wet output's fade-in
        bool running = true; // the host transport runs
        bool freeze = false;
        float mix = 1.0f; // 0..1
        float captureEnergy = 0.0f;
        bool levelOn = true;
    };
    // Counts the samples of a sub-block; at the end of a window updates both gains.
    void advance (int numSamples, const WindowInputs& inputs) noexcept;

    float engineGain() const noexcept { return engine; }
    float engineGainTarget() const noexcept { return engineTarget; }
    float levelGain() const noexcept { return level; }
    float levelGainTarget() const noexcept { return levelTarget; }

private:
    void updateWindow (const WindowInputs& inputs) noexcept;

    double sampleRate = 48000.0;
    int length = 480;
    int count = 0;
    double engineEnergy = 0.0, preFxEnergy = 0.0, postFxEnergy = 0.0, readEnergy = 0.0;
    float gainGlide = 0.0f;
    float engineTarget = 1.0f, engine = 1.0f;
    double engineAverage = 0.0, readAverage = 0.0;
    int engineWindows = 0; // windows in the averages, up to the number their time constant spans
    float levelTarget = 1.0f, level = 1.0f;
    double preAverage = 0.0, postAverage = 0.0;
    int windowsWithEffects = 0;
    // The energy entering the effects, per sample, held back by their delay
    // so that it is compared with the same sound leaving them.
    std::array<double, effectsDelay> preFxDelay{};
    int preFxDelayIndex = 0;
};
} // namespace solvar
