#include "Render.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
juce::File scratchFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("render-test");
    folder.createDirectory();
    return folder;
}

juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
{
    const auto file = scratchFolder().getChildFile (name);
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (file), rate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    if (rate != nullptr)
        *rate = reader->sampleRate;
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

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
    ASSERT_EQ (o.settings.size(), 2u);
    EXPECT_EQ (o.settings[0].first, "stretch");
    EXPECT_EQ (o.settings[0].second, 8.0f);
    EXPECT_EQ (o.seconds.value_or (0.0), 3.0);
    EXPECT_EQ (o.block, 64);
    EXPECT_TRUE (o.includeCapture && o.quiet);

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
    EXPECT_DOUBLE_EQ (result.captureSeconds, 2.0);
    double readRate = 0.0;
    auto written = readWav (out, &readRate);
    EXPECT_EQ (readRate, rate);
    ASSERT_EQ (written.getNumSamples(), static_cast<int> (1.5 * rate));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < written.getNumSamples(); ++i)
        {
            const float want = 88199 + i < input.getNumSamples() ? input.getSample (ch, 88199 + i) : 0.0f;
            ASSERT_EQ (written.getSample (ch, i), want) << ch << " " << i;
        }

    options.includeCapture = true;
    result = render::run (options);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    written = readWav (out);
    for (int i = 0; i < written.getNumSamples(); ++i)
        ASSERT_EQ (written.getSample (0, i), input.getSample (0, i)) << i;
}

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
    for (int ch = 0; ch < renders[0].getNumChannels(); ++ch)
        EXPECT_EQ (std::memcmp (renders[0].getReadPointer (ch), renders[1].getReadPointer (ch),
                                sizeof (float) * static_cast<size_t> (renders[0].getNumSamples())),
                   0)
            << "channel " << ch;
    EXPECT_GT (renders[0].getMagnitude (0, renders[0].getNumSamples()), 0.01f);
}

TEST (Render, FailuresLeaveNoFileBehind)
{
    const auto shortInput = writeWav ("short.wav", signals::sine (2, 48000, 220.0, 48000.0), 48000.0);
    const auto garbage = scratchFolder().getChildFile ("garbage.wav");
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
        out.deleteFile();
        const auto result = render::run (parse (line));
        EXPECT_FALSE (result.error.isEmpty()) << line;
        EXPECT_FALSE (out.exists()) << line;
    }
}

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
    const std::string text (static_cast<const char*> (a.getData()) + 8, a.getSize() - 8);
    EXPECT_NE (text.find ("id=\"stretch\" value=\"16"), std::string::npos);
    EXPECT_NE (text.find ("id=\"spaceType\" value=\"2"), std::string::npos);
}

TEST (Render, GrabWritesTheLastSecondsPlayed)
{
    const auto in = writeWav ("grab-in.wav", signals::noise (2, 3 * 48000, 12), 48000.0);
    const auto out = scratchFolder().getChildFile ("grab-out.wav");
    const auto grabs = scratchFolder().getChildFile ("grabs");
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
    const int offset = written.getNumSamples() - grab.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < grab.getNumSamples(); i += 7)
            ASSERT_EQ (grab.getSample (ch, i), written.getSample (ch, offset + i)) << ch << " " << i;

    EXPECT_FALSE (
        render::parseArguments (juce::StringArray::fromTokens ("-o x.wav --grab 10", " ", "")).error.isEmpty());
}

TEST (Render, AutomationAndCapturesLandOnTheBlockThatHoldsTheirMoment)
{
    const double rate = 44100.0;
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
    for (int i = 0; i < written.getNumSamples(); ++i)
        ASSERT_EQ (written.getSample (1, i), input.getSample (1, blockStart + 88199 + i)) << i;

    // The output gain set at 1 s: untouched before that block, gliding from its first sample.
    result = render::run (parse (in + " -o " + out.getFullPathName() +
                                 " --tempo 240 --set bars=0 --set mix=0 --include-capture --seconds 2 --block 333 "
                                 "--at 1.0 outGain=-24 --at 0.2 mix=0"));
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    written = readWav (out);
    for (int i = 0; i < blockStart; ++i)
        ASSERT_EQ (written.getSample (0, i), input.getSample (0, i)) << i;
    EXPECT_NE (written.getSample (0, blockStart), input.getSample (0, blockStart));
    EXPECT_NEAR (written.getSample (0, 80000), input.getSample (0, 80000) * juce::Decibels::decibelsToGain (-24.0f),
                 1.0e-4f);
}

TEST (Render, ABatchWritesAFilePerInputAndSkipsOneItCannotRead)
{
    const auto folder = scratchFolder().getChildFile ("batch-out");
    folder.deleteRecursively();
    const auto a = writeWav ("batch-a.wav", signals::noise (2, 3 * 44100, 1), 44100.0);
    const auto bad = scratchFolder().getChildFile ("batch-bad.wav");
    bad.replaceWithText ("not audio");
    const auto c = writeWav ("batch-c.wav", signals::noise (1, 3 * 48000, 2), 48000.0);

    const auto options = parse (a.getFullPathName() + " " + bad.getFullPathName() + " " + c.getFullPathName() + " -o " +
                                folder.getFullPathName() + " --tempo 240 --set bars=0 --seconds 0.5 --quiet");
    ASSERT_TRUE (render::isBatch (options));
    juce::StringArray lines;
    const auto batch = render::runBatch (options, [&lines] (const juce::String& line) { lines.add (line); });
    EXPECT_EQ (batch.written, 2);
    EXPECT_EQ (batch.failed, 1);
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[0].startsWith ("[1/3] ")) << lines[0];
    EXPECT_TRUE (lines[1].contains ("batch-bad.wav: failed: cannot read")) << lines[1];
    EXPECT_EQ (readWav (folder.getChildFile ("batch-a.wav")).getNumSamples(), 22050);
    EXPECT_EQ (readWav (folder.getChildFile ("batch-c.wav")).getNumChannels(), 1);
    EXPECT_FALSE (folder.getChildFile ("batch-bad.wav").exists());

    // An output folder makes a batch of one input too.
    EXPECT_TRUE (render::isBatch (parse (a.getFullPathName() + " -o " + folder.getFullPathName())));
    EXPECT_FALSE (
        render::isBatch (parse (a.getFullPathName() + " -o " + folder.getChildFile ("x.wav").getFullPathName())));
}
