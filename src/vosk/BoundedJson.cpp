/*
 * Scans a text once and keeps just the bracket depth, the kind of number part it is in and the
 * length of the current digit run. It stops at the first limit passed; whether the text is
 * well-formed JSON is left to the parser.
 */
#include "BoundedJson.h"

namespace vosk
{
namespace
{
constexpr int maxExponentDigits = 5;
}

bool isBoundedJson (const juce::String& text, int maxNesting, int maxWholeDigits)
{
    enum class Part
    {
        whole,
        fraction,
        exponent
    };
    int depth = 0, digits = 0;
    auto part = Part::whole;
    bool inString = false, escaped = false;
    for (const auto c : text)
    {
        // Digits and brackets inside a string do not count, and an escaped quote does not end it.
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c >= '0' && c <= '9')
        {
            ++digits;
            if ((part == Part::whole && digits > maxWholeDigits) ||
                (part == Part::exponent && digits > maxExponentDigits))
                return false;
            continue;
        }
        // In 1e-5 the sign must keep the exponent part; otherwise the 5 would be counted against
        // the limit for whole digits.
        const bool exponentSign = part == Part::exponent && digits == 0 && (c == '-' || c == '+');
        if (!exponentSign)
        {
            part = c == '.' ? Part::fraction : (c == 'e' || c == 'E') ? Part::exponent : Part::whole;
            digits = 0;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > maxNesting)
                return false;
        }
        else if (c == '}' || c == ']')
            --depth;
    }
    return true;
}
} // namespace vosk
