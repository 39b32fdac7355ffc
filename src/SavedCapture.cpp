#include "SavedCapture.h"

#include "dsp/Timing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr char magic[4] = { 'S', 'V', 'C', 'P' };
constexpr juce::uint32 version = 1;
constexpr juce::uint32 xmlMagic = 0x21324356; // the framework's binary XML block
// magic, version, rate, frames, channels, checksum, compressed size
constexpr size_t headerBytes = 4 + 4 + 8 + 8 + 4 + 8 + 8;
constexpr double lowestRate = 8000.0, highestRate = 768000.0;

// FNV-1a over the uncompressed bytes: zlib's own check does not cover a
// stream cut short at a block boundary.
struct Checksum
{
    juce::uint64 value = 0xcbf29ce484222325ull;
    void add (const void* data, size_t size) noexcept
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 0x100000001b3ull;
    }
};

// Where the capture starts: just after the XML block, or 0 when the state has no such block.
size_t captureOffset (const void* data, size_t size)
{
    if (data == nullptr || size < 8 || juce::ByteOrder::littleEndianInt (data) != xmlMagic)
        return 0;
    const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const size_t end = 8 + length + 1; // the text and its terminating zero
    return end <= size ? end : 0;
}

void writeFloats (juce::OutputStream& out, Checksum& checksum, const float* samples, int64_t frames)
{
    constexpr int64_t chunk = 4096;
    std::vector<juce::uint32> bytes (static_cast<size_t> (chunk));
    for (int64_t at = 0; at < frames; at += chunk)
    {
        const auto n = static_cast<size_t> (std::min (chunk, frames - at));
        for (size_t i = 0; i < n; ++i)
        {
            juce::uint32 bits = 0;
            std::memcpy (&bits, samples + at + static_cast<int64_t> (i), 4);
            bytes[i] = juce::ByteOrder::swapIfBigEndian (bits);
        }
        checksum.add (bytes.data(), n * 4);
        out.write (bytes.data(), n * 4);
    }
}

bool readFloats (juce::InputStream& in, Checksum& checksum, std::vector<float>& samples, int64_t frames)
{
    constexpr int64_t chunk = 4096;
    std::vector<juce::uint32> bytes (static_cast<size_t> (chunk));
    samples.clear();
    for (int64_t at = 0; at < frames; at += chunk)
    {
        const auto n = static_cast<size_t> (std::min (chunk, frames - at));
        if (in.read (bytes.data(), static_cast<int> (n * 4)) != static_cast<int> (n * 4))
            return false;
        checksum.add (bytes.data(), n * 4);
        for (size_t i = 0; i < n; ++i)
        {
            const auto bits = juce::ByteOrder::swapIfBigEndian (bytes[i]);
            float value = 0.0f;
            std::memcpy (&value, &bits, 4);
            samples.push_back (value);
        }
    }
    return true;
}
} // namespace

void SavedCapture::append (juce::MemoryBlock& state, const float* left, const float* right, int64_t frames,
                           double sampleRate)
{
    juce::MemoryOutputStream compressed;
    Checksum checksum;
    {
        juce::GZIPCompressorOutputStream zip (compressed, 6);
        writeFloats (zip, checksum, left, frames);
        writeFloats (zip, checksum, right, frames);
        zip.flush();
    }
    juce::MemoryOutputStream out (state, true);
    out.write (magic, 4);
    out.writeInt (static_cast<int> (version));
    out.writeDouble (sampleRate);
    out.writeInt64 (frames);
    out.writeInt (2);
    out.writeInt64 (static_cast<juce::int64> (checksum.value));
    out.writeInt64 (static_cast<juce::int64> (compressed.getDataSize()));
    out.write (compressed.getData(), compressed.getDataSize());
}

std::optional<SavedCapture> SavedCapture::read (const void* data, size_t size)
{
    const size_t offset = captureOffset (data, size);
    if (offset == 0 || size - offset < headerBytes)
        return {};
    juce::MemoryInputStream header (juce::addBytesToPointer (data, offset), headerBytes, false);
    char tag[4] = {};
    header.read (tag, 4);
    const auto storedVersion = static_cast<juce::uint32> (header.readInt());
    const double rate = header.readDouble();
    const auto frames = header.readInt64();
    const int channels = header.readInt();
    const auto sum = static_cast<juce::uint64> (header.readInt64());
    const auto compressedSize = header.readInt64();
    if (std::memcmp (tag, magic, 4) != 0 || storedVersion != version || !(rate >= lowestRate && rate <= highestRate) ||
        channels != 2 || frames < 1 || frames > solvar::captureCapacity (rate) || compressedSize < 1 ||
        static_cast<juce::uint64> (compressedSize) > size - offset - headerBytes)
        return {};

    juce::GZIPDecompressorInputStream unzip (
        new juce::MemoryInputStream (juce::addBytesToPointer (data, offset + headerBytes),
                                     static_cast<size_t> (compressedSize), false),
        true, juce::GZIPDecompressorInputStream::zlibFormat);
    SavedCapture capture;
    capture.sampleRate = rate;
    Checksum checksum;
    if (!readFloats (unzip, checksum, capture.left, frames) || !readFloats (unzip, checksum, capture.right, frames) ||
        checksum.value != sum)
        return {};
    char extra = 0;
    if (unzip.read (&extra, 1) != 0)
        return {}; // more than was declared: not what was written
    return capture;
}

SavedCapture SavedCapture::resampled (double rate, int64_t maxFrames) const
{
    SavedCapture out;
    out.sampleRate = rate;
    const double ratio = sampleRate / rate;
    const auto frames =
        std::min (maxFrames, static_cast<int64_t> (std::llround (static_cast<double> (this->frames()) / ratio)));
    if (frames < 1)
        return out;
    // The interpolator's output runs late by its window's half: that many
    // output samples are made and dropped, so the capture starts where it did.
    const auto skip = static_cast<int64_t> (std::lround (juce::WindowedSincInterpolator::getBaseLatency() / ratio));
    for (auto [from, to] : { std::pair (&left, &out.left), std::pair (&right, &out.right) })
    {
        // Padded with silence, so the window reads nothing past the end.
        std::vector<float> source (*from);
        source.resize (source.size() + 1024, 0.0f);
        std::vector<float> made (static_cast<size_t> (frames + skip), 0.0f);
        juce::WindowedSincInterpolator interpolator;
        interpolator.process (ratio, source.data(), made.data(), static_cast<int> (made.size()),
                              static_cast<int> (source.size()), 0);
        to->assign (made.begin() + skip, made.end());
    }
    return out;
}
