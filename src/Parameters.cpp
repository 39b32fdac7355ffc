#include "Parameters.h"

#include "dsp/DelayTimes.h"
#include "dsp/GatePresets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace params
{
namespace
{
constexpr int versionHint = 1;

juce::ParameterID pid (const juce::String& id)
{
    return { id, versionHint };
}

juce::AudioParameterFloatAttributes numberAttributes (const juce::String& suffix, int decimals)
{
    return juce::AudioParameterFloatAttributes().withStringFromValueFunction (
        [suffix, decimals] (float value, int) { return numberText (value, suffix, decimals); });
}

juce::StringArray gatePresetNames()
{
    juce::StringArray names;
    for (size_t row = 1; row < solvar::gatePresets.size(); ++row)
        names.add (solvar::gatePresets[row].name);
    return names;
}

juce::StringArray delayTimeLabels()
{
    juce::StringArray labels;
    for (const auto& time : solvar::delayTimes)
        labels.add (time.label);
    return labels;
}

// Text with a fixed number of decimals and no negative zero ("-0.0" reads as a fault).
juce::String fixed (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    juce::String s (text);
    if (s.startsWithChar ('-') && s.removeCharacters ("-0.").isEmpty())
        s = s.substring (1);
    return s;
}
} // namespace

const std::array<juce::String, count>& allIds()
{
    static const std::array<juce::String, count> table{
        ids::stretch,      ids::grain,      ids::jitter,    ids::mix,       ids::edge,      ids::scatter,
        ids::pitchScatter, ids::spread,     ids::reverse,   ids::freeze,    ids::sync,      ids::mode,
        ids::texture,      ids::bars,       ids::trigger,   ids::spaceType, ids::reverb,    ids::diffuse,
        ids::gatePreset,   ids::gateLength, ids::gateDepth, ids::gateEdge,  ids::delayTime, ids::delayFeedback,
        ids::delayTone,    ids::delayMix,   ids::delayPing, ids::spaceOn,   ids::gateOn,    ids::delayOn,
        ids::inGain,       ids::outGain,    ids::fxOrder,   ids::level,
    };
    return table;
}

juce::NormalisableRange<float> logRange (float minimum, float maximum, float step)
{
    // The framework passes its own start and end; these functions use the captured ones.
    return { minimum, maximum,
             [minimum, maximum] (float, float, float proportion)
             { return minimum * std::pow (maximum / minimum, proportion); },
             [minimum, maximum] (float, float, float value)
             { return std::log (std::clamp (value, minimum, maximum) / minimum) / std::log (maximum / minimum); },
             [minimum, maximum, step] (float, float, float value)
             {
                 const float snapped = std::round (value / step) * step;
                 return std::clamp (snapped, minimum, maximum);
             } };
}

juce::String numberText (float value, const juce::String& suffix, int decimals)
{
    return fixed (static_cast<double> (value), decimals) + suffix;
}

juce::String pitchScatterText (float semitones)
{
    if (semitones < 0.05f)
        return "Off";
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + fixed (static_cast<double> (semitones), 1) + " st";
}

juce::String toneText (float hertz)
{
    if (hertz >= 1000.0f)
        return fixed (static_cast<double> (hertz) / 1000.0, 1) + " kHz";
    // nearbyint rounds ties to even in the default rounding mode.
    return juce::String (static_cast<int> (std::nearbyint (hertz))) + " Hz";
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    using Float = juce::AudioParameterFloat;
    using Bool = juce::AudioParameterBool;
    using Choice = juce::AudioParameterChoice;
    using Int = juce::AudioParameterInt;
    using Range = juce::NormalisableRange<float>;

    const auto percent = [] { return numberAttributes (" %", 0); };
    const auto milliseconds = [] { return numberAttributes (" ms", 1); };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (
        std::make_unique<Float> (pid (ids::stretch), "Stretch", logRange (0.25f, 32.0f, 0.01f), 4.0f,
                                 numberAttributes ("x", 2)),
        std::make_unique<Float> (pid (ids::grain), "Grain", logRange (2.0f, 500.0f, 0.1f), 120.0f, milliseconds()),
        std::make_unique<Float> (pid (ids::jitter), "Jitter", Range (0.0f, 100.0f, 1.0f), 25.0f, percent()),
        std::make_unique<Float> (pid (ids::mix), "Mix", Range (0.0f, 100.0f, 1.0f), 100.0f, percent()),
        std::make_unique<Float> (pid (ids::edge), "Edge", logRange (0.1f, 20.0f, 0.01f), 1.5f, milliseconds()),
        std::make_unique<Float> (pid (ids::scatter), "Scatter", Range (0.0f, 100.0f, 1.0f), 0.0f, percent()),
        std::make_unique<Float> (pid (ids::pitchScatter), "Pitch Scatter", Range (0.0f, 12.0f, 0.1f), 0.0f,
                                 juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                                     [] (float value, int) { return pitchScatterText (value); })),
        std::make_unique<Float> (pid (ids::spread), "Spread", Range (0.0f, 100.0f, 1.0f), 0.0f, percent()),
        std::make_unique<Bool> (pid (ids::reverse), "Reverse", false),
        std::make_unique<Bool> (pid (ids::freeze), "Freeze", false),
        std::make_unique<Bool> (pid (ids::sync), "Sync", false),
        std::make_unique<Choice> (pid (ids::mode), "Mode", juce::StringArray{ "Pitch-lock", "Varispeed" }, 0),
        std::make_unique<Choice> (pid (ids::texture), "Texture", juce::StringArray{ "Smooth", "Hard" }, 0),
        std::make_unique<Choice> (pid (ids::bars), "Capture Length",
                                  juce::StringArray{ "2 bars", "4 bars", "8 bars", "16 bars" }, 1),
        std::make_unique<Choice> (pid (ids::trigger), "Trigger", juce::StringArray{ "Host", "Manual" }, 0),
        std::make_unique<Choice> (pid (ids::spaceType), "Reverb Type", juce::StringArray{ "Hall", "Room", "Plate" }, 0),
        std::make_unique<Float> (pid (ids::reverb), "Reverb", Range (0.0f, 100.0f, 1.0f), 0.0f, percent()),
        std::make_unique<Float> (pid (ids::diffuse), "Diffuse", Range (0.0f, 100.0f, 1.0f), 0.0f, percent()),
        std::make_unique<Choice> (pid (ids::gatePreset), "Gate Pattern", gatePresetNames(), 1),
        std::make_unique<Float> (pid (ids::gateLength), "Gate Length", Range (5.0f, 100.0f, 1.0f), 50.0f, percent()),
        std::make_unique<Float> (pid (ids::gateDepth), "Gate Depth", Range (0.0f, 100.0f, 1.0f), 100.0f, percent()),
        std::make_unique<Float> (pid (ids::gateEdge), "Gate Edge", logRange (0.5f, 30.0f, 0.1f), 3.0f, milliseconds()),
        std::make_unique<Choice> (pid (ids::delayTime), "Delay Time", delayTimeLabels(), 3),
        std::make_unique<Float> (pid (ids::delayFeedback), "Delay Feedback", Range (0.0f, 95.0f, 1.0f), 35.0f,
                                 percent()),
        std::make_unique<Float> (pid (ids::delayTone), "Delay Tone", logRange (500.0f, 20000.0f, 1.0f), 6000.0f,
                                 juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                                     [] (float value, int) { return toneText (value); })),
        std::make_unique<Float> (pid (ids::delayMix), "Delay Mix", Range (0.0f, 100.0f, 1.0f), 0.0f, percent()),
        std::make_unique<Bool> (pid (ids::delayPing), "Ping-Pong", true),
        std::make_unique<Bool> (pid (ids::spaceOn), "Space On", false),
        std::make_unique<Bool> (pid (ids::gateOn), "Gate On", false),
        std::make_unique<Bool> (pid (ids::delayOn), "Delay On", false),
        std::make_unique<Float> (pid (ids::inGain), "Input Gain", Range (-24.0f, 24.0f, 0.1f), 0.0f,
                                 numberAttributes (" dB", 1)),
        std::make_unique<Float> (pid (ids::outGain), "Output Gain", Range (-24.0f, 24.0f, 0.1f), 0.0f,
                                 numberAttributes (" dB", 1)),
        std::make_unique<Int> (pid (ids::fxOrder), "Effect Order", 0, 5, 0),
        std::make_unique<Bool> (pid (ids::level), "Level Match", true));
    return layout;
}
} // namespace params
