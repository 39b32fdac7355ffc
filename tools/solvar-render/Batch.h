#pragma once

#include "Options.h"

#include <functional>
#include <vector>

// Several inputs rendered in one run, each to a file of its own in a folder.
namespace render
{
struct BatchResult
{
    int written = 0;
    int failed = 0;
};

// Renders each input into the output folder (made if missing), one WAV per
// input named after it, and saves the state once if asked. A failed input,
// whatever the failure, is reported and skipped; report gets one line per file.
// Writes nothing when an output would replace an input.
BatchResult runBatch (const Options& options, const std::function<void (const juce::String&)>& report);
} // namespace render
