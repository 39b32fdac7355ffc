/*
 * Keeps recent output in a stereo ring and turns its tail into a WAV file. write fills the ring
 * and publishes a running frame count; makeGrabFile lets GrabTiming settle the length, copyLast
 * lifts out the frames, and writeGrabFile stores them, with a second folder to fall back on.
 * prepare has to come first, since write and copyLast do nothing while the length is zero. prepare
 * and copyLast share a mutex, but write and restart take no lock, so copyLast checks afterwards
 * whether its frames still count.
 */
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
                      const juce::String& name, const juce::StringPairArray& metadata)
{
    if (!folder.createDirectory())
        return {};
    auto file = folder.getChildFile (name + ".wav");
    if (file.exists())
        file = folder.getNonexistentChildFile (name, ".wav", false);
#if JUCE_LINUX || JUCE_BSD
    // The file is made new here and never through a link someone planted.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    // The exclusive open also fails when the name was taken since the check above; the caller then
    // gets an empty File.
    if (fd < 0)
        return {};
    ::close (fd);
#endif

    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
    if (!stream->openedOk())
        return {};

    juce::WavAudioFormat wav;
    const auto layout = juce::AudioChannelSet::canonicalChannelSet (buffer.getNumChannels());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, layout, 32, metadata, 0));
    if (writer == nullptr)
    {
        // When no writer is made the stream still belongs to this function, and it has to close
        // before its file is deleted.
        stream.reset();
        file.deleteFile();
        return {};
    }
    stream.release(); // the writer owns it now

    const bool written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) && writer->flush();
    // Destroying the writer also destroys the stream it owns, so the file is closed before it is
    // deleted or handed back.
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
    const std::lock_guard<std::mutex> guard (resizeLock);
    // At the same rate what was played is still what was played.
    if (sampleRate == rate.load() && historyLength.load() > 0)
        return;
    const auto frames = static_cast<size_t> (std::max (1, static_cast<int> (historySeconds * sampleRate)));
    for (auto* channel : { &left, &right })
    {
        // Atomics can be neither copied nor moved, so the vector cannot be resized; a new one is
        // built and swapped in, and the old one is freed here.
        std::vector<std::atomic<float>> fresh (frames);
        for (auto& sample : fresh)
            sample.store (0.0f, std::memory_order_relaxed);
        channel->swap (fresh);
    }
    rate.store (sampleRate);
    historyLength.store (static_cast<int> (historySeconds * sampleRate));
    // Adding 2 marks a change yet keeps the count even, since copyLast takes an odd count for a
    // restart under way.
    generation.fetch_add (2);
    writePosition.store (0, std::memory_order_release);
}

void GrabHistory::restart() noexcept
{
    generation.fetch_add (1, std::memory_order_acq_rel);
    // The old samples stay in the ring but are out of reach, because copyLast takes no more frames
    // than this count.
    writePosition.store (0, std::memory_order_release);
    generation.fetch_add (1, std::memory_order_release);
}

void GrabHistory::write (const float* l, const float* r, int n) noexcept
{
    const int length = historyLength.load (std::memory_order_relaxed);
    if (length < 1 || n <= 0)
        return;
    const int64_t w = writePosition.load (std::memory_order_relaxed);
    const auto ring = static_cast<int64_t> (length);
    const float* sourceRight = r != nullptr ? r : l;
    int done = 0;
    while (done < n)
    {
        // A block that meets the end of the ring is split: with 1000 slots, w at 900 and n at 256,
        // the first pass fills 100 slots and the second puts 156 at the start.
        const auto at = static_cast<size_t> ((w + done) % ring);
        const int count = std::min (length - static_cast<int> (at), n - done);
        for (int i = 0; i < count; ++i)
        {
            left[at + static_cast<size_t> (i)].store (l[done + i], std::memory_order_relaxed);
            right[at + static_cast<size_t> (i)].store (sourceRight[done + i], std::memory_order_relaxed);
        }
        done += count;
    }
    // The count goes out after the samples, with release order, so a reader that acquires it also
    // sees the frames it covers. It is a running total and is not wrapped to the ring.
    writePosition.store (w + n, std::memory_order_release);
}

double GrabHistory::secondsAvailable() const noexcept
{
    const double r = sampleRate();
    if (r <= 0.0)
        return 0.0;
    return std::min (static_cast<double> (framesWritten()) / r, longestGrabSeconds);
}

juce::AudioBuffer<float> GrabHistory::copyLast (double seconds) const
{
    const std::lock_guard<std::mutex> guard (resizeLock);
    const double r = sampleRate();
    const int length = historyLength.load();
    const uint64_t before = generation.load (std::memory_order_acquire);
    const int64_t w = framesWritten();
    if (r <= 0.0 || length <= 0 || (before & 1u) != 0)
        return {};
    // The smallest of the longest grab, what was played and what was asked for. The casts cut
    // fractions off, so makeGrabFile adds half a sample for whole bars: one 4/4 bar at tempo 170
    // and 44100 Hz is 62258.82 frames and comes out as 62259.
    const auto n = std::min ({ static_cast<int64_t> (longestGrabSeconds * r), w,
                               static_cast<int64_t> (std::min (seconds, longestGrabSeconds) * r) });
    if (n <= 0)
        return {};

    juce::AudioBuffer<float> copy (2, static_cast<int> (n));
    const auto ring = static_cast<int64_t> (length);
    int done = 0;
    while (done < n)
    {
        const auto at = static_cast<size_t> ((w - n + done) % ring);
        const int count = std::min (length - static_cast<int> (at), static_cast<int> (n) - done);
        float* outLeft = copy.getWritePointer (0, done);
        float* outRight = copy.getWritePointer (1, done);
        for (int i = 0; i < count; ++i)
        {
            // Acquire keeps the check below after every read (plain loads on x86).
            outLeft[i] = left[at + static_cast<size_t> (i)].load (std::memory_order_acquire);
            outRight[i] = right[at + static_cast<size_t> (i)].load (std::memory_order_acquire);
        }
        done += count;
    }
    if (afterCopyForTest)
        afterCopyForTest();

    // Valid only if no restart came and the writer stayed clear of what was read.
    const int64_t after = framesWritten();
    // Frame w - n, the oldest one read, loses its slot to frame w - n + ring, so the count may
    // grow by ring - n at most. At 48000 Hz a 32-second copy leaves 4 seconds, or 192000 frames.
    if (generation.load (std::memory_order_acquire) != before || after < w || after - w > ring - n)
        return {};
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
    // lstat describes a link itself instead of following it, so a link fails the directory test.
    // The mask 077 turns down a folder that gives group or others any permission.
    if (::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 077) == 0)
        return folder;
    // mkdtemp replaces the X characters inside this string, so afterwards pattern holds the real
    // path.
    auto pattern = temp.getChildFile (juce::String (grabFolderName) + "-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) != nullptr)
        return juce::File (pattern);
    return {};
#else
    return temp.getChildFile (grabFolderName);
#endif
}

juce::File writeGrabFile (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& folder,
                          const juce::String& name, const juce::StringPairArray& metadata)
{
    if (auto file = writeInto (buffer, sampleRate, folder, name, metadata); file != juce::File())
        return file;
    const auto fallback = privateFallbackFolder();
    if (fallback == juce::File())
        return {};
    return writeInto (buffer, sampleRate, fallback, name, metadata);
}

double GrabTiming::wholeBarSeconds() const noexcept
{
    // The negated comparison also catches a tempo that is not a number.
    if (!wholeBars || !(tempo > 0.0) || numerator < 1 || denominator < 1)
        return 0.0;
    // The meter becomes quarter notes, then seconds: 7/8 at tempo 120 is 3.5 quarter notes, or
    // 1.75 seconds.
    const double bar = numerator * 4.0 / denominator * 60.0 / tempo;
    return bar <= GrabHistory::longestGrabSeconds + 1.0e-9 ? bar : 0.0;
}

double GrabTiming::grabSeconds (double seconds) const noexcept
{
    const double bar = wholeBarSeconds();
    if (bar <= 0.0)
        return seconds; // not one bar fits: the length chosen
    // The small addition keeps rounding in the division from losing a bar that fits exactly. With
    // bars of 1.75 seconds the limit is 18, and a request for 8 seconds gives round(4.57) = 5
    // bars, or 8.75 seconds.
    const double longest = std::floor (GrabHistory::longestGrabSeconds / bar + 1.0e-9);
    return std::clamp (std::round (seconds / bar), 1.0, longest) * bar;
}

GrabTiming::Plan GrabTiming::plan (double seconds, double available, double sampleRate) const
{
    const double wanted = grabSeconds (seconds);
    const double bar = wholeBarSeconds();
    // A whole-bar length is taken to the nearest sample.
    const double played = std::max (0.0, available) + 0.5 / std::max (sampleRate, 1.0);
    // Without whole bars the request passes through even when less was played, and copyLast
    // shortens it.
    if (bar <= 0.0 || played >= wanted)
        return { wanted, {} };
    // With bars of 2 seconds, 8 wanted and 5 available, this gives 2 bars: the plan is 4 seconds
    // and the note reads "only 5.0 s played: 2 whole bars of 4".
    const double bars = std::floor (played / bar);
    const auto shortBy = "only " + juce::String (available, 1) + " s played";
    if (bars < 1.0)
        return { available, shortBy + ", less than a bar: not whole bars" };
    return { bars * bar, shortBy + ": " + juce::String (static_cast<int> (bars)) + " whole bars of " +
                             juce::String (static_cast<int> (std::round (wanted / bar))) };
}

juce::StringPairArray GrabTiming::acidMetadata (int64_t frames, double sampleRate) const
{
    juce::StringPairArray metadata;
    if (!(tempo > 0.0) || !(sampleRate > 0.0) || denominator < 1)
        return metadata;
    const double quarters = static_cast<double> (frames) / sampleRate * tempo / 60.0;
    // One bar of 7/8 at tempo 120 and 48000 Hz is 84000 frames, so 3.5 quarter notes and 7 beats.
    const double beats = quarters * denominator / 4.0;
    metadata.set (juce::WavAudioFormat::acidStretch, "1");
    metadata.set (juce::WavAudioFormat::acidBeats, juce::String (std::max<int64_t> (1, std::llround (beats))));
    metadata.set (juce::WavAudioFormat::acidNumerator, juce::String (numerator));
    metadata.set (juce::WavAudioFormat::acidDenominator, juce::String (denominator));
    metadata.set (juce::WavAudioFormat::acidTempo, juce::String (tempo, 3));
    return metadata;
}

juce::String grabFileName (const juce::Time& when)
{
    return "SOLVAR grab " + when.formatted ("%Y-%m-%d %H.%M.%S");
}

juce::File defaultGrabFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile (grabFolderName);
}

juce::File makeGrabFile (const GrabHistory& history, double seconds, const juce::File& folder, const GrabTiming& timing,
                         juce::String* note)
{
    const double rate = history.sampleRate();
    const auto plan = timing.plan (seconds, history.secondsAvailable(), rate);
    if (note != nullptr)
        *note = plan.note;
    // Whole bars are counted in whole samples, so the file is exactly that long.
    const auto buffer = history.copyLast (plan.seconds + (timing.wholeBars ? 0.5 / std::max (rate, 1.0) : 0.0));
    // Empty when nothing was played, and also when a restart spoiled the copy; no file is started
    // in either case.
    if (buffer.getNumSamples() == 0)
        return {};
    return writeGrabFile (buffer, rate, folder, grabFileName (juce::Time::getCurrentTime()),
                          timing.acidMetadata (buffer.getNumSamples(), rate));
}
} // namespace solvar
