#pragma once

#include "Options.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

class SolvarProcessor;

// What the renderer reads and writes: its input audio, states, and the files
// it will write, checked against the files it reads.
namespace render
{
// The sample rates this tool renders at.
constexpr double lowestRate = 8000.0, highestRate = 384000.0;

// An input opened for reading block by block. Its header's length is checked
// against what the file holds, so a damaged header never sizes anything.
struct OpenedInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String error; // empty when reader is usable
};
OpenedInput openInput (const juce::File& file);

// The header's length in whole frames when the file cannot hold that much
// uncompressed audio (WAV and AIFF); nothing when it can or cannot be told.
std::optional<juce::int64> framesTheFileHolds (const juce::AudioFormatReader& reader, juce::int64 fileBytes);

// Whether two paths name the same file: the same file on disk when both
// exist, else the same path once links and "." and ".." are resolved.
bool isSameFile (const juce::File& a, const juce::File& b);

// Whether the options ask for a batch: several inputs, or an output that is a folder.
bool isBatch (const Options& options);

// The file each input of a batch renders to: its name with ".wav" in the
// output folder, numbered when two inputs share a name.
std::vector<juce::File> batchOutputFiles (const Options& options);

// Every file the options would read and write (the grab file is always a new name).
std::vector<juce::File> filesRead (const Options& options);
std::vector<juce::File> filesWritten (const Options& options);

// A message naming the first output that is one of the inputs; empty when none is.
juce::String outputThatIsAnInput (const Options& options);

// Empty, or what went wrong.
juce::String loadState (SolvarProcessor& processor, const juce::File& file);
juce::String saveState (SolvarProcessor& processor, const juce::File& file);
} // namespace render
