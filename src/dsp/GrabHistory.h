#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace solvar
{
// The last 36 seconds of what the plug-in played, for grab files. The audio
// thread writes; the message thread copies the last 8, 16 or 32 seconds
// behind the published write position. The two share only atomics: a copy checks afterwards that nothing overwrote what
// it read (a restart, or the writer going round the ring) and fails if so.
class GrabHistory
{
public:
    static constexpr double historySeconds = 36.0;
    static constexpr double longestGrabSeconds = 32.0;

    // Message thread; allocates, and empties the history, only when the rate changes.
    void prepare (double sampleRate);

    // Audio thread.
    void restart() noexcept;
    void write (const float* left, const float* right, int numSamples) noexcept;

    // Any thread.
    int64_t framesWritten() const noexcept { return writePosition.load (std::memory_order_acquire); }
    int length() const noexcept { return historyLength.load (std::memory_order_relaxed); }
    double sampleRate() const noexcept { return rate.load (std::memory_order_relaxed); }
    double secondsAvailable() const noexcept;

    // Message thread: the last min (seconds, 32) seconds played, as far as
    // they exist. Empty when a restart or a prepare came in between.
    juce::AudioBuffer<float> copyLast (double seconds) const;

    // Called between the copy's reads and its check, for tests that race it.
    std::function<void()> afterCopyForTest;

private:
    // Relaxed atomics, plain loads and stores on the machine: a copy that a
    // writer overtakes is thrown away, and this keeps that race defined.
    std::vector<std::atomic<float>> left, right;
    std::atomic<int> historyLength{ 0 };
    std::atomic<double> rate{ 0.0 };
    std::atomic<int64_t> writePosition{ 0 };
    // Odd while a restart is under way; changes with every restart.
    std::atomic<uint64_t> generation{ 0 };
    // Keeps prepare from reallocating under a copy (neither is the audio thread).
    mutable std::mutex resizeLock;
};

// The host's tempo and meter when a grab is made, and whether its length is
// rounded to whole bars.
struct GrabTiming
{
    double tempo = 120.0; // quarter notes per minute
    int numerator = 4, denominator = 4;
    bool wholeBars = false;

    // The seconds a grab of about `seconds` lasts: unchanged, or the nearest
    // whole number of bars (at least one) that fits in the longest grab.
    double grabSeconds (double seconds) const noexcept;

    // What a grab takes when `available` seconds have been played at
    // sampleRate: of whole bars only as many as were played, and when not one
    // was, what there is. note says how it falls short of whole bars; empty
    // when it does not.
    struct Plan
    {
        double seconds = 0.0;
        juce::String note;
    };
    Plan plan (double seconds, double available, double sampleRate) const;

    // The WAV "acid" chunk's fields for a file of `frames` at `sampleRate`:
    // a loop that may be stretched, with the tempo in quarter notes per
    // minute, the meter, and the length in beats of the meter's note value (a
    // bar of 7/8 is 7), as programs that read the chunk count them: they take
    // the file's tempo from its beats and length, or from the tempo, and both
    // agree for a file of whole beats, as whole bars are.
    juce::StringPairArray acidMetadata (int64_t frames, double sampleRate) const;

private:
    // The seconds of a bar when grabs are whole bars and one fits; else 0.
    double wholeBarSeconds() const noexcept;
};

// Writes a two-channel 32-bit float WAV named name + ".wav" (or name_2.wav,
// name_3.wav, ... when taken) into folder, or failing that into the temporary
// folder's "SOLVAR Grabs", with the metadata given. Returns the file, or an
// empty File when both fail; a failed write leaves no file behind.
juce::File writeGrabFile (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& folder,
                          const juce::String& name, const juce::StringPairArray& metadata = {});

// "SOLVAR grab " and the local time as "%Y-%m-%d %H.%M.%S".
juce::String grabFileName (const juce::Time& when);

// Where grabs go when the chosen folder fails: a folder of the temporary
// folder that only this user can enter (on Linux "SOLVAR Grabs-<uid>" with
// mode 0700, or a fresh one when that name is taken by someone else).
juce::File privateFallbackFolder();

// The user's Music folder / "SOLVAR Grabs".
juce::File defaultGrabFolder();

// The grab-file routine: copies the last seconds of the history (whole bars
// if the timing says so and they were played) and writes them into folder
// with the tempo in the file. Empty File when nothing has been played yet or
// the write fails. note, when given, receives the plan's note.
juce::File makeGrabFile (const GrabHistory& history, double seconds, const juce::File& folder,
                         const GrabTiming& timing = {}, juce::String* note = nullptr);
} // namespace solvar
