#pragma once

// The factory presets: named sets of the sound parameters, by parameter ID
// in each parameter's own units, in the order the menu and the host list
// them. A preset changes the sound, not the workflow: the capture settings,
// the gains and the Capture switch are never part of one. Every parameter a
// row does not name takes its default. The checks at the end reject an
// unknown ID, a value out of range or a workflow parameter at compile time.
// Plain data, like the parameter table beside it.

#include "ParameterTable.h"

#include <array>
#include <cstddef>

namespace presets
{
struct Setting
{
    const char* id = nullptr; // nullptr ends a row's settings
    float value = 0.0f;
};

inline constexpr size_t maxSettings = 20;

struct Factory
{
    const char* category;
    const char* name;
    std::array<Setting, maxSettings> settings;
};

inline constexpr std::array<const char*, 6> categories{
    "Pads and drones", "Frozen", "Rhythmic", "Tape and varispeed", "Reverse", "Space and echoes",
};

namespace detail
{
constexpr bool same (const char* a, const char* b)
{
    while (*a != '\0' && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

template <size_t N> constexpr int indexIn (const std::array<const char*, N>& names, const char* name)
{
    for (size_t i = 0; i < N; ++i)
        if (same (names[i], name))
            return static_cast<int> (i);
    return -1;
}
} // namespace detail

// The parameter's row in the table, or -1.
constexpr int parameterIndex (const char* id)
{
    for (size_t i = 0; i < params::count; ++i)
        if (detail::same (params::table[i].id, id))
            return static_cast<int> (i);
    return -1;
}

// Whether a preset sets this parameter: everything but the capture settings,
// the gains and the Capture switch.
constexpr bool isSoundParameter (size_t index)
{
    return index != params::bars && index != params::trigger && index != params::inGain && index != params::outGain &&
           index != params::capture && index < params::count;
}

// Choice values by their names, so a row reads as the editor shows it; a
// name that is not a choice makes a value no parameter accepts.
constexpr float gate (const char* name)
{
    return static_cast<float> (detail::indexIn (params::shapes::gateNames, name));
}
constexpr float delay (const char* name)
{
    return static_cast<float> (detail::indexIn (params::shapes::delayNames, name));
}
constexpr float room (const char* name)
{
    return static_cast<float> (detail::indexIn (params::shapes::spaceNames, name));
}
inline constexpr float on = 1.0f;
inline constexpr float varispeed = 1.0f;
inline constexpr float hard = 1.0f;

// clang-format off
inline constexpr std::array<Factory, 26> factory{ {
    { "Pads and drones", "Slow Bloom", { { { "stretch", 8.0f }, { "grain", 250.0f }, { "jitter", 40.0f }, { "spread", 60.0f },
        { "spaceOn", on }, { "spaceType", room ("Hall") }, { "reverb", 40.0f }, { "diffuse", 40.0f } } } },
    { "Pads and drones", "Endless Choir", { { { "stretch", 16.0f }, { "grain", 420.0f }, { "jitter", 70.0f },
        { "pitchScatter", 0.3f }, { "spread", 85.0f }, { "spaceOn", on }, { "spaceType", room ("Plate") },
        { "reverb", 55.0f }, { "diffuse", 70.0f } } } },
    { "Pads and drones", "Dust Drone", { { { "stretch", 32.0f }, { "grain", 160.0f }, { "jitter", 90.0f },
        { "scatter", 35.0f }, { "spread", 100.0f }, { "spaceOn", on }, { "spaceType", room ("Room") },
        { "reverb", 35.0f }, { "diffuse", 50.0f } } } },
    { "Pads and drones", "Octave Shimmer", { { { "stretch", 12.0f }, { "grain", 300.0f }, { "jitter", 60.0f },
        { "pitchScatter", 12.0f }, { "scatter", 20.0f }, { "spread", 70.0f }, { "spaceOn", on },
        { "spaceType", room ("Plate") }, { "reverb", 60.0f }, { "diffuse", 60.0f } } } },

    { "Frozen", "Frozen Glass", { { { "freeze", on }, { "grain", 450.0f }, { "jitter", 60.0f }, { "spread", 50.0f },
        { "spaceOn", on }, { "spaceType", room ("Plate") }, { "reverb", 35.0f } } } },
    { "Frozen", "Ice Cluster", { { { "freeze", on }, { "texture", hard }, { "grain", 120.0f }, { "edge", 12.0f },
        { "jitter", 80.0f }, { "scatter", 30.0f }, { "spread", 80.0f }, { "spaceOn", on },
        { "spaceType", room ("Hall") }, { "reverb", 30.0f }, { "diffuse", 60.0f } } } },
    { "Frozen", "Still Room", { { { "freeze", on }, { "grain", 500.0f }, { "jitter", 45.0f }, { "spread", 20.0f },
        { "spaceOn", on }, { "spaceType", room ("Room") }, { "reverb", 45.0f }, { "diffuse", 30.0f } } } },
    { "Frozen", "Frozen Buzz", { { { "freeze", on }, { "texture", hard }, { "grain", 25.0f }, { "edge", 0.5f },
        { "jitter", 15.0f }, { "spread", 40.0f } } } },

    { "Rhythmic", "Sixteenth Chop", { { { "stretch", 2.0f }, { "texture", hard }, { "grain", 60.0f },
        { "gateOn", on }, { "gatePreset", gate ("1/16") }, { "gateLength", 55.0f }, { "gateEdge", 1.5f } } } },
    { "Rhythmic", "Tresillo Pulse", { { { "stretch", 4.0f }, { "grain", 140.0f }, { "spread", 40.0f },
        { "gateOn", on }, { "gatePreset", gate ("Tresillo") }, { "gateLength", 80.0f },
        { "spaceOn", on }, { "spaceType", room ("Room") }, { "reverb", 20.0f }, { "fxOrder", 2.0f } } } },
    { "Rhythmic", "Trance Gate", { { { "stretch", 8.0f }, { "grain", 220.0f }, { "jitter", 50.0f },
        { "spread", 60.0f }, { "gateOn", on }, { "gatePreset", gate ("Trance") }, { "gateLength", 70.0f },
        { "spaceOn", on }, { "spaceType", room ("Plate") }, { "reverb", 25.0f } } } },
    { "Rhythmic", "Clave Grains", { { { "stretch", 3.0f }, { "texture", hard }, { "grain", 40.0f },
        { "scatter", 30.0f }, { "gateOn", on }, { "gatePreset", gate ("Son Clave") }, { "gateLength", 90.0f },
        { "delayOn", on }, { "delayTime", delay ("1/8 .") }, { "delayFeedback", 30.0f }, { "delayMix", 25.0f } } } },
    { "Rhythmic", "Offbeat Pump", { { { "stretch", 6.0f }, { "grain", 180.0f }, { "jitter", 35.0f },
        { "gateOn", on }, { "gatePreset", gate ("1/8 Offbeat") }, { "gateLength", 75.0f }, { "gateEdge", 8.0f } } } },

    { "Tape and varispeed", "Half-Speed Tape", { { { "mode", varispeed }, { "stretch", 2.0f }, { "grain", 120.0f },
        { "jitter", 15.0f } } } },
    { "Tape and varispeed", "Quarter-Speed Dub", { { { "mode", varispeed }, { "stretch", 4.0f },
        { "grain", 200.0f }, { "delayOn", on }, { "delayTime", delay ("1/4 .") }, { "delayFeedback", 50.0f },
        { "delayTone", 2500.0f }, { "delayMix", 35.0f } } } },
    { "Tape and varispeed", "Wobbly Cassette", { { { "mode", varispeed }, { "stretch", 1.5f },
        { "pitchScatter", 0.4f }, { "jitter", 60.0f }, { "grain", 90.0f }, { "spread", 30.0f } } } },
    { "Tape and varispeed", "Deep Sink", { { { "mode", varispeed }, { "stretch", 8.0f }, { "grain", 350.0f },
        { "jitter", 30.0f }, { "spaceOn", on }, { "spaceType", room ("Hall") }, { "reverb", 30.0f } } } },

    { "Reverse", "Backwards Tape", { { { "reverse", on }, { "mode", varispeed }, { "stretch", 1.0f },
        { "grain", 150.0f }, { "jitter", 5.0f } } } },
    { "Reverse", "Reverse Swell", { { { "reverse", on }, { "stretch", 4.0f }, { "grain", 450.0f },
        { "jitter", 40.0f }, { "spread", 50.0f }, { "spaceOn", on }, { "spaceType", room ("Hall") },
        { "reverb", 50.0f }, { "diffuse", 40.0f } } } },
    { "Reverse", "Reverse Scatter", { { { "reverse", on }, { "texture", hard }, { "grain", 30.0f },
        { "scatter", 60.0f }, { "pitchScatter", 2.0f }, { "jitter", 70.0f }, { "spread", 90.0f } } } },
    { "Reverse", "Reverse Echoes", { { { "reverse", on }, { "stretch", 2.0f }, { "grain", 110.0f },
        { "delayOn", on }, { "delayTime", delay ("1/8 .") }, { "delayFeedback", 60.0f }, { "delayMix", 40.0f } } } },

    { "Space and echoes", "Ping-Pong Cloud", { { { "stretch", 4.0f }, { "grain", 150.0f }, { "jitter", 45.0f },
        { "spread", 40.0f }, { "delayOn", on }, { "delayTime", delay ("1/8") }, { "delayFeedback", 55.0f },
        { "delayMix", 40.0f } } } },
    { "Space and echoes", "Plate Echo", { { { "stretch", 2.0f }, { "grain", 80.0f }, { "spaceOn", on },
        { "spaceType", room ("Plate") }, { "reverb", 35.0f }, { "delayOn", on }, { "delayTime", delay ("1/4") },
        { "delayFeedback", 40.0f }, { "delayTone", 4000.0f }, { "delayMix", 30.0f } } } },
    { "Space and echoes", "Cathedral Wash", { { { "stretch", 6.0f }, { "grain", 260.0f }, { "jitter", 50.0f },
        { "spaceOn", on }, { "spaceType", room ("Hall") }, { "reverb", 85.0f }, { "diffuse", 85.0f } } } },
    { "Space and echoes", "Small Room Grains", { { { "stretch", 3.0f }, { "texture", hard }, { "grain", 20.0f },
        { "scatter", 40.0f }, { "jitter", 60.0f }, { "spaceOn", on }, { "spaceType", room ("Room") },
        { "reverb", 30.0f } } } },
    { "Space and echoes", "Dub Throw", { { { "stretch", 1.0f }, { "grain", 100.0f },
        { "delayOn", on }, { "delayTime", delay ("1/4 .") }, { "delayFeedback", 75.0f }, { "delayTone", 1500.0f },
        { "delayMix", 55.0f }, { "fxOrder", 4.0f } } } },
} };
// clang-format on

// The number of settings a row holds.
constexpr size_t settingCount (const Factory& preset)
{
    size_t n = 0;
    while (n < preset.settings.size() && preset.settings[n].id != nullptr)
        ++n;
    return n;
}

// Why a row cannot be a preset, or nullptr when it can.
constexpr const char* problem (const Factory& preset)
{
    if (detail::indexIn (categories, preset.category) < 0)
        return "unknown category";
    const size_t n = settingCount (preset);
    for (size_t s = 0; s < n; ++s)
    {
        const auto& setting = preset.settings[s];
        const int index = parameterIndex (setting.id);
        if (index < 0)
            return "unknown parameter ID";
        if (!isSoundParameter (static_cast<size_t> (index)))
            return "a workflow parameter";
        const auto& shape = params::table[static_cast<size_t> (index)].shape;
        if (!(setting.value >= shape.minimum && setting.value <= shape.maximum))
            return "a value out of its parameter's range";
        if (shape.kind != params::Kind::floating &&
            setting.value != static_cast<float> (static_cast<int> (setting.value)))
            return "a switch or choice that is not a whole number";
        for (size_t t = 0; t < s; ++t)
            if (detail::same (preset.settings[t].id, setting.id))
                return "a parameter set twice";
    }
    return nullptr;
}

// Rows are grouped by category in the categories' order, so the menu and
// the host list the same order; names are unique.
constexpr bool allValid()
{
    for (size_t p = 0; p < factory.size(); ++p)
    {
        if (problem (factory[p]) != nullptr)
            return false;
        if (p > 0 &&
            detail::indexIn (categories, factory[p].category) < detail::indexIn (categories, factory[p - 1].category))
            return false;
        for (size_t q = 0; q < p; ++q)
            if (detail::same (factory[p].name, factory[q].name))
                return false;
    }
    return true;
}

static_assert (allValid(), "a factory preset names an unknown parameter, a value out of range or a workflow "
                           "parameter, or the rows repeat a name or leave their category's group");

// Every parameter's value under a preset: its settings, the defaults elsewhere.
// The workflow parameters hold their defaults here and are never applied.
constexpr std::array<float, params::count> valuesOf (const Factory& preset)
{
    auto values = params::BlockParams::defaults();
    for (size_t s = 0; s < settingCount (preset); ++s)
        values[static_cast<size_t> (parameterIndex (preset.settings[s].id))] = preset.settings[s].value;
    return values;
}
} // namespace presets
