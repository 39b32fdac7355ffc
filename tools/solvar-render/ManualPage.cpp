/*
 * Builds roff text from two live sources, the help text and the plug-in's parameter table, and
 * puts it into a template. optionsAsRoff reads the help line by line, relying on its indentation
 * to tell options from descriptions. parametersAsRoff creates a processor so that default values
 * are worded by the parameters themselves. Text from either source passes through escaped() before
 * it is joined to roff markup, never after, or the markup's own backslashes would be escaped as
 * well.
 */
#include "ManualPage.h"

#include "PluginProcessor.h"
#include "Render.h"

namespace render
{
namespace
{
// Text that roff must show as written: backslashes kept, the dashes of
// options as minus signs (so they can be copied and searched for), and no
// line that roff would read as a request.
juce::String escaped (const juce::String& text)
{
    juce::StringArray words;
    // Backslashes go first, so those added below are not doubled. Only words that begin like an
    // option, perhaps after a bracket or quote, get minus signs; the hyphen in a word such as
    // "built-in" stays a hyphen.
    words.addTokens (text.replace ("\\", "\\e"), " ", "");
    for (auto& word : words)
        if (word.startsWithChar ('-') || word.startsWithChar ('(') || word.startsWithChar ('"'))
            word = word.replace ("-", "\\-");
    auto out = words.joinIntoString (" ");
    // A leading dot or apostrophe marks a roff request; the zero-width \& in front turns the line
    // back into text.
    if (out.startsWithChar ('.') || out.startsWithChar ('\''))
        out = "\\&" + out;
    return out;
}

// "-o, --output FILE": the option names in bold, their arguments in italics.
juce::String signatureAsRoff (const juce::String& signature)
{
    juce::StringArray words;
    words.addTokens (signature, " ", "");
    words.removeEmptyStrings();
    juce::String out;
    for (const auto& word : words)
    {
        // The comma is set aside so that it lands outside the font change: "-o, --output FILE"
        // becomes \fB\-o\fR, \fB\-\-output\fR \fIFILE\fR.
        const auto bare = word.trimCharactersAtEnd (",");
        const auto comma = word.endsWithChar (',') ? juce::String (",") : juce::String();
        out << (out.isEmpty() ? "" : " ") << (bare.startsWithChar ('-') ? "\\fB" : "\\fI") << escaped (bare) << "\\fR"
            << comma;
    }
    return out;
}

juce::String number (float value)
{
    // Zeros are trimmed before the point, so 0.5 goes from "0.500" to "0.5" and 10 from "10.000"
    // through "10." to "10", keeping its own zero.
    return juce::String (static_cast<double> (value), 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// The unit a parameter's numbers are in.
juce::String unitOf (const params::Spec& spec)
{
    switch (spec.shape.text)
    {
        case params::Text::number:
        {
            const auto suffix = juce::String (spec.shape.suffix).trim();
            return suffix == "x" ? juce::String ("times") : suffix;
        }
        case params::Text::pitchScatter:
            return "semitones";
        case params::Text::tone:
            return "Hz";
        case params::Text::framework:
            break;
    }
    return {};
}
} // namespace

juce::String optionsAsRoff (const juce::String& help)
{
    juce::StringArray lines;
    lines.addLines (help);
    juce::String out;
    juce::String description;
    bool inOption = false;
    // Ends the current option, if there is one, by writing the description gathered so far; the
    // signature is already out by then.
    const auto flush = [&]
    {
        if (inOption)
            out << escaped (description.trim()) << "\n";
        description.clear();
        inOption = false;
    };
    for (const auto& line : lines)
    {
        if (line.startsWith ("  -"))
        {
            flush();
            // The signature ends where two spaces part it from its description.
            const auto body = line.substring (2);
            // Without a double space the whole line is the signature, and the description comes
            // from the indented lines below it.
            const int gap = body.indexOf ("  ");
            const auto signature = gap < 0 ? body : body.substring (0, gap);
            description = gap < 0 ? juce::String() : body.substring (gap).trim();
            out << ".TP\n" << signatureAsRoff (signature) << "\n";
            inOption = true;
        }
        else if (inOption && line.startsWith ("    "))
        {
            description << " " << line.trim();
        }
        else
        {
            // A blank line or heading closes the option, and its own text is left out of the page.
            flush();
        }
    }
    // The last option may have no line after it to close it.
    flush();
    return out;
}

juce::String parametersAsRoff()
{
    SolvarProcessor processor;
    juce::String out;
    for (size_t i = 0; i < params::count; ++i)
    {
        const auto& spec = params::table[i];
        auto* parameter = processor.getParameterTree().getParameter (spec.id);
        jassert (parameter != nullptr);
        const auto& shape = spec.shape;
        const auto unit = unitOf (spec);
        // getText takes the normalised default, while shape.defaultValue, printed beside it, is in
        // the parameter's own units.
        const auto defaultText = parameter->getText (parameter->getDefaultValue(), 64);

        juce::String what;
        if (shape.kind == params::Kind::toggle)
            what << "switch, 0 or 1; default " << number (shape.defaultValue) << " (" << defaultText << ").";
        else
            what << number (shape.minimum) << " to " << number (shape.maximum) << (unit.isEmpty() ? "" : " " + unit)
                 << "; default " << number (shape.defaultValue) << " (" << defaultText << ").";
        if (shape.kind == params::Kind::choice)
        {
            juce::StringArray choices;
            for (int c = 0; c < shape.choices.count; ++c)
                choices.add (juce::String (c) + " = " + juce::String::fromUTF8 (shape.choices.names[c]));
            what << " " << choices.joinIntoString (", ") << ".";
        }
        out << ".TP\n\\fB" << escaped (spec.id) << "\\fR (" << escaped (juce::String::fromUTF8 (spec.name)) << ")\n"
            << escaped (what) << "\n";
    }
    return out;
}

juce::String manualPage (const juce::String& templateText, const juce::String& version)
{
    // The list placeholders are matched with their newline because the generated text brings its
    // own; one followed by anything else on its line would stay unfilled.
    return templateText.replace ("@VERSION@", version)
        .replace ("@OPTIONS@\n", optionsAsRoff (helpText()))
        .replace ("@PARAMETERS@\n", parametersAsRoff());
}
} // namespace render
