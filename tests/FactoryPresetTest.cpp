// Every factory preset rendered through the processor over three inputs made
// here (a drum loop, a chord, a voice-like signal) and measured: finite and
// under the limiter's ceiling, levels close together, no two alike, and the
// property the name promises.

#include "Presets.h"
#include "dsp/GatePresets.h"
#include "dsp/PeakLimiter.h"

#include "helpers/HostSim.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double tempo = 120.0;
constexpr int blockSize = 512;
constexpr double captureSeconds = 4.0;     // 2 bars at 120 BPM
constexpr double presetAfterSeconds = 1.0; // played with the defaults before the preset is chosen
constexpr double settleSeconds = 0.5;      // from choosing the preset to the measured part
constexpr double measuredSeconds = 6.0;
constexpr size_t bandCount = 9; // octaves from 63 Hz to 16 kHz
constexpr double frameSeconds = 0.05;
constexpr double floorDb = -80.0;

enum Input
{
    drums,
    chordInput,
    voiceInput,
    inputCount
};
const char* const inputNames[] = { "drums", "chord", "voice" };

const juce::AudioBuffer<float>& inputSignal (int which)
{
    static const std::array<juce::AudioBuffer<float>, inputCount> inputs = []
    {
        const double seconds = captureSeconds + presetAfterSeconds + settleSeconds + measuredSeconds + 0.5;
        std::array<juce::AudioBuffer<float>, inputCount> made{ signals::drumLoop (sampleRate, tempo, seconds),
                                                               signals::chord (sampleRate, seconds),
                                                               signals::voice (sampleRate, seconds) };
        // Each at the same loudness, as a mixed track would reach the plug-in.
        constexpr double inputRmsDb = -20.0;
        for (auto& input : made)
        {
            const double rms =
                std::sqrt (0.5 * (std::pow (signals::rms (input, 0), 2.0) + std::pow (signals::rms (input, 1), 2.0)));
            input.applyGain (static_cast<float> (std::pow (10.0, inputRmsDb / 20.0) / rms));
        }
        return made;
    }();
    return inputs[static_cast<size_t> (which)];
}

double toDb (double power)
{
    return std::max (floorDb, 10.0 * std::log10 (power + 1.0e-30));
}

struct Render
{
    juce::AudioBuffer<float> audio; // the measured part
    int startsAt = -1;              // the sample of the run the measured part starts at
    std::vector<float> readHeads;   // where the read head stood at each block of the measured part
};

// As a user meets a preset: a fresh processor (2-bar captures) captures at
// the first bar line and plays a second with the default sound, then the
// preset is chosen; the measured part starts half a second later.
Render render (const presets::Values& values, const juce::AudioBuffer<float>& input)
{
    SolvarProcessor processor;
    setParameter (processor, ids::bars, 0.0f);
    HostSim host (processor, sampleRate, blockSize);
    host.setTempo (tempo);
    processor.getPublished().requestCapture();
    Render result;
    int readyAt = -1;
    bool chosen = false;
    host.beforeBlock = [&] (int start)
    {
        const auto& core = processor.getEngine().core();
        if (readyAt < 0 && core.status() == CaptureStatus::ready)
            readyAt = start - static_cast<int> (core.samplesSinceReady());
        if (readyAt < 0)
            return;
        if (!chosen && start >= readyAt + static_cast<int> (presetAfterSeconds * sampleRate))
        {
            presets::apply (processor.getParameterTree(), values);
            processor.reloadSpaceIfChanged();
            chosen = true;
            result.startsAt = start + static_cast<int> (settleSeconds * sampleRate);
        }
        if (chosen && start >= result.startsAt &&
            start < result.startsAt + static_cast<int> (measuredSeconds * sampleRate))
            result.readHeads.push_back (processor.getPublished().capture.readHead.load());
    };
    const auto out = host.run (input);
    const int length = static_cast<int> (measuredSeconds * sampleRate);
    result.audio.setSize (2, length);
    result.audio.clear();
    if (result.startsAt >= 0 && result.startsAt + length <= out.getNumSamples())
        for (int ch = 0; ch < 2; ++ch)
            result.audio.copyFrom (ch, 0, out, ch, result.startsAt, length);
    return result;
}

Render render (const presets::Values& values, int which)
{
    return render (values, inputSignal (which));
}

struct Measures
{
    bool finite = true;
    float peak = 0.0f;
    double levelDb = floorDb;              // mean power of both channels
    std::array<double, bandCount> bands{}; // octave band levels relative to levelDb
    std::vector<double> frames;            // 50 ms frame levels relative to levelDb
};

// Octave band powers of both channels over [start, start + length).
std::array<double, bandCount> bandPowers (const juce::AudioBuffer<float>& audio, int start, int length)
{
    std::array<double, bandCount> powers{};
    for (size_t b = 0; b < bandCount; ++b)
    {
        const double centre = 62.5 * std::pow (2.0, static_cast<double> (b));
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            juce::IIRFilter filter;
            filter.setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, centre, 1.41));
            const float* x = audio.getReadPointer (ch);
            double sum = 0.0;
            for (int i = start; i < start + length; ++i)
            {
                const double y = filter.processSingleSampleRaw (x[i]);
                sum += y * y;
            }
            powers[b] += sum / length / audio.getNumChannels();
        }
    }
    return powers;
}

Measures measure (const juce::AudioBuffer<float>& audio)
{
    Measures m;
    m.finite = signals::allFinite (audio);
    m.peak = signals::peak (audio);
    const int n = audio.getNumSamples();
    double power = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        power += std::pow (signals::rms (audio, ch), 2.0) / 2.0;
    m.levelDb = toDb (power);
    const auto powers = bandPowers (audio, 0, n);
    for (size_t b = 0; b < bandCount; ++b)
        m.bands[b] = toDb (powers[b]) - m.levelDb;
    const int frame = static_cast<int> (frameSeconds * sampleRate);
    for (int start = 0; start + frame <= n; start += frame)
    {
        double p = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            p += std::pow (signals::rms (audio, ch, start, frame), 2.0) / 2.0;
        m.frames.push_back (std::max (-40.0, toDb (p) - m.levelDb));
    }
    return m;
}

// Distance in dB between two renders: the mean difference of their octave
// band balance plus that of their loudness envelopes.
double distance (const Measures& a, const Measures& b)
{
    double spectral = 0.0;
    for (size_t i = 0; i < bandCount; ++i)
        spectral += std::abs (a.bands[i] - b.bands[i]) / bandCount;
    double envelope = 0.0;
    const size_t frames = std::min (a.frames.size(), b.frames.size());
    for (size_t i = 0; i < frames; ++i)
        envelope += std::abs (a.frames[i] - b.frames[i]) / static_cast<double> (frames);
    return spectral + envelope;
}

// Renders and measures once per process, whichever test asks first.
const std::array<Measures, inputCount>& measuresOf (size_t preset)
{
    static std::map<size_t, std::array<Measures, inputCount>> cache;
    auto found = cache.find (preset);
    if (found == cache.end())
    {
        std::array<Measures, inputCount> all;
        for (int i = 0; i < inputCount; ++i)
            all[static_cast<size_t> (i)] = measure (render (presets::factoryValues (preset), i).audio);
        found = cache.emplace (preset, std::move (all)).first;
    }
    return found->second;
}

// A preset's level over the three inputs: their mean power, in dB.
double meanLevelDb (size_t preset)
{
    double power = 0.0;
    for (const auto& one : measuresOf (preset))
        power += std::pow (10.0, one.levelDb / 10.0) / inputCount;
    return toDb (power);
}

bool isCategory (size_t preset, const char* category)
{
    return juce::String (presets::factory[preset].category) == category;
}
} // namespace

TEST (FactoryPresets, AreTwentyToThirtyInAFewCategoriesAndLeaveTheWorkflowAlone)
{
    EXPECT_GE (presets::factory.size(), 20u);
    EXPECT_LE (presets::factory.size(), 30u);
    for (const auto* category : presets::categories)
    {
        const auto inCategory =
            std::count_if (presets::factory.begin(), presets::factory.end(),
                           [category] (const auto& p) { return juce::String (p.category) == category; });
        EXPECT_GE (inCategory, 3) << category;
    }
    for (size_t p = 0; p < presets::factory.size(); ++p)
    {
        EXPECT_EQ (presets::problem (presets::factory[p]), nullptr) << presets::factory[p].name;
        const auto values = presets::factoryValues (p);
        for (const auto workflow : { params::bars, params::trigger, params::inGain, params::outGain, params::capture })
            EXPECT_FALSE (values[workflow].has_value()) << presets::factory[p].name;
    }
}

TEST (FactoryPresets, ARowWithAFaultIsRefused)
{
    using presets::Factory;
    const Factory unknownId{ "Frozen", "X", { { { "stretchh", 2.0f } } } };
    const Factory outOfRange{ "Frozen", "X", { { { "stretch", 40.0f } } } };
    const Factory workflow{ "Frozen", "X", { { { "outGain", 3.0f } } } };
    const Factory halfChoice{ "Frozen", "X", { { { "mode", 0.5f } } } };
    const Factory twice{ "Frozen", "X", { { { "grain", 20.0f }, { "grain", 30.0f } } } };
    const Factory unknownChoice{ "Frozen", "X", { { { "gatePreset", presets::gate ("1/7") } } } };
    const Factory unknownCategory{ "Loud", "X", { { { "grain", 20.0f } } } };
    for (const auto* row :
         { &unknownId, &outOfRange, &workflow, &halfChoice, &twice, &unknownChoice, &unknownCategory })
        EXPECT_NE (presets::problem (*row), nullptr);
    static_assert (presets::problem (Factory{ "Frozen", "X", { { { "freeze", presets::on } } } }) == nullptr);
}

TEST (FactoryPresetRenders, AreFiniteUnderTheCeilingAndWithinAFewDecibelsOfEachOther)
{
    std::vector<double> levels;
    for (size_t p = 0; p < presets::factory.size(); ++p)
    {
        const auto& m = measuresOf (p);
        for (int i = 0; i < inputCount; ++i)
        {
            const auto& one = m[static_cast<size_t> (i)];
            EXPECT_TRUE (one.finite) << presets::factory[p].name << " over the " << inputNames[i];
            EXPECT_LE (one.peak, solvar::PeakLimiter::ceiling + 1.0e-4f)
                << presets::factory[p].name << " over the " << inputNames[i];
            EXPECT_GT (one.levelDb, -40.0) << presets::factory[p].name << " over the " << inputNames[i];
        }
        levels.push_back (meanLevelDb (p));
        std::printf ("%-20s %-18s level %6.1f dB  (drums %6.1f, chord %6.1f, voice %6.1f)\n",
                     presets::factory[p].category, presets::factory[p].name, levels.back(), m[drums].levelDb,
                     m[chordInput].levelDb, m[voiceInput].levelDb);
    }
    auto sorted = levels;
    std::sort (sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    constexpr double fewDb = 4.5;
    for (size_t p = 0; p < levels.size(); ++p)
        EXPECT_NEAR (levels[p], median, fewDb) << presets::factory[p].name;
}

TEST (FactoryPresetRenders, NoTwoSoundNearlyTheSame)
{
    constexpr double nearlyTheSameDb = 2.0;
    double closest = 1.0e9;
    for (size_t p = 0; p < presets::factory.size(); ++p)
        for (size_t q = 0; q < p; ++q)
        {
            double sum = 0.0;
            for (size_t i = 0; i < inputCount; ++i)
                sum += distance (measuresOf (p)[i], measuresOf (q)[i]) / inputCount;
            closest = std::min (closest, sum);
            EXPECT_GT (sum, nearlyTheSameDb) << presets::factory[p].name << " and " << presets::factory[q].name;
        }
    std::printf ("closest pair: %.2f dB apart\n", closest);
}

// A frozen preset's read head stands still while the same preset without
// freeze moves on, and its octave balance barely moves from one second to
// the next over a voice that keeps changing.
TEST (FactoryPresetRenders, FrozenOnesHoldStill)
{
    const auto unsteadiness = [] (const juce::AudioBuffer<float>& audio)
    {
        const int second = static_cast<int> (sampleRate);
        std::vector<std::array<double, bandCount>> spectra;
        for (int start = second; start + second <= audio.getNumSamples(); start += second)
        {
            auto powers = bandPowers (audio, start, second);
            const double total = std::accumulate (powers.begin(), powers.end(), 0.0);
            for (auto& p : powers)
                p = toDb (p) - toDb (total);
            spectra.push_back (powers);
        }
        double change = 0.0;
        for (size_t s = 1; s < spectra.size(); ++s)
            for (size_t b = 0; b < bandCount; ++b)
                change +=
                    std::abs (spectra[s][b] - spectra[s - 1][b]) / bandCount / static_cast<double> (spectra.size() - 1);
        return change;
    };
    const auto travel = [] (const Render& r)
    {
        const auto [low, high] = std::minmax_element (r.readHeads.begin(), r.readHeads.end());
        return r.readHeads.empty() ? 0.0f : *high - *low;
    };

    int frozen = 0;
    for (size_t p = 0; p < presets::factory.size(); ++p)
    {
        if (!isCategory (p, "Frozen"))
            continue;
        ++frozen;
        auto values = presets::factoryValues (p);
        EXPECT_EQ (values[params::freeze], 1.0f) << presets::factory[p].name;
        const auto still = render (values, voiceInput);
        values[params::freeze] = 0.0f;
        const auto moving = render (values, voiceInput);
        const double change = unsteadiness (still.audio);
        std::printf ("%-18s read head travels %.4f frozen, %.4f unfrozen; balance moves %.2f dB a second "
                     "frozen, %.2f dB unfrozen\n",
                     presets::factory[p].name, static_cast<double> (travel (still)),
                     static_cast<double> (travel (moving)), change, unsteadiness (moving.audio));
        EXPECT_LT (travel (still), 1.0e-4f) << presets::factory[p].name;
        EXPECT_GT (travel (moving), 0.05f) << presets::factory[p].name;
        EXPECT_LT (change, 0.75) << presets::factory[p].name;
    }
    EXPECT_GE (frozen, 3);
}

// A rhythmic preset's gate opens and closes on its pattern's steps at the
// host tempo: over a held chord, the open steps are far louder than the
// closed ones at a lag no longer than the Space slot's block, the edges and
// the limiter's look-ahead; read at a tempo 6 % off, the contrast is gone.
TEST (FactoryPresetRenders, RhythmicOnesGateAtTheTempo)
{
    // The open-to-closed ratio in dB and its lag, the steps read at readTempo.
    const auto contrast = [] (const Render& result, const solvar::GatePreset& row, double length, double readTempo)
    {
        const auto& audio = result.audio;
        const double stepSamples = row.stepBeats * sampleRate * 60.0 / readTempo;
        const auto steps = static_cast<int> (std::strlen (row.pattern));
        const double guard = 0.012 * sampleRate;
        const double openUntil = length * stepSamples;
        std::pair<double, int> best{ -100.0, 0 };
        for (int lag = 0; lag <= static_cast<int> (0.04 * sampleRate); lag += 48)
        {
            double openPower = 0.0, closedPower = 0.0;
            int openCount = 0, closedCount = 0;
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                // Where in the pattern the sample lag samples earlier was played.
                const double position = result.startsAt + i - lag;
                const double inStep = std::fmod (position, stepSamples);
                const int step = static_cast<int> (std::floor (position / stepSamples)) % steps;
                const bool stepOpen = row.pattern[step] == '1';
                const double x = 0.5 * (audio.getSample (0, i) * audio.getSample (0, i) +
                                        audio.getSample (1, i) * audio.getSample (1, i));
                if (stepOpen && inStep > guard && inStep < openUntil - guard)
                {
                    openPower += x;
                    ++openCount;
                }
                else if ((!stepOpen && inStep > guard && inStep < stepSamples - guard) ||
                         (stepOpen && inStep > openUntil + guard && inStep < stepSamples - guard))
                {
                    closedPower += x;
                    ++closedCount;
                }
            }
            const double ratio =
                toDb (openPower / std::max (1, openCount)) - toDb (closedPower / std::max (1, closedCount));
            if (ratio > best.first)
                best = { ratio, lag };
        }
        return best;
    };

    int rhythmic = 0;
    for (size_t p = 0; p < presets::factory.size(); ++p)
    {
        if (!isCategory (p, "Rhythmic"))
            continue;
        ++rhythmic;
        const auto values = presets::factoryValues (p);
        ASSERT_EQ (values[params::gateOn], 1.0f) << presets::factory[p].name;
        const auto& row = solvar::gatePresets[static_cast<size_t> (*values[params::gatePreset]) + 1];
        const double length = *values[params::gateLength] / 100.0;
        const auto result = render (values, chordInput);
        const auto [ratioDb, lag] = contrast (result, row, length, tempo);
        const auto offTempo = contrast (result, row, length, tempo * 1.06);
        std::printf ("%-18s open steps %.1f dB above closed, lag %.1f ms; read 6 %% off the tempo %.1f dB\n",
                     presets::factory[p].name, ratioDb, lag / sampleRate * 1000.0, offTempo.first);
        EXPECT_GT (ratioDb, 15.0) << presets::factory[p].name;
        EXPECT_LE (lag, static_cast<int> (0.03 * sampleRate)) << presets::factory[p].name;
        EXPECT_LT (offTempo.first, ratioDb - 10.0) << presets::factory[p].name;
    }
    EXPECT_GE (rhythmic, 3);
}

namespace
{
// The net travel of the read head over the measured part, as a fraction of
// the capture: each block's step taken the short way round the loop.
double netTravel (const Render& r)
{
    double travel = 0.0;
    for (size_t i = 1; i < r.readHeads.size(); ++i)
    {
        double step = static_cast<double> (r.readHeads[i] - r.readHeads[i - 1]);
        step -= std::round (step);
        travel += step;
    }
    return travel;
}
} // namespace

// A tape preset plays the capture slower and so lower, by its stretch, as
// tape does: a held tone comes out at its frequency over the stretch, and
// at its own frequency when the same preset locks the pitch.
TEST (FactoryPresetRenders, TapeOnesDropThePitchByTheirStretch)
{
    constexpr double tone = 1760.0;
    const double seconds = captureSeconds + presetAfterSeconds + settleSeconds + measuredSeconds + 0.5;
    auto input = signals::sine (2, static_cast<int> (seconds * sampleRate), tone, sampleRate);
    input.applyGain (0.14f);
    const auto measuredTone = [] (const Render& r)
    {
        // The middle of the measured part, away from the preset's arrival.
        const int start = static_cast<int> (1.0 * sampleRate), length = static_cast<int> (4.0 * sampleRate);
        return signals::frequency (r.audio, start, length, sampleRate);
    };

    int tape = 0;
    for (size_t p = 0; p < presets::factory.size(); ++p)
    {
        if (!isCategory (p, "Tape and varispeed"))
            continue;
        ++tape;
        auto values = presets::factoryValues (p);
        ASSERT_EQ (values[params::mode], 1.0f) << presets::factory[p].name;
        const double stretch = static_cast<double> (*values[params::stretch]);
        const double slowed = measuredTone (render (values, input));
        values[params::mode] = 0.0f;
        const double locked = measuredTone (render (values, input));
        std::printf ("%-18s a %.0f Hz tone plays at %.1f Hz (%.1f Hz expected), %.1f Hz pitch-locked\n",
                     presets::factory[p].name, tone, slowed, tone / stretch, locked);
        EXPECT_NEAR (slowed, tone / stretch, 0.04 * tone / stretch) << presets::factory[p].name;
        EXPECT_NEAR (locked, tone, 0.04 * tone) << presets::factory[p].name;
    }
    EXPECT_GE (tape, 3);
}

// A reverse preset reads the capture backwards: its read head travels
// towards the start, and forwards when the same preset is not reversed.
TEST (FactoryPresetRenders, ReverseOnesReadBackwards)
{
    int reverse = 0;
    for (size_t p = 0; p < presets::factory.size(); ++p)
    {
        if (!isCategory (p, "Reverse"))
            continue;
        ++reverse;
        auto values = presets::factoryValues (p);
        ASSERT_EQ (values[params::reverse], 1.0f) << presets::factory[p].name;
        const double backwards = netTravel (render (values, voiceInput));
        values[params::reverse] = 0.0f;
        const double forwards = netTravel (render (values, voiceInput));
        // Over the measured seconds a pass of the capture takes stretch times its length.
        const double expected = measuredSeconds / (captureSeconds * static_cast<double> (*values[params::stretch]));
        std::printf ("%-18s read head travels %.3f of the capture reversed, %.3f forwards (%.3f expected)\n",
                     presets::factory[p].name, backwards, forwards, expected);
        EXPECT_NEAR (backwards, -expected, 0.05 * expected) << presets::factory[p].name;
        EXPECT_NEAR (forwards, expected, 0.05 * expected) << presets::factory[p].name;
    }
    EXPECT_GE (reverse, 3);
}

// A space or echo preset fills the silence after a sound with its reverb's
// tail or its echoes: over short tone bursts a beat apart, a good share of
// the 50 ms frames that are silent with the same preset's Space and Delay
// switched off hold sound with them on (a small room's short tail the least).
TEST (FactoryPresetRenders, SpaceOnesFillTheSilenceAfterASound)
{
    const double seconds = captureSeconds + presetAfterSeconds + settleSeconds + measuredSeconds + 0.5;
    const int beatSamples = static_cast<int> (60.0 / tempo * sampleRate);
    juce::AudioBuffer<float> bursts (2, static_cast<int> (seconds * sampleRate));
    bursts.clear();
    for (int at = 0; at + 480 < bursts.getNumSamples(); at += beatSamples)
        for (int i = 0; i < 480; ++i) // 10 ms of a decaying 1 kHz tone
            for (int ch = 0; ch < 2; ++ch)
                bursts.setSample (ch, at + i,
                                  0.5f * std::exp (-static_cast<float> (i) / 96.0f) *
                                      std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f *
                                                static_cast<float> (i) / static_cast<float> (sampleRate)));
    const auto frameLevels = [] (const Render& r)
    {
        const int frame = static_cast<int> (frameSeconds * sampleRate);
        std::vector<double> levels;
        for (int start = 0; start + frame <= r.audio.getNumSamples(); start += frame)
            levels.push_back (toDb (0.5 * (std::pow (signals::rms (r.audio, 0, start, frame), 2.0) +
                                           std::pow (signals::rms (r.audio, 1, start, frame), 2.0))));
        return levels;
    };
    constexpr double silentDb = -70.0, soundDb = -60.0;
    // The share of the dry render's silent frames the wet one fills.
    const auto filled = [&] (const std::vector<double>& wet, const std::vector<double>& dry)
    {
        int silent = 0, sounding = 0;
        for (size_t i = 0; i < std::min (wet.size(), dry.size()); ++i)
            if (dry[i] < silentDb)
            {
                ++silent;
                sounding += wet[i] > soundDb ? 1 : 0;
            }
        return static_cast<double> (sounding) / std::max (1, silent);
    };
    int space = 0;
    for (size_t p = 0; p < presets::factory.size(); ++p)
    {
        if (!isCategory (p, "Space and echoes"))
            continue;
        ++space;
        const auto name = presets::factory[p].name;
        const auto values = presets::factoryValues (p);
        const bool reverb = values[params::spaceOn] == 1.0f, echoes = values[params::delayOn] == 1.0f;
        EXPECT_TRUE (reverb || echoes) << name;
        auto dryValues = values;
        dryValues[params::spaceOn] = 0.0f;
        dryValues[params::delayOn] = 0.0f;
        const auto wet = render (values, bursts), dry = render (dryValues, bursts);
        const double fill = filled (frameLevels (wet), frameLevels (dry));
        std::printf ("%-18s fills %.0f %% of the frames silent without Space and Delay\n", name, 100.0 * fill);
        EXPECT_GT (fill, 0.15) << name;
    }
    EXPECT_GE (space, 3);
}
