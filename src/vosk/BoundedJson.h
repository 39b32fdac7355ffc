#pragma once

#include <juce_core/juce_core.h>

namespace vosk
{
// Whether outside text is safe to hand to the framework's JSON reader, which
// recurses once per nesting level with no limit, and overflows on a number
// whose whole part has more digits than a 64-bit integer holds or whose
// exponent has more than an int holds: nested at most maxNesting deep, no
// run of more than maxWholeDigits digits outside strings, and no exponent of
// more than five digits. A fraction's digits are read as a double and may run on.
bool isBoundedJson (const juce::String& text, int maxNesting, int maxWholeDigits = 15);
} // namespace vosk
