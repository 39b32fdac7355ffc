#pragma once

#include "dsp/Published.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// What one picture of the capture scope shows, and the waveform pictures it
// keeps between pictures.
namespace ui::scope
{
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

// The waveform drawn once in its two colours, and the content it was drawn for.
struct WaveCache
{
    juce::Image waveImage, waveLitImage;
    float waveKey = -1.0f;
    int builds = 0;
};
} // namespace ui::scope
