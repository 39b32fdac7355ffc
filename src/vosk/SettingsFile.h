#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

// The per-user settings file shared by every instance in every host: a few
// attributes on one XML element. Every read parses the file afresh; every
// write is a whole document that keeps the attributes other writers put there.
namespace vosk
{
// <application data>/SOLVAR grain stretch/settings.xml; creates the folder.
juce::File settingsFile();

// The file's element, or nullptr when it is missing or does not parse.
std::unique_ptr<juce::XmlElement> readSettings();

// Parses the file (a new "VoskSettings" root when that fails), lets change set
// or remove attributes, and writes the whole element back. False when the
// write failed.
bool updateSettings (const std::function<void (juce::XmlElement&)>& change);

// Reading rules, applied to an element that may be null.
int windowSizeFrom (const juce::XmlElement* settings);
bool showHintsFrom (const juce::XmlElement* settings);
bool grabWholeBarsFrom (const juce::XmlElement* settings);
juce::int64 lastUpdateCheckFrom (const juce::XmlElement* settings);

// A whole text read as a finite decimal number, without the process locale
// (a host may have set a decimal comma); nothing for anything else.
std::optional<double> finiteNumber (const juce::String& text);

// The leading decimal integer of a text (an optional sign, then digits), 0 when there is none.
juce::int64 leadingInteger (const juce::String& text);
} // namespace vosk
