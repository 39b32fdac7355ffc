// Loads the built VST3 and LV2 binaries the way a host does and checks what a
// user of that host sees: the name, the parameter listing with its texts,
// audio passing through, and the state surviving a save and reload.
#include "helpers/BareX11.h"
#include "helpers/MessagePump.h"
#include "helpers/Signals.h"
#include "helpers/TempHome.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>

namespace
{
struct Row
{
    const char* name;
    const char* defaultText;
    const char* minimumText;
    const char* maximumText;
};

// What a host shows for each parameter, in host order.
const Row rows[] = {
    { "Stretch", "4.00x", "0.25x", "32.00x" },
    { "Grain", "120.0 ms", "2.0 ms", "500.0 ms" },
    { "Jitter", "25 %", "0 %", "100 %" },
    { "Mix", "100 %", "0 %", "100 %" },
    { "Edge", "1.5 ms", "0.1 ms", "20.0 ms" },
    { "Scatter", "0 %", "0 %", "100 %" },
    { "Pitch Scatter", "Off", "Off",
      "\xc2\xb1"
      "12.0 st" },
    { "Spread", "0 %", "0 %", "100 %" },
    { "Reverse", "Off", "Off", "On" },
    { "Freeze", "Off", "Off", "On" },
    { "Sync", "Off", "Off", "On" },
    { "Mode", "Pitch-lock", "Pitch-lock", "Varispeed" },
    { "Texture", "Smooth", "Smooth", "Hard" },
    { "Capture Length", "4 bars", "2 bars", "16 bars" },
    { "Trigger", "Host", "Host", "Manual" },
    { "Reverb Type", "Hall", "Hall", "Plate" },
    { "Reverb", "0 %", "0 %", "100 %" },
    { "Diffuse", "0 %", "0 %", "100 %" },
    { "Gate Pattern", "1/8", "1/4", "Once Per Bar" },
    { "Gate Length", "50 %", "5 %", "100 %" },
    { "Gate Depth", "100 %", "0 %", "100 %" },
    { "Gate Edge", "3.0 ms", "0.5 ms", "30.0 ms" },
    { "Delay Time", "1/8", "1/16", "1/2 T" },
    { "Delay Feedback", "35 %", "0 %", "95 %" },
    { "Delay Tone", "6.0 kHz", "500 Hz", "20.0 kHz" },
    { "Delay Mix", "0 %", "0 %", "100 %" },
    { "Ping-Pong", "On", "Off", "On" },
    { "Space On", "Off", "Off", "On" },
    { "Gate On", "Off", "Off", "On" },
    { "Delay On", "Off", "Off", "On" },
    { "Input Gain", "0.0 dB", "-24.0 dB", "24.0 dB" },
    { "Output Gain", "0.0 dB", "-24.0 dB", "24.0 dB" },
    { "Effect Order", "0", "0", "5" },
    { "Level Match", "On", "Off", "On" },
    { "Capture", "Off", "Off", "On" },
};

// The binaries under test: this build's, or installed ones named by
// SOLVAR_TEST_VST3_BUNDLE and SOLVAR_TEST_LV2_FOLDER, as a release's check on
// a clean system runs them.
juce::String vst3Bundle()
{
    const auto installed = juce::SystemStats::getEnvironmentVariable ("SOLVAR_TEST_VST3_BUNDLE", {});
    if (installed.isNotEmpty())
        return installed;
    return juce::File (SOLVAR_VST3_BINARY)
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getFullPathName();
}

juce::FileSearchPath lv2Folder()
{
    const auto installed = juce::SystemStats::getEnvironmentVariable ("SOLVAR_TEST_LV2_FOLDER", {});
    return juce::FileSearchPath (
        installed.isNotEmpty() ? installed : juce::File (SOLVAR_LV2_BUNDLE).getParentDirectory().getFullPathName());
}

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, fileOrIdentifier);
    if (types.isEmpty())
        return nullptr;
    EXPECT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "SOLVAR grain stretch");
    EXPECT_FALSE (types[0]->isInstrument);

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// Our own parameters, without a host-side bypass or program change the format may add.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> list;
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter() && p->getName (100) != "Bypass" && p->getName (100) != "Program")
            list.add (p);
    return list;
}

void expectAudioPassesDry (juce::AudioPluginInstance& instance)
{
    instance.enableAllBuses();
    instance.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        const auto input = signals::noise (2, 512, static_cast<uint32_t> (block));
        auto buffer = input;
        instance.processBlock (buffer, midi);
        ASSERT_TRUE (signals::allFinite (buffer));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i), 1.0e-6) << "block " << block;
    }
    instance.releaseResources();
}
} // namespace

// LV2 carries parameter changes both ways inside the audio callback, so a
// host only sees them once a block has run.
void runOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

void expectStateRoundTrip (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
{
    auto source = load (format, fileOrIdentifier);
    ASSERT_NE (source, nullptr);
    auto list = ownParameters (*source);
    std::map<juce::String, juce::String> want;
    for (int i = 0; i < list.size(); ++i)
    {
        // The far end of each range from its default: legal in every format and unlike the default.
        list[i]->setValueNotifyingHost (list[i]->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
        want[list[i]->getName (100)] = list[i]->getCurrentValueAsText();
    }
    source->enableAllBuses();
    source->prepareToPlay (48000.0, 512);
    runOneBlock (*source);
    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto target = load (format, fileOrIdentifier);
    ASSERT_NE (target, nullptr);
    target->enableAllBuses();
    target->prepareToPlay (48000.0, 512);
    target->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    runOneBlock (*target);
    for (auto* p : ownParameters (*target))
        EXPECT_EQ (p->getCurrentValueAsText(), want[p->getName (100)]) << p->getName (100);
}
// A transport rolling at 240 beats per minute in 4/4: two bars are two seconds.
class RollingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (240.0);
        info.setTimeSignature (TimeSignature{ 4, 4 });
        info.setTimeInSamples (samples);
        info.setPpqPosition (static_cast<double> (samples) / 48000.0 * 4.0);
        return info;
    }
    juce::int64 samples = 0;
};

juce::AudioProcessorParameter* named (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : ownParameters (instance))
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// Automating the Capture switch, with the Manual trigger, records what plays:
// a tone, then silence, through which the plug-in keeps playing the tone stretched.
void expectTheCaptureSwitchRecords (juce::AudioPluginInstance& instance)
{
    RollingPlayHead playHead;
    instance.setPlayHead (&playHead);
    instance.enableAllBuses();
    instance.prepareToPlay (48000.0, 512);
    auto* trigger = named (instance, "Trigger");
    auto* bars = named (instance, "Capture Length");
    auto* captureSwitch = named (instance, "Capture");
    ASSERT_TRUE (trigger != nullptr && bars != nullptr && captureSwitch != nullptr);
    trigger->setValueNotifyingHost (1.0f); // Manual
    bars->setValueNotifyingHost (0.0f);    // 2 bars

    const auto tone = signals::sine (2, 512 * 250, 440.0, 48000.0, 0.3f);
    juce::MidiBuffer midi;
    const auto play = [&] (bool silent, int blocks)
    {
        float peak = 0.0f;
        for (int block = 0; block < blocks; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            if (silent)
                buffer.clear();
            else
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, tone, ch, block * 512, 512);
            instance.processBlock (buffer, midi);
            playHead.samples += 512;
            peak = std::max (peak, buffer.getMagnitude (0, 512));
        }
        return peak;
    };

    play (false, 4);
    EXPECT_LT (play (true, 100), 1.0e-6f); // nothing captured: silence stays silent
    captureSwitch->setValueNotifyingHost (1.0f);
    play (false, 200); // 2.1 s of the tone: the capture completes
    EXPECT_GT (play (true, 100), 0.01f);
    instance.releaseResources();
    instance.setPlayHead (nullptr);
}

juce::AudioProcessor::BusesLayout channelLayout (int inputs, int outputs)
{
    const auto set = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (inputs));
    layout.outputBuses.add (set (outputs));
    return layout;
}

// Captures two seconds of mono noise at full spread through the given layout
// (on a stereo input, the same noise on both sides; on a mono input the
// channel that is only an output starts with other noise, as a host may leave
// there) and returns a second of what plays from the capture alone.
juce::AudioBuffer<float> playMonoSource (juce::AudioPluginInstance& instance, int inputs, int outputs)
{
    RollingPlayHead playHead;
    instance.setPlayHead (&playHead);
    instance.prepareToPlay (48000.0, 512);
    named (instance, "Trigger")->setValueNotifyingHost (1.0f);        // Manual
    named (instance, "Capture Length")->setValueNotifyingHost (0.0f); // 2 bars
    named (instance, "Spread")->setValueNotifyingHost (1.0f);

    const int channels = std::max (inputs, outputs);
    const auto source = signals::noise (1, 512 * 200, 5, 0.3f);
    const auto other = signals::noise (1, 512, 6, 0.3f);
    juce::AudioBuffer<float> played (outputs, 512 * 100);
    juce::MidiBuffer midi;
    for (int block = -4; block < 300; ++block)
    {
        // The switch counts when it turns on, after blocks that saw it off.
        if (block == 0)
            named (instance, "Capture")->setValueNotifyingHost (1.0f);
        juce::AudioBuffer<float> buffer (channels, 512);
        buffer.clear();
        if (block >= 0 && block < 200)
        {
            buffer.copyFrom (0, 0, source, 0, block * 512, 512);
            if (channels == 2)
                buffer.copyFrom (1, 0, inputs == 2 ? source : other, 0, inputs == 2 ? block * 512 : 0, 512);
        }
        instance.processBlock (buffer, midi);
        playHead.samples += 512;
        if (block >= 200)
            for (int ch = 0; ch < outputs; ++ch)
                played.copyFrom (ch, (block - 200) * 512, buffer, ch, 0, 512);
    }
    instance.releaseResources();
    instance.setPlayHead (nullptr);
    return played;
}

// Mono in and out, mono in with stereo out, stereo in and out; never stereo
// folded to mono. A mono source at full spread comes out wide on a stereo output.
void expectTheThreeLayoutsPlay (const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& load,
                                const std::vector<std::pair<int, int>>& offered)
{
    for (const auto& [inputs, outputs] : std::vector<std::pair<int, int>>{ { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 1 } })
    {
        SCOPED_TRACE (juce::String (inputs) + " in, " + juce::String (outputs) + " out");
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        const bool wanted =
            std::find (offered.begin(), offered.end(), std::make_pair (inputs, outputs)) != offered.end();
        ASSERT_EQ (instance->setBusesLayout (channelLayout (inputs, outputs)), wanted);
        if (!wanted)
            continue;
        EXPECT_EQ (instance->getTotalNumInputChannels(), inputs);
        EXPECT_EQ (instance->getTotalNumOutputChannels(), outputs);
        const auto played = playMonoSource (*instance, inputs, outputs);
        ASSERT_TRUE (signals::allFinite (played));
        EXPECT_GT (signals::rms (played, 0), 0.01);
        if (outputs == 2)
        {
            EXPECT_GT (signals::stereoWidth (played), 0.15);
        }
    }
}

// What a host does to show the plug-in's window: ask for the editor, put it on
// a window of its own, let it run a while, close it.
void expectEditorOpensAndCloses (juce::AudioPluginInstance& instance)
{
    ASSERT_TRUE (instance.hasEditor());
    instance.prepareToPlay (48000.0, 512);
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1016);
        EXPECT_EQ (editor->getHeight(), 780);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
            pumpMessages (15);
        }
        EXPECT_TRUE (editor->isOnDesktop());
        EXPECT_EQ (editor->getWidth(), 1016);
        editor.reset();
        pumpMessages (50);
    }
    instance.releaseResources();
}

TEST (PluginBinary, Vst3ListsParametersProcessesAndRestoresState)
{
    const auto path = vst3Bundle();
    ASSERT_TRUE (path.endsWith (".vst3")) << path;
    juce::VST3PluginFormat format;
    auto instance = load (format, path);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "SOLVAR grain stretch");
    EXPECT_EQ (instance->getLatencySamples(), 0);

    const auto list = ownParameters (*instance);
    ASSERT_EQ (list.size(), 35);
    for (int i = 0; i < list.size(); ++i)
    {
        const auto& row = rows[i];
        auto* p = list[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), utf8 (row.defaultText));
        EXPECT_EQ (p->getText (0.0f, 100), utf8 (row.minimumText));
        EXPECT_EQ (p->getText (1.0f, 100), utf8 (row.maximumText));
        EXPECT_EQ (p->getCurrentValueAsText(), utf8 (row.defaultText));
    }

    expectAudioPassesDry (*instance);
    expectStateRoundTrip (format, path);
}

// The host lists the default sound and the factory presets as programs, and
// choosing one through the host sets the sound's parameters but not the
// workflow's. The plug-in applies a program on its own message thread, which
// is not this one: blocks run and messages are pumped until it has.
void expectProgramsSetTheSound (juce::AudioPluginInstance& instance)
{
    ASSERT_GE (instance.getNumPrograms(), 20);
    ASSERT_LE (instance.getNumPrograms(), 30);
    juce::StringArray names;
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        names.add (instance.getProgramName (i));
    for (const char* expected : { "Default", "Slow Bloom", "Frozen Glass", "Dub Throw" })
        EXPECT_TRUE (names.contains (expected)) << expected;
    const int frozen = names.indexOf ("Frozen Glass");
    ASSERT_GE (frozen, 0);

    auto* freeze = named (instance, "Freeze");
    auto* outGain = named (instance, "Output Gain");
    ASSERT_NE (freeze, nullptr);
    ASSERT_NE (outGain, nullptr);
    instance.enableAllBuses();
    instance.prepareToPlay (48000.0, 512);
    outGain->setValueNotifyingHost (0.25f);
    runOneBlock (instance);
    EXPECT_EQ (freeze->getCurrentValueAsText(), "Off");
    instance.setCurrentProgram (frozen);
    for (int waited = 0; waited < 60 && freeze->getCurrentValueAsText() != "On"; ++waited)
    {
        runOneBlock (instance);
        pumpMessages (50);
    }
    EXPECT_EQ (freeze->getCurrentValueAsText(), "On");
    EXPECT_NEAR (outGain->getValue(), 0.25f, 1.0e-4f); // -12 dB, as it was
    instance.releaseResources();
}

TEST (PluginBinary, Vst3ListsTheFactoryPresetsAsPrograms)
{
    juce::VST3PluginFormat format;
    auto instance = load (format, vst3Bundle());
    ASSERT_NE (instance, nullptr);
    // In the editor's menu order, after the default sound.
    EXPECT_EQ (instance->getProgramName (0), "Default");
    EXPECT_EQ (instance->getProgramName (1), "Slow Bloom");
    EXPECT_EQ (instance->getProgramName (instance->getNumPrograms() - 1), "Dub Throw");
    expectProgramsSetTheSound (*instance);
    EXPECT_EQ (instance->getProgramName (instance->getCurrentProgram()), "Frozen Glass");
}

// JUCE's LV2 host offers the bundle's presets as programs.
TEST (PluginBinary, Lv2CarriesTheFactoryPresetsAsPresets)
{
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (lv2Folder(), true, false);
    auto instance = load (format, SOLVAR_LV2_URI);
    ASSERT_NE (instance, nullptr);
    expectProgramsSetTheSound (*instance);
}

TEST (PluginBinary, Vst3CapturesWhenTheCaptureSwitchIsAutomated)
{
    juce::VST3PluginFormat format;
    auto instance = load (format, vst3Bundle());
    ASSERT_NE (instance, nullptr);
    expectTheCaptureSwitchRecords (*instance);
}

TEST (PluginBinary, Lv2CapturesWhenTheCaptureSwitchIsAutomated)
{
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (lv2Folder(), true, false);
    auto instance = load (format, SOLVAR_LV2_URI);
    ASSERT_NE (instance, nullptr);
    expectTheCaptureSwitchRecords (*instance);
}

TEST (PluginBinary, Vst3OffersMonoInWithStereoOutBesidesMonoAndStereo)
{
    juce::VST3PluginFormat format;
    expectTheThreeLayoutsPlay ([&] { return load (format, vst3Bundle()); }, { { 1, 1 }, { 1, 2 }, { 2, 2 } });
}

// An LV2 plug-in's ports are fixed in its description: JUCE 7 declares the
// stereo pair. A host splits a mono track's channel onto both inputs, and the
// spread then gives that source its stereo image.
TEST (PluginBinary, Lv2DeclaresStereoPortsAndWidensAMonoSourceOnBoth)
{
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (lv2Folder(), true, false);
    expectTheThreeLayoutsPlay ([&] { return load (format, SOLVAR_LV2_URI); }, { { 2, 2 } });
}

TEST (PluginBinary, Vst3EditorOpensOnAWindow)
{
    juce::VST3PluginFormat format;
    auto instance = load (format, vst3Bundle());
    ASSERT_NE (instance, nullptr);
    expectEditorOpensAndCloses (*instance);
}

TEST (PluginBinary, Lv2ListsParametersProcessesAndRestoresState)
{
    juce::LV2PluginFormat format;
    const auto found = format.searchPathsForPlugins (lv2Folder(), true, false);
    ASSERT_TRUE (found.contains (SOLVAR_LV2_URI)) << found.joinIntoString (", ");

    auto instance = load (format, SOLVAR_LV2_URI);
    ASSERT_NE (instance, nullptr);

    // The LV2 wrapper publishes the parameters by ID rather than in host order.
    const auto list = ownParameters (*instance);
    ASSERT_EQ (list.size(), 35);
    juce::StringArray names;
    for (auto* p : list)
        names.add (p->getName (100));
    for (const auto& row : rows)
        EXPECT_TRUE (names.contains (row.name)) << row.name;

    expectAudioPassesDry (*instance);
    expectStateRoundTrip (format, SOLVAR_LV2_URI);
}

TEST (PluginBinary, Lv2EditorOpensOnAWindow)
{
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (lv2Folder(), true, false);
    auto instance = load (format, SOLVAR_LV2_URI);
    ASSERT_NE (instance, nullptr);
    expectEditorOpensAndCloses (*instance);
}

int main (int argc, char** argv)
{
    TempHome home;
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
