#include "GrabHistory.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace solvar
{
namespace
{
constexpr int streamBufferBytes = 32768;
const char* const grabFolderName = "SOLVAR Grabs";

// One folder's attempt; deletes what it started when anything fails.
juce::File writeInto (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& folder,
                      const juce::String& name)
{
    if (!folder.createDirectory())
        return {};
    auto file = folder.getChildFile (name + ".wav");
    if (file.exists())
        file = folder.getNonexistentChildFile (name, ".wav", false);
#if JUCE_LINUX || JUCE_BSD
    // The file is made new here and never through a link someone planted.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        return {};
    ::close (fd);
#endif

    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
    if (!stream->openedOk())
        return {};

    juce::WavAudioFormat wav;
    const auto layout = juce::AudioChannelSet::canonicalChannelSet (buffer.getNumChannels());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, layout, 32, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        file.deleteFile();
        return {};
    }
    stream.release(); // the writer owns it now

    const bool written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) && writer->flush();
    writer.reset();
    if (!written)
    {
        file.deleteFile();
        return {};
    }
    return file;
}
} // namespace

void GrabHistory::prepare (double sampleRate)
{
    // At the same rate what was played is still what was played.
    if (sampleRate == rate && historyLength > 0)
        return;
    rate = sampleRate;
    historyLength = static_cast<int> (historySeconds * sampleRate);
    history.setSize (2, std::max (1, historyLength));
    history.clear();
    writePosition.store (0, std::memory_order_release);
}

void GrabHistory::write (const float* left, const float* right, int n) noexcept
{
    if (historyLength < 1 || n <= 0)
        return;
    const int64_t w = writePosition.load (std::memory_order_relaxed);
    const auto ring = static_cast<int64_t> (historyLength);
    int done = 0;
    while (done < n)
    {
        const auto at = static_cast<int> ((w + done) % ring);
        const int count = std::min (historyLength - at, n - done);
        history.copyFrom (0, at, left + done, count);
        history.copyFrom (1, at, (right != nullptr ? right : left) + done, count);
        done += count;
    }
    writePosition.store (w + n, std::memory_order_release);
}

double GrabHistory::secondsAvailable() const noexcept
{
    if (rate <= 0.0)
        return 0.0;
    return std::min (static_cast<double> (framesWritten()) / rate, longestGrabSeconds);
}

juce::AudioBuffer<float> GrabHistory::copyLast (double seconds) const
{
    const int64_t w = framesWritten();
    if (rate <= 0.0 || historyLength <= 0)
        return {};
    const auto n = std::min ({ static_cast<int64_t> (longestGrabSeconds * rate), w,
                               static_cast<int64_t> (std::min (seconds, longestGrabSeconds) * rate) });
    if (n <= 0)
        return {};

    juce::AudioBuffer<float> copy (2, static_cast<int> (n));
    const auto ring = static_cast<int64_t> (historyLength);
    int done = 0;
    while (done < n)
    {
        const auto at = static_cast<int> ((w - n + done) % ring);
        const int count = std::min (historyLength - at, static_cast<int> (n) - done);
        for (int ch = 0; ch < 2; ++ch)
            copy.copyFrom (ch, done, history, ch, at, count);
        done += count;
    }
    return copy;
}

juce::File privateFallbackFolder()
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
#if JUCE_LINUX || JUCE_BSD
    // The temporary folder is shared: the grab folder there must be this
    // user's alone, a real folder and not a link, or a fresh one is made.
    const auto folder = temp.getChildFile (juce::String (grabFolderName) + "-" + juce::String (::getuid()));
    const auto path = folder.getFullPathName().toStdString();
    ::mkdir (path.c_str(), 0700);
    struct stat info
    {
    };
    if (::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 077) == 0)
        return folder;
    auto pattern = temp.getChildFile (juce::String (grabFolderName) + "-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) != nullptr)
        return juce::File (pattern);
    return {};
#else
    return temp.getChildFile (grabFolderName);
#endif
}

juce::File writeGrabFile (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& folder,
                          const juce::String& name)
{
    if (auto file = writeInto (buffer, sampleRate, folder, name); file != juce::File())
        return file;
    const auto fallback = privateFallbackFolder();
    if (fallback == juce::File())
        return {};
    return writeInto (buffer, sampleRate, fallback, name);
}

juce::String grabFileName (const juce::Time& when)
{
    return "SOLVAR grab " + when.formatted ("%Y-%m-%d %H.%M.%S");
}

juce::File defaultGrabFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile (grabFolderName);
}

juce::File makeGrabFile (const GrabHistory& history, double seconds, const juce::File& folder)
{
    const auto buffer = history.copyLast (seconds);
    if (buffer.getNumSamples() == 0)
        return {};
    return writeGrabFile (buffer, history.sampleRate(), folder, grabFileName (juce::Time::getCurrentTime()));
}
} // namespace solvar
