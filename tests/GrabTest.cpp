/*
 * Checks a ring that keeps the last seconds of played audio, and the WAV files written from it.
 * Most tests fill the ring with a count or ramp, so that a sample's value tells which frame it was
 * and a wrong offset, gap or seam shows at once. The file tests then read the result back twice:
 * through JUCE's reader for the audio and metadata, and through a separate chunk parser for the
 * tempo, meter and beat count. Others drive a whole processor through a simulated host. The last
 * ones interfere with a copy in progress, by restart, overwrite or prepare, where a copy must come
 * back whole or empty.
 */
#include "dsp/GrabHistory.h"
#include "helpers/HostSim.h"
#include "helpers/Signals.h"
#include "vosk/SettingsFile.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <thread>

namespace
{
// Writes a counting signal: frame k holds k (left) and -k (right), so a copy shows what it took.
void playCounting (solvar::GrabHistory& history, int64_t frames, int block, bool mono = false)
{
    std::vector<float> left (static_cast<size_t> (block)), right (static_cast<size_t> (block));
    for (int64_t done = 0; done < frames; done += block)
    {
        // The last block is cut to what is left: 2205123 frames in blocks of 1000 end with one of
        // 123, so the count stops exactly at the requested frame.
        const int n = static_cast<int> (std::min<int64_t> (block, frames - done));
        for (int i = 0; i < n; ++i)
        {
            // A float holds whole numbers exactly up to 16777216, far above the largest count used
            // here, so the tests can compare frames for equality.
            left[static_cast<size_t> (i)] = static_cast<float> (done + i);
            right[static_cast<size_t> (i)] = -static_cast<float> (done + i);
        }
        history.write (left.data(), mono ? nullptr : right.data(), n);
    }
}

// Returns a path with nothing at it: whatever an earlier run left is deleted and no folder is
// made, so the code under test has to create it. Calling it again with the same name wipes the
// previous result, so a file must be read before the next call.
juce::File scratch (const juce::String& name)
{
    auto folder =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("grab-test").getChildFile (name);
    folder.deleteRecursively();
    return folder;
}

// If no reader can be made, the buffer is empty and rate keeps the caller's value, so the failure
// shows up as a frame count of 0.
juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the true argument has JUCE delete the stream if
    // the reader cannot be opened.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

TEST (GrabHistory, CopiesExactlyTheLastSecondsAcrossTheWrap)
{
    const double rate = 44100.0;
    solvar::GrabHistory history;
    history.prepare (rate);
    EXPECT_EQ (history.length(), static_cast<int> (36 * rate));
    EXPECT_EQ (history.copyLast (8.0).getNumSamples(), 0); // nothing played yet

    // 50 s of playing wraps the 36 s ring.
    const auto played = static_cast<int64_t> (50 * rate) + 123;
    // The ring holds 1587600 frames and 2205123 are played, so at least the first 617523 must have
    // been overwritten by the time of the copies.
    playCounting (history, played, 1000);
    EXPECT_DOUBLE_EQ (history.secondsAvailable(), 32.0);

    for (double seconds : { 8.0, 16.0, 32.0, 64.0 })
    {
        SCOPED_TRACE (seconds);
        const auto copy = history.copyLast (seconds);
        // A request for 64 s is cut to 32 s, or 1411200 frames. The ring is 4 s longer than the
        // longest copy, which leaves the writer room to go on while a copy is taken.
        const auto expected = static_cast<int> (std::min (seconds, 32.0) * rate);
        ASSERT_EQ (copy.getNumSamples(), expected);
        for (int i = 0; i < copy.getNumSamples(); i += 997)
        {
            // The value expected is the frame's index since playing began. For 8 s the copy starts
            // at 2205123 - 352800 = 1852323.
            const auto frame = static_cast<float> (played - expected + i);
            ASSERT_EQ (copy.getSample (0, i), frame);
            ASSERT_EQ (copy.getSample (1, i), -frame);
        }
        // Steps of 997 miss the final frame in each of these lengths, so the newest one is checked
        // by itself.
        EXPECT_EQ (copy.getSample (0, expected - 1), static_cast<float> (played - 1));
    }
    EXPECT_EQ (history.copyLast (8.0).getNumSamples(), 352800);

    // Right after a restart only what has played since is offered.
    history.restart();
    // A null right channel stands for mono, and both channels of the copy must then hold the same
    // signal. The 1000 frames also end in a partial block, of 232.
    playCounting (history, 1000, 256, true);
    const auto mono = history.copyLast (16.0);
    ASSERT_EQ (mono.getNumSamples(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (mono.getSample (1, i), mono.getSample (0, i));
}

TEST (GrabFile, WritesTheExactFloatsWithDistinctNamesAndFallsBack)
{
    // The peak of 1.7 lies above full scale, so a file that clipped or stored integers would not
    // compare equal. The phase offset between the channels would expose a swap.
    juce::AudioBuffer<float> buffer (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48000; ++i)
            buffer.setSample (ch, i, std::sin (static_cast<float> (i) * 0.01f + static_cast<float> (ch)) * 1.7f);

    const auto folder = scratch ("music");
    // juce::Time counts months from 0, so the 11 here is December and appears as 12 in the name.
    const auto name = solvar::grabFileName (juce::Time (2026, 11, 16, 9, 5, 7));
    EXPECT_EQ (name, "SOLVAR grab 2026-12-16 09.05.07");

    const auto first = solvar::writeGrabFile (buffer, 48000.0, folder, name);
    // The same name a second time must leave the first file alone and take a numbered name next to
    // it.
    const auto second = solvar::writeGrabFile (buffer, 48000.0, folder, name);
    EXPECT_EQ (first.getFileName(), name + ".wav");
    EXPECT_EQ (second.getFileName(), name + "_2.wav");

    double rate = 0.0;
    const auto back = readWav (first, rate);
    EXPECT_EQ (rate, 48000.0);
    ASSERT_EQ (back.getNumChannels(), 2);
    ASSERT_EQ (back.getNumSamples(), 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (back.getSample (ch, i), buffer.getSample (ch, i)); // above full scale too

    // A folder that cannot be made (its parent is a file): the temporary folder takes it.
    const auto blocker = scratch ("blocked");
    // The blocker has to be a plain file, so only its parent folder is created before the text is
    // written.
    blocker.getParentDirectory().createDirectory();
    blocker.replaceWithText ("not a folder");
    const auto fallback = solvar::writeGrabFile (buffer, 48000.0, blocker.getChildFile ("SOLVAR Grabs"), name);
    EXPECT_TRUE (fallback.existsAsFile());
    // isAChildOf accepts any depth, so the file may sit in a subfolder of the temporary folder.
    EXPECT_TRUE (fallback.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));

    // Both unwritable: an empty result and no file anywhere.
    const auto tmp = juce::String (std::getenv ("TMPDIR"));
    ::setenv ("TMPDIR", blocker.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    // TMPDIR now points below a plain file as well, so neither the requested folder nor the
    // fallback can be created. The suffix on the name sets this attempt apart from the successful
    // writes before it.
    const auto nothing =
        solvar::writeGrabFile (buffer, 48000.0, blocker.getChildFile ("SOLVAR Grabs"), name + " again");
    ::setenv ("TMPDIR", tmp.toRawUTF8(), 1);
    EXPECT_EQ (nothing, juce::File());
    juce::Array<juce::File> found;
    // The search goes through all of the home folder, where the scratch folders are, so a partly
    // written file left there would be found too.
    juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .findChildFiles (found, juce::File::findFiles, true, "*again*");
    EXPECT_TRUE (found.isEmpty());
}

TEST (GrabFile, ProcessorGrabsWhatItPlayedWhileReadyAndRolling)
{
    for (int channels : { 2, 1 })
    {
        SolvarProcessor processor;
        setParameter (processor, ids::trigger, 1.0f);
        setParameter (processor, ids::bars, 0.0f);
        setParameter (processor, ids::mix, 50.0f);
        HostSim host (processor, 48000.0, 512, channels);
        // At 240 BPM a bar of 4/4 lasts 1 s, so the 96000 samples of the first run are two such
        // bars, the length of the capture.
        host.playHead.bpm = 240.0;
        processor.getPublished().captureRequest.store (true);
        host.run (signals::noise (channels, 96000, 1));
        // Nothing is kept while recording: at most the block in which the capture became ready.
        EXPECT_LE (processor.grabSecondsAvailable(), 512.0 / 48000.0);

        const auto played = host.run (signals::noise (channels, 48000 * 3, 2));
        host.setPlaying (false);
        host.run (signals::noise (channels, 48000, 3)); // stopped: the history pauses
        // Had the stopped second been kept, this would be near 4 s. The tolerance is one block of
        // 512 samples, since the capture can become ready inside a block.
        EXPECT_NEAR (processor.grabSecondsAvailable(), 3.0, 512.0 / 48000.0);

        const auto file = processor.writeGrabFile (8.0, scratch ("processor"));
        ASSERT_TRUE (file.existsAsFile());
        double rate = 0.0;
        const auto back = readWav (file, rate);
        ASSERT_EQ (back.getNumChannels(), 2);
        // The file ends with the last block played while rolling.
        const int n = back.getNumSamples();
        // 8 s were asked for but only about 3 s exist, so the file is shorter than the request: at
        // least 143488 frames.
        ASSERT_GE (n, 48000 * 3 - 512);
        for (int i = 1; i <= 1000; ++i)
        {
            // Compared from the end backwards, because the first frame kept can shift by up to a
            // block while the last one is fixed. The reference is the host's output and not its
            // input: the file must hold what the processor played.
            ASSERT_EQ (back.getSample (0, n - i), played.getSample (0, played.getNumSamples() - i));
            // With a mono host, channels - 1 is 0, so the file's right channel is checked against
            // the only channel there was.
            ASSERT_EQ (back.getSample (1, n - i), played.getSample (channels - 1, played.getNumSamples() - i));
        }
    }
}

namespace
{
// The WAV "acid" chunk as a reader other than the framework's finds it: walking the RIFF chunks.
struct Acid
{
    bool found = false;
    juce::uint32 flags = 0, beats = 0;
    int numerator = 0, denominator = 0;
    float tempo = 0.0f;
};

// Leaves found false when the file is too short, is not RIFF/WAVE or has no complete acid chunk,
// so callers assert found before they trust the other fields.
Acid readAcid (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* bytes = static_cast<const char*> (data.getData());
    Acid acid;
    if (data.getSize() < 12 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return acid;
    // Chunks start after the 12-byte RIFF header, and each has a 4-byte id and a 4-byte length
    // before its data.
    for (size_t at = 12; at + 8 <= data.getSize();)
    {
        const auto length = juce::ByteOrder::littleEndianInt (bytes + at + 4);
        // The last field read ends at byte 24 of the chunk, so a shorter chunk, or one running
        // past the end of the file, is passed over and not read.
        if (std::memcmp (bytes + at, "acid", 4) == 0 && length >= 24 && at + 8 + length <= data.getSize())
        {
            const char* chunk = bytes + at + 8;
            acid.found = true;
            acid.flags = juce::ByteOrder::littleEndianInt (chunk);
            acid.beats = juce::ByteOrder::littleEndianInt (chunk + 12);
            // The denominator is stored before the numerator.
            acid.denominator = juce::ByteOrder::littleEndianShort (chunk + 16);
            acid.numerator = juce::ByteOrder::littleEndianShort (chunk + 18);
            // The tempo's bytes are put in the machine's order as an integer first, then copied
            // into the float bit for bit.
            const auto bits = juce::ByteOrder::littleEndianInt (chunk + 20);
            std::memcpy (&acid.tempo, &bits, 4);
        }
        // RIFF pads chunks of odd length with one byte that the length does not count: a length of
        // 25 moves on by 8 + 25 + 1 = 34.
        at += 8 + length + (length & 1u);
    }
    return acid;
}

juce::StringPairArray metadataOf (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    return reader != nullptr ? reader->metadataValues : juce::StringPairArray();
}
} // namespace

TEST (GrabFile, WholeBarsRoundToTheNearestBarThatFits)
{
    // Tempo counts quarters, so a bar lasts numerator * 4 / denominator * 60 / tempo seconds. For
    // 7/8 at 30 BPM that is 3.5 quarters of 2 s, or 7 s; 16 s is 2.29 such bars, which rounds to 2
    // and gives 14 s.
    struct Case
    {
        double tempo;
        int numerator, denominator;
        double seconds, want;
    };
    const Case cases[] = {
        { 120.0, 4, 4, 8.0, 8.0 },             // 4 bars exactly
        { 123.0, 4, 4, 8.0, 4 * 240.0 / 123 }, // 4.1 bars: 4
        { 140.0, 4, 4, 8.0, 5 * 240.0 / 140 }, // 4.67 bars: 5
        { 30.0, 7, 8, 16.0, 14.0 },            // 7 s bars: 2
        { 20.0, 4, 4, 8.0, 12.0 },             // less than a bar: one
        { 20.0, 4, 4, 32.0, 24.0 },            // 3 bars would be 36 s: 2
        { 20.0, 12, 4, 8.0, 8.0 },             // a 36 s bar never fits: the length chosen
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.tempo << " " << c.numerator << "/" << c.denominator << " " << c.seconds);
        const solvar::GrabTiming timing{ c.tempo, c.numerator, c.denominator, true };
        EXPECT_NEAR (timing.grabSeconds (c.seconds), c.want, 1.0e-9);
        const solvar::GrabTiming exact{ c.tempo, c.numerator, c.denominator, false };
        // Without whole bars the length must come back untouched, hence the exact comparison.
        EXPECT_EQ (exact.grabSeconds (c.seconds), c.seconds);
    }
}

TEST (GrabFile, CarriesTheTempoMeterAndBeatsForProgramsThatReadThem)
{
    solvar::GrabHistory history;
    history.prepare (48000.0);
    playCounting (history, 48000 * 36, 4096);

    // The length chosen, exactly; the beats are the nearest whole number.
    auto file = solvar::makeGrabFile (history, 8.0, scratch ("acid"), { 123.0, 3, 4, false });
    ASSERT_TRUE (file.existsAsFile());
    double rate = 0.0;
    EXPECT_EQ (readWav (file, rate).getNumSamples(), 384000);
    auto metadata = metadataOf (file);
    // 8 s at 123 BPM are 16.4 beats, written as 16. The length stays at 384000 frames, so beats
    // and length agree only roughly here, unlike in the whole-bar files.
    EXPECT_EQ (metadata[juce::WavAudioFormat::acidBeats], "16");
    EXPECT_EQ (metadata[juce::WavAudioFormat::acidNumerator], "3");
    EXPECT_EQ (metadata[juce::WavAudioFormat::acidDenominator], "4");
    EXPECT_FLOAT_EQ (metadata[juce::WavAudioFormat::acidTempo].getFloatValue(), 123.0f);
    EXPECT_EQ (metadata[juce::WavAudioFormat::acidOneShot], "0");
    EXPECT_EQ (metadata[juce::WavAudioFormat::acidStretch], "1");
    auto acid = readAcid (file);
    ASSERT_TRUE (acid.found);
    EXPECT_EQ (acid.beats, 16u);
    EXPECT_EQ (acid.numerator, 3);
    EXPECT_EQ (acid.denominator, 4);
    EXPECT_FLOAT_EQ (acid.tempo, 123.0f);
    EXPECT_EQ (acid.flags & 0x01u, 0u); // a loop, not a one-shot
    EXPECT_NE (acid.flags & 0x04u, 0u); // that may be stretched

    // Whole bars: 4 bars of 4/4 at 123 are 374634 samples and 16 beats.
    file = solvar::makeGrabFile (history, 8.0, scratch ("acid-bars"), { 123.0, 4, 4, true });
    EXPECT_EQ (readWav (file, rate).getNumSamples(), 374634);
    acid = readAcid (file);
    EXPECT_EQ (acid.beats, 16u);
    EXPECT_EQ (acid.numerator, 4);
}

TEST (GrabFile, TheProcessorWritesTheHostTempoAndTheUsersWholeBarsChoice)
{
    SolvarProcessor processor;
    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::bars, 0.0f);
    HostSim host (processor, 48000.0, 512);
    host.playHead.bpm = 140.0;
    host.playHead.numerator = 6;
    host.playHead.denominator = 8;
    processor.getPublished().requestCapture();
    host.run (signals::noise (2, 48000 * 13, 4)); // 2 bars of 6/8 at 140 are 5.1 s; then 8 s ready

    for (const bool wholeBars : { false, true })
    {
        SCOPED_TRACE (wholeBars ? "whole bars" : "exact");
        // The whole-bars choice reaches the processor through the stored settings and not through
        // an argument, so it has to be saved before writeGrabFile is called.
        ASSERT_TRUE (vosk::updateSettings ([wholeBars] (juce::XmlElement& settings)
                                           { settings.setAttribute ("grabWholeBars", wholeBars ? "1" : "0"); }));
        const auto file = processor.writeGrabFile (8.0, scratch (wholeBars ? "bars" : "exact"));
        double rate = 0.0;
        // 6/8 at 140: bars of 1.2857 s; 8 s is 6.2 bars, so 6.
        EXPECT_EQ (readWav (file, rate).getNumSamples(), wholeBars ? 370286 : 384000);
        const auto acid = readAcid (file);
        EXPECT_FLOAT_EQ (acid.tempo, 140.0f);
        EXPECT_EQ (acid.numerator, 6);
        EXPECT_EQ (acid.denominator, 8);
        // Beats of the meter's eighths: 6 bars are 36; 8 s are 37.3.
        EXPECT_EQ (acid.beats, wholeBars ? 36u : 37u);
    }
}

namespace
{
// The tempo a program that reads the chunk takes from a file's beats and
// length: beats count the meter's note value, the tempo counts quarters.
double tempoFromBeats (const Acid& acid, int frames, double rate)
{
    // For 36 beats in 6/8 over 370286 frames at 48000 Hz: 36 * 4 / 8 = 18 quarters in 7.714 s,
    // which is 140 BPM.
    return acid.beats * 4.0 / acid.denominator * 60.0 / (frames / rate);
}
} // namespace

TEST (GrabFile, WholeBarsInAnyMeterGiveTheirTempoFromTheirBeatsAndLength)
{
    struct Case
    {
        double tempo;
        int numerator, denominator;
        double seconds;
        juce::uint32 beats;
    };
    const Case cases[] = {
        { 20.0, 7, 8, 8.0, 7 },    // one bar of 7/8: 3.5 quarters
        { 400.0, 7, 8, 8.0, 105 }, // 15 bars: 52.5 quarters
        { 133.0, 5, 4, 16.0, 35 }, // 7 bars of 5/4
        { 97.0, 13, 16, 8.0, 52 }, // 4 bars of 13/16: 13 quarters
        { 120.0, 4, 4, 8.0, 16 },  // 4 bars
        { 90.0, 3, 2, 16.0, 12 },  // 4 bars of 3/2: 12 halves, 24 quarters
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.tempo << " " << c.numerator << "/" << c.denominator);
        // Whole bars seldom end on a whole frame, and the rounding differs between the two rates,
        // so each meter is tried at both.
        for (const double rate : { 44100.0, 48000.0 })
        {
            solvar::GrabHistory history;
            history.prepare (rate);
            playCounting (history, static_cast<int64_t> (rate * 36), 4096);
            // Starting from a non-empty text proves that makeGrabFile clears the note when it has
            // nothing to report.
            juce::String note = "unset";
            const solvar::GrabTiming timing{ c.tempo, c.numerator, c.denominator, true };
            const auto file = solvar::makeGrabFile (history, c.seconds, scratch ("meters"), timing, &note);
            ASSERT_TRUE (file.existsAsFile());
            EXPECT_TRUE (note.isEmpty()) << note;
            double read = 0.0;
            const int frames = readWav (file, read).getNumSamples();
            const auto acid = readAcid (file);
            ASSERT_TRUE (acid.found);
            EXPECT_EQ (acid.beats, c.beats);
            EXPECT_EQ (acid.numerator, c.numerator);
            EXPECT_EQ (acid.denominator, c.denominator);
            // Rounding the length to a frame moves it by up to half a frame, which shifts the
            // tempo by a share of 0.5 / frames; the factor 1.01 leaves a little slack.
            EXPECT_FLOAT_EQ (acid.tempo, static_cast<float> (c.tempo));
            // The file is its beats long to the sample, so its tempo is the host's.
            EXPECT_NEAR (tempoFromBeats (acid, frames, rate), c.tempo, c.tempo * 0.5 / frames * 1.01);
        }
    }
}

TEST (GrabFile, WholeBarsNotYetPlayedAreNotClaimed)
{
    // 8 s asked for, in 4/4: at 133 bars of 1.805 s, so 4 bars (7.22 s); at 120 exactly 4 bars.
    const double rate = 48000.0;
    // Which message the caller gets: an empty one, one about fewer bars than asked for, or one
    // containing "not whole bars".
    enum class Note
    {
        none,
        fewerBars,
        notWholeBars
    };
    // With too little played, the bars are rounded down, not to the nearest: 5 s at 133 BPM are
    // 2.77 bars, and a third was never completed, so the file has 2 bars, or 173233 frames. Below
    // one bar, all that was played is written with the nearest beat count: 1 s is 2.2 beats, so 2.
    struct Case
    {
        double tempo, played;
        int frames;
        juce::uint32 beats;
        Note note;
    };
    const Case cases[] = {
        { 133.0, 5.0, 173233, 8, Note::fewerBars },         // 2 bars of the 4
        { 133.0, 240.0 / 133 * 4, 346466, 16, Note::none }, // exactly the 4 bars
        { 133.0, 1.0, 48000, 2, Note::notWholeBars },       // not one bar: the second there is
        { 120.0, 5.0, 192000, 8, Note::fewerBars },         // 2 bars of the 4
        { 120.0, 8.0, 384000, 16, Note::none },             //
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.tempo << " " << c.played);
        solvar::GrabHistory history;
        history.prepare (rate);
        // Four bars at 133 BPM are 346466.17 frames and 346466 are played. That fraction of a
        // frame must not cost a bar, or the second case would drop to three.
        playCounting (history, static_cast<int64_t> (std::llround (c.played * rate)), 1000);
        juce::String note;
        const auto file = solvar::makeGrabFile (history, 8.0, scratch ("short"), { c.tempo, 4, 4, true }, &note);
        ASSERT_TRUE (file.existsAsFile());
        double read = 0.0;
        EXPECT_EQ (readWav (file, read).getNumSamples(), c.frames);
        const auto acid = readAcid (file);
        EXPECT_EQ (acid.beats, c.beats);
        EXPECT_EQ (note.isEmpty(), c.note == Note::none) << note;
        EXPECT_EQ (note.contains ("not whole bars"), c.note == Note::notWholeBars) << note;
        // Beats and length give the host's tempo only for whole bars: the 1 s file with 2 beats
        // would read as 120 BPM, not 133.
        if (c.note != Note::notWholeBars)
        {
            EXPECT_NEAR (tempoFromBeats (acid, c.frames, rate), c.tempo, 0.001);
        }
    }
}

#if JUCE_LINUX
TEST (GrabFile, TheTemporaryFallbackIsThisUsersAloneAndFollowsNoLink)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The user id is part of the name, so users who share a temporary folder expect different
    // ones.
    const auto expected = temp.getChildFile ("SOLVAR Grabs-" + juce::String (::getuid()));
    expected.deleteRecursively();

    // Someone else's folder (here: a link to an open folder) under the expected name.
    const auto planted = temp.getChildFile ("planted");
    ASSERT_TRUE (planted.createDirectory());
    ::chmod (planted.getFullPathName().toRawUTF8(), 0777);
    // The link is created at the expected path and points to the planted folder.
    ASSERT_TRUE (planted.createSymbolicLink (expected, true));
    const auto elsewhere = solvar::privateFallbackFolder();
    EXPECT_NE (elsewhere, expected);
    EXPECT_FALSE (elsewhere.isAChildOf (planted));
    struct stat info
    {
    };
    // lstat looks at the entry itself, so a link to a folder would fail the directory check, where
    // stat would follow it and pass.
    ASSERT_EQ (::lstat (elsewhere.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    // The mask covers the group and other permission bits: 0700 passes, 0750 does not.
    EXPECT_EQ (info.st_mode & 077, 0u);
    // Removes just the link; the planted folder stays and is used again below.
    expected.deleteFile();

    // Unclaimed: the expected name, made private.
    EXPECT_EQ (solvar::privateFallbackFolder(), expected);
    ASSERT_EQ (::lstat (expected.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 077, 0u);

    // A link planted where the file is about to be written is not followed.
    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();
    const auto target = planted.getChildFile ("victim");
    ASSERT_TRUE (target.replaceWithText ("keep"));
    ASSERT_TRUE (target.createSymbolicLink (expected.getChildFile ("link.wav"), true));
    // The name "link" leads to link.wav, the path already taken by the link. The write must report
    // another path, and the text in the target shows that nothing went through the link.
    const auto written = solvar::writeGrabFile (buffer, 48000.0, expected, "link");
    EXPECT_NE (written, expected.getChildFile ("link.wav"));
    EXPECT_EQ (target.loadFileAsString(), "keep");
}
#endif

TEST (GrabHistory, ACopyThatARestartOrTheWriterOvertakesFails)
{
    const double rate = 8000.0;
    solvar::GrabHistory history;
    history.prepare (rate);
    // Plays a mono ramp on the calling thread. At 8000 Hz the 36 s ring is 288000 frames, and the
    // 40 s played below fill it completely.
    const auto play = [&history, rate] (double seconds)
    {
        const auto audio = signals::ramp (1, static_cast<int> (seconds * rate));
        history.write (audio.getReadPointer (0), nullptr, audio.getNumSamples());
    };
    play (40.0);

    // Each action runs through the hook inside copyLast, and the result has to reflect it. One
    // second more uses 8000 of the 32000 spare frames and harms nothing; 4.5 s is 36000, which
    // overwrites the oldest 4000 frames of the copy. After a restart and another 40 s, the frame
    // count is the same as before, so comparing counts alone would not notice.
    const struct
    {
        const char* what;
        std::function<void()> meanwhile;
        bool survives;
    } cases[] = {
        { "nothing", [] {}, true },
        { "a second more", [&] { play (1.0); }, true },
        { "past the ring's spare 4 s", [&] { play (4.5); }, false },
        { "a restart", [&] { history.restart(); }, false },
        { "a restart and as much again",
          [&]
          {
              history.restart();
              play (40.0);
          },
          false },
    };
    for (const auto& c : cases)
    {
        history.afterCopyForTest = c.meanwhile;
        EXPECT_EQ (history.copyLast (32.0).getNumSamples() > 0, c.survives) << c.what;
        history.afterCopyForTest = nullptr;
        // Two of the cases restart the history, so it is filled again to give the next case a full
        // 32 s to copy.
        play (40.0);
    }
}

TEST (GrabHistory, APrepareWaitsForTheCopyItWouldPullTheMemoryFrom)
{
    solvar::GrabHistory history;
    history.prepare (48000.0);
    const auto audio = signals::ramp (2, 48000 * 10);
    history.write (audio.getReadPointer (0), audio.getReadPointer (1), audio.getNumSamples());

    std::thread other;
    history.afterCopyForTest = [&]
    {
        // The prepare needs a thread of its own: it waits for the very copy that is running this
        // hook, and calling or joining it here would never return. The join therefore comes after
        // copyLast.
        other = std::thread ([&] { history.prepare (96000.0); });
        juce::Thread::sleep (30); // the prepare is now waiting
    };
    const auto copy = history.copyLast (8.0);
    history.afterCopyForTest = nullptr;
    other.join();
    // The copy still has the old rate and content: the last 8 of 10 s, starting at frame 96000.
    // Only afterwards does the new rate apply, with an empty history.
    ASSERT_EQ (copy.getNumSamples(), 8 * 48000);
    EXPECT_EQ (copy.getSample (0, 0), audio.getSample (0, 2 * 48000));
    EXPECT_EQ (history.sampleRate(), 96000.0);
    EXPECT_EQ (history.framesWritten(), 0);
}

TEST (GrabHistory, CopiesRacingTheWriterAreWholeOrNothing)
{
    // The writer plays a count (each frame its index since the last restart)
    // and restarts now and then; every copy that comes back must count on
    // without a seam.
    const double rate = 8000.0;
    solvar::GrabHistory history;
    history.prepare (rate);
    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            std::vector<float> block (64);
            float next = 0.0f;
            for (int blocks = 0; !stop.load(); ++blocks)
            {
                // A restart comes after at most 500 blocks of 64 frames, or 32000 frames, which is
                // 4 s at this rate. The 8 s copies therefore take everything since the last
                // restart, and one that straddled it would show the count falling back to 0.
                if (blocks % 500 == 499)
                {
                    history.restart();
                    next = 0.0f;
                }
                for (auto& x : block)
                    x = next++;
                history.write (block.data(), nullptr, static_cast<int> (block.size()));
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });
    int whole = 0;
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        const auto copy = history.copyLast (8.0);
        // An empty copy is allowed and skips this loop; any other must rise by exactly 1 from
        // frame to frame.
        for (int i = 1; i < copy.getNumSamples(); ++i)
            ASSERT_EQ (copy.getSample (0, i), copy.getSample (0, i - 1) + 1.0f) << "seam at " << i;
        whole += copy.getNumSamples() > 0 ? 1 : 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stop.store (true);
    audio.join();
    // Without this the test would pass even if every copy came back empty.
    EXPECT_GT (whole, 0);
}
