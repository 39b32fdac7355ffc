#pragma once

#include <juce_core/juce_core.h>

// The renderer's manual page, made from a roff template: its options come
// from the --help text and its parameters from the plug-in's own table, so
// neither can drift from the program.
namespace render
{
// Fills @VERSION@, @OPTIONS@ and @PARAMETERS@ in the template.
juce::String manualPage (const juce::String& templateText, const juce::String& version);

// The option lines of a help text as roff paragraphs (.TP, the option in
// bold with its argument in italics, then its description).
juce::String optionsAsRoff (const juce::String& help);

// Every parameter of the plug-in as roff paragraphs: ID, name, range, unit,
// default and, for choices, what each number selects.
juce::String parametersAsRoff();
} // namespace render
