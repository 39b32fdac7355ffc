/*
 * Renders a list of inputs by calling run() once for each, handing it a copy of the options
 * narrowed to one input and one output. Whatever would spoil the whole list is settled first: an
 * output that is also an input, then the folder, then the state file. A failure there reports one
 * message and counts every input as failed. After that the inputs are independent, and a failing
 * one only adds to the count.
 */
#include "Batch.h"

#include "Files.h"
#include "Render.h"

namespace render
{
BatchResult runBatch (const Options& options, const std::function<void (const juce::String&)>& report)
{
    BatchResult batch;
    const auto failAll = [&] (const juce::String& message)
    {
        report (message);
        batch.failed = options.inputs.size();
        return batch;
    };
    if (const auto clash = outputThatIsAnInput (options); clash.isNotEmpty())
        return failAll (clash);
    const auto folder = fileFromArgument (options.output);
    if (!folder.isDirectory() && !folder.createDirectory())
        return failAll ("cannot make the folder " + folder.getFullPathName());

    // The state saved is the one the options give, the same for every input.
    if (options.saveStateFile.isNotEmpty())
    {
        // With inputs and output emptied in the copy, this call is left with the state file to
        // write.
        auto stateOnly = options;
        stateOnly.output = {};
        stateOnly.inputs = {};
        stateOnly.input = {};
        if (const auto saved = run (stateOnly); saved.error.isNotEmpty())
            return failAll (saved.error);
        report ("state saved to " + fileFromArgument (options.saveStateFile).getFullPathName());
    }

    const auto outputs = batchOutputFiles (options);
    for (int i = 0; i < options.inputs.size(); ++i)
    {
        auto one = options;
        one.input = options.inputs[i];
        one.inputs = juce::StringArray (options.inputs[i]);
        one.output = outputs[static_cast<size_t> (i)].getFullPathName();
        // The state was saved above, so the passes must not write it again.
        one.saveStateFile = {};
        const auto result = run (one);
        const auto counter = "[" + juce::String (i + 1) + "/" + juce::String (options.inputs.size()) + "] ";
        if (result.error.isNotEmpty())
        {
            ++batch.failed;
            report (counter + options.inputs[i] + ": failed: " + result.error);
            continue;
        }
        ++batch.written;
        report (counter + options.inputs[i] + " -> " + result.written.getFullPathName() + " (" +
                juce::String (result.secondsWritten, 2) + " s, " + juce::String (result.realtimeFactor, 1) +
                "x realtime)" + (result.grab != juce::File() ? ", grab " + result.grab.getFullPathName() : ""));
    }
    return batch;
}
} // namespace render
