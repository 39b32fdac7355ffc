/*
 * Pins down how the settings kept as attributes of one XML element are read and written. The
 * reading rules run on elements built in memory. The other two tests work on the real file that
 * settingsFile() names, and each first deletes or overwrites it, so neither depends on the other,
 * but whatever settings the current home directory held are replaced.
 */
#include "vosk/SettingsFile.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::XmlElement> withAttribute (const char* name, const char* value)
{
    auto element = std::make_unique<juce::XmlElement> ("VoskSettings");
    element->setAttribute (name, value);
    return element;
}
} // namespace

TEST (Settings, ReadingRules)
{
    // Numbers are clamped to 0..2, so "7" gives 2 and "-3" gives 0. Leading blanks and trailing
    // letters are ignored, which makes " 2x" a 2, and text without a number counts as 0.
    const struct
    {
        const char* text;
        int windowSize;
    } sizes[] = { { "0", 0 }, { "1", 1 }, { "2", 2 }, { "7", 2 }, { "-3", 0 }, { "x", 0 }, { "", 0 }, { " 2x", 2 } };
    for (const auto& c : sizes)
        EXPECT_EQ (vosk::windowSizeFrom (withAttribute ("windowSize", c.text).get()), c.windowSize) << c.text;
    // The default of 1 stands only for a missing element or attribute; an attribute that is
    // present but unreadable gives 0, as in the cases above.
    EXPECT_EQ (vosk::windowSizeFrom (nullptr), 1);
    EXPECT_EQ (vosk::windowSizeFrom (withAttribute ("other", "2").get()), 1);

    // The cases fit a rule on the first non-blank character: 1, t or y, in either case, means on.
    const struct
    {
        const char* text;
        bool on;
    } hints[] = { { "1", true },   { "yes", true }, { "True", true }, { " t", true },    { "Y", true },
                  { "no", false }, { "0", false },  { "", false },    { "false", false } };
    for (const auto& c : hints)
        EXPECT_EQ (vosk::showHintsFrom (withAttribute ("showHints", c.text).get()), c.on) << c.text;
    EXPECT_FALSE (vosk::showHintsFrom (nullptr));

    // This value does not fit in 32 bits, so it has to be parsed as a 64-bit integer.
    EXPECT_EQ (vosk::lastUpdateCheckFrom (withAttribute ("lastUpdateCheck", "1781600000000").get()), 1781600000000LL);
    EXPECT_EQ (vosk::lastUpdateCheckFrom (withAttribute ("lastUpdateCheck", "soon").get()), 0);
    EXPECT_EQ (vosk::lastUpdateCheckFrom (nullptr), 0);
}

TEST (Settings, FileLocationMissingAndMalformedFiles)
{
    const auto file = vosk::settingsFile();
    EXPECT_EQ (file.getFileName(), "settings.xml");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "SOLVAR grain stretch");
    EXPECT_TRUE (file.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));

    file.deleteFile();
    EXPECT_EQ (vosk::readSettings(), nullptr);
    for (const char* broken : { "", "not xml at all", "<?xml version=\"1.0\"?>" })
    {
        file.replaceWithText (broken);
        EXPECT_EQ (vosk::readSettings(), nullptr) << broken;
        EXPECT_EQ (vosk::windowSizeFrom (vosk::readSettings().get()), 1);
    }
    // Bytes that are not UTF-8 are a malformed file too.
    const char broken[] = "<VoskSettings windowSize=\"2\" latestSeenUrl=\"\xe5\"/>";
    // Written as raw bytes, without the string's closing zero. 0xe5 opens a three-byte UTF-8
    // sequence, which the quote after it cannot continue.
    file.replaceWithData (broken, sizeof (broken) - 1);
    EXPECT_EQ (vosk::readSettings(), nullptr);

    // A write over a malformed file starts a fresh document with what is written.
    ASSERT_TRUE (vosk::updateSettings ([] (juce::XmlElement& s) { s.setAttribute ("windowSize", "2"); }));
    const auto fresh = vosk::readSettings();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getTagName(), "VoskSettings");
    // A count of one shows that latestSeenUrl from the malformed file was not carried over.
    EXPECT_EQ (fresh->getNumAttributes(), 1);
    EXPECT_EQ (vosk::windowSizeFrom (fresh.get()), 2);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
}

TEST (Settings, UpdatesKeepOtherAttributesAndAForeignRoot)
{
    const auto file = vosk::settingsFile();
    file.replaceWithText (
        "<?xml version=\"1.0\"?>\n<OtherMaker showHints=\"1\" lastUpdateCheck=\"42\" theirs=\"keep\"/>");
    // The second update has to start from what the first one wrote, or windowSize would be lost.
    // The readers go by attributes alone, so they work under a foreign root name too.
    ASSERT_TRUE (vosk::updateSettings ([] (juce::XmlElement& s) { s.setAttribute ("windowSize", "0"); }));
    ASSERT_TRUE (vosk::updateSettings ([] (juce::XmlElement& s) { s.removeAttribute ("lastUpdateCheck"); }));
    const auto settings = vosk::readSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getTagName(), "OtherMaker");
    EXPECT_EQ (settings->getStringAttribute ("theirs"), "keep");
    EXPECT_TRUE (vosk::showHintsFrom (settings.get()));
    EXPECT_EQ (vosk::windowSizeFrom (settings.get()), 0);
    EXPECT_FALSE (settings->hasAttribute ("lastUpdateCheck"));
}
