/*
 * Checks the plugin's parameters from three sides: what a host sees, how values turn into text and
 * back, and how the audio block reads them. Most tests build a fresh SolvarProcessor and look
 * parameters up by position or by ID. One compares the host's list with literals written out here
 * and another compares it with params::table, so a changed default in the table shows up against
 * the literals even when table and host still agree. The block snapshot test needs no processor
 * and feeds atomics straight into BlockParams.
 */
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row of the expected host listing. Numbers are in the parameter's own units, not the 0 to 1
// scale the host uses, so a switch runs from 0 to 1 and a choice from 0 to its last index.
struct Expected
{
    const char* id;
    const char* name;
    const char* kind; // F float, B bool, C choice, I int
    float minimum, maximum, defaultValue;
    const char* defaultText;
};

// The whole host listing, in host order.
const Expected listing[] = {
    { "stretch", "Stretch", "F", 0.25f, 32.0f, 4.0f, "4.00x" },
    { "grain", "Grain", "F", 2.0f, 500.0f, 120.0f, "120.0 ms" },
    { "jitter", "Jitter", "F", 0.0f, 100.0f, 25.0f, "25 %" },
    { "mix", "Mix", "F", 0.0f, 100.0f, 100.0f, "100 %" },
    { "edge", "Edge", "F", 0.1f, 20.0f, 1.5f, "1.5 ms" },
    { "scatter", "Scatter", "F", 0.0f, 100.0f, 0.0f, "0 %" },
    { "pitchScatter", "Pitch Scatter", "F", 0.0f, 12.0f, 0.0f, "Off" },
    { "spread", "Spread", "F", 0.0f, 100.0f, 0.0f, "0 %" },
    { "reverse", "Reverse", "B", 0.0f, 1.0f, 0.0f, "Off" },
    { "freeze", "Freeze", "B", 0.0f, 1.0f, 0.0f, "Off" },
    { "sync", "Sync", "B", 0.0f, 1.0f, 0.0f, "Off" },
    { "mode", "Mode", "C", 0.0f, 1.0f, 0.0f, "Pitch-lock" },
    { "texture", "Texture", "C", 0.0f, 1.0f, 0.0f, "Smooth" },
    { "bars", "Capture Length", "C", 0.0f, 3.0f, 1.0f, "4 bars" },
    { "trigger", "Trigger", "C", 0.0f, 1.0f, 0.0f, "Host" },
    { "spaceType", "Reverb Type", "C", 0.0f, 2.0f, 0.0f, "Hall" },
    { "reverb", "Reverb", "F", 0.0f, 100.0f, 0.0f, "0 %" },
    { "diffuse", "Diffuse", "F", 0.0f, 100.0f, 0.0f, "0 %" },
    { "gatePreset", "Gate Pattern", "C", 0.0f, 27.0f, 1.0f, "1/8" },
    { "gateLength", "Gate Length", "F", 5.0f, 100.0f, 50.0f, "50 %" },
    { "gateDepth", "Gate Depth", "F", 0.0f, 100.0f, 100.0f, "100 %" },
    { "gateEdge", "Gate Edge", "F", 0.5f, 30.0f, 3.0f, "3.0 ms" },
    { "delayTime", "Delay Time", "C", 0.0f, 10.0f, 3.0f, "1/8" },
    { "delayFeedback", "Delay Feedback", "F", 0.0f, 95.0f, 35.0f, "35 %" },
    { "delayTone", "Delay Tone", "F", 500.0f, 20000.0f, 6000.0f, "6.0 kHz" },
    { "delayMix", "Delay Mix", "F", 0.0f, 100.0f, 0.0f, "0 %" },
    { "delayPing", "Ping-Pong", "B", 0.0f, 1.0f, 1.0f, "On" },
    { "spaceOn", "Space On", "B", 0.0f, 1.0f, 0.0f, "Off" },
    { "gateOn", "Gate On", "B", 0.0f, 1.0f, 0.0f, "Off" },
    { "delayOn", "Delay On", "B", 0.0f, 1.0f, 0.0f, "Off" },
    { "inGain", "Input Gain", "F", -24.0f, 24.0f, 0.0f, "0.0 dB" },
    { "outGain", "Output Gain", "F", -24.0f, 24.0f, 0.0f, "0.0 dB" },
    { "fxOrder", "Effect Order", "I", 0.0f, 5.0f, 0.0f, "0" },
    { "level", "Level Match", "B", 0.0f, 1.0f, 1.0f, "On" },
    { "capture", "Capture", "B", 0.0f, 1.0f, 0.0f, "Off" },
};

// Looks a parameter up by ID. It returns a reference, so a missing ID has to throw, and the
// message then names the ID that was mistyped or removed.
juce::RangedAudioParameter& parameter (SolvarProcessor& processor, const juce::String& id)
{
    auto* p = processor.getParameterTree().getParameter (id);
    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *p;
}

// Takes a value in the parameter's own units and scales it to 0 to 1 first, because getText
// expects the normalised value. The 1024 is a length limit, large enough that no expected text is
// cut.
juce::String textAt (SolvarProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter (processor, id);
    return p.getText (p.convertTo0to1 (value), 1024);
}
} // namespace

// Position matters as much as content here: row i of the listing must match parameter i, so
// inserting or moving a parameter fails each row whose place has shifted.
TEST (Parameters, HostListsAllThirtyFiveInTableOrder)
{
    SolvarProcessor processor;
    const auto& list = processor.getParameters();
    // Both sizes are asserted before the loop, because the loop runs to the host's count and
    // indexes the listing with it.
    ASSERT_EQ (list.size(), 35);
    ASSERT_EQ (std::size (listing), 35u);

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& want = listing[i];
        SCOPED_TRACE (want.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), want.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), want.name);
        EXPECT_EQ (params::allIds()[static_cast<size_t> (i)], want.id);

        // The kind is found by trying each JUCE parameter class in turn. A class outside these
        // four gives "?", which matches no row and so fails the comparison.
        const char* kind = dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr    ? "F"
                           : dynamic_cast<juce::AudioParameterBool*> (p) != nullptr   ? "B"
                           : dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr ? "C"
                           : dynamic_cast<juce::AudioParameterInt*> (p) != nullptr    ? "I"
                                                                                      : "?";
        EXPECT_STREQ (kind, want.kind);

        EXPECT_FLOAT_EQ (p->convertFrom0to1 (0.0f), want.minimum);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (1.0f), want.maximum);
        // getDefaultValue returns a normalised number, so it is converted back before it is
        // compared with the listing.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), want.defaultValue);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), want.defaultText);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        // The unit is already part of the text, as in "120.0 ms", so a label as well could make a
        // host show it twice.
        EXPECT_EQ (p->getLabel(), "");
    }
}

TEST (Parameters, ValueTexts)
{
    SolvarProcessor processor;
    const struct
    {
        const char* id;
        float value;
        // UTF-8 bytes. Where a digit follows a hex escape the literal is split in two, since the
        // escape would otherwise swallow that digit.
        const char* text;
    } cases[] = {
        { "stretch", 4.0f, "4.00x" },
        { "stretch", 0.25f, "0.25x" },
        { "grain", 120.0f, "120.0 ms" },
        { "grain", 2.0f, "2.0 ms" },
        { "jitter", 25.0f, "25 %" },
        { "inGain", -3.5f, "-3.5 dB" },
        { "inGain", 24.0f, "24.0 dB" },
        { "outGain", -24.0f, "-24.0 dB" },
        { "pitchScatter", 0.0f, "Off" },
        { "pitchScatter", 0.1f,
          "\xc2\xb1"
          "0.1 st" },
        { "pitchScatter", 12.0f,
          "\xc2\xb1"
          "12.0 st" },
        { "delayTone", 6000.0f, "6.0 kHz" },
        { "delayTone", 20000.0f, "20.0 kHz" },
        { "delayTone", 500.0f, "500 Hz" },
        { "delayTone", 1000.0f, "1.0 kHz" },
        { "delayTone", 999.0f, "999 Hz" },
        { "gateEdge", 30.0f, "30.0 ms" },
        { "mode", 1.0f, "Varispeed" },
        { "texture", 1.0f, "Hard" },
        { "bars", 3.0f, "16 bars" },
        { "trigger", 1.0f, "Manual" },
        { "spaceType", 2.0f, "Plate" },
        { "gatePreset", 0.0f, "1/4" },
        { "gatePreset", 20.0f, "Backbeat" },
        { "gatePreset", 27.0f, "Once Per Bar" },
        { "delayTime", 0.0f, "1/16" },
        { "delayTime", 10.0f, "1/2 T" },
        { "delayTime", 5.0f, "1/8 ." },
        { "fxOrder", 5.0f, "5" },
        { "reverse", 1.0f, "On" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        // The explicit UTF-8 pointer is needed because juce::String's plain char constructor
        // expects ASCII, and the pitch scatter texts go beyond it.
        EXPECT_EQ (textAt (processor, c.id, c.value), juce::String (juce::CharPointer_UTF8 (c.text)));
    }

    // The tone rule rounds before choosing the unit's text, ties to even.
    EXPECT_EQ (params::toneText (999.6f), "1000 Hz");
    // 600.5 is exact in a float, so this is a true tie. Rounding halves up would give 601 here,
    // while 601.5 gives 602 under both rules, so this line tells them apart.
    EXPECT_EQ (params::toneText (600.5f), "600 Hz");
    EXPECT_EQ (params::toneText (601.5f), "602 Hz");
    // 0.049 would show as 0.0 at one decimal, so it must read "Off" like zero itself.
    EXPECT_EQ (params::pitchScatterText (0.049f), "Off");
    // Rounding -0.01 to one decimal leaves a negative zero, and the text must not carry its minus
    // sign.
    EXPECT_EQ (params::numberText (-0.01f, " dB", 1), "0.0 dB");
}

TEST (Parameters, LogarithmicRangesMeetInTheGeometricMeanAndSnap)
{
    SolvarProcessor processor;
    const struct
    {
        const char* id;
        float middle;
        float tolerance;
    } middles[] = {
        { "stretch", 2.83f, 0.001f }, { "grain", 31.6f, 0.001f },     { "edge", 1.41f, 0.001f },
        { "gateEdge", 3.9f, 0.001f }, { "delayTone", 3162.0f, 0.5f },
    };
    for (const auto& m : middles)
    {
        SCOPED_TRACE (m.id);
        // The middle is the square root of minimum times maximum, then snapped to the step: for
        // stretch, 0.25 * 32 = 8, whose root 2.828 becomes 2.83.
        EXPECT_NEAR (parameter (processor, m.id).convertFrom0to1 (0.5f), m.middle, m.tolerance);
    }

    const auto range = params::logRange (0.25f, 32.0f, 0.01f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (0.254f), 0.25f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (31.996f), 32.0f);
    // Values outside the range snap to the nearest end, here and in the next line.
    EXPECT_FLOAT_EQ (range.snapToLegalValue (0.2f), 0.25f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (40.0f), 32.0f);
    EXPECT_FLOAT_EQ (range.snapToLegalValue (4.005f), 4.01f); // halves away from zero
    EXPECT_FLOAT_EQ (range.convertTo0to1 (0.1f), 0.0f);
    EXPECT_FLOAT_EQ (range.convertTo0to1 (100.0f), 1.0f);
    for (float p : { 0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f })
    {
        const float value = range.convertFrom0to1 (p);
        // The bare range must not snap in convertFrom0to1, or this tolerance would fail: 0.5 gives
        // 2.828, and snapping that to 2.83 would come back about 0.0001 off.
        EXPECT_NEAR (range.convertTo0to1 (value), p, 1.0e-5f);
    }
}

TEST (Parameters, ChoicesAndWholeNumbers)
{
    SolvarProcessor processor;
    // A cast to a reference throws if the parameter is not a choice, so no null check is needed.
    auto& gate = dynamic_cast<juce::AudioParameterChoice&> (parameter (processor, ids::gatePreset));
    EXPECT_EQ (gate.choices.size(), 28);
    EXPECT_EQ (gate.getIndex(), 1);
    EXPECT_EQ (gate.getCurrentChoiceName(), "1/8");

    auto& order = parameter (processor, ids::fxOrder);
    // The inner positions mostly fall between whole numbers, such as 0.13 * 5 = 0.65, and must
    // still come out whole and within 0 to 5.
    for (float p : { 0.0f, 0.13f, 0.33f, 0.5f, 0.71f, 0.95f, 1.0f })
    {
        const float value = order.convertFrom0to1 (p);
        EXPECT_EQ (value, std::round (value));
        EXPECT_GE (value, 0.0f);
        EXPECT_LE (value, 5.0f);
    }
}

TEST (Parameters, TheTableIsWhatTheHostSees)
{
    SolvarProcessor processor;
    const auto& list = processor.getParameters();
    ASSERT_EQ (static_cast<size_t> (list.size()), params::count);
    for (size_t i = 0; i < params::count; ++i)
    {
        const auto& spec = params::table[i];
        SCOPED_TRACE (spec.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[static_cast<int> (i)]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), spec.id);
        EXPECT_EQ (p->getName (100), spec.name);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, spec.shape.minimum);
        EXPECT_FLOAT_EQ (range.end, spec.shape.maximum);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), spec.shape.defaultValue);
        if (spec.shape.kind == params::Kind::choice)
        {
            EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p)->choices.size(), spec.shape.choices.count);
        }
        // The interval is compared for linear ranges only; the snapping check below covers the
        // step for the other mappings too.
        if (spec.shape.kind == params::Kind::floating && spec.shape.mapping == params::Mapping::linear)
        {
            EXPECT_FLOAT_EQ (range.interval, spec.shape.step);
        }
        // A value between two steps lands on one of them.
        if (spec.shape.kind == params::Kind::floating)
        {
            // 0.4 of a step is less than half, so the nearest legal value is the minimum.
            const float between = spec.shape.minimum + 0.4f * spec.shape.step;
            // The tolerance grows with the maximum, as float error does: 0.2 for a maximum of
            // 20000, but 0.00032 for 32.
            EXPECT_NEAR (range.snapToLegalValue (between), spec.shape.minimum, 1.0e-5f * spec.shape.maximum);
        }
    }
}

TEST (Parameters, BlockSnapshotClampsToTheTableAndKeepsTheLastGoodValue)
{
    std::array<std::atomic<float>, params::count> storage{};
    std::array<std::atomic<float>*, params::count> raw{};
    for (size_t i = 0; i < params::count; ++i)
    {
        storage[i] = params::table[i].shape.defaultValue;
        // Entry i points at slot i, in table order, so a later store into storage is seen by the
        // next read without rebuilding raw.
        raw[i] = &storage[i];
    }

    params::BlockParams block;
    block.read (raw);
    // Exact comparison holds because a default inside its range passes the clamp unchanged.
    for (size_t i = 0; i < params::count; ++i)
        EXPECT_EQ (block.values[i], params::table[i].shape.defaultValue) << params::table[i].id;

    storage[params::delayTone] = 200.0f; // below the range's 500 Hz
    storage[params::stretch] = 100.0f;
    storage[params::gatePreset] = -3.0f;
    block.read (raw);
    EXPECT_EQ (block[params::delayTone], 500.0f);
    EXPECT_EQ (block[params::stretch], 32.0f);
    // A choice below its range clamps to index 0, so -3 cannot become a negative index.
    EXPECT_EQ (block.choice (params::gatePreset), 0);

    // A read of 40 comes first so that the kept value differs from mix's default of 100 and from
    // both ends of its range. The same block must be reused, since it holds that last good value.
    storage[params::mix] = 40.0f;
    block.read (raw);
    storage[params::mix] = std::numeric_limits<float>::quiet_NaN();
    block.read (raw);
    EXPECT_EQ (block[params::mix], 40.0f);
    storage[params::mix] = -std::numeric_limits<float>::infinity();
    block.read (raw);
    // Clamping alone would turn minus infinity into 0, the minimum. Getting 40 shows that a value
    // which is not finite is rejected rather than clamped.
    EXPECT_EQ (block[params::mix], 40.0f);
}
