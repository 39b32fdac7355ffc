#pragma once

#include "vosk/SettingsFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>

// The Standalone application's own transport: always rolling, at the tempo and
// meter its options window sets, with bar lines counted from when audio
// starts. The plug-in formats follow their host instead.
class StandaloneClock : public juce::AudioPlayHead
{
public:
    static constexpr double defaultTempo = 120.0;

    // The tempo a stored setting holds: a number as written (clamped by set),
    // or the default for anything unreadable.
    static double tempoFromSetting (const juce::String& text)
    {
        return vosk::finiteNumber (text).value_or (defaultTempo);
    }

    // Any thread. Out-of-range values are clamped: 20..400 beats per minute,
    // 1..32 beats of 1, 2, 4, 8, 16 or 32.
    void set (double tempo, int numerator, int denominator) noexcept
    {
        bpm.store (juce::jlimit (20.0, 400.0, std::isfinite (tempo) ? tempo : defaultTempo));
        beats.store (juce::jlimit (1, 32, numerator));
        int unit = 1;
        while (unit < denominator && unit < 32)
            unit *= 2;
        noteValue.store (unit);
    }
    double tempo() const noexcept { return bpm.load(); }
    int numerator() const noexcept { return beats.load(); }
    int denominator() const noexcept { return noteValue.load(); }

    // Audio thread.
    void restart() noexcept { ppq = 0.0, samples = 0; }
    void advance (int numSamples, double sampleRate) noexcept
    {
        ppq += numSamples * bpm.load() / (60.0 * sampleRate);
        samples += numSamples;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (bpm.load());
        info.setTimeSignature (TimeSignature{ beats.load(), noteValue.load() });
        info.setPpqPosition (ppq);
        info.setTimeInSamples (samples);
        return info;
    }

private:
    std::atomic<double> bpm{ defaultTempo };
    std::atomic<int> beats{ 4 }, noteValue{ 4 };
    double ppq = 0.0;
    juce::int64 samples = 0;
};
