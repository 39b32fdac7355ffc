// The renderer's manual page: made from the template, the --help text and the
// parameter table, and read by man without a complaint.
#include "ManualPage.h"
#include "ParameterTable.h"
#include "Render.h"

#include <gtest/gtest.h>

namespace
{
// Renders the page afresh with a made-up version, so finding 9.8.7 in it shows that the version
// comes from the argument and not from the build.
juce::String page()
{
    return render::manualPage (juce::File (SOLVAR_MANUAL_TEMPLATE).loadFileAsString(), "9.8.7");
}

// The text of a section, up to the next .SH.
juce::String section (const juce::String& text, const juce::String& name)
{
    // The newline after the name makes the whole heading match. A missing section gives an empty
    // string, and the last one runs to the end of the page.
    return text.fromFirstOccurrenceOf (".SH " + name + "\n", false, false)
        .upToFirstOccurrenceOf ("\n.SH ", false, false);
}

// The option names a roff OPTIONS section sets in bold ("\fB\-\-tempo\fR" is --tempo).
juce::StringArray boldOptions (const juce::String& roff)
{
    juce::StringArray names;
    // Each pass drops everything up to and including the next bold mark, so the loop ends when
    // none is left.
    for (auto rest = roff; rest.contains ("\\fB");)
    {
        rest = rest.fromFirstOccurrenceOf ("\\fB", false, false);
        const auto name = rest.upToFirstOccurrenceOf ("\\fR", false, false).replace ("\\-", "-");
        // Bold words without a leading dash are not options. Names keep the order of their first
        // appearance, which the comparison with the help relies on.
        if (name.startsWithChar ('-'))
            names.addIfNotAlreadyThere (name);
    }
    return names;
}

// Runs a command and returns its standard output and error as one text. If it cannot start, the
// text says so and exitCode keeps what the caller put in it.
juce::String run (const juce::StringArray& command, int* exitCode = nullptr)
{
    juce::ChildProcess process;
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "(could not start " + command[0] + ")";
    // The output is drained before the wait, so a full pipe cannot hold the process up. The exit
    // code is asked for only after that.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (20000);
    if (exitCode != nullptr)
        *exitCode = static_cast<int> (process.getExitCode());
    return output;
}
} // namespace

TEST (ManualPage, ListsEveryParameterOfTheTableOnce)
{
    const auto parameters = section (page(), "PARAMETERS");
    for (const auto& spec : params::table)
    {
        // For the stretch parameter this is ".TP", then "\fBstretch\fR (Stretch)" on a line of its
        // own.
        const auto entry = ".TP\n\\fB" + juce::String (spec.id) + "\\fR (" + juce::String::fromUTF8 (spec.name) + ")\n";
        // Equal first and last positions mean at most one entry. They are also equal, both -1,
        // when there is none, which is why contains is checked too.
        EXPECT_EQ (parameters.indexOf (entry), parameters.lastIndexOf (entry)) << spec.id;
        EXPECT_TRUE (parameters.contains (entry)) << spec.id;
    }
}

TEST (ManualPage, GivesEachParametersRangeUnitDefaultAndChoices)
{
    struct Row
    {
        const char* id;
        const char* says;
    };
    // The line after each entry's heading, word for word. A minus sign is written "\-" in roff,
    // and the brackets give the default as the plug-in displays it.
    const Row rows[] = {
        { "stretch", "0.25 to 32 times; default 4 (4.00x)." },
        { "grain", "2 to 500 ms; default 120 (120.0 ms)." },
        { "inGain", "\\-24 to 24 dB; default 0 (0.0 dB)." },
        { "delayTone", "500 to 20000 Hz; default 6000 (6.0 kHz)." },
        { "pitchScatter", "0 to 12 semitones; default 0 (Off)." },
        { "bars", "0 to 3; default 1 (4 bars). 0 = 2 bars, 1 = 4 bars, 2 = 8 bars, 3 = 16 bars." },
        { "capture", "switch, 0 or 1; default 0 (Off)." },
        { "fxOrder", "0 to 5; default 0 (0)." },
    };
    const auto parameters = section (page(), "PARAMETERS");
    for (const auto& row : rows)
    {
        const auto entry = parameters.fromFirstOccurrenceOf ("\\fB" + juce::String (row.id) + "\\fR (", false, false)
                               .fromFirstOccurrenceOf ("\n", false, false)
                               .upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_EQ (entry, row.says) << row.id;
    }
}

TEST (ManualPage, ListsEveryOptionOfTheHelpAndNoOtherAndTheRendererTakesEach)
{
    const auto options = boldOptions (section (page(), "OPTIONS"));
    juce::StringArray helpOptions;
    juce::StringArray lines;
    lines.addLines (render::helpText());
    // An option line starts with two spaces and a dash. Its description is cut at the next double
    // space, so "  -o, --output FILE  text" would yield "-o" and "--output".
    for (const auto& line : lines)
        if (line.startsWith ("  -"))
            for (const auto& word :
                 juce::StringArray::fromTokens (line.substring (2).upToFirstOccurrenceOf ("  ", false, false), " ", ""))
                if (word.startsWithChar ('-'))
                    helpOptions.add (word.trimCharactersAtEnd (","));
    // Guards against a change in the help's layout that leaves both lists empty and therefore
    // equal.
    EXPECT_GE (helpOptions.size(), 18);
    EXPECT_EQ (options.joinIntoString (" "), helpOptions.joinIntoString (" "));
    for (const auto& option : options)
    {
        // Only an "unknown option" error counts. Other errors are allowed, since "1" is not a
        // fitting value for each option.
        const auto parsed = render::parseArguments ({ option, "1", "-o", "x.wav" });
        EXPECT_FALSE (parsed.error.startsWith ("unknown option")) << option << ": " << parsed.error;
    }
    for (const auto* heading :
         { "NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "PARAMETERS", "EXAMPLES", "EXIT STATUS" })
        EXPECT_TRUE (page().contains ("\n.SH " + juce::String (heading) + "\n")) << heading;
    EXPECT_TRUE (page().contains ("\"SOLVAR grain stretch 9.8.7\""));
    EXPECT_FALSE (page().contains ("@"));
}

// What the build wrote is what the template makes now, and groff reads it
// without a warning at the strictest setting.
TEST (ManualPage, TheBuiltPageIsCurrentAndReadsCleanly)
{
    const juce::File built (SOLVAR_MANUAL_PAGE);
    ASSERT_TRUE (built.existsAsFile());
    // Uses the real version, unlike page(), and fails when the page was not rebuilt after a change
    // to the template, the help or the table.
    EXPECT_EQ (built.loadFileAsString(),
               render::manualPage (juce::File (SOLVAR_MANUAL_TEMPLATE).loadFileAsString(), SOLVAR_VERSION));

    // Starts at -1 so that a groff that could not start is not taken for a success.
    int exitCode = -1;
    // With -z groff prints no formatted page, so whatever text comes back is a complaint.
    const auto warnings = run ({ "groff", "-man", "-Tutf8", "-ww", "-z", built.getFullPathName() }, &exitCode);
    EXPECT_EQ (exitCode, 0);
    EXPECT_EQ (warnings, "");

    // A fixed width and cat as the pager make the output independent of the terminal.
    const auto shown = run ({ "env", "MANWIDTH=80", "man", "-l", "-P", "cat", built.getFullPathName() }, &exitCode);
    EXPECT_EQ (exitCode, 0);
    for (const auto* text :
         { "SOLVAR-RENDER(1)", "--tempo BPM", "stretch (Stretch)", "EXIT STATUS", "--preset \"Frozen Glass\"" })
        EXPECT_TRUE (shown.contains (text)) << text << "\n" << shown;
}
