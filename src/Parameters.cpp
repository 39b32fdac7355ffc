/*
 * Builds the JUCE parameters from the table and converts their values to and from text.
 * createLayout walks the rows in order and picks a parameter class by kind; a floating row also
 * gets its range and, through textAttributes, the functions that write and read its text. allIds
 * follows the same order, which lets the processor line up its raw value pointers with
 * params::Index.
 */
#include "Parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace params
{
namespace
{
// JUCE sorts Audio Unit parameters by this hint first, so a parameter added after a release needs
// a higher hint of its own to keep the existing order.
constexpr int versionHint = 1;

// Text with a fixed number of decimals, a point whatever the process locale,
// and no negative zero ("-0.0" reads as a fault).
juce::String fixed (double value, int decimals)
{
    char text[64];
    // to_chars writes no terminator, so one byte is held back for it.
    const auto written = std::to_chars (text, text + sizeof (text) - 1, value, std::chars_format::fixed, decimals);
    *written.ptr = '\0';
    juce::String s (text);
    // Nothing is left only when each digit is zero: -0.04 at one decimal gives "-0.0" and loses
    // its sign, while "-0.3" leaves a 3 and keeps it.
    if (s.startsWithChar ('-') && s.removeCharacters ("-0.").isEmpty())
        s = s.substring (1);
    return s;
}

juce::AudioParameterFloatAttributes textAttributes (const Shape& shape)
{
    const juce::String suffix (shape.suffix);
    const int decimals = shape.decimals;
    const auto text = shape.text;
    // The lambdas run after this function has returned, so they capture copies and not shape
    // itself.
    auto attributes = juce::AudioParameterFloatAttributes().withValueFromStringFunction (
        [text] (const juce::String& typed) { return valueFromText (typed, text); });
    switch (shape.text)
    {
        case Text::number:
            return attributes.withStringFromValueFunction ([suffix, decimals] (float value, int)
                                                           { return numberText (value, suffix, decimals); });
        case Text::pitchScatter:
            return attributes.withStringFromValueFunction ([] (float value, int) { return pitchScatterText (value); });
        case Text::tone:
            return attributes.withStringFromValueFunction ([] (float value, int) { return toneText (value); });
        case Text::framework:
            break;
    }
    return attributes;
}
} // namespace

const std::array<juce::String, count>& allIds()
{
    static const std::array<juce::String, count> idList = []
    {
        std::array<juce::String, count> list;
        for (size_t i = 0; i < count; ++i)
            list[i] = table[i].id;
        return list;
    }();
    return idList;
}

// Needs 0 < minimum < maximum and a step above zero. Stretch runs from 0.25 to 32, a ratio of 128,
// so half travel gives 0.25 * sqrt (128), about 2.83. The clamp before the logarithm holds the
// proportion within 0 to 1.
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
                 // Steps count from zero, not from minimum, so 4.237 at step 0.01 becomes 4.24. A
                 // rounded value can land outside the ends, hence the clamp after it.
                 const float snapped = std::round (value / step) * step;
                 return std::clamp (snapped, minimum, maximum);
             } };
}

float valueFromText (const juce::String& typed, Text text)
{
    const auto trimmed = typed.trim();
    if (text == Text::pitchScatter && trimmed.equalsIgnoreCase ("Off"))
        return 0.0f;
    // From the first character of the number, with a decimal comma read as a point.
    const int start = trimmed.indexOfAnyOf ("+-0123456789.,");
    if (start < 0)
        return 0.0f;
    // A shown "±3.0 st" starts at the 3 and reads back as 3. Each comma becomes a point, so
    // "1,000" means 1.
    const auto number = trimmed.substring (start).replaceCharacter (',', '.');
    const auto value = static_cast<float> (number.getDoubleValue());
    if (text == Text::tone && number.containsIgnoreCase ("k"))
        return value * 1000.0f;
    return value;
}

juce::String numberText (float value, const juce::String& suffix, int decimals)
{
    return fixed (static_cast<double> (value), decimals) + suffix;
}

juce::String pitchScatterText (float semitones)
{
    // Below half of the last shown digit the text would be a plus-minus zero.
    if (semitones < 0.05f)
        return "Off";
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + fixed (static_cast<double> (semitones), 1) + " st";
}

juce::String toneText (float hertz)
{
    // One decimal is coarser than the 1 Hz step: 6040 shows as "6.0 kHz", which typed back gives
    // 6000.
    if (hertz >= 1000.0f)
        return fixed (static_cast<double> (hertz) / 1000.0, 1) + " kHz";
    // nearbyint rounds ties to even in the default rounding mode.
    return juce::String (static_cast<int> (std::nearbyint (hertz))) + " Hz";
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : table)
    {
        const auto& shape = spec.shape;
        const juce::ParameterID id{ spec.id, versionHint };
        // A Kind without a case here would leave its row out of the layout, and the processor
        // would find no raw value for that ID.
        switch (shape.kind)
        {
            case Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, spec.name, shape.defaultValue > 0.5f));
                break;
            case Kind::choice:
            {
                juce::StringArray names;
                for (int i = 0; i < shape.choices.count; ++i)
                    names.add (shape.choices.names[i]);
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, spec.name, names,
                                                                          static_cast<int> (shape.defaultValue)));
                break;
            }
            case Kind::integer:
                layout.add (std::make_unique<juce::AudioParameterInt> (id, spec.name, static_cast<int> (shape.minimum),
                                                                       static_cast<int> (shape.maximum),
                                                                       static_cast<int> (shape.defaultValue)));
                break;
            case Kind::floating:
            {
                // The linear range counts its steps from the minimum, while logRange counts them
                // from zero.
                const auto range = shape.mapping == Mapping::log
                                       ? logRange (shape.minimum, shape.maximum, shape.step)
                                       : juce::NormalisableRange<float> (shape.minimum, shape.maximum, shape.step);
                layout.add (std::make_unique<juce::AudioParameterFloat> (id, spec.name, range, shape.defaultValue,
                                                                         textAttributes (shape)));
                break;
            }
        }
    }
    return layout;
}
} // namespace params
