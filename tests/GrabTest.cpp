#include "dsp/GrabHistory.h"
#include "helpers/HostSim.h"
#include "helpers/Signals.h"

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
        const int n = static_cast<int> (std::min<int64_t> (block, frames - done));
        for (int i = 0; i < n; ++i)
        {
            left[static_cast<size_t> (i)] = static_cast<float> (done + i);
            right[static_cast<size_t> (i)] = -static_cast<float> (done + i);
        }
        history.write (left.data(), mono ? nullptr : right.data(), n);
    }
}

juce::File scratch (const juce::String& name)
{
    auto folder =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("grab-test").getChildFile (name);
    folder.deleteRecursively();
    return folder;
}

juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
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
    playCounting (history, played, 1000);
    EXPECT_DOUBLE_EQ (history.secondsAvailable(), 32.0);

    for (double seconds : { 8.0, 16.0, 32.0, 64.0 })
    {
        SCOPED_TRACE (seconds);
        const auto copy = history.copyLast (seconds);
        const auto expected = static_cast<int> (std::min (seconds, 32.0) * rate);
        ASSERT_EQ (copy.getNumSamples(), expected);
        for (int i = 0; i < copy.getNumSamples(); i += 997)
        {
            const auto frame = static_cast<float> (played - expected + i);
            ASSERT_EQ (copy.getSample (0, i), frame);
            ASSERT_EQ (copy.getSample (1, i), -frame);
        }
        EXPECT_EQ (copy.getSample (0, expected - 1), static_cast<float> (played - 1));
    }
    EXPECT_EQ (history.copyLast (8.0).getNumSamples(), 352800);

    // Right after a restart only what has played since is offered.
    history.restart();
    playCounting (history, 1000, 256, true);
    const auto mono = history.copyLast (16.0);
    ASSERT_EQ (mono.getNumSamples(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (mono.getSample (1, i), mono.getSample (0, i));
}

TEST (GrabFile, WritesTheExactFloatsWithDistinctNamesAndFallsBack)
{
    juce::AudioBuffer<float> buffer (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48000; ++i)
            buffer.setSample (ch, i, std::sin (static_cast<float> (i) * 0.01f + static_cast<float> (ch)) * 1.7f);

    const auto folder = scratch ("music");
    const auto name = solvar::grabFileName (juce::Time (2026, 11, 16, 9, 5, 7));
    EXPECT_EQ (name, "SOLVAR grab 2026-12-16 09.05.07");

    const auto first = solvar::writeGrabFile (buffer, 48000.0, folder, name);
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
    blocker.getParentDirectory().createDirectory();
    blocker.replaceWithText ("not a folder");
    const auto fallback = solvar::writeGrabFile (buffer, 48000.0, blocker.getChildFile ("SOLVAR Grabs"), name);
    EXPECT_TRUE (fallback.existsAsFile());
    EXPECT_TRUE (fallback.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));

    // Both unwritable: an empty result and no file anywhere.
    const auto tmp = juce::String (std::getenv ("TMPDIR"));
    ::setenv ("TMPDIR", blocker.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    const auto nothing =
        solvar::writeGrabFile (buffer, 48000.0, blocker.getChildFile ("SOLVAR Grabs"), name + " again");
    ::setenv ("TMPDIR", tmp.toRawUTF8(), 1);
    EXPECT_EQ (nothing, juce::File());
    juce::Array<juce::File> found;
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
        host.playHead.bpm = 240.0;
        processor.getPublished().captureRequest.store (true);
        host.run (signals::noise (channels, 96000, 1));
        // Nothing is kept while recording: at most the block in which the capture became ready.
        EXPECT_LE (processor.grabSecondsAvailable(), 512.0 / 48000.0);

        const auto played = host.run (signals::noise (channels, 48000 * 3, 2));
        host.setPlaying (false);
        host.run (signals::noise (channels, 48000, 3)); // stopped: the history pauses
        EXPECT_NEAR (processor.grabSecondsAvailable(), 3.0, 512.0 / 48000.0);

        const auto file = processor.writeGrabFile (8.0, scratch ("processor"));
        ASSERT_TRUE (file.existsAsFile());
        double rate = 0.0;
        const auto back = readWav (file, rate);
        ASSERT_EQ (back.getNumChannels(), 2);
        // The file ends with the last block played while rolling.
        const int n = back.getNumSamples();
        ASSERT_GE (n, 48000 * 3 - 512);
        for (int i = 1; i <= 1000; ++i)
        {
            ASSERT_EQ (back.getSample (0, n - i), played.getSample (0, played.getNumSamples() - i));
            ASSERT_EQ (back.getSample (1, n - i), played.getSample (channels - 1, played.getNumSamples() - i));
        }
    }
}

#if JUCE_LINUX
TEST (GrabFile, TheTemporaryFallbackIsThisUsersAloneAndFollowsNoLink)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto expected = temp.getChildFile ("SOLVAR Grabs-" + juce::String (::getuid()));
    expected.deleteRecursively();

    // Someone else's folder (here: a link to an open folder) under the expected name.
    const auto planted = temp.getChildFile ("planted");
    ASSERT_TRUE (planted.createDirectory());
    ::chmod (planted.getFullPathName().toRawUTF8(), 0777);
    ASSERT_TRUE (planted.createSymbolicLink (expected, true));
    const auto elsewhere = solvar::privateFallbackFolder();
    EXPECT_NE (elsewhere, expected);
    EXPECT_FALSE (elsewhere.isAChildOf (planted));
    struct stat info
    {
    };
    ASSERT_EQ (::lstat (elsewhere.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_EQ (info.st_mode & 077, 0u);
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
    const auto play = [&history, rate] (double seconds)
    {
        const auto audio = signals::ramp (1, static_cast<int> (seconds * rate));
        history.write (audio.getReadPointer (0), nullptr, audio.getNumSamples());
    };
    play (40.0);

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
        other = std::thread ([&] { history.prepare (96000.0); });
        juce::Thread::sleep (30); // the prepare is now waiting
    };
    const auto copy = history.copyLast (8.0);
    history.afterCopyForTest = nullptr;
    other.join();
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
        for (int i = 1; i < copy.getNumSamples(); ++i)
            ASSERT_EQ (copy.getSample (0, i), copy.getSample (0, i - 1) + 1.0f) << "seam at " << i;
        whole += copy.getNumSamples() > 0 ? 1 : 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stop.store (true);
    audio.join();
    EXPECT_GT (whole, 0);
}
