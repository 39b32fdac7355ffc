/*
 * Turns a command line into checked options, and builds the help, parameter and preset texts.
 * parseArguments walks the arguments once, filling an Options as it goes, and returns at the first
 * one it cannot accept with the reason in Parsed::error. ID=VALUE pairs are checked against the
 * parameters of a short-lived processor, so the accepted IDs and ranges are the plug-in's own.
 * Presets are read while parsing, so a bad one is reported before anything is rendered. Checks
 * that compare options with one another wait until the loop is done, when their order on the
 * command line no longer matters.
 */
#include "Options.h"

#include "PluginProcessor.h"
#include "PresetStore.h"
#include "vosk/SettingsFile.h"

#include <algorithm>
#include <cmath>

namespace render
{
namespace
{
// The largest --block accepted. The error message is built from the same constant, so the check
// and its wording change together.
constexpr int maxBlock = 65536;

// Read without the process locale, as the plug-in reads its stored numbers.
std::optional<double> number (const juce::String& text)
{
    return vosk::finiteNumber (text);
}

// Null for an ID the processor does not have; readAssignment tests for that before it touches the
// range.
juce::RangedAudioParameter* findParameter (SolvarProcessor& processor, const juce::String& id)
{
    return processor.getParameterTree().getParameter (id);
}

// ID=VALUE with a known ID and a value in its range, in the parameter's own units.
std::optional<std::pair<juce::String, float>> readAssignment (SolvarProcessor& reference, const juce::String& option,
                                                              const juce::String& assignment, juce::String& problem)
{
    // Without a '=' this is the whole text, so a bare "stretch" would still find its parameter.
    // That is why the test below looks for the '=' as well as for a null pointer.
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
    auto* parameter = findParameter (reference, id);
    if (!assignment.containsChar ('=') || parameter == nullptr)
    {
        problem = option + " takes ID=VALUE with one of the IDs of --list-params, not '" + assignment + "'";
        return {};
    }
    const auto x = number (text);
    const auto& range = parameter->getNormalisableRange();
    // Both ends of the range are accepted. The value is refused rather than clamped, so a typing
    // slip stops the run instead of rendering something else.
    if (!x || *x < range.start || *x > range.end)
    {
        problem = option + " " + id + " takes a value from " + juce::String (range.start) + " to " +
                  juce::String (range.end) + ", not '" + text + "'";
        return {};
    }
    // Still in the parameter's own units: the renderer converts to the 0 to 1 scale when it
    // applies the value.
    return std::make_pair (id, static_cast<float> (*x));
}

// Takes a preset file's values, or names what is wrong with it.
bool takePresetFile (const juce::File& file, const juce::String& name, Options& o, juce::String& problem)
{
    // Nothing in the options changes until the file has been read, so a failure leaves them as
    // they were.
    const auto read = presets::readPresetFile (file);
    if (!read.values)
    {
        problem = "--preset: " + file.getFullPathName() + ": " + read.problem;
        return false;
    }
    o.preset = read.values;
    o.presetName = name;
    o.presetIsUser = true;
    o.presetFile = file;
    return true;
}

// A preset file (a path, or a name ending in the presets' suffix), a factory
// preset's name, a user preset's name, or else a file of that name.
bool readPreset (const juce::String& given, Options& o, juce::String& problem)
{
    // Worked out first because two branches need it: the explicit path just below and the last
    // resort after the name searches.
    const auto file = fileFromArgument (given);
    // A slash or the suffix settles it before any name is looked up. With a preset called Pad and
    // a file called Pad in the working folder, "Pad" gives the preset and "./Pad" gives the file.
    if (given.endsWith (presets::fileSuffix) || given.containsChar ('/'))
        return takePresetFile (file, file.getFileNameWithoutExtension(), o, problem);
    // Factory names are searched before the user's, so a user preset with the same name as a
    // factory one has to be given as a file.
    if (const auto index = presets::findFactory (given))
    {
        o.preset = presets::factoryValues (*index);
        o.presetName = presets::factory[*index].name;
        o.presetIsUser = false;
        // Clears the file that an earlier --preset may have left, so that the four preset fields
        // describe the last one given.
        o.presetFile = juce::File();
        return true;
    }
    juce::StringArray names;
    for (const auto& row : presets::factory)
        names.add (row.name);
    for (const auto& entry : presets::listUserPresets())
    {
        // Case and outer spaces are ignored. A match ends the search even when its file turns out
        // to be unreadable: the user then gets that file's problem, not "no preset named".
        if (entry.name.equalsIgnoreCase (given.trim()))
            return takePresetFile (entry.file, entry.name, o, problem);
        names.add (entry.name);
    }
    if (file.existsAsFile())
        return takePresetFile (file, file.getFileNameWithoutExtension(), o, problem);
    // By now the list holds the factory names and all the user's names, since the loop above ran
    // to its end without a match. Suggestions can come from both.
    const auto near = presets::nearNames (given, names);
    problem = "no preset named '" + given + "'" +
              (near.isEmpty() ? juce::String() : "; did you mean " + near.joinIntoString (", ") + "?") +
              " (see --list-presets)";
    return false;
}

} // namespace

juce::File fileFromArgument (const juce::String& path)
{
    // An absolute path comes back unchanged, as getChildFile joins relative ones only.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

Parsed parseArguments (const juce::StringArray& arguments)
{
    // Being listed here is what makes an option take a value. The chain of tests further down ends
    // in a plain else for --set, so a new name added here needs a branch of its own or its value
    // is read as ID=VALUE.
    static const juce::StringArray optionsWithValue{ "-o",      "--output", "--state",    "--save-state",
                                                     "--tempo", "--meter",  "--set",      "--seconds",
                                                     "--block", "--grab",   "--grab-dir", "--capture-at",
                                                     "--preset" };
    Parsed parsed;
    auto& o = parsed.options;
    // Returns a copy of what has been parsed so far with the error filled in. The options in it
    // are incomplete, so callers must look at the error first.
    const auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    // Serves for looking up IDs and ranges; no parameter of it is changed and no audio passes
    // through it.
    SolvarProcessor reference;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];
        // Steps the loop's own index, so the value is not seen again as an argument. It takes the
        // next argument whatever it starts with: "--tempo -5" therefore reaches the tempo check
        // and gets that message, not "unknown option".
        const auto value = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= arguments.size())
                return {};
            return arguments[++i];
        };

        if (arg == "-h" || arg == "--help")
            o.help = true;
        else if (arg == "--version")
            o.version = true;
        else if (arg == "--list-params")
            o.listParameters = true;
        else if (arg == "--list-presets")
            o.listPresets = true;
        else if (arg == "--include-capture")
            o.includeCapture = true;
        else if (arg == "--quiet")
            o.quiet = true;
        else if (arg == "--at")
        {
            // Two arguments must follow. With five arguments and --at at index 3, 3 + 2 reaches
            // the size and the option is refused before anything is read past the end.
            if (i + 2 >= arguments.size())
                return fail ("--at needs SECONDS and ID=VALUE");
            const auto when = number (arguments[++i]);
            const auto assignment = arguments[++i];
            // The index now stands on the assignment, so the time to quote in the message is one
            // place back.
            if (!when || *when < 0.0 || *when > 3600.0)
                return fail ("--at takes a time from 0 to 3600 seconds, not '" + arguments[i - 1] + "'");
            juce::String problem;
            const auto setting = readAssignment (reference, "--at", assignment, problem);
            if (!setting)
                return fail (problem);
            o.changes.push_back ({ *when, setting->first, setting->second });
        }
        else if (optionsWithValue.contains (arg))
        {
            const auto v = value();
            if (!v)
                return fail (arg + " needs a value");
            if (arg == "-o" || arg == "--output")
                o.output = *v;
            else if (arg == "--state")
                o.stateFile = *v;
            else if (arg == "--grab-dir")
                o.grabFolder = *v;
            else if (arg == "--preset")
            {
                juce::String problem;
                if (!readPreset (*v, o, problem))
                    return fail (problem);
            }
            else if (arg == "--grab")
            {
                const auto g = number (*v);
                // Comparing doubles exactly is fine here, as 8, 16 and 32 have exact
                // representations.
                if (!g || (*g != 8.0 && *g != 16.0 && *g != 32.0))
                    return fail ("--grab takes 8, 16 or 32 seconds, not '" + *v + "'");
                o.grabSeconds = *g;
            }
            else if (arg == "--save-state")
                o.saveStateFile = *v;
            else if (arg == "--capture-at")
            {
                const auto t = number (*v);
                if (!t || *t < 0.0 || *t > 3600.0)
                    return fail ("--capture-at takes a time from 0 to 3600 seconds, not '" + *v + "'");
                o.captureTimes.push_back (*t);
            }
            else if (arg == "--tempo")
            {
                const auto t = number (*v);
                if (!t || *t < 20.0 || *t > 400.0)
                    return fail ("--tempo takes beats per minute from 20 to 400, not '" + *v + "'");
                o.tempo = *t;
            }
            else if (arg == "--meter")
            {
                const auto n = number (v->upToFirstOccurrenceOf ("/", false, false));
                const auto d = number (v->fromFirstOccurrenceOf ("/", false, false));
                // The order matters: both numbers are known to exist before they are dereferenced.
                // The floor comparisons turn away fractions such as 4.5/4, which the casts below
                // would otherwise cut to 4/4.
                if (!v->containsChar ('/') || !n || !d || *n < 1 || *d < 1 || *n > 64 || *d > 64 ||
                    *n != std::floor (*n) || *d != std::floor (*d))
                    return fail ("--meter takes a time signature such as 4/4 or 6/8, not '" + *v + "'");
                o.meterNumerator = static_cast<int> (*n);
                o.meterDenominator = static_cast<int> (*d);
            }
            else if (arg == "--seconds")
            {
                const auto s = number (*v);
                if (!s || *s <= 0.0 || *s > 3600.0)
                    return fail ("--seconds takes a length from above 0 to 3600, not '" + *v + "'");
                o.seconds = *s;
            }
            else if (arg == "--block")
            {
                const auto b = number (*v);
                if (!b || *b < 1 || *b > maxBlock || *b != std::floor (*b))
                    return fail ("--block takes a whole number of samples from 1 to " + juce::String (maxBlock));
                o.block = static_cast<int> (*b);
            }
            else // --set
            {
                juce::String problem;
                const auto setting = readAssignment (reference, "--set", *v, problem);
                if (!setting)
                    return fail (problem);
                // Kept in the order given and applied in that order, so of two values for one ID
                // the later one holds.
                o.settings.push_back (*setting);
            }
        }
        else if (arg.startsWith ("-"))
            return fail ("unknown option '" + arg + "' (see --help)");
        else
            o.inputs.add (arg);
    }
    // The first input stands for the run when there is just one; a batch uses the whole list.
    if (!o.inputs.isEmpty())
        o.input = o.inputs[0];
    // The renderer goes through the changes once, front to back, so they must be in time order. A
    // stable sort keeps the command line's order for equal times: "--at 2 stretch=4 --at 2
    // stretch=8" ends on 8.
    std::stable_sort (o.changes.begin(), o.changes.end(),
                      [] (const Change& a, const Change& b) { return a.seconds < b.seconds; });
    // Ascending order is needed for the same single pass, and because the renderer takes the last
    // element as the latest capture.
    std::sort (o.captureTimes.begin(), o.captureTimes.end());
    if (o.inputs.size() > 1 && o.output.endsWithIgnoreCase (".wav"))
        return fail ("with several inputs, -o names the folder for their files, not '" + o.output + "'");
    // A grab is of what was played last: one input's end.
    if (o.inputs.size() > 1 && (o.grabSeconds > 0.0 || o.grabFolder.isNotEmpty()))
        return fail ("--grab and --grab-dir take one input, not a batch of " + juce::String (o.inputs.size()) +
                     ": render the input to grab from on its own");

    // An output is needed unless the run just prints something or saves a state. This comes last,
    // so a more specific complaint about the arguments is given first.
    if (!o.help && !o.version && !o.listParameters && !o.listPresets && o.output.isEmpty() && o.saveStateFile.isEmpty())
        return fail ("no output file: give -o OUTPUT.wav (see --help)");
    return parsed;
}

// The limits and defaults in this text are written by hand. They repeat the checks in
// parseArguments, the defaults in Options and the ten minutes of maxDefaultSeconds in Render.cpp,
// so a change to one of those has to be made here too.
juce::String helpText()
{
    return R"(solvar-render: capture and stretch an audio file with SOLVAR grain stretch, without a DAW.

usage: solvar-render [INPUT] -o OUTPUT.wav [options]
       solvar-render INPUT... -o FOLDER [options]

INPUT is a WAV, AIFF, FLAC or Ogg Vorbis file, processed at its own sample
rate. Without INPUT a short demo loop of chords and drums is synthesised.
The host transport runs from the first sample at the given tempo and meter,
and one capture is requested at the first block: with the default Host
trigger it starts on the first bar line. Input after the file's end is silence.

With several inputs, or when -o names a folder, each input is rendered to a
WAV of its own name in that folder (made if missing), with a line per file
and a summary. An input that fails (unreadable, truncated or damaged) is
reported and skipped; the exit status is then 1. --save-state saves the one
state the options give; --grab takes a single input.

No output may be an input, through a link or not: the run then writes
nothing and exits with status 2, as for a bad argument.

  -o, --output FILE     the WAV file to write (32-bit float, the input's rate)
  --tempo BPM           host tempo, 20 to 400 (default 120)
  --meter N/D           host time signature (default 4/4)
  --set ID=VALUE        set a parameter in its own units, for example
                        stretch=8, mode=1, spaceOn=1, gatePreset=20;
                        repeat for several (see --list-params)
  --preset NAME|FILE    start from a preset: a factory preset's name, one of
                        your presets by name, or a preset file; applied after
                        --state and before --set and --at (the capture
                        settings and the gains stay as they are)
  --list-presets        list the factory presets by category, then yours
  --state FILE          load a state saved by the plug-in or by --save-state
  --save-state FILE     save the state given by --state and --set to FILE
                        (without -o nothing is rendered)
  --seconds S           seconds to write (default: the capture's length times
                        the stretch, one full pass of the read head, at most
                        10 minutes)
  --block N             host block size in samples (default 512)
  --at S ID=VALUE       set a parameter at S seconds into the input (at the
                        block that holds that moment); repeat for several
  --capture-at S        turn the Capture switch on at S seconds (and off
                        again after that block), as automation of the
                        "capture" parameter would; repeat for several.
                        Without it, one capture is requested at the start
  --include-capture     write from the first sample, not from the moment the
                        capture is ready
  --grab S              at the end, write the last 8, 16 or 32 seconds played
                        as a grab file, as the plug-in's grab handle does,
                        and print its path
  --grab-dir DIR        the folder for the grab file (default: the Music
                        folder's "SOLVAR Grabs", or the temporary folder's)
  --quiet               no progress bar and no summary
  --list-params         list the parameters with their ranges and defaults
  --version             print the version
  -h, --help            this text
)";
}

juce::String parameterList()
{
    SolvarProcessor processor;
    juce::String text;
    for (auto* p : processor.getParameters())
    {
        // Relies on the processor registering nothing but ranged parameters, as the result is used
        // without a test.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto& range = ranged->getNormalisableRange();
        // The default is stored on the 0 to 1 scale. It is converted for the number, while getText
        // takes it as stored and gives the wording the plug-in would show.
        juce::String line = ranged->getParameterID().paddedRight (' ', 15) + p->getName (64).paddedRight (' ', 16) +
                            juce::String (range.start) + " .. " + juce::String (range.end) + ", default " +
                            juce::String (range.convertFrom0to1 (p->getDefaultValue())) + " (" +
                            p->getText (p->getDefaultValue(), 64) + ")";
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            juce::StringArray options;
            for (int i = 0; i < choice->choices.size(); ++i)
                options.add (juce::String (i) + " " + choice->choices[i]);
            // 31 spaces are the two columns above, 15 for the ID and 16 for the name, so the
            // choices line up under the range. The index before each choice is the number to give
            // to --set.
            line << "\n" << juce::String().paddedRight (' ', 31) << options.joinIntoString (", ");
        }
        text << line << "\n";
    }
    return text;
}

juce::String presetList()
{
    juce::String text;
    for (const auto* category : presets::categories)
    {
        text << category << ":\n";
        // Goes through the whole table for each category, so presets keep the table's order within
        // a category even if its rows are not grouped.
        for (const auto& row : presets::factory)
            if (juce::String (row.category) == category)
                text << "  " << row.name << "\n";
    }
    // The folder is fetched once and passed on, so the heading names the very folder that is
    // listed.
    const auto folder = presets::userFolder();
    text << "Your presets (" << folder.getFullPathName() << "):\n";
    const auto entries = presets::listUserPresets (folder);
    for (const auto& entry : entries)
        text << "  " << entry.name << (entry.readable ? juce::String() : " (unreadable: " + entry.problem + ")")
             << "\n";
    if (entries.empty())
        text << "  (none)\n";
    return text;
}
} // namespace render
