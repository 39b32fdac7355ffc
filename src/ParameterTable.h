/*
 * Expands one macro row per parameter into matching compile-time structures: an enum of indices
 * and an array of specs, while Parameters.h draws its ID strings from the same rows. The builders
 * in shapes fill the Shape of each row, which serves both the JUCE parameters and BlockParams.
 * SolvarProcessor calls BlockParams::read once at the start of a block and works from that copy,
 * so a change made mid-block waits for the next one.
 */
#pragma once

// The one declaration of every parameter: ID, name, kind, range, mapping,
// step, default and value text, in host order. The IDs, params::Index, the
// host's layout and the block snapshot's clamps all come from this table.
// Plain data: the signal path includes it without the framework.

#include "dsp/DelayTimes.h"
#include "dsp/GatePresets.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace params
{
enum class Kind
{
    floating,
    toggle,
    choice,
    integer
};

// How a floating row's travel from 0 to 1 spreads over its range. A log row needs a minimum above
// zero, since its curve is built on maximum / minimum.
enum class Mapping
{
    linear,
    log // the middle of the travel is the geometric mean of the ends
};

// How a floating value is written and how typed text is read back; the tone, for one, takes a k
// after the number as thousands.
enum class Text
{
    framework, // the framework's own text (choice name, On/Off, the integer)
    number,    // decimals, then the suffix
    pitchScatter,
    tone
};

// A view of a names array that it does not own. The array must outlive the table, as the inline
// constexpr arrays below do.
struct Choices
{
    const char* const* names = nullptr;
    int count = 0;
};

// What a row says about its parameter, besides its ID and name.
struct Shape
{
    Kind kind = Kind::floating;
    float minimum = 0.0f;
    float maximum = 1.0f;
    // In the parameter's own units. A log row needs a step above zero because logRange divides by
    // it; zero leaves a linear range unstepped.
    float step = 0.0f;
    Mapping mapping = Mapping::linear;
    // Also in the parameter's own units, such as 25 for 25 %, or an index for a choice. It must
    // lie within the range, as BlockParams starts from it unclamped.
    float defaultValue = 0.0f;
    Text text = Text::framework;
    // Appended as it stands, so a wanted space belongs in it: " %" gives "25 %" and "x" gives
    // "4.00x".
    const char* suffix = "";
    int decimals = 0;
    Choices choices;
};

struct Spec
{
    const char* id;
    const char* name;
    Shape shape;
};

namespace shapes
{
constexpr Shape number (float minimum, float maximum, float step, Mapping mapping, float defaultValue,
                        const char* suffix, int decimals)
{
    return { Kind::floating, minimum, maximum, step, mapping, defaultValue, Text::number, suffix, decimals, {} };
}

// The value runs in percent, not as a fraction. The minimum comes last so that rows starting at 0
// can omit it; Gate Length passes 5 for 5 to 100 %.
constexpr Shape percent (float maximum, float defaultValue, float minimum = 0.0f)
{
    return number (minimum, maximum, 1.0f, Mapping::linear, defaultValue, " %", 0);
}

constexpr Shape special (float minimum, float maximum, float step, Mapping mapping, float defaultValue, Text text)
{
    return { Kind::floating, minimum, maximum, step, mapping, defaultValue, text, "", 0, {} };
}

constexpr Shape toggle (bool on)
{
    return { Kind::toggle, 0.0f, 1.0f, 1.0f, Mapping::linear, on ? 1.0f : 0.0f, Text::framework, "", 0, {} };
}

// The value is an index, so N names span 0 to N - 1: four bar lengths give 0 to 3, and default 1
// is "4 bars". Only a pointer is kept, so the array needs static lifetime, and an empty one would
// make N - 1 wrap.
template <size_t N> constexpr Shape choice (const std::array<const char*, N>& names, int defaultIndex)
{
    return { Kind::choice,
             0.0f,
             static_cast<float> (N - 1),
             1.0f,
             Mapping::linear,
             static_cast<float> (defaultIndex),
             Text::framework,
             "",
             0,
             { names.data(), static_cast<int> (N) } };
}

constexpr Shape integer (int minimum, int maximum, int defaultValue)
{
    return { Kind::integer,
             static_cast<float> (minimum),
             static_cast<float> (maximum),
             1.0f,
             Mapping::linear,
             static_cast<float> (defaultValue),
             Text::framework,
             "",
             0,
             {} };
}

// A name's position is the stored value, so reordering these lists or inserting a name before the
// end changes what saved projects select. Rewording a label does not.
inline constexpr std::array<const char*, 2> modeNames{ "Pitch-lock", "Varispeed" };
inline constexpr std::array<const char*, 2> textureNames{ "Smooth", "Hard" };
inline constexpr std::array<const char*, 4> barsNames{ "2 bars", "4 bars", "8 bars", "16 bars" };
inline constexpr std::array<const char*, 2> triggerNames{ "Host", "Manual" };
inline constexpr std::array<const char*, 3> spaceNames{ "Hall", "Room", "Plate" };

// Row 0 of the gate table ("Off") is what the gate uses while switched off, not a choice.
constexpr std::array<const char*, solvar::gatePresets.size() - 1> makeGateNames()
{
    std::array<const char*, solvar::gatePresets.size() - 1> names{};
    // Shifts the table by one: row 1 becomes choice 0, so the Gate Pattern default of 1 is row 2.
    // Going from a choice back to gatePresets means adding the one again.
    for (size_t row = 1; row < solvar::gatePresets.size(); ++row)
        names[row - 1] = solvar::gatePresets[row].name;
    return names;
}

// No row is skipped here, so the choice index is the row in delayTimes, and the default of 3 is
// the fourth entry.
constexpr std::array<const char*, solvar::delayTimes.size()> makeDelayNames()
{
    std::array<const char*, solvar::delayTimes.size()> names{};
    for (size_t row = 0; row < solvar::delayTimes.size(); ++row)
        names[row] = solvar::delayTimes[row].label;
    return names;
}

inline constexpr auto gateNames = makeGateNames();
inline constexpr auto delayNames = makeDelayNames();
} // namespace shapes

// clang-format off
// P (id, name, shape), in host order.
#define SOLVAR_PARAMETER_TABLE(P)                                                                                 \
    P (stretch,       "Stretch",        number (0.25f, 32.0f, 0.01f, Mapping::log, 4.0f, "x", 2))                  \
    P (grain,         "Grain",          number (2.0f, 500.0f, 0.1f, Mapping::log, 120.0f, " ms", 1))               \
    P (jitter,        "Jitter",         percent (100.0f, 25.0f))                                                   \
    P (mix,           "Mix",            percent (100.0f, 100.0f))                                                  \
    P (edge,          "Edge",           number (0.1f, 20.0f, 0.01f, Mapping::log, 1.5f, " ms", 1))                 \
    P (scatter,       "Scatter",        percent (100.0f, 0.0f))                                                    \
    P (pitchScatter,  "Pitch Scatter",  special (0.0f, 12.0f, 0.1f, Mapping::linear, 0.0f, Text::pitchScatter))    \
    P (spread,        "Spread",         percent (100.0f, 0.0f))                                                    \
    P (reverse,       "Reverse",        toggle (false))                                                            \
    P (freeze,        "Freeze",         toggle (false))                                                            \
    P (sync,          "Sync",           toggle (false))                                                            \
    P (mode,          "Mode",           choice (shapes::modeNames, 0))                                                     \
    P (texture,       "Texture",        choice (shapes::textureNames, 0))                                                  \
    P (bars,          "Capture Length", choice (shapes::barsNames, 1))                                                     \
    P (trigger,       "Trigger",        choice (shapes::triggerNames, 0))                                                  \
    P (spaceType,     "Reverb Type",    choice (shapes::spaceNames, 0))                                                    \
    P (reverb,        "Reverb",         percent (100.0f, 0.0f))                                                    \
    P (diffuse,       "Diffuse",        percent (100.0f, 0.0f))                                                    \
    P (gatePreset,    "Gate Pattern",   choice (shapes::gateNames, 1))                                                     \
    P (gateLength,    "Gate Length",    percent (100.0f, 50.0f, 5.0f))                                             \
    P (gateDepth,     "Gate Depth",     percent (100.0f, 100.0f))                                                  \
    P (gateEdge,      "Gate Edge",      number (0.5f, 30.0f, 0.1f, Mapping::log, 3.0f, " ms", 1))                  \
    P (delayTime,     "Delay Time",     choice (shapes::delayNames, 3))                                                    \
    P (delayFeedback, "Delay Feedback", percent (95.0f, 35.0f))                                                    \
    P (delayTone,     "Delay Tone",     special (500.0f, 20000.0f, 1.0f, Mapping::log, 6000.0f, Text::tone))      \
    P (delayMix,      "Delay Mix",      percent (100.0f, 0.0f))                                                    \
    P (delayPing,     "Ping-Pong",      toggle (true))                                                             \
    P (spaceOn,       "Space On",       toggle (false))                                                            \
    P (gateOn,        "Gate On",        toggle (false))                                                            \
    P (delayOn,       "Delay On",       toggle (false))                                                            \
    P (inGain,        "Input Gain",     number (-24.0f, 24.0f, 0.1f, Mapping::linear, 0.0f, " dB", 1))            \
    P (outGain,       "Output Gain",    number (-24.0f, 24.0f, 0.1f, Mapping::linear, 0.0f, " dB", 1))            \
    P (fxOrder,       "Effect Order",   integer (0, 5, 0))                                                         \
    P (level,         "Level Match",    toggle (true))                                                             \
    P (capture,       "Capture",        toggle (false))
// clang-format on

// Index of each parameter in host order.
enum Index : size_t
{
// Each row adds its name and a comma, so stretch is 0 and the closing count equals the number of
// rows. The enum is unscoped: an entry indexes arrays directly, but its name must not clash with
// others in params.
#define SOLVAR_PARAMETER_INDEX(id, name, shape) id,
    SOLVAR_PARAMETER_TABLE (SOLVAR_PARAMETER_INDEX)
#undef SOLVAR_PARAMETER_INDEX
        count
};

// The shapes:: prefix lands only on the first word of a row's shape, which is why rows write
// number bare but shapes::modeNames in full. #id makes the name itself the ID, so renaming a row
// loses the value that saved projects hold under the old one.
inline constexpr std::array<Spec, count> table{ {
#define SOLVAR_PARAMETER_ROW(id, name, shape) { #id, name, shapes::shape },
    SOLVAR_PARAMETER_TABLE (SOLVAR_PARAMETER_ROW)
#undef SOLVAR_PARAMETER_ROW
} };

// One block's parameter values, read once through the raw value pointers and
// clamped to the table's ranges. A value that is not a finite number never
// enters: the parameter keeps its last good value (its default at first).
struct BlockParams
{
    std::array<float, count> values = defaults();

    float operator[] (Index index) const noexcept { return values[index]; }
    // Switches count as on above 0.5.
    bool on (Index index) const noexcept { return values[index] > 0.5f; }
    // Choices and the integer, rounded (halves away from zero).
    int choice (Index index) const noexcept { return static_cast<int> (std::round (values[index])); }

    // Expects raw in Index order with no null entry, as the SolvarProcessor constructor fills it.
    void read (const std::array<std::atomic<float>*, count>& raw) noexcept
    {
        for (size_t i = 0; i < count; ++i)
        {
            // Loaded once, so the value tested is the value stored even if another thread writes
            // in between. Relaxed order is enough, as no value here announces other data.
            const float value = raw[i]->load (std::memory_order_relaxed);
            // std::clamp would let a NaN through, because its comparisons are false, and would
            // turn an infinity into an end of the range.
            if (std::isfinite (value))
                values[i] = std::clamp (value, table[i].shape.minimum, table[i].shape.maximum);
        }
    }

    static constexpr std::array<float, count> defaults()
    {
        std::array<float, count> d{};
        for (size_t i = 0; i < count; ++i)
            d[i] = table[i].shape.defaultValue;
        return d;
    }
};
} // namespace params
