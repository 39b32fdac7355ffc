#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The one way the program opens a web page or a mail: the address is checked,
// and it reaches the system's opener as a single argument, never through a shell.
namespace vosk
{
// An https:// page or a mailto: address made only of printable ASCII, with
// none of the characters a shell or a quoted argument would act on (quotes,
// $, backticks, backslashes, white space).
bool isOpenableAddress (const juce::String& address);

// Runs a command (program and arguments) without a shell and without waiting
// for it. Returns false when it could not be started.
using Launcher = std::function<bool (const juce::StringArray& command)>;
bool launchDetached (const juce::StringArray& command);

// Opens a checked address with the desktop's opener (xdg-open on Linux).
// Returns false, opening nothing, for an address that fails the check.
bool openAddress (const juce::String& address, const Launcher& launcher = launchDetached);

// A folder that exists, as a file:// address with every byte but letters,
// digits, '/', '-', '.', '_' and '~' percent-encoded, so nothing in its path
// can read as an option or as shell text. Empty for anything else.
juce::String folderAddress (const juce::File& folder);

// Opens a folder that exists with the desktop's opener; false, opening
// nothing, for anything else.
bool openFolder (const juce::File& folder, const Launcher& launcher = launchDetached);
} // namespace vosk
