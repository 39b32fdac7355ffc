/*
 * Reads and rewrites one small XML file of settings. A change goes through updateSettings, which
 * parses the file, lets the caller edit the element and writes the whole of it back. The functions
 * that take an element supply a default when it or the attribute is missing, so a caller can pass
 * on the result of readSettings without a check.
 */
#include "SettingsFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vosk
{
namespace
{
const char* const folderName = "SOLVAR grain stretch";
const char* const fileName = "settings.xml";
const char* const rootName = "VoskSettings";
// Far more than the few attributes the file holds.
constexpr size_t maxFileBytes = 65536;
} // namespace

juce::File settingsFile()
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (folderName);
    folder.createDirectory();
    return folder.getChildFile (fileName);
}

std::unique_ptr<juce::XmlElement> readSettings()
{
    // The framework's text walks trust their UTF-8: bytes that are not valid
    // UTF-8 are a malformed file, never parsed.
    juce::MemoryBlock bytes;
    // The size is tested before it is cast to int and before the bytes are walked.
    if (!settingsFile().loadFileAsData (bytes) || bytes.getSize() > maxFileBytes ||
        !juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()),
                                                static_cast<int> (bytes.getSize())))
        return nullptr;
    return juce::XmlDocument::parse (bytes.toString());
}

bool updateSettings (const std::function<void (juce::XmlElement&)>& change)
{
    auto settings = readSettings();
    if (settings == nullptr)
        settings = std::make_unique<juce::XmlElement> (rootName);
    change (*settings);
    return settings->writeTo (settingsFile());
}

std::optional<double> finiteNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    double number = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), number);
    // from_chars stops at the first character it cannot use, so 1.5x and 1,5 fail the end test. It
    // also reads inf and nan, which the last test refuses.
    if (utf8.empty() || error != std::errc() || end != utf8.data() + utf8.size() || !std::isfinite (number))
        return {};
    return number;
}

juce::int64 leadingInteger (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    // p points into trimmed, which has to outlive the loop.
    auto p = trimmed.getCharPointer();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    juce::int64 value = 0;
    bool any = false;
    while (p.isDigit())
    {
        any = true;
        const auto digit = static_cast<juce::int64> (p.getAndAdvance() - '0');
        // Tested before multiplying, so value never overflows: 922337203685477580 followed by 7
        // still fits, followed by 8 it gives 0.
        if (value > (std::numeric_limits<juce::int64>::max() - digit) / 10)
            return 0; // too long to be a value this file ever holds
        value = value * 10 + digit;
    }
    if (!any)
        return 0;
    return negative ? -value : value;
}

int windowSizeFrom (const juce::XmlElement* settings)
{
    if (settings == nullptr)
        return 1;
    if (!settings->hasAttribute ("windowSize"))
        return 1;
    // A missing attribute gives 1, but one without a leading number gives 0; 7 is brought down to
    // 2.
    return static_cast<int> (
        std::clamp<juce::int64> (leadingInteger (settings->getStringAttribute ("windowSize")), 0, 2));
}

bool showHintsFrom (const juce::XmlElement* settings)
{
    return settings != nullptr && settings->getBoolAttribute ("showHints", false);
}

bool grabWholeBarsFrom (const juce::XmlElement* settings)
{
    return settings != nullptr && settings->getBoolAttribute ("grabWholeBars", false);
}

juce::int64 lastUpdateCheckFrom (const juce::XmlElement* settings)
{
    // isCheckDue takes 0 as no earlier check, so a missing or unreadable value makes one due.
    return settings != nullptr ? leadingInteger (settings->getStringAttribute ("lastUpdateCheck")) : 0;
}
} // namespace vosk
