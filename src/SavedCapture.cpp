/*
 * Packs a stereo capture behind the XML block of a plug-in state and brings it back. append
 * compresses left and then right while one checksum runs over both, then writes a header and the
 * packed bytes. read locates and checks that header, unpacks the stream once just to verify it,
 * and keeps a copy of the packed form. convert unpacks that copy again, piece by piece, through a
 * rate converter. The channels follow each other in one stream, so each reader has to take them in
 * the stored order.
 */
#include "SavedCapture.h"

#include "dsp/RateConverter.h"
#include "dsp/Timing.h"

#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
constexpr char magic[4] = { 'S', 'V', 'C', 'P' };
// read accepts exactly this number, so raising it makes captures stored under the old one read as
// none.
constexpr juce::uint32 version = 1;
constexpr juce::uint32 xmlMagic = 0x21324356; // the framework's binary XML block
// magic, version, rate, frames, channels, checksum, compressed size
constexpr size_t headerBytes = 4 + 4 + 8 + 8 + 4 + 8 + 8;
constexpr double lowestRate = 8000.0, highestRate = 768000.0;
// A working size, not part of the format: the checksum and the unpacked bytes are the same however
// the samples are split.
constexpr int64_t chunkFrames = 4096;

// FNV-1a over the uncompressed bytes: zlib's own check does not cover a
// stream cut short at a block boundary.
struct Checksum
{
    // The starting value and the multiplier must stay as they are, or stored captures fail their
    // check. The product wraps at 64 bits, which is well defined for unsigned numbers.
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
    // Bytes 4 to 7 hold the text's length: 100 gives an end of 8 + 100 + 1 = 109. A real offset is
    // thus at least 9, which leaves 0 free to mean none.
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
        // Sum and stream both take the local copy. Reading the shared samples twice could give two
        // different values if the audio thread wrote in between, and the capture would then fail
        // its own check.
        checksum.add (bytes.data(), n * 4);
        // The result is not looked at here: a failed write leaves the DeflateStream failed, and
        // finish reports it.
        out.write (bytes.data(), n * 4);
    }
}

// A zlib stream into memory, with the strategy chosen.
class DeflateStream final : public juce::OutputStream
{
public:
    DeflateStream (juce::MemoryOutputStream& destination, SavedCapture::Packing packing)
        : out (destination)
    {
        const bool runLength = packing == SavedCapture::Packing::runLength;
        const int level = packing == SavedCapture::Packing::level6 ? 6 : 1;
        // 15 window bits select the zlib wrapper, which SampleReader expects. Level and strategy
        // shape only the packing, so the reader need not know them. If this fails, ok stays false
        // and write and finish both return false.
        ok = deflateInit2 (&stream, level, Z_DEFLATED, 15, 8, runLength ? Z_RLE : Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~DeflateStream() override { deflateEnd (&stream); }

    bool write (const void* data, size_t size) override { return pump (data, size, Z_NO_FLUSH); }
    // Ends the stream; nothing may be written after it.
    bool finish() { return pump (nullptr, 0, Z_FINISH); }

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    // Counts the uncompressed bytes taken in, not the packed ones written out.
    juce::int64 getPosition() override { return static_cast<juce::int64> (stream.total_in); }

private:
    // Calls deflate until it has taken the input and left room in the buffer; a full buffer may
    // mean more output is waiting. With Z_FINISH only the end of the stream stops the loop.
    bool pump (const void* data, size_t size, int mode)
    {
        if (!ok)
            return false;
        stream.next_in = static_cast<Bytef*> (const_cast<void*> (data));
        // zlib counts input in a uInt, so one write must fit in that; writeFloats passes at most
        // 4096 * 4 = 16384 bytes.
        stream.avail_in = static_cast<uInt> (size);
        for (;;)
        {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt> (buffer.size());
            const int result = deflate (&stream, mode);
            out.write (buffer.data(), buffer.size() - stream.avail_out);
            if (result == Z_STREAM_END || (mode == Z_NO_FLUSH && stream.avail_in == 0 && stream.avail_out != 0))
                return true;
            // Z_BUF_ERROR only says that no progress was possible, as when the previous call
            // filled the buffer exactly with its last output. Other errors stick, and later writes
            // are refused.
            if (result != Z_OK && result != Z_BUF_ERROR)
                return ok = false;
        }
    }

    juce::MemoryOutputStream& out;
    z_stream stream{};
    bool ok = false;
    // 64 KB held inside the object, so append's local stream puts it on the stack.
    std::array<Bytef, 1 << 16> buffer{};
};

// The stored samples in order, left channel then right, read a stretch at a time.
class SampleReader
{
public:
    // The packed bytes are not copied and must outlive the reader.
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
            // Summed as stored, before non-finite samples are replaced, so that it equals what
            // append summed. A null samples pointer stops after this step, which is how read
            // verifies without keeping anything.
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
        // Takes a byte if there is one, so it belongs after the last pull. A stream that holds
        // more than the expected samples is found here.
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
                           double sampleRate, Packing packing)
{
    // Room for the samples as they are: packed, they rarely shrink by much.
    juce::MemoryOutputStream compressed (static_cast<size_t> (frames) * 8 + 4096);
    Checksum checksum;
    {
        // The block closes the stream and frees zlib's memory before the state grows. The state
        // itself is untouched until finish has succeeded.
        DeflateStream zip (compressed, packing);
        writeFloats (zip, checksum, left, frames);
        writeFloats (zip, checksum, right, frames);
        if (!zip.finish())
            return; // out of memory in zlib: the state keeps only its settings
    }
    // Opened to append, so the XML block stays in front. The fields below add up to headerBytes,
    // 44 bytes, and must keep the order in which read takes them.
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
    // The order matters: the sum is complete only after both channels are pulled, and the end test
    // comes last because it reads on.
    if (!reader.pull (nullptr, frames) || !reader.pull (nullptr, frames) || reader.checksum.value != sum ||
        !reader.atEnd())
        return {};

    SavedCapture capture;
    capture.rate = rate;
    capture.length = frames;
    // Copies the header and the packed samples but nothing that follows them, so appendTo writes
    // back just the capture.
    capture.stored.append (juce::addBytesToPointer (data, offset), headerBytes + static_cast<size_t> (compressedSize));
    return capture;
}

void SavedCapture::appendTo (juce::MemoryBlock& state) const
{
    // read looks directly behind the XML block, so the state should hold that block and nothing
    // after it yet.
    state.append (stored.getData(), stored.getSize());
}

std::unique_ptr<solvar::CaptureTransfer> SavedCapture::convert (double engineRate) const
{
    // A default-built object has no frames and no stored header to skip.
    if (length < 1)
        return nullptr;
    const solvar::RateConverter converter (rate, engineRate);
    const auto frames = solvar::recordedLength (converter.outputFrames (length), engineRate);
    auto transfer = solvar::CaptureTransfer::sized (engineRate);
    // A fresh reader starts again at the first left sample. The checksum is not compared again, as
    // read has already done so.
    SampleReader reader (juce::addBytesToPointer (stored.getData(), headerBytes), stored.getSize() - headerBytes);
    const auto pull = [&reader] (float* samples, int64_t n) { return reader.pull (samples, n); };
    // Both runs share one reader, so the left one must take exactly length samples for the right
    // one to start at its own first sample.
    if (!converter.run (pull, length, transfer->left.data(), frames) ||
        !converter.run (pull, length, transfer->right.data(), frames) || !transfer->finish (frames, engineRate))
        return nullptr;
    return transfer;
}
