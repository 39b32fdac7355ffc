#include "SavedCapture.h"

#include "dsp/RateConverter.h"
#include "dsp/Timing.h"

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
constexpr int64_t chunkFrames = 4096;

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
    std::vector<juce::uint32> bytes (static_cast<size_t> (chunkFrames));
    for (int64_t at = 0; at < frames; at += chunkFrames)
    {
        const auto n = static_cast<size_t> (std::min (chunkFrames, frames - at));
        for (size_t i = 0; i < n; ++i)
        {
            const float sample = solvar::loadSharedSample (samples + at + static_cast<int64_t> (i));
            juce::uint32 bits = 0;
            std::memcpy (&bits, &sample, 4);
            bytes[i] = juce::ByteOrder::swapIfBigEndian (bits);
        }
        checksum.add (bytes.data(), n * 4);
        out.write (bytes.data(), n * 4);
    }
}

// The stored samples in order, left channel then right, read a stretch at a time.
class SampleReader
{
public:
    SampleReader (const void* compressed, size_t size)
        : unzip (new juce::MemoryInputStream (compressed, size, false), true,
                 juce::GZIPDecompressorInputStream::zlibFormat)
    {
    }

    // The next n samples; a sample that is not a finite number reads as silence.
    bool pull (float* samples, int64_t n)
    {
        for (int64_t at = 0; at < n; at += chunkFrames)
        {
            const auto k = static_cast<int> (std::min (chunkFrames, n - at));
            if (unzip.read (bytes.data(), k * 4) != k * 4)
                return false;
            checksum.add (bytes.data(), static_cast<size_t> (k) * 4);
            if (samples == nullptr)
                continue;
            for (int i = 0; i < k; ++i)
            {
                const auto bits = juce::ByteOrder::swapIfBigEndian (bytes[static_cast<size_t> (i)]);
                float value = 0.0f;
                std::memcpy (&value, &bits, 4);
                samples[at + i] = std::isfinite (value) ? value : 0.0f;
            }
        }
        return true;
    }

    bool atEnd()
    {
        char extra = 0;
        return unzip.read (&extra, 1) == 0;
    }

    Checksum checksum;

private:
    juce::GZIPDecompressorInputStream unzip;
    std::vector<juce::uint32> bytes = std::vector<juce::uint32> (static_cast<size_t> (chunkFrames));
};
} // namespace

void SavedCapture::append (juce::MemoryBlock& state, const float* left, const float* right, int64_t frames,
                           double sampleRate, int level)
{
    juce::MemoryOutputStream compressed;
    Checksum checksum;
    {
        juce::GZIPCompressorOutputStream zip (compressed, level);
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
    // Only what a recording could have made: 0.1 s to 100 s, at a rate in range.
    if (std::memcmp (tag, magic, 4) != 0 || storedVersion != version || !(rate >= lowestRate && rate <= highestRate) ||
        channels != 2 || frames != solvar::recordedLength (frames, rate) || compressedSize < 1 ||
        static_cast<juce::uint64> (compressedSize) > size - offset - headerBytes)
        return {};

    // Checked whole before it is kept, without unpacking it anywhere.
    const auto* samples = juce::addBytesToPointer (data, offset + headerBytes);
    SampleReader reader (samples, static_cast<size_t> (compressedSize));
    if (!reader.pull (nullptr, frames) || !reader.pull (nullptr, frames) || reader.checksum.value != sum ||
        !reader.atEnd())
        return {};

    SavedCapture capture;
    capture.rate = rate;
    capture.length = frames;
    capture.stored.append (juce::addBytesToPointer (data, offset), headerBytes + static_cast<size_t> (compressedSize));
    return capture;
}

void SavedCapture::appendTo (juce::MemoryBlock& state) const
{
    state.append (stored.getData(), stored.getSize());
}

std::unique_ptr<solvar::CaptureTransfer> SavedCapture::convert (double engineRate) const
{
    if (length < 1)
        return nullptr;
    const solvar::RateConverter converter (rate, engineRate);
    const auto frames = solvar::recordedLength (converter.outputFrames (length), engineRate);
    auto transfer = solvar::CaptureTransfer::sized (engineRate);
    SampleReader reader (juce::addBytesToPointer (stored.getData(), headerBytes), stored.getSize() - headerBytes);
    const auto pull = [&reader] (float* samples, int64_t n) { return reader.pull (samples, n); };
    if (!converter.run (pull, length, transfer->left.data(), frames) ||
        !converter.run (pull, length, transfer->right.data(), frames) || !transfer->finish (frames, engineRate))
        return nullptr;
    return transfer;
}
