/*
 * Turns the command line into one of three jobs: a text printed to stdout, a batch of renders, or
 * one render with a progress bar. The options are parsed once and tested in a fixed order, so a
 * request for help wins over everything after it, and the check on output paths comes before
 * either kind of render. Exit status 2 means the request was refused before rendering, 1 that a
 * render failed, and 0 success.
 */
#include "Batch.h"
#include "Files.h"
#include "Render.h"
#include "vosk/BuildInfo.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <unistd.h>

int main (int argc, char** argv)
{
    // Declared first so that JUCE's message manager outlives everything else in main.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    // Starts at 1 to skip the program's own name; fromUTF8 keeps file names beyond ASCII intact.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = render::parseArguments (arguments);
    if (parsed.error.isNotEmpty())
    {
        std::fprintf (stderr, "solvar-render: %s\n", parsed.error.toRawUTF8());
        return 2;
    }
    const auto& options = parsed.options;
    if (options.help)
    {
        std::fputs (render::helpText().toRawUTF8(), stdout);
        return 0;
    }
    if (options.version)
    {
        std::printf ("solvar-render %s\n", vosk::buildInfo::version);
        return 0;
    }
    if (options.listParameters)
    {
        std::fputs (render::parameterList().toRawUTF8(), stdout);
        return 0;
    }
    if (options.listPresets)
    {
        std::fputs (render::presetList().toRawUTF8(), stdout);
        return 0;
    }

    // Nothing is written when any output would replace an input.
    if (const auto clash = render::outputThatIsAnInput (options); clash.isNotEmpty())
    {
        std::fprintf (stderr, "solvar-render: %s\n", clash.toRawUTF8());
        return 2;
    }

    if (render::isBatch (options))
    {
        const auto batch = render::runBatch (options,
                                             [&options] (const juce::String& line)
                                             {
                                                 // Failures are told apart by the text of the line,
                                                 // and they reach stderr even when quiet.
                                                 if (line.contains (": failed: "))
                                                     std::fprintf (stderr, "%s\n", line.toRawUTF8());
                                                 else if (!options.quiet)
                                                     std::printf ("%s\n", line.toRawUTF8());
                                                 // A piped stdout is buffered in blocks, so without
                                                 // the flush lines would arrive late.
                                                 std::fflush (stdout);
                                             });
        if (!options.quiet)
            std::printf ("%d of %d files rendered, %d failed\n", batch.written, batch.written + batch.failed,
                         batch.failed);
        return batch.failed > 0 ? 1 : 0;
    }

    const bool showProgress = !options.quiet && ::isatty (STDERR_FILENO) != 0;
    // -1 matches no percentage, so 0% is drawn too; it also tells later whether a bar was ever
    // shown.
    int shown = -1;
    const auto progress = [&] (double fraction)
    {
        const int percent = static_cast<int> (fraction * 100.0);
        if (!showProgress || percent == shown)
            return;
        shown = percent;
        // The bar is 40 characters wide: 37% gives 14 marks and 26 spaces.
        const int filled = percent * 40 / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString (" ", 40 - filled).toRawUTF8(), percent);
        std::fflush (stderr);
    };

    const auto result = render::run (options, progress);
    // The bar ends without a line break, so the next message would otherwise run on behind it.
    if (showProgress && shown >= 0)
        std::fputs ("\n", stderr);
    if (result.error.isNotEmpty())
    {
        std::fprintf (stderr, "solvar-render: %s\n", result.error.toRawUTF8());
        return 1;
    }
    if (!options.quiet && result.written != juce::File())
        std::printf ("capture %.3f s, wrote %.3f s to %s, %.1fx realtime\n", result.captureSeconds,
                     result.secondsWritten, result.written.getFullPathName().toRawUTF8(), result.realtimeFactor);
    if (result.grab != juce::File())
        std::printf ("grab: %s\n", result.grab.getFullPathName().toRawUTF8());
    if (result.grabNote.isNotEmpty())
        std::printf ("grab: %s\n", result.grabNote.toRawUTF8());
    return 0;
}
