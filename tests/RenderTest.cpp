/*
 * Checks an offline audio renderer by writing generated signals to WAV files, rendering them and
 * reading the results back. Some tests call the parser and the render functions in the test's own
 * process; others start the built binary through runRenderer, to see exit statuses, printed text
 * and behaviour under a memory limit. Several set mix 0, bars 0 and tempo 240, which makes the
 * result a plain slice of the input from a known sample, so samples can be compared one for one.
 * The scratch folder and the user preset folder are shared and outlive a run, so tests that need a
 * file to be absent remove leftovers first.
 */
#include "Render.h"
#include "Batch.h"
#include "Files.h"
#include "PresetStore.h"
#include "helpers/HostSim.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <string>

namespace
{
juce::File scratchFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("render-test");
    folder.createDirectory();
    return folder;
}

// The name may hold a subfolder, as in "clash/a.wav"; tests that do so make that folder with
// freshFolder first.
juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
{
    const auto file = scratchFolder().getChildFile (name);
    // A JUCE file stream opens an existing file at its end, so without this a second run would
    // append to the old WAV instead of replacing it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // At 32 bits this format stores floats, so samples come back bit for bit and the tests can
    // compare them with ==. The writer owns the stream, and its destruction on return completes
    // the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (file), rate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// An unreadable or absent file gives an empty buffer and leaves rate untouched, so a caller's
// check of the length or channel count fails instead of the read crashing.
juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the true makes the format delete the stream when
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    if (rate != nullptr)
        *rate = reader->sampleRate;
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The real renderer, run as a user runs it; its exit status and what it printed.
struct Run
{
    // Stays -1 when the process cannot be started, which matches none of the statuses 0, 1 and 2
    // that the tests expect.
    int status = -1;
    juce::String printed;
};

// Starts the binary with stdout and stderr merged into one text, so a test can look for a message
// without knowing which stream carried it.
Run runRenderer (const juce::StringArray& arguments, bool limitMemory = false)
{
    juce::StringArray command;
#if !defined(__SANITIZE_ADDRESS__)
    // As a shell user with a memory limit would: a wild allocation fails at once.
    if (limitMemory)
        command.addArray ({ "/bin/sh", "-c", "ulimit -v 6000000 && exec \"$0\" \"$@\"" });
#endif
    // Under the address sanitizer the limit is compiled out, because the sanitizer reserves far
    // more address space than the limit allows; the parameter is then unused. Otherwise ulimit
    // counts in KiB, so 6000000 is a little under 6 GiB.
    juce::ignoreUnused (limitMemory);
    // With the shell in front, the binary's path becomes $0 and the arguments become "$@", so
    // paths with spaces stay whole. The exec replaces the shell, and the status read below is the
    // renderer's own.
    command.add (SOLVAR_RENDER_BINARY);
    command.addArray (arguments);
    juce::ChildProcess process;
    Run run;
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // Read to the end before waiting: a child that prints more than the pipe holds would block on
    // its output, and waiting first would then run into the two-minute limit.
    run.printed = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.status = static_cast<int> (process.getExitCode());
    return run;
}

// Every file under a folder with its bytes, to see that nothing changed.
// (Plain strings: JUCE's blocks copy and compare an empty block through a
// null pointer.)
std::map<juce::String, std::string> contentsOf (const juce::File& folder)
{
    // Folders are listed too, with empty contents, so a newly made empty folder shows up as a
    // difference just as a changed file does.
    std::map<juce::String, std::string> contents;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData (bytes);
        contents.emplace (entry.getFile().getRelativePathFrom (folder),
                          bytes.isEmpty() ? std::string()
                                          : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    }
    return contents;
}

// Empties the folder as well as making it, for tests that compare its whole contents or expect
// files not to be there.
juce::File freshFolder (const juce::String& name)
{
    auto folder = scratchFolder().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// Splits the line at spaces, so the paths that tests splice in unquoted must hold none; arguments
// with spaces go through a StringArray instead. A parse error marks the test as failed but does
// not stop it, and the options are still returned.
render::Options parse (const juce::String& line)
{
    const auto parsed = render::parseArguments (juce::StringArray::fromTokens (line, " ", "\""));
    EXPECT_TRUE (parsed.error.isEmpty()) << parsed.error;
    return parsed.options;
}
} // namespace

TEST (Render, ArgumentsAndTheirErrors)
{
    const auto o =
        parse ("in.wav -o out.wav --tempo 90 --meter 6/8 --set stretch=8 --set mode=1 --seconds 3 --block 64 "
               "--include-capture --quiet");
    EXPECT_EQ (o.input, "in.wav");
    EXPECT_EQ (o.output, "out.wav");
    EXPECT_EQ (o.tempo, 90.0);
    EXPECT_EQ (o.meterNumerator, 6);
    EXPECT_EQ (o.meterDenominator, 8);
    // Fatal, unlike the checks around it, because the next lines index the first two settings.
    ASSERT_EQ (o.settings.size(), 2u);
    EXPECT_EQ (o.settings[0].first, "stretch");
    EXPECT_EQ (o.settings[0].second, 8.0f);
    EXPECT_EQ (o.seconds.value_or (0.0), 3.0);
    EXPECT_EQ (o.block, 64);
    EXPECT_TRUE (o.includeCapture && o.quiet);

    // Most of these lines name no input. Parsing accepts that by itself, as
    // APresetIsFoundByNameOrFile shows with "-o x.wav", so the error has to come from the fault
    // noted beside the line.
    const char* bad[] = {
        "in.wav",                         // no output
        "-o out.wav --set nosuch=1",      // unknown ID
        "-o out.wav --set stretch=40",    // out of range
        "-o out.wav --set gatePreset=28", // choices run 0..27
        "-o out.wav --set stretch=fast",  // not a number
        "-o out.wav --set stretch",       // no value
        "-o out.wav --tempo 0",           //
        "-o out.wav --meter 4",           //
        "-o out.wav --meter 0/4",         //
        "-o out.wav --block 0",           //
        "-o out.wav --seconds -1",        //
        "-o out.wav --frobnicate",        //
        "a.wav b.wav -o out.wav",         // several inputs go to a folder
        "-o out.wav --at 1 stretch=40",   //
        "-o out.wav --at -1 stretch=4",   //
        "-o out.wav --at 1",              //
        "-o out.wav --capture-at x",      //
        "-o",                             //
    };
    for (const char* line : bad)
        EXPECT_FALSE (render::parseArguments (juce::StringArray::fromTokens (line, " ", "\"")).error.isEmpty()) << line;
}

TEST (Render, DryRoundTripWritesExactlyWhatWasPlayedFromTheReadyMoment)
{
    // Mix 0: the output is the input itself, so the file's content is known.
    const double rate = 44100.0;
    // Three seconds are 132300 samples: enough for the 2 s capture, but 0.5 s short of what the
    // render below asks for, so the end of the input is crossed as well.
    const auto input = signals::noise (2, 3 * 44100, 31);
    const auto in = writeWav ("dry-in.wav", input, rate);
    const auto out = scratchFolder().getChildFile ("dry-out.wav");

    // 2 bars at 240 in 4/4 = 2 s: the capture completes with sample 88199,
    // which already plays grains, so that is the first sample written.
    auto options = parse (in.getFullPathName() + " -o " + out.getFullPathName() +
                          " --tempo 240 --set bars=0 --set mix=0 "
                          "--seconds 1.5 --block 333");
    auto result = render::run (options);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    // 2 bars of 4 beats at 240 beats a minute: 8 * 60 / 240 = 2 s.
    EXPECT_DOUBLE_EQ (result.captureSeconds, 2.0);
    double readRate = 0.0;
    auto written = readWav (out, &readRate);
    EXPECT_EQ (readRate, rate);
    ASSERT_EQ (written.getNumSamples(), static_cast<int> (1.5 * rate));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < written.getNumSamples(); ++i)
        {
            // The input ends at sample 132300, so from i = 132300 - 88199 = 44101 on the file must
            // hold exact silence, up to its 66150th sample.
            const float want = 88199 + i < input.getNumSamples() ? input.getSample (ch, 88199 + i) : 0.0f;
            ASSERT_EQ (written.getSample (ch, i), want) << ch << " " << i;
        }

    // The same options again, now keeping the capture: the file starts at the input's first
    // sample, so the offset of 88199 is gone. It also shows that a second run replaces the
    // longer-lived output file.
    options.includeCapture = true;
    result = render::run (options);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    written = readWav (out);
    for (int i = 0; i < written.getNumSamples(); ++i)
        ASSERT_EQ (written.getSample (0, i), input.getSample (0, i)) << i;
}

// No --seconds is given, so the length has to come from the capture and the stretch: 2 s captured,
// times 4, is 8 s or 384000 samples. A mono input must also stay mono.
TEST (Render, StretchesAToneByDefaultForOnePassOfTheReadHead)
{
    const double rate = 48000.0;
    const auto in = writeWav ("tone-in.wav", signals::sine (1, 3 * 48000, 440.0, rate), rate);
    const auto out = scratchFolder().getChildFile ("tone-out.wav");
    const auto result = render::run (
        parse (in.getFullPathName() + " -o " + out.getFullPathName() + " --tempo 240 --set bars=0 --set jitter=0"));
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    EXPECT_DOUBLE_EQ (result.secondsWritten, 8.0); // 2 s at the default stretch of 4
    const auto written = readWav (out);
    EXPECT_EQ (written.getNumChannels(), 1);
    EXPECT_EQ (written.getNumSamples(), 8 * 48000);
    // Pitch kept, level near the input's (the level mechanisms move it by a few dB at most).
    EXPECT_NEAR (1200.0 * std::log2 (signals::frequency (written, 48000, 96000, 48000.0) / 440.0), 0.0, 1.0);
    // A sine of peak 0.5 has an RMS of 0.5 / sqrt (2), about 0.354. Three decibels either way
    // allow roughly 0.25 to 0.5.
    EXPECT_NEAR (20.0 * std::log10 (signals::rms (written, 0, 48000, 48000) / (0.5 / std::sqrt (2.0))), 0.0, 3.0);
    EXPECT_GT (result.realtimeFactor, 0.0);
}

TEST (Render, EveryEffectOnRendersTheSameTwice)
{
    // The reverb's response is in place from the first block, not faded in
    // whenever a background thread gets to it.
    const double rate = 48000.0;
    const auto in = writeWav ("chord-in.wav", signals::noise (2, 4 * 48000, 5), rate);
    std::array<juce::AudioBuffer<float>, 2> renders;
    // Two separate runs with the same settings and different output names, so the second cannot
    // pass by leaving the first one's file in place.
    for (size_t k = 0; k < renders.size(); ++k)
    {
        const auto out = scratchFolder().getChildFile ("effects-" + juce::String (static_cast<int> (k)) + ".wav");
        const auto result = render::run (parse (in.getFullPathName() + " -o " + out.getFullPathName() +
                                                " --set bars=0 --set spaceOn=1 --set reverb=60 --set diffuse=40"
                                                " --set gateOn=1 --set delayOn=1 --set delayMix=50 --seconds 3"));
        ASSERT_TRUE (result.error.isEmpty()) << result.error;
        renders[k] = readWav (out);
    }
    ASSERT_EQ (renders[0].getNumSamples(), renders[1].getNumSamples());
    // Compared as bytes, so even a difference in the last bit of one sample fails; a tolerance
    // would hide an effect that starts at a slightly different time.
    for (int ch = 0; ch < renders[0].getNumChannels(); ++ch)
        EXPECT_EQ (std::memcmp (renders[0].getReadPointer (ch), renders[1].getReadPointer (ch),
                                sizeof (float) * static_cast<size_t> (renders[0].getNumSamples())),
                   0)
            << "channel " << ch;
    // Two silent or empty files would also be equal, so the render must hold some sound.
    EXPECT_GT (renders[0].getMagnitude (0, renders[0].getNumSamples()), 0.01f);
}

// These lines go through parse, which reports an argument error itself, so each error looked for
// here has to come from render::run and not from the command line.
TEST (Render, FailuresLeaveNoFileBehind)
{
    const auto shortInput = writeWav ("short.wav", signals::sine (2, 48000, 220.0, 48000.0), 48000.0);
    const auto garbage = scratchFolder().getChildFile ("garbage.wav");
    // The name ends in .wav but the content has no WAV header, so it gets as far as being opened
    // and then cannot be read as audio.
    garbage.replaceWithText ("this is not audio");
    const auto out = scratchFolder().getChildFile ("never.wav");

    const juce::String cases[] = {
        shortInput.getFullPathName() + " -o " + out.getFullPathName(), // 8 s capture from 1 s of input
        garbage.getFullPathName() + " -o " + out.getFullPathName(),
        scratchFolder().getChildFile ("missing.wav").getFullPathName() + " -o " + out.getFullPathName(),
        "-o " + out.getFullPathName() + " --state " + garbage.getFullPathName(),
        shortInput.getFullPathName() + " -o /nonexistent-folder/out.wav --set bars=0 --tempo 400",
    };
    for (const auto& line : cases)
    {
        // Removes what an earlier run or case may have left, so that a file found afterwards can
        // only come from this render.
        out.deleteFile();
        const auto result = render::run (parse (line));
        EXPECT_FALSE (result.error.isEmpty()) << line;
        EXPECT_FALSE (out.exists()) << line;
    }
}

// Runs with neither an input nor -o, which makes saving a state a job of its own. The second run
// loads the state and saves it with no settings added, so any value lost or rounded on the way in
// shows as a byte difference.
TEST (Render, SavedStateLoadsBack)
{
    const auto state = scratchFolder().getChildFile ("saved.state");
    ASSERT_TRUE (render::run (parse ("--save-state " + state.getFullPathName() + " --set stretch=16 --set spaceType=2"))
                     .error.isEmpty());
    const auto copy = scratchFolder().getChildFile ("copy.state");
    ASSERT_TRUE (render::run (parse ("--state " + state.getFullPathName() + " --save-state " + copy.getFullPathName()))
                     .error.isEmpty());
    juce::MemoryBlock a, b;
    state.loadFileAsData (a);
    copy.loadFileAsData (b);
    EXPECT_GT (a.getSize(), 100u);
    EXPECT_EQ (a, b);
    // Built with an explicit length, because the saved block is not a null-terminated string. The
    // patterns below leave out the closing quote, so a value written as 16 or as 16.0 matches.
    const std::string text (static_cast<const char*> (a.getData()) + 8, a.getSize() - 8);
    EXPECT_NE (text.find ("id=\"stretch\" value=\"16"), std::string::npos);
    EXPECT_NE (text.find ("id=\"spaceType\" value=\"2"), std::string::npos);
}

TEST (Render, GrabWritesTheLastSecondsPlayed)
{
    const auto in = writeWav ("grab-in.wav", signals::noise (2, 3 * 48000, 12), 48000.0);
    const auto out = scratchFolder().getChildFile ("grab-out.wav");
    const auto grabs = scratchFolder().getChildFile ("grabs");
    // Starts without grabs from earlier runs, so the file found in this folder belongs to the
    // render below.
    grabs.deleteRecursively();
    auto options =
        parse (in.getFullPathName() + " -o " + out.getFullPathName() +
               " --tempo 240 --set bars=0 --set mix=50 --seconds 10 --grab 8 --grab-dir " + grabs.getFullPathName());
    const auto result = render::run (options);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    ASSERT_TRUE (result.grab.existsAsFile());
    EXPECT_TRUE (result.grab.isAChildOf (grabs));
    EXPECT_TRUE (result.grab.getFileName().startsWith ("SOLVAR grab "));

    // The grab is the last 8 s of what was written, sample for sample.
    const auto written = readWav (out);
    const auto grab = readWav (result.grab);
    ASSERT_EQ (grab.getNumSamples(), 8 * 48000);
    ASSERT_EQ (grab.getNumChannels(), 2);
    // The render is 10 s and the grab 8 s, both at 48000 Hz: 480000 - 384000 = 96000, the written
    // sample that the grab must begin with.
    const int offset = written.getNumSamples() - grab.getNumSamples();
    // Looks at every seventh sample, which still finds a shift or a gap while keeping the number
    // of assertions down.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < grab.getNumSamples(); i += 7)
            ASSERT_EQ (grab.getSample (ch, i), written.getSample (ch, offset + i)) << ch << " " << i;

    EXPECT_FALSE (
        render::parseArguments (juce::StringArray::fromTokens ("-o x.wav --grab 10", " ", "")).error.isEmpty());
}

TEST (Render, AutomationAndCapturesLandOnTheBlockThatHoldsTheirMoment)
{
    const double rate = 44100.0;
    // Five seconds are 220500 samples. The first render below reads up to 43956 + 88199 + 22049 =
    // 154204, so the comparison stays inside the input.
    const auto input = signals::noise (2, 5 * 44100, 32);
    const auto in = writeWav ("at-in.wav", input, rate).getFullPathName();
    const auto out = scratchFolder().getChildFile ("at-out.wav");
    // 333-sample blocks: the one that holds sample 44100 (1 s) starts at 43956.
    const int blockStart = 43956;

    // A Manual capture switched on at 1 s records from that block's first
    // sample; 2 s later (88200 samples) it is ready and writing starts.
    auto result = render::run (parse (in + " -o " + out.getFullPathName() +
                                      " --tempo 240 --set bars=0 --set mix=0 --set trigger=1 --capture-at 1.0 "
                                      "--seconds 0.5 --block 333"));
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    auto written = readWav (out);
    ASSERT_EQ (written.getNumSamples(), 22050);
    // Sample 1.0 s lies 144 samples into its block. A capture counted from that exact moment
    // instead of from the block's start would shift the whole file by 144 and fail at once.
    for (int i = 0; i < written.getNumSamples(); ++i)
        ASSERT_EQ (written.getSample (1, i), input.getSample (1, blockStart + 88199 + i)) << i;

    // The output gain set at 1 s: untouched before that block, gliding from its first sample.
    result = render::run (parse (in + " -o " + out.getFullPathName() +
                                 " --tempo 240 --set bars=0 --set mix=0 --include-capture --seconds 2 --block 333 "
                                 "--at 1.0 outGain=-24 --at 0.2 mix=0"));
    // The two --at options are given out of time order, 1.0 before 0.2, so the renderer cannot
    // rely on the order of the command line. The one at 0.2 s sets mix to the value it already has
    // and must change nothing.
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    written = readWav (out);
    for (int i = 0; i < blockStart; ++i)
        ASSERT_EQ (written.getSample (0, i), input.getSample (0, i)) << i;
    // One sample into the glide the gain is already below 1, so the block's first sample must
    // differ, which places the change exactly on the block's edge.
    EXPECT_NE (written.getSample (0, blockStart), input.getSample (0, blockStart));
    // Sample 80000 is 36044 samples, about 0.8 s, after the change, when the glide has settled:
    // -24 dB is a factor of about 0.063.
    EXPECT_NEAR (written.getSample (0, 80000), input.getSample (0, 80000) * juce::Decibels::decibelsToGain (-24.0f),
                 1.0e-4f);
}

// The two readable inputs differ in sample rate and channel count, and the unreadable one stands
// between them, so the third shows that neither a failure nor the first file's format carries
// over.
TEST (Render, ABatchWritesAFilePerInputAndSkipsOneItCannotRead)
{
    const auto folder = scratchFolder().getChildFile ("batch-out");
    // The folder does not exist when the batch starts, so the batch has to make it.
    folder.deleteRecursively();
    const auto a = writeWav ("batch-a.wav", signals::noise (2, 3 * 44100, 1), 44100.0);
    const auto bad = scratchFolder().getChildFile ("batch-bad.wav");
    bad.replaceWithText ("not audio");
    const auto c = writeWav ("batch-c.wav", signals::noise (1, 3 * 48000, 2), 48000.0);

    const auto options = parse (a.getFullPathName() + " " + bad.getFullPathName() + " " + c.getFullPathName() + " -o " +
                                folder.getFullPathName() + " --tempo 240 --set bars=0 --seconds 0.5 --quiet");
    ASSERT_TRUE (render::isBatch (options));
    juce::StringArray lines;
    // The callback receives one line per input, in input order and even with --quiet, so lines[1]
    // is the unreadable second input.
    const auto batch = render::runBatch (options, [&lines] (const juce::String& line) { lines.add (line); });
    EXPECT_EQ (batch.written, 2);
    EXPECT_EQ (batch.failed, 1);
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[0].startsWith ("[1/3] ")) << lines[0];
    EXPECT_TRUE (lines[1].contains ("batch-bad.wav: failed: cannot read")) << lines[1];
    // Half a second at 44100 Hz. The failed input counts in batch.failed but must leave nothing in
    // the folder.
    EXPECT_EQ (readWav (folder.getChildFile ("batch-a.wav")).getNumSamples(), 22050);
    EXPECT_EQ (readWav (folder.getChildFile ("batch-c.wav")).getNumChannels(), 1);
    EXPECT_FALSE (folder.getChildFile ("batch-bad.wav").exists());

    // An output folder makes a batch of one input too.
    EXPECT_TRUE (render::isBatch (parse (a.getFullPathName() + " -o " + folder.getFullPathName())));
    // One input with an output path ending in .wav is a plain render, not a batch.
    EXPECT_FALSE (
        render::isBatch (parse (a.getFullPathName() + " -o " + folder.getChildFile ("x.wav").getFullPathName())));
}

TEST (Render, RefusesAnOutputThatIsAnInputAndWritesNothing)
{
    const auto folder = freshFolder ("clash");
    // Long enough for the 2 s capture at the settings added below, so a refusal cannot be mistaken
    // for an input that is too short.
    const auto audio = signals::noise (2, 3 * 44100, 40);
    const auto a = writeWav ("clash/a.wav", audio, 44100.0);
    const auto b = writeWav ("clash/b.wav", audio, 44100.0);
    folder.getChildFile ("other").createDirectory();
    // Shares the name a.wav with the input above it. In a batch of both, the output of this one
    // would be clash/a.wav, which is the second input and would be overwritten before its turn.
    const auto otherA = writeWav ("clash/other/a.wav", audio, 44100.0);
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_TRUE (a.createSymbolicLink (link, true));
    const auto linkedFolder = scratchFolder().getChildFile ("clash-link");
    // Removes a link left by a run that stopped before the end of this test. The link lies beside
    // the clash folder and not in it, so contentsOf does not meet a link that leads back to the
    // folder it is listing.
    linkedFolder.deleteFile();
    ASSERT_TRUE (folder.createSymbolicLink (linkedFolder, true));
    const auto state = folder.getChildFile ("s.state");
    ASSERT_EQ (runRenderer ({ "--save-state", state.getFullPathName() }).status, 0);

    const auto path = [&folder] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    const std::vector<juce::StringArray> cases = {
        { a.getFullPathName(), "-o", a.getFullPathName() },                                   // itself
        { a.getFullPathName(), "-o", path ("other/../a.wav") },                               // by another path
        { a.getFullPathName(), "-o", link.getFullPathName() },                                // through a link
        { a.getFullPathName(), "-o", linkedFolder.getChildFile ("a.wav").getFullPathName() }, // a linked folder
        { b.getFullPathName(), "-o", folder.getFullPathName() },                              // a batch of one
        { otherA.getFullPathName(), a.getFullPathName(), "-o", folder.getFullPathName() },    // a batch's first output
        { a.getFullPathName(), "-o", path ("out.wav"), "--save-state", a.getFullPathName() }, // the state over audio
        { a.getFullPathName(), "-o", state.getFullPathName(), "--state", state.getFullPathName() },
    };
    // Taken once, before the first case, so damage done by one case also fails the ones after it.
    // File contents count, not just names.
    const auto before = contentsOf (folder);
    // Copied on purpose, since the render settings are added to each case's arguments.
    for (auto arguments : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        // A render that would succeed, were its output allowed.
        arguments.addArray ({ "--tempo", "240", "--set", "bars=0", "--seconds", "0.5" });
        const auto run = runRenderer (arguments);
        // In these tests status 2 means the command was refused before rendering, while 1 means
        // that an input failed.
        EXPECT_EQ (run.status, 2) << run.printed;
        EXPECT_TRUE (run.printed.contains ("is the input")) << run.printed;
        EXPECT_TRUE (contentsOf (folder) == before);
    }

    // Saving over the state that was read is an edit of it, not a loss.
    auto edited = runRenderer (
        { "--state", state.getFullPathName(), "--set", "stretch=8", "--save-state", state.getFullPathName() });
    EXPECT_EQ (edited.status, 0) << edited.printed;
    // Deletes the link itself and not the folder it points to.
    linkedFolder.deleteFile();
}

TEST (Render, ADamagedOrTruncatedInputIsReportedAndTheBatchGoesOn)
{
    const auto folder = freshFolder ("damaged");
    // The readable files come first and last, with the three damaged ones between, so the last one
    // shows that the batch goes on.
    const auto good = writeWav ("damaged/good.wav", signals::noise (2, 3 * 44100, 41), 44100.0);
    const auto later = writeWav ("damaged/later.wav", signals::noise (1, 3 * 44100, 42), 44100.0);

    // Headers whose data chunk claims 0xFFFFFFF0 bytes in a 4 KB file, as
    // 16-bit integers and as 32-bit floats.
    const auto claimingHuge = [&folder] (const char* name, int bits)
    {
        juce::MemoryBlock bytes;
        {
            // The inner scope ends the writer before the bytes are used; its destructor completes
            // the header and the stream hands its data to the block.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 2, bits, {}, 0));
            writer->writeFromAudioSampleBuffer (signals::noise (2, 2000, 43), 0, 2000);
        }
        // 2000 stereo samples take at least 8000 bytes even at 16 bits, so 4096 bytes can be
        // copied and the cut falls inside the audio, after the headers.
        juce::MemoryBlock data (bytes.getData(), 4096);
        // The first 12 bytes are the RIFF header, and chunks follow. The bound leaves room for a
        // chunk's 4-byte name and the 4-byte size after it, so the write below stays in the block.
        for (size_t at = 12; at + 8 <= data.getSize(); ++at)
            if (std::memcmp (static_cast<const char*> (data.getData()) + at, "data", 4) == 0)
            {
                // WAV sizes are little-endian, so the bytes are swapped on a big-endian machine
                // only. The claim is nearly 4 GiB; at 4 bytes per 16-bit stereo frame that is
                // about 1.07 billion frames, or over 8 GiB once held as floats, which the memory
                // limit refuses.
                const juce::uint32 claim = juce::ByteOrder::swapIfBigEndian (0xFFFFFFF0u);
                std::memcpy (static_cast<char*> (data.getData()) + at + 4, &claim, 4);
                break;
            }
        const auto file = folder.getChildFile (name);
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    };
    const auto huge16 = claimingHuge ("huge16.wav", 16);
    const auto huge32 = claimingHuge ("huge32.wav", 32);
    juce::MemoryBlock whole;
    good.loadFileAsData (whole);
    const auto cut = folder.getChildFile ("cut.wav");
    // Keeps a valid header that promises about 1 MB of samples (132300 * 2 channels * 4 bytes) in
    // a file of 1000 bytes.
    cut.replaceWithData (whole.getData(), 1000);

    const auto out = folder.getChildFile ("out");
    const auto run = runRenderer ({ good.getFullPathName(), huge16.getFullPathName(), huge32.getFullPathName(),
                                    cut.getFullPathName(), later.getFullPathName(), "-o", out.getFullPathName(),
                                    "--tempo", "240", "--set", "bars=0", "--seconds", "0.5" },
                                  true);
    // One failed input is enough for status 1, although two files were rendered.
    EXPECT_EQ (run.status, 1) << run.printed;
    EXPECT_TRUE (run.printed.contains ("2 of 5 files rendered, 3 failed")) << run.printed;
    for (const auto* name : { "huge16.wav", "huge32.wav", "cut.wav" })
    {
        EXPECT_TRUE (run.printed.contains (juce::String (name) + ": failed: ")) << name << "\n" << run.printed;
        EXPECT_FALSE (out.getChildFile (name).exists()) << name;
    }
    // Counts lines, not a single match, so that each of the three files must get this diagnosis
    // and none may fail for another reason such as memory.
    int damaged = 0;
    for (const auto& line : juce::StringArray::fromLines (run.printed))
        damaged += line.contains ("is truncated or damaged") ? 1 : 0;
    EXPECT_EQ (damaged, 3) << run.printed;
    EXPECT_EQ (readWav (out.getChildFile ("good.wav")).getNumSamples(), 22050);
    EXPECT_EQ (readWav (out.getChildFile ("later.wav")).getNumSamples(), 22050);

    // Alone, a truncated input fails the same way and leaves no output.
    const auto single = folder.getChildFile ("single.wav");
    const auto alone = runRenderer ({ cut.getFullPathName(), "-o", single.getFullPathName() }, true);
    EXPECT_EQ (alone.status, 1);
    EXPECT_TRUE (alone.printed.contains ("is truncated or damaged")) << alone.printed;
    EXPECT_FALSE (single.exists());
}

TEST (Render, ACaptureAskedForInTheFirstBlockStartsThere)
{
    // 2 bars at 240 are 2 s: a capture from sample 0 is ready with sample
    // 88199, the first one written. Manual starts at once; Host at the bar
    // line at 0.
    const auto input = signals::noise (2, 5 * 44100, 44);
    const auto in = writeWav ("first-block-in.wav", input, 44100.0);
    const auto out = scratchFolder().getChildFile ("first-block-out.wav");
    // 0.005 s is about sample 220, inside the first block of 333, so it must act like 0. In the
    // last case writing ends at sample 99223, before the second capture's moment at 110250, so the
    // first capture alone decides where the file starts.
    const char* const cases[] = {
        "--set trigger=1 --capture-at 0",
        "--set trigger=1 --capture-at 0.005",
        "--set trigger=0 --capture-at 0",
        "--set trigger=0 --capture-at 0.005",
        "--set trigger=1 --capture-at 0 --capture-at 2.5",
    };
    for (const char* line : cases)
    {
        SCOPED_TRACE (line);
        // Otherwise a render that wrote nothing could pass on the file of the case before.
        out.deleteFile();
        auto arguments = juce::StringArray::fromTokens (line, " ", "");
        arguments.addArray ({ in.getFullPathName(), "-o", out.getFullPathName(), "--tempo", "240", "--set", "bars=0",
                              "--set", "mix=0", "--seconds", "0.25", "--block", "333" });
        const auto run = runRenderer (arguments);
        ASSERT_EQ (run.status, 0) << run.printed;
        const auto written = readWav (out);
        ASSERT_EQ (written.getNumSamples(), 11025);
        for (int i = 0; i < written.getNumSamples(); ++i)
            ASSERT_EQ (written.getSample (0, i), input.getSample (0, 88199 + i)) << i;
    }
}

TEST (Render, ABatchRefusesAGrabItCannotHonourAndSavesItsStateOnce)
{
    const auto folder = freshFolder ("batch-options");
    const auto a = writeWav ("batch-options/a.wav", signals::noise (2, 3 * 44100, 45), 44100.0);
    const auto b = writeWav ("batch-options/b.wav", signals::noise (2, 3 * 44100, 46), 44100.0);
    const auto out = folder.getChildFile ("out");
    const auto state = folder.getChildFile ("s.state");
    const auto grabs = folder.getChildFile ("g");
    // Shared by the refused runs and the accepted one, so the options added to it are what makes
    // the difference.
    const juce::StringArray common{ a.getFullPathName(),
                                    b.getFullPathName(),
                                    "-o",
                                    out.getFullPathName(),
                                    "--tempo",
                                    "240",
                                    "--set",
                                    "bars=0",
                                    "--seconds",
                                    "0.5",
                                    "--set",
                                    "stretch=8" };

    // A grab is of one input's end: refused, and nothing is written.
    for (const auto& extra : { juce::StringArray{ "--grab", "8", "--grab-dir", grabs.getFullPathName() },
                               juce::StringArray{ "--grab", "8", "--save-state", state.getFullPathName() } })
    {
        auto arguments = common;
        arguments.addArray (extra);
        const auto run = runRenderer (arguments);
        EXPECT_EQ (run.status, 2) << run.printed;
        EXPECT_TRUE (run.printed.contains ("--grab")) << run.printed;
        // The folder was emptied at the start and these runs come before the accepted one, so none
        // of the three may exist yet, not even as an empty output folder.
        EXPECT_FALSE (out.exists() || state.exists() || grabs.exists());
    }

    // The state the options give is saved once, as a single run saves it.
    auto arguments = common;
    arguments.addArray ({ "--save-state", state.getFullPathName() });
    const auto run = runRenderer (arguments);
    ASSERT_EQ (run.status, 0) << run.printed;
    EXPECT_TRUE (out.getChildFile ("a.wav").existsAsFile() && out.getChildFile ("b.wav").existsAsFile());
    const auto single = folder.getChildFile ("single.state");
    // Given neither inputs nor tempo nor length, only the two settings, and still expected to save
    // the same bytes: the state must not depend on what was rendered.
    ASSERT_EQ (
        runRenderer ({ "--set", "bars=0", "--set", "stretch=8", "--save-state", single.getFullPathName() }).status, 0);
    juce::MemoryBlock saved, expected;
    ASSERT_TRUE (state.loadFileAsData (saved));
    single.loadFileAsData (expected);
    EXPECT_EQ (saved, expected);

    // One input rendered into a folder grabs as a single run does.
    const auto one = runRenderer ({ a.getFullPathName(), "-o", out.getFullPathName(), "--tempo", "240", "--set",
                                    "bars=0", "--seconds", "9", "--grab", "8", "--grab-dir", grabs.getFullPathName() });
    EXPECT_EQ (one.status, 0) << one.printed;
    // Exactly one, which also confirms that the refused runs above left no grab. The 9 s render is
    // longer than the 8 s asked for, so the grab can be filled.
    EXPECT_EQ (grabs.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 1);
}

TEST (Render, ARateOutsideTheRangeIsNamedWithTheRange)
{
    // One rate just below the range and one above it.
    for (const double rate : { 7999.0, 400000.0 })
    {
        // 24000 samples are about 3 s at the lower rate and 0.06 s at the higher, both shorter
        // than the default 8 s capture. The message expected below is about the rate, so the rate
        // has to be looked at before the length.
        const auto in = writeWav ("rate-in.wav", signals::noise (1, 3 * 8000, 47), rate);
        const auto out = scratchFolder().getChildFile ("rate-out.wav");
        out.deleteFile();
        const auto run = runRenderer ({ in.getFullPathName(), "-o", out.getFullPathName() });
        EXPECT_EQ (run.status, 1);
        EXPECT_TRUE (run.printed.contains ("has a sample rate of " + juce::String (rate, 0) + " Hz")) << run.printed;
        EXPECT_TRUE (run.printed.contains ("8000 to 384000 Hz")) << run.printed;
        EXPECT_FALSE (out.exists());
    }
}

// --preset takes a factory preset's name (letter case aside), a user
// preset's name, or a preset file; an unknown or damaged one is refused with
// the near names or the file's fault.
TEST (Render, APresetIsFoundByNameOrFile)
{
    // Takes the arguments as a list, because preset names hold spaces that parse would split.
    const auto parseList = [] (const juce::StringArray& arguments) { return render::parseArguments (arguments); };

    const auto factory = parseList ({ "--preset", "frozen glass", "-o", "x.wav" });
    ASSERT_TRUE (factory.error.isEmpty()) << factory.error;
    ASSERT_TRUE (factory.options.preset.has_value());
    EXPECT_EQ (factory.options.presetName, "Frozen Glass");
    // The name comes back in the preset's own spelling, not as typed, and this flag tells a
    // factory preset from a user's.
    EXPECT_FALSE (factory.options.presetIsUser);
    EXPECT_EQ ((*factory.options.preset)[params::freeze], 1.0f);

    auto values = presets::factoryValues (0);
    values[params::stretch] = 5.5f;
    const auto folder = presets::userFolder();
    // A run that stopped early may have left this preset, and saving with Existing::refuse would
    // then fail.
    presets::deletePreset ("Mine Slow", folder);
    ASSERT_TRUE (presets::savePreset ("Mine Slow", values, presets::Existing::refuse, folder).ok);
    const auto user = parseList ({ "--preset", "mine slow", "-o", "x.wav" });
    ASSERT_TRUE (user.error.isEmpty()) << user.error;
    EXPECT_EQ (user.options.presetName, "Mine Slow");
    EXPECT_TRUE (user.options.presetIsUser);
    EXPECT_EQ ((*user.options.preset)[params::stretch], 5.5f);

    const auto file = scratchFolder().getChildFile ("friend.solvarpreset");
    // Gives one value only. The others stay without a value, which lets applying the preset leave
    // those parameters alone.
    ASSERT_TRUE (file.replaceWithText ("{ \"format\": 1, \"values\": { \"grain\": 42 } }"));
    const auto byFile = parseList ({ "--preset", file.getFullPathName(), "-o", "x.wav" });
    ASSERT_TRUE (byFile.error.isEmpty()) << byFile.error;
    EXPECT_EQ (byFile.options.presetName, "friend");
    EXPECT_EQ ((*byFile.options.preset)[params::grain], 42.0f);
    EXPECT_FALSE ((*byFile.options.preset)[params::stretch].has_value()); // kept as it is

    const auto near = parseList ({ "--preset", "Frozn Glas", "-o", "x.wav" });
    EXPECT_TRUE (near.error.contains ("no preset named 'Frozn Glas'")) << near.error;
    EXPECT_TRUE (near.error.contains ("did you mean Frozen Glass")) << near.error;
    const auto nearUser = parseList ({ "--preset", "Mine Slw", "-o", "x.wav" });
    EXPECT_TRUE (nearUser.error.contains ("Mine Slow")) << nearUser.error;

    const auto damaged = scratchFolder().getChildFile ("cut.solvarpreset");
    // Ends in the middle of a number, as a file does when writing it was interrupted. The error
    // has to name the file and its fault, not offer similar preset names.
    ASSERT_TRUE (damaged.replaceWithText ("{ \"format\": 1, \"values\": { \"grain\": 4"));
    const auto refused = parseList ({ "--preset", damaged.getFullPathName(), "-o", "x.wav" });
    EXPECT_TRUE (refused.error.contains (damaged.getFullPathName())) << refused.error;
    EXPECT_TRUE (refused.error.contains ("not a complete preset file")) << refused.error;

    // The preset file is read, never written over.
    const auto clash = parseList ({ "--preset", file.getFullPathName(), "--save-state", file.getFullPathName() });
    // Parsing accepts the clash; it is outputThatIsAnInput that finds it, returning text when an
    // output is also an input. Here the preset file counts as an input and the saved state as an
    // output.
    ASSERT_TRUE (clash.error.isEmpty()) << clash.error;
    EXPECT_TRUE (render::outputThatIsAnInput (clash.options).isNotEmpty());
    presets::deletePreset ("Mine Slow", folder);
}

// The preset comes after --state and before --set and --at, and leaves the
// capture settings and gains alone; the state remembers the preset.
TEST (Render, APresetAppliesAfterTheStateAndBeforeSet)
{
    const auto before = scratchFolder().getChildFile ("before-preset.state");
    // The values serve two purposes: stretch 2 must give way to the preset, while outGain -6 and
    // bars 2 must outlast it.
    ASSERT_TRUE (
        render::run (parse ("--set outGain=-6 --set bars=2 --set stretch=2 --save-state " + before.getFullPathName()))
            .error.isEmpty());
    const auto after = scratchFolder().getChildFile ("after-preset.state");
    const juce::StringArray arguments{ "--state",      before.getFullPathName(),
                                       "--preset",     "Cathedral Wash",
                                       "--set",        "reverb=20",
                                       "--save-state", after.getFullPathName() };
    const auto parsed = render::parseArguments (arguments);
    ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
    ASSERT_TRUE (render::run (parsed.options).error.isEmpty());

    juce::MemoryBlock state;
    ASSERT_TRUE (after.loadFileAsData (state));
    // Loads the result into a real processor, so the values are checked as a host would get them
    // and not as text in the file.
    SolvarProcessor processor;
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    const auto wanted = presets::factoryValues (*presets::findFactory ("Cathedral Wash"));
    EXPECT_NEAR (getParameter (processor, ids::stretch), *wanted[params::stretch],
                 1.0e-3f); // the preset's, not the state's
    EXPECT_NEAR (getParameter (processor, ids::diffuse), *wanted[params::diffuse], 1.0e-3f);
    EXPECT_NEAR (getParameter (processor, ids::reverb), 20.0f, 1.0e-3f);  // --set after it
    EXPECT_NEAR (getParameter (processor, ids::outGain), -6.0f, 1.0e-3f); // the workflow stays
    EXPECT_NEAR (getParameter (processor, ids::bars), 2.0f, 1.0e-3f);
    EXPECT_EQ (processor.presetStatus().name, "Cathedral Wash");
    // The preset's name is kept, but reverb was set to 20 after it was applied, so the state must
    // also say that the values have moved away from it.
    EXPECT_TRUE (processor.presetStatus().changed);
}

// --list-presets prints the factory presets under their categories, then the
// user's, an unreadable one marked as such.
TEST (Render, ListsThePresetsByCategory)
{
    const auto folder = presets::userFolder();
    // Saved before the renderer starts, because the child process reads the same user folder.
    // Overwriting is allowed so that a leftover from a stopped run does no harm.
    ASSERT_TRUE (
        presets::savePreset ("Listed One", presets::factoryValues (2), presets::Existing::overwrite, folder).ok);
    ASSERT_TRUE (presets::presetFile ("Broken", folder).replaceWithText ("{ \"format\": 99 }"));
    const auto run = runRenderer ({ "--list-presets" });
    EXPECT_EQ (run.status, 0) << run.printed;
    const auto& text = run.printed;
    // A heading that is missing gives -1 and cannot be greater than this start value, so one loop
    // checks both that the headings are there and that they come in the order of
    // presets::categories.
    int previous = -1;
    for (const auto* category : presets::categories)
    {
        const int at = text.indexOf (juce::String (category) + ":\n");
        EXPECT_GT (at, previous) << category;
        previous = at;
    }
    for (const auto& row : presets::factory)
    {
        // The two leading spaces and the line end make this match a whole line, so a name that is
        // only the start of a longer one is not taken for it.
        const int name = text.indexOf ("  " + juce::String (row.name) + "\n");
        EXPECT_GT (name, text.indexOf (juce::String (row.category) + ":\n")) << row.name;
    }
    EXPECT_GT (text.indexOf ("  Listed One\n"), text.indexOf ("Your presets"));
    EXPECT_TRUE (text.contains ("  Broken (unreadable: ")) << text;
    // The folder outlasts the test, and presets left here would show up in later listings and name
    // searches.
    presets::deletePreset ("Listed One", folder);
    presets::deletePreset ("Broken", folder);
}
