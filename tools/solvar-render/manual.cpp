// Writes the renderer's manual page: solvar-render-manual TEMPLATE OUTPUT VERSION
#include "ManualPage.h"
#include "vosk/UpdateCheck.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    // argc counts the program's name as well as the three arguments.
    if (argc != 4)
    {
        std::fputs ("usage: solvar-render-manual TEMPLATE OUTPUT VERSION\n", stderr);
        return 2;
    }
    vosk::UpdateCheck::processClaim().store (true); // a build step never reaches for the network
    juce::ScopedJuceInitialiser_GUI juce;
    // An absolute path is taken as it stands, a relative one from the working directory.
    const juce::File source (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    const auto page = render::manualPage (source.loadFileAsString(), juce::String::fromUTF8 (argv[3]));
    // A missing or empty template has size 0, and the test stops there, so the target is left
    // untouched. The fixed line ending gives the same page on every platform.
    if (source.getSize() == 0 || !target.replaceWithText (page, false, false, "\n"))
    {
        std::fprintf (stderr, "solvar-render-manual: cannot make %s\n", argv[2]);
        return 1;
    }
    return 0;
}
