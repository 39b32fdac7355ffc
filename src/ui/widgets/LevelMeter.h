#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace ui
{
// A two-channel peak meter with a hold mark and a peak readout, fed by the
// audio thread's peaks, which it takes by exchange with 0 on each update.
class LevelMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum class Side
    {
        input = 0, // scale on the right
        output = 1 // scale on the left
    };

    LevelMeter (juce::String label, std::array<std::atomic<float>, 2>& peaks, Side side);
    ~LevelMeter() override;

    juce::Image backdrop; // the panel's ground under the meter
    Theme theme = darkTheme();

    // One update at time t (seconds). The display's vertical blank calls it.
    void update (double t);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void drawBar (juce::Graphics&, juce::Rectangle<int> bar, float levelDb, float holdDb) const;

    // The lit fraction of a bar's height for a level: +3 dB at the top, nothing at -60.
    static float heightFraction (float decibels) noexcept;

    float levelDb (int channel) const noexcept { return level[static_cast<size_t> (channel)]; }
    float holdDb (int channel) const noexcept { return hold[static_cast<size_t> (channel)]; }
    float peakDb() const noexcept { return peak; }
    juce::String readout() const;
    juce::Colour readoutColour() const noexcept;

private:
    juce::String label;
    std::array<std::atomic<float>, 2>& peaks;
    Side side;
    std::array<float, 2> level{ -100.0f, -100.0f };
    std::array<float, 2> hold{ -100.0f, -100.0f };
    std::array<float, 2> holdTime{ 0.0f, 0.0f };
    float peak = -100.0f;
    double lastTime = 0.0;
    std::unique_ptr<juce::VBlankAttachment> vblank;
};
} // namespace ui
