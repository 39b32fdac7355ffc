/*
 * Opens and checks what a render reads, works out which files it will write, and moves the
 * processor's state to and from disk. Errors travel back as text, empty meaning success, so
 * callers test the string rather than catch anything. filesRead and filesWritten turn the options
 * into two lists, and outputThatIsAnInput compares them pair by pair through isSameFile. That
 * check has to run before anything is written, and batchOutputFiles must give the same names there
 * as in the render itself.
 */
#include "Files.h"

#include "PluginProcessor.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace render
{
namespace
{
// The smallest header each uncompressed format has before its audio: RIFF and
// "fmt " (36 bytes) and the data chunk's own 8; FORM, COMM (38) and SSND's 16.
constexpr juce::int64 smallestWavHeader = 44, smallestAiffHeader = 54;

// Checks a saved state before it is applied: the processor would ignore bad
// data silently, a batch tool must say so.
bool isPluginState (const juce::MemoryBlock& data)
{
    // getXmlFromBinary is a protected static member of AudioProcessor; the using declaration makes
    // it callable here. Reader is never instantiated.
    struct Reader : juce::AudioProcessor
    {
        using juce::AudioProcessor::getXmlFromBinary;
    };
    const auto xml = Reader::getXmlFromBinary (data.getData(), static_cast<int> (data.getSize()));
    return xml != nullptr && xml->hasTagName ("PARAMS");
}

// The path with every link of its existing part resolved.
juce::File resolved (const juce::File& file)
{
    // realpath fails for a path that does not exist yet, as outputs often do not. The parent is
    // then resolved and the name put back: with /a/link pointing to /b, a missing /a/link/new.wav
    // becomes /b/new.wav. The root is its own parent, which ends the recursion.
    char real[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), real) != nullptr)
        return juce::File (juce::String::fromUTF8 (real));
    const auto parent = file.getParentDirectory();
    if (parent == file)
        return file;
    return resolved (parent).getChildFile (file.getFileName());
}

// The rate must not be zero; openInput calls this only after its range check has passed.
juce::String secondsOf (juce::int64 frames, double rate)
{
    return juce::String (static_cast<double> (frames) / rate, 2) + " s";
}
} // namespace

std::optional<juce::int64> framesTheFileHolds (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const auto format = reader.getFormatName();
    const juce::int64 header = format.startsWith ("WAV")    ? smallestWavHeader
                               : format.startsWith ("AIFF") ? smallestAiffHeader
                                                            : -1;
    const auto frameBytes = static_cast<juce::int64> (reader.numChannels) * reader.bitsPerSample / 8;
    if (header < 0 || frameBytes < 1)
        return {};
    // Taking the smallest header makes this an upper limit, so extra chunks in a good file cannot
    // raise a false alarm. A 1044-byte WAV in 16-bit stereo has 4 bytes a frame and holds at most
    // (1044 - 44) / 4 = 250 frames; a header claiming 251 returns 250. A file shorter than its
    // header counts as 0 frames.
    const auto holds = std::max<juce::int64> (0, fileBytes - header) / frameBytes;
    if (reader.lengthInSamples <= holds)
        return {};
    return holds;
}

OpenedInput openInput (const juce::File& file)
{
    OpenedInput opened;
    const auto name = file.getFullPathName();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    opened.reader.reset (formats.createReaderFor (file));
    auto& reader = opened.reader;
    // Written as a negated range so that a NaN rate, which fails every comparison, is refused too.
    // The order of the tests matters: the null test guards the rest, and the last message divides
    // by the rate.
    if (reader == nullptr)
        opened.error = "cannot read " + name + " as WAV, AIFF, FLAC or Ogg Vorbis audio";
    else if (!(reader->sampleRate >= lowestRate && reader->sampleRate <= highestRate))
        opened.error = name + " has a sample rate of " + juce::String (reader->sampleRate, 0) +
                       " Hz: this tool renders files of " + juce::String (lowestRate, 0) + " to " +
                       juce::String (highestRate, 0) + " Hz";
    else if (reader->numChannels < 1 || reader->lengthInSamples < 1)
        opened.error = name + " holds no audio";
    else if (const auto holds = framesTheFileHolds (*reader, file.getSize()))
        opened.error = name + " is truncated or damaged: its header claims " +
                       secondsOf (reader->lengthInSamples, reader->sampleRate) +
                       " of audio, but the file can hold at most " + secondsOf (*holds, reader->sampleRate);
    // Drops the reader on any error, so a caller never gets both a reader and a message.
    if (opened.error.isNotEmpty())
        reader.reset();
    return opened;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    // These are two zero-initialised variables, not new types; the struct keyword is needed
    // because stat is also a function.
    struct stat first
    {
    };
    struct stat second
    {
    };
    // Device and inode together identify a file, so hard links and symbolic links to it match as
    // well. If either path is missing there is nothing to compare on disk, and the resolved paths
    // decide.
    if (::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return resolved (a) == resolved (b);
}

bool isBatch (const Options& options)
{
    // A single input still makes a batch when the output is an existing folder.
    return options.inputs.size() > 1 ||
           (options.output.isNotEmpty() && fileFromArgument (options.output).isDirectory());
}

std::vector<juce::File> batchOutputFiles (const Options& options)
{
    const auto folder = fileFromArgument (options.output);
    std::vector<juce::File> files;
    juce::StringArray used;
    for (const auto& input : options.inputs)
    {
        // Two inputs of the same name from different folders get numbered files.
        const auto stem = fileFromArgument (input).getFileNameWithoutExtension();
        auto name = stem + ".wav";
        // Names are compared without regard to case, so Kick.wav and kick.aif give Kick.wav and
        // kick-2.wav, which stay apart on a case-insensitive disk too. The files keep the order of
        // the inputs, and runBatch pairs them by index.
        for (int n = 2; used.contains (name, true); ++n)
            name = stem + "-" + juce::String (n) + ".wav";
        used.add (name);
        files.push_back (folder.getChildFile (name));
    }
    return files;
}

std::vector<juce::File> filesRead (const Options& options)
{
    std::vector<juce::File> files;
    for (const auto& input : options.inputs)
        files.push_back (fileFromArgument (input));
    if (options.input.isNotEmpty() && !options.inputs.contains (options.input))
        files.push_back (fileFromArgument (options.input));
    if (options.stateFile.isNotEmpty())
        files.push_back (fileFromArgument (options.stateFile));
    if (options.presetFile != juce::File())
        files.push_back (options.presetFile);
    return files;
}

std::vector<juce::File> filesWritten (const Options& options)
{
    std::vector<juce::File> files;
    if (isBatch (options))
        files = batchOutputFiles (options);
    else if (options.output.isNotEmpty())
        files.push_back (fileFromArgument (options.output));
    if (options.saveStateFile.isNotEmpty())
        files.push_back (fileFromArgument (options.saveStateFile));
    return files;
}

juce::String outputThatIsAnInput (const Options& options)
{
    // Saving over the state that was read edits it: it is read first.
    const auto edited = [&options] (const juce::File& output, const juce::File& input)
    {
        // This compares paths, not files on disk: a state read and saved under two different names
        // for one file still counts as a clash.
        return options.saveStateFile.isNotEmpty() && options.stateFile.isNotEmpty() &&
               output == fileFromArgument (options.saveStateFile) && input == fileFromArgument (options.stateFile);
    };
    const auto read = filesRead (options);
    for (const auto& output : filesWritten (options))
        for (const auto& input : read)
            if (!edited (output, input) && isSameFile (output, input))
                return "the output " + output.getFullPathName() + " is the input " + input.getFullPathName() +
                       ": writing it would destroy it. Choose another output";
    return {};
}

juce::String loadState (SolvarProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    if (!file.loadFileAsData (state))
        return "cannot read the state file " + file.getFullPathName();
    // Both checks return before setStateInformation, so a rejected file leaves the processor as it
    // was.
    if (!isPluginState (state))
        return file.getFullPathName() + " is not a SOLVAR grain stretch state";
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return {};
}

juce::String saveState (SolvarProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // JUCE writes to a temporary file and then puts it in the target's place, so a failed write
    // does not leave a half-written state.
    if (!file.replaceWithData (state.getData(), state.getSize()))
        return "cannot write the state file " + file.getFullPathName();
    return {};
}
} // namespace render
