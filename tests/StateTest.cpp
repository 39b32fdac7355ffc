/*
 * Checks the saved form of a processor's parameters from three sides: a save loaded elsewhere
 * gives the same values, the bytes keep a fixed layout, and damaged bytes either change nothing or
 * restore what can still be read. Bytes come from getStateInformation or are built by hand, go
 * into a fresh processor through setStateInformation, and the parameter values are then compared.
 * The hand-built blocks repeat the layout that the binary test pins down, so a change of format
 * has to be made in both places.
 */
#include "helpers/HostSim.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace
{
// Values are in the parameter's own units and in the order of getParameters, so two snapshots can
// be compared index by index. The cast is to a reference, so a parameter that is not ranged throws
// instead of being skipped.
std::vector<float> snapshot (SolvarProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (dynamic_cast<juce::RangedAudioParameter&> (*p).convertFrom0to1 (p->getValue()));
    return values;
}

// Moves every parameter to a random legal value away from its default.
void randomise (SolvarProcessor& processor, uint32_t seed)
{
    // The generator starts from the seed, so the same seed sets the same values on every run.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* p : processor.getParameters())
    {
        float value = unit (random);
        // Works on the 0 to 1 scale. With a default of 0.5 and a draw of 0.55 the gap is 0.05, so
        // the value becomes 0.1. Values left near the default could hide a load that did nothing.
        if (std::abs (value - p->getDefaultValue()) < 0.1f)
            value = p->getDefaultValue() < 0.5f ? 0.9f : 0.1f;
        p->setValueNotifyingHost (value);
    }
}

// Builds a block as the processor saves it: magic number, text length, text, zero byte. A given
// lengthField changes only the stored number; the text is still written whole, which lets a test
// make the two disagree.
juce::MemoryBlock stateWithText (const juce::String& xml, std::optional<int> lengthField = {})
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (lengthField.value_or (static_cast<int> (xml.getNumBytesAsUTF8())));
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    // Trims the block to the bytes written, since the stream grows it with spare room. It has to
    // happen before the return, because the stream's destructor may run after the block has been
    // copied out.
    out.flush();
    return block;
}
} // namespace

TEST (State, RoundTripRestoresEveryParameter)
{
    for (uint32_t seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        SolvarProcessor source;
        randomise (source, seed);
        juce::MemoryBlock state;
        source.getStateInformation (state);

        SolvarProcessor target;
        target.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        // Compared with what the source holds now, not with the numbers drawn, because a parameter
        // may round a value to its own steps.
        const auto want = snapshot (source);
        const auto got = snapshot (target);
        // The layout test expects the same number of stored children, so adding a parameter means
        // changing both.
        ASSERT_EQ (got.size(), 35u);
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_FLOAT_EQ (got[i], want[i]) << params::allIds()[i];
    }
}

TEST (State, BinaryLayoutIsTheMagicNumberLengthAndOneLineOfXml)
{
    SolvarProcessor processor;
    setParameter (processor, ids::stretch, 8.0f);
    setParameter (processor, ids::spaceType, 1.0f);
    // Set on the tree itself and not through a parameter, so it must come out as an attribute of
    // the root element.
    processor.getParameterTree().state.setProperty ("grabSeconds", 32, nullptr);

    juce::MemoryBlock state;
    state.append ("stale", 5); // what was in the block before is replaced
    processor.getStateInformation (state);

    const auto* bytes = static_cast<const unsigned char*> (state.getData());
    // Eight header bytes and the closing zero make nine, so more than nine means there is some
    // text. The fixed offsets below rely on it.
    ASSERT_GT (state.getSize(), 9u);
    // The magic number 0x21324356 is stored with its lowest byte first, on every platform.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length counts the text alone, without header or closing zero: 100 bytes of text make a
    // block of 109.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    ASSERT_EQ (state.getSize(), 8u + length + 1u);
    EXPECT_EQ (bytes[8 + length], 0);

    const juce::String xml =
        juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (length));
    EXPECT_TRUE (xml.startsWith ("<?xml"));
    EXPECT_FALSE (xml.containsChar ('\n'));
    const auto element = juce::parseXML (xml);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "PARAMS");
    EXPECT_EQ (element->getIntAttribute ("grabSeconds"), 32);
    EXPECT_EQ (element->getNumChildElements(), 35);
    // Counting the matches makes a missing child fail too; a check inside the loop alone would
    // simply not run. The stored values are in real units, 8.0 and not a 0 to 1 position.
    int found = 0;
    for (auto* child : element->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        if (child->getStringAttribute ("id") == "stretch")
            found += child->getDoubleAttribute ("value") == 8.0 ? 1 : 0;
        if (child->getStringAttribute ("id") == "spaceType")
            found += child->getDoubleAttribute ("value") == 1.0 ? 1 : 0;
    }
    EXPECT_EQ (found, 2);

    // The property written by the editor survives a round trip; a fresh state has none.
    SolvarProcessor restored;
    EXPECT_FALSE (restored.getParameterTree().state.hasProperty ("grabSeconds"));
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (static_cast<int> (restored.getParameterTree().state.getProperty ("grabSeconds")), 32);
}

// Each block is loaded into a processor with randomised parameters, and all of them must stay as
// they were. Falling back to defaults would therefore fail just as a partial load would.
TEST (State, BadDataChangesNothing)
{
    SolvarProcessor reference;
    setParameter (reference, ids::stretch, 16.0f);
    juce::MemoryBlock good;
    reference.getStateInformation (good);
    // Skips the eight header bytes, and the nine taken off the size are those eight plus the
    // closing zero.
    const auto goodText =
        juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, static_cast<int> (good.getSize()) - 9);

    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;
    cases.emplace_back ("empty", juce::MemoryBlock());
    cases.emplace_back ("eight bytes", juce::MemoryBlock (good.getData(), 8));
    {
        auto wrongMagic = good;
        static_cast<char*> (wrongMagic.getData())[0] = 'X';
        cases.emplace_back ("wrong magic", wrongMagic);
    }
    // The text in this case and the next is intact, so the stored length alone has to cause the
    // refusal.
    cases.emplace_back ("zero length", stateWithText (goodText, 0));
    cases.emplace_back ("negative length", stateWithText (goodText, -5));
    cases.emplace_back ("not xml", stateWithText ("this is { not xml"));
    // Renames the opening and closing root tags. The children are called PARAM, without the S, and
    // stay as they are.
    cases.emplace_back ("other root", stateWithText (goodText.replace ("PARAMS", "SETTINGS")));
    // The length field matches the shortened text, so the header is consistent and only the XML is
    // broken.
    cases.emplace_back ("truncated xml", stateWithText (goodText.substring (0, goodText.length() / 2)));
    {
        // Well-formed apart from a lone UTF-8 lead byte, which the framework's
        // XML reader would follow past the end of the text.
        const std::string text = "<PARAMS><PARAM id=\"stretch\" value=\"2.0\"/></PARAMS>\xe5";
        // Written without stateWithText so that the raw byte is kept and no zero byte follows it.
        // The byte 0xe5 announces a three-byte character, but the data ends there.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.size()));
        out.write (text.data(), text.size());
        cases.emplace_back ("not utf-8", out.getMemoryBlock());
    }
    std::mt19937 random (99);
    for (int n : { 9, 64, 4096 })
    {
        juce::MemoryBlock noise (static_cast<size_t> (n));
        for (size_t i = 0; i < noise.getSize(); ++i)
            static_cast<unsigned char*> (noise.getData())[i] = static_cast<unsigned char> (random());
        cases.emplace_back ("random bytes " + std::to_string (n), noise);
    }
    {
        auto magicThenNoise = stateWithText ("");
        magicThenNoise.setSize (300, true);
        // Starts at 8 to keep the magic number and the length field, which is 0 for the empty
        // text.
        for (size_t i = 8; i < 300; ++i)
            static_cast<unsigned char*> (magicThenNoise.getData())[i] = static_cast<unsigned char> (random());
        cases.emplace_back ("magic then noise", magicThenNoise);
    }

    for (const auto& [name, data] : cases)
    {
        SCOPED_TRACE (name);
        SolvarProcessor processor;
        randomise (processor, 5);
        const auto before = snapshot (processor);
        processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
        EXPECT_EQ (snapshot (processor), before);
    }
}

TEST (State, TolerantReadingOfWellFormedStates)
{
    SolvarProcessor reference;
    setParameter (reference, ids::stretch, 16.0f);
    setParameter (reference, ids::grain, 50.0f);
    juce::MemoryBlock good;
    reference.getStateInformation (good);
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, static_cast<int> (good.getSize()) - 9);

    {
        SCOPED_TRACE ("a stored length beyond the data is cut to the data");
        SolvarProcessor processor;
        // Only the number in the header is too large; the text and its closing zero are complete.
        const auto data = stateWithText (text, static_cast<int> (text.getNumBytesAsUTF8()) + 1000);
        processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
        EXPECT_FLOAT_EQ (getParameter (processor, ids::stretch), 16.0f);
    }
    {
        SCOPED_TRACE ("the root name is compared without case");
        SolvarProcessor processor;
        const auto data = stateWithText (text.replace ("<PARAMS", "<params").replace ("</PARAMS", "</params"));
        processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
        EXPECT_FLOAT_EQ (getParameter (processor, ids::stretch), 16.0f);
    }
    {
        SCOPED_TRACE ("an unreadable value keeps that parameter, the rest restore");
        SolvarProcessor processor;
        // The state holds 16, so still reading 2 afterwards shows that the value was kept and not
        // loaded. The grain check shows that loading went on past the bad entry.
        setParameter (processor, ids::stretch, 2.0f);
        auto edited = juce::parseXML (text);
        for (auto* child : edited->getChildIterator())
            if (child->getStringAttribute ("id") == "stretch")
                child->setAttribute ("value", "nan");
        const auto data = stateWithText (edited->toString (juce::XmlElement::TextFormat().singleLine()));
        processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
        EXPECT_FLOAT_EQ (getParameter (processor, ids::stretch), 2.0f);
        EXPECT_FLOAT_EQ (getParameter (processor, ids::grain), 50.0f);
    }
    {
        SCOPED_TRACE ("values out of range are held to the range");
        SolvarProcessor processor;
        // The range of stretch ends at 32, so 1e30 becomes 32; fxOrder starts at 0, so -7 becomes
        // 0.
        const auto data = stateWithText ("<?xml version=\"1.0\"?><PARAMS><PARAM id=\"stretch\" value=\"1e30\"/><PARAM "
                                         "id=\"fxOrder\" value=\"-7\"/></PARAMS>");
        processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
        EXPECT_FLOAT_EQ (getParameter (processor, ids::stretch), 32.0f);
        EXPECT_FLOAT_EQ (getParameter (processor, ids::fxOrder), 0.0f);
    }
}
