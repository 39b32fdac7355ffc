// The audio thread must never allocate or lock: every operator new, malloc
// and mutex lock in this binary is counted while a test has armed the
// counter on its own thread.
#include "Presets.h"
#include "SavedCapture.h"
#include "helpers/HostSim.h"
#include "helpers/MessagePump.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <pthread.h>
#include <thread>

namespace
{
thread_local bool armed = false;
std::atomic<long> allocations{ 0 };
// The largest single allocation made while armed, on any armed thread.
std::atomic<size_t> largest{ 0 };

void note (size_t size = 0) noexcept
{
    if (!armed)
        return;
    allocations.fetch_add (1, std::memory_order_relaxed);
    size_t seen = largest.load (std::memory_order_relaxed);
    while (seen < size && !largest.compare_exchange_weak (seen, size, std::memory_order_relaxed))
    {
    }
}

// Mutex locks taken while armed (a lock the audio thread takes can make it
// wait for another thread, as posting a message or a ValueTree write does).
std::atomic<long> locks{ 0 };

struct ArmAllocations
{
    ArmAllocations() { armed = true; }
    ~ArmAllocations() { armed = false; }
};
} // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

extern "C" void* malloc (size_t size)
{
    note (size);
    return __libc_malloc (size);
}
extern "C" void* calloc (size_t count, size_t size)
{
    note (count * size);
    return __libc_calloc (count, size);
}
extern "C" void* realloc (void* pointer, size_t size)
{
    note (size);
    return __libc_realloc (pointer, size);
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace
{
using MutexCall = int (*) (pthread_mutex_t*);

// The C library's own function of that name (looked up once, unarmed).
MutexCall next (std::atomic<MutexCall>& slot, const char* name)
{
    auto call = slot.load (std::memory_order_relaxed);
    if (call == nullptr)
    {
        call = reinterpret_cast<MutexCall> (::dlsym (RTLD_NEXT, name));
        slot.store (call, std::memory_order_relaxed);
    }
    return call;
}
std::atomic<MutexCall> nextLock{ nullptr }, nextTryLock{ nullptr };
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (armed)
        locks.fetch_add (1, std::memory_order_relaxed);
    return next (nextLock, "pthread_mutex_lock") (mutex);
}
extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (armed)
        locks.fetch_add (1, std::memory_order_relaxed);
    return next (nextTryLock, "pthread_mutex_trylock") (mutex);
}
#endif

void* operator new (size_t size)
{
    note (size);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size)
{
    return operator new (size);
}
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    note (size);
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    return operator new (size, std::nothrow);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    std::free (p);
}

namespace
{
// Runs blocks with the counter armed around processBlock only.
class ArmedHost
{
public:
    // Captures of two bars at 240 BPM: ready after 2 s, so most of a run plays grains.
    ArmedHost (SolvarProcessor& p, int channels, int prepared)
        : host (p, 48000.0, prepared, channels)
    {
        setParameter (p, ids::bars, 0.0f);
        host.playHead.bpm = 240.0;
    }

    long run (int samples, const std::vector<int>& blocks)
    {
        const auto input = signals::noise (host.channels, samples, 5);
        juce::AudioBuffer<float> block (host.channels, 4096);
        juce::MidiBuffer midi;
        long before = allocations.load();
        int done = 0;
        size_t next = 0;
        while (done < samples)
        {
            const int m = std::min (blocks[next++ % blocks.size()], samples - done);
            block.setSize (host.channels, m, false, false, true);
            for (int ch = 0; ch < host.channels; ++ch)
                block.copyFrom (ch, 0, input, ch, done, m);
            {
                ArmAllocations arm;
                host.processor.processBlock (block, midi);
            }
            host.playHead.ppq += m * host.playHead.bpm / (60.0 * 48000.0);
            done += m;
        }
        return allocations.load() - before;
    }

    HostSim host;
};
} // namespace

TEST (Allocation, CounterSeesAllocations)
{
    static void* volatile sink = nullptr; // keeps the compiler from eliding the allocations
    const long before = allocations.load();
    {
        ArmAllocations arm;
        sink = new int (3);
        delete static_cast<int*> (sink);
#if !defined(__SANITIZE_ADDRESS__)
        sink = std::malloc (10);
        std::free (sink);
#endif
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_GE (allocations.load() - before, 1); // the sanitizer owns malloc; operator new is still ours
#else
    EXPECT_GE (allocations.load() - before, 2);
#endif
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST (Allocation, CounterSeesLocks)
{
    std::mutex mutex;
    juce::CriticalSection section;
    const long before = locks.load();
    {
        ArmAllocations arm;
        {
            const std::lock_guard<std::mutex> held (mutex);
        }
        {
            const juce::ScopedLock held (section);
        }
    }
    EXPECT_GE (locks.load() - before, 2);
}
#endif

// The VST3 wrapper's program parameter can call setCurrentProgram from
// process(): there it neither allocates nor locks, answers the new program at
// once, and the message thread applies the program soon after.
TEST (Allocation, AProgramChosenOnTheAudioThreadNeitherAllocatesNorLocks)
{
    SolvarProcessor processor;
    ArmedHost host (processor, 2, 256);
    const auto index = *presets::findFactory ("Cathedral Wash");
    const int program = SolvarProcessor::programOfFactory (index);
    long allocated = 0, locked = 0;
    int answered = -1;
    std::thread audio (
        [&]
        {
            host.run (4096, { 256 });
            const long allocationsBefore = allocations.load(), locksBefore = locks.load();
            {
                ArmAllocations arm;
                processor.setCurrentProgram (program);
                processor.setCurrentProgram (program); // a host repeating itself
                answered = processor.getCurrentProgram();
            }
            host.run (4096, { 256 });
            allocated = allocations.load() - allocationsBefore;
            locked = locks.load() - locksBefore;
        });
    audio.join();
    EXPECT_EQ (allocated, 0);
    EXPECT_EQ (locked, 0);
    EXPECT_EQ (answered, program);

    const auto wanted = presets::factoryValues (index);
    const auto applied = [&]
    { return presets::matches (wanted, presets::currentValues (processor.getParameterTree())); };
    EXPECT_FALSE (applied());
    for (int waited = 0; waited < 200 && !applied(); ++waited)
        pumpMessages (10);
    EXPECT_TRUE (applied());
    EXPECT_EQ (processor.presetStatus().name, "Cathedral Wash");
}

TEST (Allocation, ProcessBlockNeverAllocates)
{
    const std::vector<std::vector<int>> blockPatterns = { { 512 }, { 1 }, { 7, 333, 1024, 64 } };
    for (int channels : { 1, 2 })
        for (int setting = 0; setting < 6; ++setting)
        {
            SCOPED_TRACE ("channels " + std::to_string (channels) + " setting " + std::to_string (setting));
            SolvarProcessor processor;
            setParameter (processor, ids::inGain, setting % 2 == 0 ? 0.0f : 5.0f);
            setParameter (processor, ids::outGain, setting % 3 == 0 ? 0.0f : -4.0f);
            setParameter (processor, ids::trigger, setting < 3 ? 0.0f : 1.0f);
            setParameter (processor, ids::stretch, 0.25f + static_cast<float> (setting) * 5.0f);
            setParameter (processor, ids::texture, static_cast<float> (setting % 2));
            setParameter (processor, ids::mode, static_cast<float> ((setting / 2) % 2));
            setParameter (processor, ids::pitchScatter, setting == 5 ? 7.0f : 0.0f);
            setParameter (processor, ids::scatter, setting == 4 ? 60.0f : 0.0f);
            setParameter (processor, ids::spaceOn, 1.0f);
            setParameter (processor, ids::reverb, 40.0f);
            setParameter (processor, ids::diffuse, 60.0f);
            setParameter (processor, ids::spaceType, static_cast<float> (setting % 3));
            setParameter (processor, ids::gateOn, 1.0f);
            setParameter (processor, ids::gatePreset, static_cast<float> (setting * 4));
            setParameter (processor, ids::delayOn, 1.0f);
            setParameter (processor, ids::delayMix, 50.0f);
            setParameter (processor, ids::delayPing, static_cast<float> (setting % 2));
            setParameter (processor, ids::fxOrder, static_cast<float> (setting));
            ArmedHost host (processor, channels, 512);
            processor.getPublished().captureRequest.store (true);
            for (const auto& blocks : blockPatterns)
                EXPECT_EQ (host.run (96000, blocks), 0);
            EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
        }
}

TEST (Allocation, ReverbTypeChangesNeverAllocateOnTheAudioThread)
{
    SolvarProcessor processor;
    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::spaceOn, 1.0f);
    setParameter (processor, ids::reverb, 100.0f);
    ArmedHost host (processor, 2, 256);
    processor.getPublished().captureRequest.store (true);

    std::atomic<long> counted{ 0 };
    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            while (!stop.load())
                counted += host.run (4096, { 256 });
        });
    for (int change = 0; change < 6; ++change)
    {
        const int type = (change + 1) % 3;
        setParameter (processor, ids::spaceType, static_cast<float> (type));
        processor.reloadSpaceIfChanged();
        // The audio thread itself hands each new response to the convolution.
        for (int waited = 0; waited < 400 && processor.getEngine().loadedSpaceType() != type; ++waited)
            juce::Thread::sleep (5);
        EXPECT_EQ (processor.getEngine().loadedSpaceType(), type);
    }
    stop.store (true);
    audio.join();
    EXPECT_EQ (counted.load(), 0);
}

TEST (Allocation, AKeptCaptureArrivesWithoutAllocatingOnTheAudioThread)
{
    // A state holding a capture, restored again and again while audio runs.
    juce::MemoryBlock saved;
    {
        SolvarProcessor original;
        setParameter (original, ids::trigger, 1.0f);
        original.setKeepCaptureInProject (true);
        ArmedHost host (original, 2, 512);
        original.getPublished().requestCapture();
        host.run (48000 * 3, { 512 });
        ASSERT_EQ (original.getPublished().captureStatus(), CaptureStatus::ready);
        original.getStateInformation (saved);
    }
    SolvarProcessor processor;
    ArmedHost host (processor, 2, 256);
    std::atomic<long> counted{ 0 };
    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            while (!stop.load())
                counted += host.run (4096, { 256, 100 });
        });
    for (int restore = 0; restore < 5; ++restore)
    {
        processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        for (int waited = 0; waited < 400 && processor.getEngine().captureOfferWaiting(); ++waited)
            juce::Thread::sleep (5);
        EXPECT_FALSE (processor.getEngine().captureOfferWaiting());
    }
    stop.store (true);
    audio.join();
    EXPECT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
    EXPECT_EQ (counted.load(), 0);
}

TEST (Allocation, AHostileKeptCaptureCostsNoMoreThanTheInstanceHolds)
{
    // A small, well-formed state that claims 10 s of silence at 768 kHz:
    // restoring it may take the instance's own capture buffers, and the
    // state's bytes, but never room for the samples it claims.
    constexpr double claimedRate = 768000.0;
    constexpr int64_t frames = 10 * 768000;
    const std::unique_ptr<float, decltype (&std::free)> zeros (
        static_cast<float*> (std::calloc (static_cast<size_t> (frames), sizeof (float))), &std::free);
    ASSERT_NE (zeros, nullptr);
    SolvarProcessor source;
    source.setKeepCaptureInProject (true);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    SavedCapture::append (state, zeros.get(), zeros.get(), frames, claimedRate);
    ASSERT_LT (state.getSize(), 1000000u);
    constexpr size_t workingBuffers = 512 * 1024;

    for (bool preparedFirst : { false, true })
    {
        SCOPED_TRACE (preparedFirst);
        SolvarProcessor restored;
        std::optional<HostSim> host;
        if (preparedFirst)
            host.emplace (restored, 48000.0, 512);
        largest.store (0);
        {
            ArmAllocations arm;
            restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }
        const auto instanceHolds = preparedFirst ? static_cast<size_t> (solvar::captureCapacity (48000.0)) * 4 : 0;
        EXPECT_LE (largest.load(), std::max (instanceHolds, state.getSize()) + workingBuffers);
        if (!host)
            host.emplace (restored, 48000.0, 512);
        host->runSilence (512);
        EXPECT_EQ (restored.getPublished().captureStatus(), CaptureStatus::ready);
        EXPECT_EQ (restored.getEngine().core().capturedLength(), 10 * 48000);
    }
}
