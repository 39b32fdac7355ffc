// The built VST3 binary under a bare host of the SDK's interfaces alone, as
// hosts outside JUCE drive it: what its edit controller answers before any
// audio runs, and process() with every buffer layout a host may hand it.
#include "helpers/Vst3Host.h"
#include "helpers/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <thread>

using namespace vst3host;

namespace
{
Module& plugin()
{
    static Module module (SOLVAR_VST3_BINARY);
    return module;
}

std::unique_ptr<Instance> makeInstance()
{
    auto instance = std::make_unique<Instance> (plugin());
    EXPECT_TRUE (instance->valid()) << plugin().error();
    return instance;
}

bool isBypass (const Vst::ParameterInfo& info)
{
    return (info.flags & Vst::ParameterInfo::kIsBypass) != 0;
}

// The wrapper's own parameter for the host's program list, not one of ours.
bool isProgramChange (const Vst::ParameterInfo& info)
{
    return (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0;
}

Vst::ParameterInfo infoFor (const Instance& instance, bool (*matches) (const Vst::ParameterInfo&, const char*),
                            const char* title = nullptr)
{
    for (const auto& info : instance.parameters())
        if (matches (info, title))
            return info;
    ADD_FAILURE() << "no such parameter: " << (title != nullptr ? title : "program change");
    return {};
}

Vst::ParameterInfo titled (const Instance& instance, const char* title)
{
    return infoFor (
        instance, [] (const Vst::ParameterInfo& info, const char* t) { return narrow (info.title) == t; }, title);
}

Vst::ParameterInfo programChange (const Instance& instance)
{
    return infoFor (instance, [] (const Vst::ParameterInfo& info, const char*) { return isProgramChange (info); });
}

// The program parameter's value that selects the program of that name.
Vst::ParamValue programValue (const Instance& instance, const Vst::ParameterInfo& program, const std::string& name)
{
    for (int32 step = 0; step <= program.stepCount; ++step)
    {
        const auto value = static_cast<Vst::ParamValue> (step) / program.stepCount;
        if (instance.text (program.id, value) == name)
            return value;
    }
    ADD_FAILURE() << "no program named " << name;
    return 0.0;
}

// Waits up to three seconds for the plug-in's own message thread to act.
bool waitFor (const std::function<bool()>& condition)
{
    for (int waited = 0; waited < 300 && !condition(); ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return condition();
}

// The far end of each range from its default: unlike the default for every parameter.
Vst::ParamValue farEnd (const Vst::ParameterInfo& info)
{
    return info.defaultNormalizedValue < 0.5 ? 1.0 : 0.0;
}
} // namespace

// A host reads the controller's values as soon as the two halves are
// connected: to draw its own controls, and to save them where it keeps
// parameters rather than the plug-in's chunk.
TEST (Vst3Controller, AnswersEachParametersValueBeforeAnyProcessCall)
{
    auto instance = makeInstance();
    ASSERT_TRUE (instance->valid());
    const auto list = instance->parameters();
    // Ours, the capture switch and the host's bypass, and the wrapper's
    // program change with a step per program (the default sound and the
    // factory presets).
    const auto programs = std::count_if (list.begin(), list.end(), isProgramChange);
    EXPECT_EQ (programs, 1);
    ASSERT_EQ (list.size() - static_cast<size_t> (programs), 36u);
    EXPECT_GE (programChange (*instance).stepCount, 20);
    for (const auto& info : list)
    {
        SCOPED_TRACE (instance->text (info.id, info.defaultNormalizedValue));
        EXPECT_NEAR (instance->controller->getParamNormalized (info.id), info.defaultNormalizedValue, 1.0e-6);
    }
}

// A project reopened: the host gives the saved state to the component and
// then to the controller, and reads the controller's values back.
TEST (Vst3Controller, AnswersTheRestoredValuesAfterSetComponentState)
{
    std::vector<char> saved;
    std::vector<std::pair<Vst::ParamID, Vst::ParamValue>> want;
    {
        auto source = makeInstance();
        ASSERT_TRUE (source->valid());
        for (const auto& info : source->parameters())
            if (!isBypass (info) && !isProgramChange (info))
            {
                source->controller->setParamNormalized (info.id, farEnd (info));
                want.emplace_back (info.id, farEnd (info));
            }
        saved = source->state();
        ASSERT_FALSE (saved.empty());
    }

    auto target = makeInstance();
    ASSERT_TRUE (target->valid());
    ASSERT_EQ (target->setState (saved), kResultOk);
    // The wrapper's controller takes the values the component now holds, then
    // answers "not implemented" for the stream itself: hosts ignore that.
    target->setComponentState (saved);
    for (const auto& [id, value] : want)
    {
        SCOPED_TRACE (target->text (id, value));
        EXPECT_NEAR (target->controller->getParamNormalized (id), value, 1.0e-6);
    }
    // And it asks the host to read them again, for hosts that keep copies.
    EXPECT_NE (target->handler.restartFlags & Vst::kParamValuesChanged, 0);
}

namespace
{
constexpr int32 blockSize = 256;

// Memory the plug-in must never touch: any read or write through it faults.
float** untouchable()
{
    static void* const page = ::mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return static_cast<float**> (page);
}

// What the main output bus holds after the call.
enum class Heard
{
    dry,    // the input, untouched: nothing is captured yet
    silent, // no input reached the plug-in, so it plays silence
    nothing // no output to look at
};

struct ProcessCase
{
    const char* name;
    std::vector<Instance::BusSwitch> buses; // activateBus calls before setActive
    std::vector<int32> inputChannels, outputChannels;
    void (*shape) (AudioBlock&, Vst::ProcessData&);
    Heard heard;
    bool mono = false;
};

void asIs (AudioBlock&, Vst::ProcessData&) {}

const std::vector<Instance::BusSwitch> bothOn{ { Vst::kInput, true }, { Vst::kOutput, true } };

const ProcessCase processCases[] = {
    { "stereo in and out", bothOn, { 2 }, { 2 }, asIs, Heard::dry },
    { "mono in and out", bothOn, { 1 }, { 1 }, asIs, Heard::dry, true },
    { "in place: the output channels are the input's",
      bothOn,
      { 2 },
      { 2 },
      [] (AudioBlock& block, Vst::ProcessData& data)
      { data.outputs[0].channelBuffers32 = block.inputs[0].pointers.data(); },
      Heard::dry },
    { "parameter flush: no samples and no buffers",
      bothOn,
      {},
      {},
      [] (AudioBlock&, Vst::ProcessData& data) { data.numSamples = 0; },
      Heard::nothing },
    { "a flush that keeps its bus counts but passes no buffers",
      bothOn,
      {},
      {},
      [] (AudioBlock&, Vst::ProcessData& data)
      {
          data.numSamples = 0;
          data.numInputs = 1;
          data.numOutputs = 1;
      },
      Heard::nothing },
    { "an input bus of no channels", bothOn, { 0 }, { 2 }, asIs, Heard::silent },
    { "an output bus of no channels", bothOn, { 2 }, { 0 }, asIs, Heard::nothing },
    { "buses of no channels either side", bothOn, { 0 }, { 0 }, asIs, Heard::nothing },
    { "an inactive input bus with no channel array",
      { { Vst::kInput, false }, { Vst::kOutput, true } },
      { 2 },
      { 2 },
      [] (AudioBlock&, Vst::ProcessData& data) { data.inputs[0].channelBuffers32 = nullptr; },
      Heard::silent },
    { "an inactive input bus with null channels",
      { { Vst::kInput, false }, { Vst::kOutput, true } },
      { 2 },
      { 2 },
      [] (AudioBlock& block, Vst::ProcessData& data)
      {
          block.inputs[0].pointers.assign (2, nullptr);
          data.inputs[0].channelBuffers32 = block.inputs[0].pointers.data();
      },
      Heard::silent },
    { "an inactive output bus with no channel array",
      { { Vst::kInput, true }, { Vst::kOutput, false } },
      { 2 },
      { 2 },
      [] (AudioBlock&, Vst::ProcessData& data) { data.outputs[0].channelBuffers32 = nullptr; },
      Heard::nothing },
    { "no input bus passed", bothOn, {}, { 2 }, asIs, Heard::silent },
    { "no output bus passed", bothOn, { 2 }, {}, asIs, Heard::nothing },
    { "more buses than the plug-in has, the extra ones unreadable",
      bothOn,
      { 2, 2 },
      { 2, 2 },
      [] (AudioBlock&, Vst::ProcessData& data)
      {
          data.inputs[1].channelBuffers32 = untouchable();
          data.outputs[1].channelBuffers32 = untouchable();
      },
      Heard::dry },
    { "buses the host never switched on or off", {}, { 2 }, { 2 }, asIs, Heard::dry },
};

class Vst3Process : public ::testing::TestWithParam<ProcessCase>
{
};

std::string caseName (const ::testing::TestParamInfo<ProcessCase>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != 0; ++c)
        if (std::isalnum (static_cast<unsigned char> (*c)))
            name += *c;
    return name;
}
} // namespace

// Whatever layout of buffers a host hands over, the call returns, touches no
// memory but the buffers of the plug-in's own buses, and plays what it should.
TEST_P (Vst3Process, HandlesTheBuffersAHostMayPass)
{
    const auto& test = GetParam();
    auto instance = makeInstance();
    ASSERT_TRUE (instance->valid());
    if (test.mono)
    {
        Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono;
        ASSERT_EQ (instance->processor->setBusArrangements (&mono, 1, &mono, 1), kResultOk);
    }
    ASSERT_TRUE (instance->start (48000.0, blockSize, test.buses));

    for (int call = 0; call < 4; ++call)
    {
        AudioBlock block (blockSize, test.inputChannels, test.outputChannels);
        auto& data = block.data();
        test.shape (block, data);
        const bool inPlace = data.numOutputs > 0 && data.numInputs > 0 && data.inputs != nullptr &&
                             data.outputs != nullptr &&
                             data.outputs[0].channelBuffers32 == block.inputs[0].pointers.data();
        ASSERT_EQ (instance->processor->process (data), kResultOk) << "call " << call;

        const auto channels = test.heard == Heard::nothing ? 0 : data.outputs[0].numChannels;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < data.numSamples; ++i)
            {
                const float want = test.heard == Heard::dry ? AudioBlock::tone (c, i) : 0.0f;
                ASSERT_NEAR (data.outputs[0].channelBuffers32[c][i], want, 1.0e-6)
                    << "call " << call << ", channel " << c << ", sample " << i;
            }
        if (inPlace)
            continue;
        for (const auto& bus : block.inputs)
            for (size_t c = 0; c < bus.channels.size(); ++c)
                for (size_t i = 0; i < bus.channels[c].size(); ++i)
                {
                    ASSERT_EQ (bus.channels[c][i], AudioBlock::tone (static_cast<int> (c), static_cast<int> (i)))
                        << "an input was written";
                }
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, Vst3Process, ::testing::ValuesIn (processCases), caseName);

// A program chosen in the host's list sets the sound through the edit
// controller, parameter by parameter, each change a gesture of its own (a
// host's undo step), and leaves the workflow controls alone.
TEST (Vst3Controller, AProgramChosenInTheHostIsOneGesturePerParameter)
{
    auto instance = makeInstance();
    ASSERT_TRUE (instance->valid());
    const auto program = programChange (*instance);
    const auto freeze = titled (*instance, "Freeze");
    const auto outputGain = titled (*instance, "Output Gain");
    instance->controller->setParamNormalized (outputGain.id, 0.25);
    instance->handler.clearEditLog();

    instance->controller->setParamNormalized (program.id, programValue (*instance, program, "Frozen Glass"));
    ASSERT_TRUE (waitFor ([&] { return instance->controller->getParamNormalized (freeze.id) == 1.0; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (300)); // the rest of the program's edits

    std::map<Vst::ParamID, int> gestures;
    Vst::ParamID open = Vst::kNoParamId;
    for (const auto& edit : instance->handler.editLog())
    {
        using Kind = ComponentHandler::Edit::Kind;
        if (edit.kind == Kind::begin)
        {
            EXPECT_EQ (open, Vst::kNoParamId) << "a gesture began inside another";
            open = edit.id;
        }
        else
        {
            EXPECT_EQ (edit.id, open) << "an edit outside its gesture";
            if (edit.kind == Kind::end)
            {
                ++gestures[edit.id];
                open = Vst::kNoParamId;
            }
        }
    }
    EXPECT_EQ (open, Vst::kNoParamId);
    EXPECT_GE (gestures.size(), 4u);
    for (const auto& [id, count] : gestures)
        EXPECT_EQ (count, 1) << instance->text (id, 0.0);
    EXPECT_EQ (gestures[freeze.id], 1);
    EXPECT_EQ (gestures.count (outputGain.id), 0u);
    EXPECT_NEAR (instance->controller->getParamNormalized (outputGain.id), 0.25, 1.0e-6);
}

// A project reopened on a program whose sound was then changed: the
// controller answers the restored program, and a host that sends it back
// (through the controller, or in process()) leaves the restored values as
// they are. Choosing programs afterwards still works.
TEST (Vst3Controller, AHostRestatingTheRestoredProgramKeepsTheRestoredValues)
{
    std::vector<char> saved;
    Vst::ParamValue frozenGlass = 0.0;
    {
        auto source = makeInstance();
        ASSERT_TRUE (source->valid());
        const auto program = programChange (*source);
        const auto freeze = titled (*source, "Freeze");
        frozenGlass = programValue (*source, program, "Frozen Glass");
        source->controller->setParamNormalized (program.id, frozenGlass);
        ASSERT_TRUE (waitFor ([&] { return source->controller->getParamNormalized (freeze.id) == 1.0; }));
        source->controller->setParamNormalized (freeze.id, 0.0);
        saved = source->state();
    }

    auto target = makeInstance();
    ASSERT_TRUE (target->valid());
    const auto program = programChange (*target);
    const auto freeze = titled (*target, "Freeze");
    ASSERT_EQ (target->setState (saved), kResultOk);
    target->setComponentState (saved);
    EXPECT_NEAR (target->controller->getParamNormalized (program.id), frozenGlass, 1.0e-6);
    EXPECT_EQ (target->controller->getParamNormalized (freeze.id), 0.0);

    target->handler.clearEditLog();
    target->controller->setParamNormalized (program.id, frozenGlass);
    ASSERT_TRUE (target->start (48000.0, blockSize));
    ParameterChanges changes;
    changes.add (program.id, 0, frozenGlass);
    AudioBlock block (blockSize, { 2 }, { 2 });
    block.data().inputParameterChanges = &changes;
    ASSERT_EQ (target->processor->process (block.data()), kResultOk);
    std::this_thread::sleep_for (std::chrono::milliseconds (500)); // several of the processor's timer periods
    EXPECT_EQ (target->controller->getParamNormalized (freeze.id), 0.0);
    EXPECT_EQ (target->handler.edits.load(), 0);
    target->stop();

    target->controller->setParamNormalized (program.id, programValue (*target, program, "Slow Bloom"));
    target->controller->setParamNormalized (program.id, frozenGlass);
    EXPECT_TRUE (waitFor ([&] { return target->controller->getParamNormalized (freeze.id) == 1.0; }));
}

// A flush carries parameter changes with no audio: the next block plays with them.
TEST (Vst3Process, AParameterFlushTakesEffect)
{
    auto instance = makeInstance();
    ASSERT_TRUE (instance->valid());
    Vst::ParamID outputGain = 0;
    for (const auto& info : instance->parameters())
        if (narrow (info.title) == "Output Gain")
            outputGain = info.id;
    ASSERT_NE (outputGain, 0u);
    ASSERT_TRUE (instance->start (48000.0, blockSize));

    ParameterChanges changes, reported;
    changes.add (outputGain, 0, 0.0); // -24 dB
    Vst::ProcessData flush;
    flush.inputParameterChanges = &changes;
    flush.outputParameterChanges = &reported;
    ASSERT_EQ (instance->processor->process (flush), kResultOk);

    AudioBlock block (blockSize, { 2 }, { 2 });
    ASSERT_EQ (instance->processor->process (block.data()), kResultOk);
    const float gain = std::pow (10.0f, -24.0f / 20.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (block.outputs[0].channels[static_cast<size_t> (c)][static_cast<size_t> (i)],
                         gain * AudioBlock::tone (c, i), 1.0e-5)
                << "channel " << c << ", sample " << i;
}

int main (int argc, char** argv)
{
    TempHome home;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
