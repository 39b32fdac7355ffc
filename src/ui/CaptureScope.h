#pragma once

#include "Published.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

// The capture scope: the glass screen in the capture plate. It draws one
// frame of plain values, read from the published state and the parameters.
namespace ui::scope
{
struct Geometry
{
    juce::Rectangle<float> wave, history, labels;
};

// The wave band, the output history band under it and the ruler's strip.
Geometry geometry (juce::Rectangle<int> scopeArea) noexcept;

// Four ticks per bar for the capture length choice (2, 4, 8 or 16 bars).
int rulerTicks (int barsIndex) noexcept;

struct Grain
{
    float start = 0.0f, span = 0.0f, progress = -1.0f, edge = 0.0f, reversed = 0.0f;
};

// Everything one picture of the scope shows.
struct Frame
{
    CaptureStatus status = CaptureStatus::empty;
    float progress = 0.0f; // of the recording, 0..1
    float readHead = 0.0f; // in the capture, 0..1
    std::array<float, CaptureDisplay::overviewBins> overview{};
    std::array<Grain, CaptureDisplay::numVoices> grains{};
    std::array<float, Published::wetHistorySize> history{}; // oldest first
    float tempo = 120.0f;
    float captureSeconds = 0.0f;

    // Parameter values in their own units.
    float freeze = 0, spaceOn = 0, reverb = 0, diffuse = 0, delayOn = 0, delayMix = 0, delayTime = 0, delayFeedback = 0,
          delayPing = 0, stretch = 4, grain = 120, reverse = 0, bars = 1, gateOn = 0;

    double time = 0.0; // seconds, for the animations
};

// A frame from what the audio thread published and the parameters' current values.
Frame read (const Published&, juce::AudioProcessorValueTreeState&, double time);

// Whether anything in a frame moves by itself (the recording light, the Space rings).
bool isAnimated (const Frame&) noexcept;

// The waveform drawn once in its two colours, and the content it was drawn for.
struct WaveCache
{
    juce::Image waveImage, waveLitImage;
    float waveKey = -1.0f;
    int builds = 0;
};

// Sum over the bins of (index + 1) x value: changes with any new capture.
float contentKey (const std::array<float, CaptureDisplay::overviewBins>& overview) noexcept;

// The glass, drawn once with the panel's unchanging parts.
void paintGlass (juce::Graphics&, juce::Rectangle<int> scopeArea, const Theme&);

// Everything on the glass, clipped to it.
void paint (juce::Graphics&, juce::Rectangle<int> scopeArea, const Frame&, const Theme&, WaveCache&);
} // namespace ui::scope
