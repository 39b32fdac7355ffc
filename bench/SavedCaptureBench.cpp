// Keeping a capture in the project: what a save of a long capture costs the
// host's thread at each zlib level, and what a restore costs, converted or not.
#include "SavedCapture.h"

#include "BenchSupport.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace
{
constexpr double captureSeconds = 96.0;

// Something like a recorded mix: a few partials that swell and fade, a slow
// vibrato, and a quiet noise floor (which is what keeps floats from compressing).
juce::AudioBuffer<float> recordedSound (double rate, double seconds)
{
    const auto frames = static_cast<int> (seconds * rate);
    juce::AudioBuffer<float> sound (2, frames);
    std::mt19937 random (11);
    std::normal_distribution<float> hiss (0.0f, 0.003f);
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = sound.getWritePointer (ch);
        double phase[3] = {};
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            const double vibrato = 1.0 + 0.004 * std::sin (twoPi * 5.0 * t);
            double sum = 0.0;
            for (int p = 0; p < 3; ++p)
            {
                phase[p] += twoPi * (110.0 * (p + 1) + ch) * vibrato / rate;
                sum += std::sin (phase[p]) * (0.2 / (p + 1)) * (0.6 + 0.4 * std::sin (twoPi * 0.25 * t + p));
            }
            x[i] = static_cast<float> (sum) + hiss (random);
        }
    }
    return sound;
}

// A state whose XML part is empty, as the processor writes before the capture.
juce::MemoryBlock emptyState()
{
    juce::MemoryBlock state;
    juce::MemoryOutputStream out (state, false);
    out.writeInt (0x21324356);
    out.writeInt (1);
    out.writeByte (' ');
    out.writeByte (0);
    return state;
}

// Arguments: the capture's rate and how it is packed (0 zlib's run-length
// strategy, as saved; 1 and 6 zlib's levels 1 and 6 for comparison).
void saveCapture (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const auto packing = state.range (1) == 0   ? SavedCapture::Packing::runLength
                         : state.range (1) == 1 ? SavedCapture::Packing::level1
                                                : SavedCapture::Packing::level6;
    const auto sound = recordedSound (rate, captureSeconds);
    size_t bytes = 0;
    for (auto _ : state)
    {
        auto saved = emptyState();
        SavedCapture::append (saved, sound.getReadPointer (0), sound.getReadPointer (1), sound.getNumSamples(), rate,
                              packing);
        bytes = saved.getSize();
        benchmark::DoNotOptimize (saved.getData());
    }
    const auto raw = static_cast<double> (sound.getNumSamples()) * 8.0;
    state.counters["stored_MB"] = static_cast<double> (bytes) / 1.0e6;
    state.counters["stored_of_raw_pct"] = 100.0 * static_cast<double> (bytes) / raw;
}

// Arguments: the stored rate and the rate restored at. Silence when the
// stored rate is 768 kHz: the small, hostile state that claims the most.
void restoreCapture (benchmark::State& state)
{
    const auto from = static_cast<double> (state.range (0));
    const auto to = static_cast<double> (state.range (1));
    auto saved = emptyState();
    if (from > 192000.0)
    {
        // Zeros the system maps lazily: the claim costs this process no memory to write.
        const auto frames = static_cast<int64_t> (captureSeconds * from);
        const std::unique_ptr<float, decltype (&std::free)> zeros (
            static_cast<float*> (std::calloc (static_cast<size_t> (frames), sizeof (float))), &std::free);
        SavedCapture::append (saved, zeros.get(), zeros.get(), frames, from);
    }
    else
    {
        const auto sound = recordedSound (from, captureSeconds);
        SavedCapture::append (saved, sound.getReadPointer (0), sound.getReadPointer (1), sound.getNumSamples(), from);
    }
    for (auto _ : state)
    {
        const auto read = SavedCapture::read (saved.getData(), saved.getSize());
        auto transfer = read->convert (to);
        benchmark::DoNotOptimize (transfer->left.data());
    }
    state.counters["state_MB"] = static_cast<double> (saved.getSize()) / 1.0e6;
}
} // namespace

BENCHMARK (saveCapture)
    ->ArgsProduct ({ { 48000, 192000 }, { 0, 1, 6 } })
    ->ArgNames ({ "rate", "packing" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
BENCHMARK (restoreCapture)
    ->Args ({ 48000, 48000 })
    ->Args ({ 96000, 48000 })
    ->Args ({ 44100, 48000 })
    ->Args ({ 768000, 48000 })
    ->ArgNames ({ "from", "to" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
