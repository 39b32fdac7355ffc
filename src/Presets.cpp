/*
 * Moves presets between factory rows, host parameters, file text and the Values array that joins
 * them. A load can take fromText's result to apply, and a save can take currentValues' result to
 * toText. Values stay in each parameter's own units; only apply turns them into the host's 0..1
 * scale. fitted bounds the numbers on the way in and on the way out, and isSoundParameter keeps
 * workflow parameters out in both directions. The name functions work on text alone, and nothing
 * is remembered between calls.
 */
#include "Presets.h"

#include "vosk/BoundedJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace presets
{
namespace
{
// fromText looks up only the format and values keys, so a file with another product name, or none,
// still loads. Renaming either of those two keys would make existing files unreadable.
const char* const formatKey = "format";
const char* const valuesKey = "values";
const char* const productKey = "product";
const char* const productName = "SOLVAR grain stretch";
// A preset is an object holding one flat object; deeper text is refused
// before the framework's reader recurses into it.
constexpr int maxNesting = 4;

// A value as the parameter itself would hold it: in range, and whole for
// switches, choices and the integer.
float fitted (size_t index, float value)
{
    // index must be below params::count; it is not checked here. With whole values and a range of
    // 0 to 3, 7.2 clamps to 3 and 1.6 rounds to 2.
    const auto& shape = params::table[index].shape;
    value = std::clamp (value, shape.minimum, shape.maximum);
    if (shape.kind != params::Kind::floating)
        value = std::round (value);
    return value;
}

// The sound parameters' values out of a value for every parameter.
Values soundOf (const std::array<float, params::count>& all)
{
    // Workflow entries stay empty, and apply skips empty entries.
    Values values{};
    for (size_t i = 0; i < params::count; ++i)
        if (isSoundParameter (i))
            values[i] = all[i];
    return values;
}

// The shortest text that reads back as the same float, whatever the locale.
juce::String numberText (float value)
{
    // to_chars writes no terminating zero, so one byte is kept back for it. The shortest form of a
    // float is far below 31 characters, so the call cannot run out of room.
    char text[32];
    const auto written = std::to_chars (text, text + sizeof (text) - 1, value);
    *written.ptr = '\0';
    return text;
}
} // namespace

Values factoryValues (size_t index)
{
    // An index past the last row gives a set without values, which apply treats as nothing to
    // change.
    if (index >= factory.size())
        return {};
    return soundOf (valuesOf (factory[index]));
}

Values defaultValues()
{
    return soundOf (params::BlockParams::defaults());
}

std::optional<size_t> findFactory (const juce::String& name)
{
    // Only the typed name is trimmed. If two rows shared a name, the first would win.
    for (size_t i = 0; i < factory.size(); ++i)
        if (name.trim().equalsIgnoreCase (factory[i].name))
            return i;
    return std::nullopt;
}

Values currentValues (juce::AudioProcessorValueTreeState& tree)
{
    Values values{};
    // A parameter the tree does not know leaves its entry empty. Each value is loaded on its own,
    // so a set read during a change can mix old and new.
    for (size_t i = 0; i < params::count; ++i)
        if (isSoundParameter (i))
            if (auto* raw = tree.getRawParameterValue (params::allIds()[i]))
                values[i] = raw->load();
    return values;
}

// Compares only where the preset holds a value, so a file that lacks some IDs can still match, and
// a set without values matches anything.
bool matches (const Values& preset, const Values& current)
{
    for (size_t i = 0; i < params::count; ++i)
    {
        if (!preset[i])
            continue;
        if (!current[i])
            return false;
        const auto& shape = params::table[i].shape;
        // Half a step, as the parameter snaps; a thousandth of the range where there is no step.
        const float tolerance = std::max (shape.step * 0.5f, (shape.maximum - shape.minimum) * 1.0e-3f);
        // The larger tolerance wins, and a difference equal to it still matches. A step of 1 over
        // 0 to 10 gives 0.5, so 3 and 3.4 agree but 3 and 4 do not; no step over 0 to 100 gives
        // 0.1.
        if (std::abs (*preset[i] - *current[i]) > tolerance)
            return false;
    }
    return true;
}

void apply (juce::AudioProcessorValueTreeState& tree, const Values& values)
{
    for (size_t i = 0; i < params::count; ++i)
    {
        if (!values[i] || !isSoundParameter (i))
            continue;
        auto* parameter = tree.getParameter (params::allIds()[i]);
        if (parameter == nullptr)
            continue;
        const float normalised = parameter->convertTo0to1 (fitted (i, *values[i]));
        if (parameter->getValue() == normalised)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}

juce::String toText (const Values& values)
{
    juce::String text;
    text << "{\n  \"" << productKey << "\": \"" << productName << "\",\n  \"" << formatKey << "\": " << formatVersion
         << ",\n  \"" << valuesKey << "\": {";
    // The separator goes before each entry and gains its comma after the first, so none trails and
    // an empty set still gives a valid object. IDs are written unescaped and must hold no quotes
    // or backslashes.
    const char* separator = "\n";
    for (size_t i = 0; i < params::count; ++i)
    {
        if (!values[i] || !isSoundParameter (i))
            continue;
        text << separator << "    \"" << params::table[i].id << "\": " << numberText (fitted (i, *values[i]));
        separator = ",\n";
    }
    text << "\n  }\n}\n";
    return text;
}

Read fromText (const juce::String& text)
{
    // values is filled only at the very end, so each early return leaves it empty even when
    // earlier entries were fine.
    Read read;
    juce::var document;
    if (text.isEmpty() || !vosk::isBoundedJson (text, maxNesting) || juce::JSON::parse (text, document).failed() ||
        !document.isObject())
    {
        read.problem = "not a complete preset file";
        return read;
    }
    const auto& version = document[formatKey];
    if (!(version.isInt() || version.isInt64() || version.isDouble()))
    {
        read.problem = "no format version";
        return read;
    }
    // Compared as a double so that a fraction is not cut off: 1.5 is refused, while 1.0 passes.
    if (static_cast<double> (version) > formatVersion || static_cast<double> (version) < 1.0)
    {
        read.problem = "made by a later version (format " + version.toString() + ")";
        return read;
    }
    auto* object = document[valuesKey].getDynamicObject();
    if (object == nullptr)
    {
        read.problem = "no values";
        return read;
    }

    Values values{};
    for (const auto& property : object->getProperties())
    {
        // Skipped before the value is looked at, so even text under an unknown ID does not refuse
        // the file.
        const int index = parameterIndex (property.name.toString().toRawUTF8());
        if (index < 0 || !isSoundParameter (static_cast<size_t> (index)))
            continue;
        const auto& value = property.value;
        const bool number = value.isInt() || value.isInt64() || value.isDouble() || value.isBool();
        const double x = number ? static_cast<double> (value) : 0.0;
        if (!number || !std::isfinite (x))
        {
            read.problem = property.name.toString() + " is not a finite number";
            return read;
        }
        // Clamped while still a double: 1e300 is finite here but too large for a float, and with a
        // maximum of 100 it becomes 100 before the cast.
        const auto& shape = params::table[static_cast<size_t> (index)].shape;
        values[static_cast<size_t> (index)] =
            fitted (static_cast<size_t> (index), static_cast<float> (std::clamp (x, static_cast<double> (shape.minimum),
                                                                                 static_cast<double> (shape.maximum))));
    }
    read.values = values;
    return read;
}

juce::String cleanName (const juce::String& typed)
{
    juce::String cleaned;
    for (auto p = typed.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool refused = c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029 ||
                             juce::String ("/\\:*?\"<>|").containsChar (c);
        cleaned << (refused ? juce::juce_wchar (' ') : c);
    }
    // One space between words, no leading dots or spaces (hidden files, "..").
    auto words = juce::StringArray::fromTokens (cleaned, " ", "");
    words.removeEmptyStrings();
    cleaned = words.joinIntoString (" ");
    // Removing a dot can uncover a space, so both are tested each time: "../mix" has become "..
    // mix" by now and ends as "mix".
    while (cleaned.startsWithChar ('.') || cleaned.startsWithChar (' '))
        cleaned = cleaned.substring (1);
    cleaned = cleaned.substring (0, maxNameLength).trimEnd();
    // A file name holds at most 255 bytes, suffix included: in a script of
    // four bytes a character, 64 characters are too many.
    const auto maxNameBytes = static_cast<size_t> (255) - std::strlen (fileSuffix);
    // The suffix takes 13 bytes and leaves 242. A name of 64 four-byte characters is 256 bytes and
    // is cut to 60 characters, 240 bytes.
    while (cleaned.getNumBytesAsUTF8() > maxNameBytes)
        cleaned = cleaned.dropLastCharacters (1).trimEnd();
    // A trailing dot or space is dropped by some file systems.
    while (cleaned.endsWithChar ('.'))
        cleaned = cleaned.dropLastCharacters (1).trimEnd();
    return cleaned;
}

juce::StringArray nearNames (const juce::String& typed, const juce::StringArray& names, int count)
{
    // Edit distance with a single row. Before cell j is overwritten it still holds the previous
    // row's value (above), its left neighbour already belongs to this row, and diagonal carries
    // the previous row's j - 1. A swap costs two edits: "pda" to "pad" is 2.
    const auto distance = [] (const juce::String& a, const juce::String& b)
    {
        const auto x = a.toLowerCase(), y = b.toLowerCase();
        const int n = x.length(), m = y.length();
        std::vector<int> row (static_cast<size_t> (m + 1));
        for (int j = 0; j <= m; ++j)
            row[static_cast<size_t> (j)] = j;
        for (int i = 1; i <= n; ++i)
        {
            int diagonal = row[0];
            row[0] = i;
            for (int j = 1; j <= m; ++j)
            {
                const int above = row[static_cast<size_t> (j)];
                const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
                row[static_cast<size_t> (j)] =
                    std::min ({ above + 1, row[static_cast<size_t> (j - 1)] + 1, diagonal + cost });
                diagonal = above;
            }
        }
        // A name that holds what was typed counts as near.
        return y.contains (x) && x.isNotEmpty() ? 0 : row[static_cast<size_t> (m)];
    };
    std::vector<std::pair<int, int>> ranked;
    for (int i = 0; i < names.size(); ++i)
        ranked.emplace_back (distance (typed, names[i]), i);
    // Names at equal distance keep the order of the list.
    std::stable_sort (ranked.begin(), ranked.end(), [] (auto& a, auto& b) { return a.first < b.first; });
    juce::StringArray near;
    for (const auto& [d, i] : ranked)
    {
        // The list is sorted, so the first name too far away ends the search. Ten typed characters
        // allow 5 edits, and short names still allow 3.
        if (near.size() >= count || d > std::max (3, typed.length() / 2))
            break;
        near.add (names[i]);
    }
    return near;
}
} // namespace presets
