// The built VST3 binary under a bare host of the SDK's interfaces alone, as
// hosts outside JUCE drive it: what its edit controller answers before any
// audio runs, and process() with every buffer layout a host may hand it.
#include "helpers/Vst3Host.h"
#include "helpers/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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
    ASSERT_EQ (list.size(), 36u); // ours, the capture switch and the host's bypass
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
            if (!isBypass (info))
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

int main (int argc, char** argv)
{
    TempHome home;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
