// A bounded random driver over everything the plug-in reads from outside:
// plug-in state blobs, the settings file, update-feed bodies, preset files
// and the renderer's input audio files. Each target mutates valid inputs and random
// bytes for a time budget; a crash, a hang or a parameter left non-finite
// or out of range is a failure. Run under the sanitizer build.
//
//   SolvarFuzz [--seconds N] [--seed S] [--target state|settings|feed|preset|audio]
#include "PluginProcessor.h"
#include "PresetStore.h"
#include "Render.h"
#include "helpers/TempHome.h"
#include "vosk/Opener.h"
#include "vosk/SettingsFile.h"
#include "vosk/UpdateCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// The input under test, written out if the process dies on it.
std::string lastInput;

// Each target copies its input to lastInput before using it, so the bytes written here are those
// of the run that died. The file goes to the working directory and replaces an earlier one.
extern "C" void dumpLastInput (int signal)
{
    if (FILE* f = std::fopen ("fuzz-crash-input", "wb"))
    {
        std::fwrite (lastInput.data(), 1, lastInput.size(), f);
        std::fclose (f);
    }
    // Putting the default action back before raising again lets the process end by the same
    // signal, so whoever started it still sees a crash and not a normal exit.
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

// Holds the random source that a target draws all its choices from, so one seed gives one sequence
// of draws.
struct Mutator
{
    std::mt19937 random;

    // Gives 0 to n - 1. The lower bound of 1 keeps the modulo from dividing by zero, so below (0)
    // is 0.
    int below (int n) { return static_cast<int> (random() % static_cast<unsigned> (std::max (1, n))); }

    // A few byte-level edits: flips, overwrites, inserts, deletions, truncation, splices of text.
    Bytes mutate (Bytes data)
    {
        // Text that number, XML and JSON readers tend to stumble on: 1e309 is beyond the largest
        // double (about 1.8e308), the row of twenty nines does not fit in 64 bits, and "1,5" has a
        // decimal comma.
        static const char* const tokens[] = { "nan",
                                              "inf",
                                              "-inf",
                                              "1e309",
                                              "-1e309",
                                              "",
                                              "\"",
                                              "<",
                                              ">",
                                              "&",
                                              "0x10",
                                              "-0",
                                              "99999999999999999999",
                                              "\xc3\xa9",
                                              "{",
                                              "[",
                                              "}",
                                              "]",
                                              "PARAM",
                                              "value",
                                              "id",
                                              "1,5",
                                              " ",
                                              "\n",
                                              "\0" };
        // One to eight edits, each applied to the result of the one before, so most of a valid
        // input survives and the reader gets past its first checks.
        const int edits = 1 + below (8);
        for (int e = 0; e < edits; ++e)
        {
            // Drawn anew for each edit because the size changes. The + 1 allows the position just
            // past the end, which the inserts need for appending: 10 bytes give 0 to 10.
            const int at = below (static_cast<int> (data.size()) + 1);
            switch (below (6))
            {
                case 0:
                    // Flips one bit. A position past the end is pulled back to the last byte (10
                    // becomes 9 in 10 bytes), and empty data has no byte to change.
                    if (!data.empty())
                        data[static_cast<size_t> (std::min (at, static_cast<int> (data.size()) - 1))] ^=
                            static_cast<unsigned char> (1u << below (8));
                    break;
                case 1:
                    if (!data.empty())
                        data[static_cast<size_t> (std::min (at, static_cast<int> (data.size()) - 1))] =
                            static_cast<unsigned char> (below (256));
                    break;
                case 2:
                    data.insert (data.begin() + at, static_cast<unsigned char> (below (256)));
                    break;
                case 3:
                    // Removes 1 to 16 bytes, cut off at the end of the data: with 10 bytes and a
                    // position of 9, only the last byte goes, whatever length was drawn.
                    if (at < static_cast<int> (data.size()))
                        data.erase (data.begin() + at,
                                    data.begin() + std::min<int> (static_cast<int> (data.size()), at + 1 + below (16)));
                    break;
                case 4:
                    // The position is at most the current size, so this only ever shortens. At 0
                    // it leaves the data empty, and later edits must cope with that.
                    data.resize (static_cast<size_t> (at));
                    break;
                default:
                {
                    const std::string token = tokens[below (static_cast<int> (std::size (tokens)))];
                    data.insert (data.begin() + at, token.begin(), token.end());
                    break;
                }
            }
        }
        return data;
    }

    // The length is 0 to maximum - 1, so empty input is among the cases.
    Bytes randomBytes (int maximum)
    {
        Bytes data (static_cast<size_t> (below (maximum)));
        for (auto& b : data)
            b = static_cast<unsigned char> (below (256));
        return data;
    }
};

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const unsigned char*> (block.getData());
    return Bytes (p, p + block.getSize());
}

Bytes bytesOf (const juce::String& text)
{
    // The byte count leaves out the terminating zero, so the readers get the text alone.
    return Bytes (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8());
}

// Ends through abort, whose SIGABRT main has routed to dumpLastInput. A broken rule therefore
// leaves its input on disk just as a crash does.
[[noreturn]] void fail (const char* target, const std::string& why)
{
    std::fprintf (stderr, "FUZZ FAILURE in %s: %s\n", target, why.c_str());
    std::abort();
}

// Restores mutated states into a processor: every parameter must stay a
// finite value inside its range, and a block must come out finite.
void stateTarget (Mutator& m, const std::function<bool()>& more, long& runs)
{
    // One processor takes all the states in turn, so what a run finds can depend on states
    // restored before it. Running again with the same seed repeats the order.
    SolvarProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    juce::MemoryBlock good;
    processor.getStateInformation (good);
    // A valid state from a newly prepared processor is the starting point for the mutations.
    const auto seed = bytesOf (good);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    while (more())
    {
        // About one input in eight is pure noise; the others are damaged copies of the valid
        // state.
        const auto data = m.below (8) == 0 ? m.randomBytes (600) : m.mutate (seed);
        // This copy has to come before the call under test, or a crash would write out the
        // previous input.
        lastInput.assign (data.begin(), data.end());
        processor.setStateInformation (data.data(), static_cast<int> (data.size()));
        for (auto* parameter : processor.getParameters())
        {
            // getValue gives the normalised value, so the range is 0 to 1 whatever units the
            // parameter has. The isfinite test is needed because both comparisons are false for a
            // NaN.
            const float v = parameter->getValue();
            if (!std::isfinite (v) || v < 0.0f || v > 1.0f)
                fail ("state", "a parameter came back as " + std::to_string (v));
        }
        // processBlock works in place, so the last output is wiped and a single sample of 0.5 put
        // in its stead. The parameters just restored then have a signal to act on.
        block.clear();
        block.setSample (0, 0, 0.5f);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                if (!std::isfinite (block.getSample (ch, i)))
                    fail ("state", "a non-finite output sample");
        ++runs;
    }
}

// Settings files as another program might leave them: every reader survives,
// and the remembered page is one the opener accepts or the download page.
void settingsTarget (Mutator& m, const std::function<bool()>& more, long& runs)
{
    const juce::String seed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VoskSettings windowSize=\"1\" "
                              "showHints=\"1\" lastUpdateCheck=\"1781600000000\" latestSeenVersion=\"9.1\" "
                              "latestSeenUrl=\"https://vosk.example.com/solvar/9.1\"/>\n";
    const juce::String download = "https://vosk.example.com/solvar/download/";
    while (more())
    {
        // The seed is a complete settings file, so a small edit can damage one attribute and leave
        // the others readable.
        const auto data = m.below (8) == 0 ? m.randomBytes (400) : m.mutate (bytesOf (seed));
        lastInput.assign (data.begin(), data.end());
        vosk::settingsFile().replaceWithData (data.data(), data.size());
        const auto element = vosk::readSettings();
        // The values these readers return are not looked at; the point is that they come back from
        // whatever element was read.
        vosk::windowSizeFrom (element.get());
        vosk::showHintsFrom (element.get());
        vosk::lastUpdateCheckFrom (element.get());
        // Made anew for each input, after the file is in place, so that it meets these settings.
        // The feed address is on the loopback interface.
        vosk::UpdateCheck check ("http://127.0.0.1:9/", download);
        const auto page = check.latestUrl();
        // The download page is compared first because it is the permitted fallback. A different
        // page has to pass the opener's own test.
        if (page != download && !vosk::isOpenableAddress (page))
            fail ("settings", "kept the page " + page.toStdString());
        // Changes a setting while the damaged file is still on disk, so the update path meets bad
        // input as well as the readers.
        vosk::updateSettings ([] (juce::XmlElement& e) { e.setAttribute ("windowSize", 2); });
        ++runs;
    }
}

// Feed bodies: anything parses to a version and a page or to nothing.
void feedTarget (Mutator& m, const std::function<bool()>& more, long& runs)
{
    const juce::String seed = R"({"version": "1.21.0", "url": "https://vosk.example.com/solvar/1.21", "notes": [1]})";
    const juce::String download = "https://vosk.example.com/solvar/download/";
    while (more())
    {
        Bytes bytes;
        switch (m.below (4))
        {
            case 0:
                bytes = m.randomBytes (4096);
                break;
            case 1:
                // Up to 4095 openers with no closers: a parser that recurses once per level has to
                // stop by itself before the stack runs out.
                bytes = bytesOf (juce::String::repeatedString (m.below (2) == 0 ? "[" : "{\"a\":", m.below (4096)));
                break;
            default:
                // The two values of below (4) without a case of their own land here, so about half
                // the inputs are edited copies of a valid feed.
                bytes = m.mutate (bytesOf (seed));
                break;
        }
        lastInput.assign (bytes.begin(), bytes.end());
        // As the update thread reads a download.
        const auto feed = vosk::parseFeed (vosk::feedBody (bytes.data(), bytes.size()));
        // Both results are dropped. The calls check that version text of whatever shape gets
        // through the test and the comparison, even when the first would have turned it down.
        vosk::isVersionText (feed.version);
        vosk::compareVersions (feed.version, vosk::UpdateCheck::runningVersion);
        // The address comes from the feed, so it must either pass the opener's test or have been
        // replaced by the download page.
        const auto page = vosk::httpsPageOr (feed.url, download);
        if (page != download && !vosk::isOpenableAddress (page))
            fail ("feed", "kept the page " + page.toStdString());
        ++runs;
    }
}

// Preset files as a friend's disk or a crash might leave them: listing and
// reading end, a readable one holds only finite values inside their sound
// parameters' ranges, and loading it leaves every parameter in range.
void presetTarget (Mutator& m, const std::function<bool()>& more, long& runs)
{
    SolvarProcessor processor;
    const auto folder = presets::userFolder();
    folder.createDirectory();
    // One file name serves the whole loop, so each input replaces the last and the folder does not
    // fill up.
    const auto file = presets::presetFile ("Fuzzed", folder);
    const auto seed = bytesOf (presets::toText (presets::factoryValues (5)));
    while (more())
    {
        Bytes data;
        switch (m.below (5))
        {
            case 0:
                data = m.randomBytes (600);
                break;
            case 1:
                // Nesting goes deeper here than in the feed target: up to 29999 levels, which is
                // 149995 bytes for the five-character opener.
                data = bytesOf (juce::String::repeatedString (m.below (2) == 0 ? "[" : "{\"a\":", m.below (30000)));
                break;
            default:
                data = m.mutate (seed);
                break;
        }
        lastInput.assign (data.begin(), data.end());
        file.replaceWithData (data.data(), data.size());
        // Goes through the listing instead of reading the file directly, so finding the preset and
        // parsing it are both exercised.
        for (const auto& entry : presets::listUserPresets (folder))
        {
            // Turning a damaged file down is a correct outcome; only entries that claim to be
            // readable are held to the rules below.
            if (!entry.readable)
                continue;
            for (size_t i = 0; i < params::count; ++i)
            {
                // A parameter the file did not supply has no value here, and that is allowed.
                if (!entry.values[i])
                    continue;
                const float v = *entry.values[i];
                const auto& shape = params::table[i].shape;
                // These values are in the parameter's own units and are checked against its table
                // range, unlike the normalised 0 to 1 after loading. A value for something that is
                // not a sound parameter fails too, however sensible the number.
                if (!presets::isSoundParameter (i) || !std::isfinite (v) || v < shape.minimum || v > shape.maximum)
                    fail ("preset", std::string ("read ") + params::table[i].id + " as " + std::to_string (v));
            }
            processor.loadPreset (entry.name, entry.values, true);
            for (auto* parameter : processor.getParameters())
            {
                const float v = parameter->getValue();
                if (!std::isfinite (v) || v < 0.0f || v > 1.0f)
                    fail ("preset", "a parameter came back as " + std::to_string (v));
            }
        }
        ++runs;
    }
    // Removes everything in the folder userFolder() names, not just the file written here.
    folder.deleteRecursively();
}

// Audio files for the renderer: damaged WAV files render or fail cleanly.
void audioTarget (Mutator& m, const std::function<bool()>& more, long& runs)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("fuzz-audio");
    folder.createDirectory();
    const auto input = folder.getChildFile ("in.wav");
    const auto output = folder.getChildFile ("out.wav");

    // The seed is one second of a stereo sine at half scale: 8000 frames at 8000 Hz in 16 bits, so
    // 32000 bytes of samples behind the header.
    juce::MemoryBlock wavBytes;
    {
        juce::AudioBuffer<float> audio (2, 8000);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, std::sin (static_cast<float> (i) * 0.05f) * 0.5f);
        auto stream = std::make_unique<juce::MemoryOutputStream> (wavBytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 8000.0, 2, 16, {}, 0));
        // The writer now owns the stream and deletes it, so the unique_ptr has to let go or it
        // would be deleted twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    // Read only after the scope above has closed: destroying the writer completes the WAV header,
    // and destroying its stream trims the block to the bytes written.
    const auto seed = bytesOf (wavBytes);
    while (more())
    {
        // Mutations only, with no pure noise.
        const auto data = m.mutate (seed);
        lastInput.assign (data.begin(), data.end());
        input.replaceWithData (data.data(), data.size());
        render::Options options;
        options.input = input.getFullPathName();
        options.output = output.getFullPathName();
        options.tempo = 400.0;
        options.seconds = 0.25;
        options.quiet = true;
        options.settings.emplace_back ("bars", 0.0f);
        options.settings.emplace_back ("trigger", 1.0f);
        const auto result = render::run (options);
        // An error is an accepted answer to a damaged file. Success without an output file is not.
        if (result.error.isEmpty() && !output.existsAsFile())
            fail ("audio", "reported success without a file");
        // Without this, a file left by one run would satisfy the check above for the next.
        output.deleteFile();
        ++runs;
    }
    folder.deleteRecursively();
}
} // namespace

int main (int argc, char** argv)
{
    // Declared before the other objects, so it is destroyed after them.
    TempHome home;
    vosk::UpdateCheck::processClaim().store (true);
    juce::ScopedJuceInitialiser_GUI juce;
    std::signal (SIGSEGV, dumpLastInput);
    std::signal (SIGABRT, dumpLastInput);

    double seconds = 10.0;
    auto seed = static_cast<unsigned> (std::random_device{}());
    juce::String only;
    // Arguments are taken in pairs. A last flag without a value is ignored, and an unknown flag is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String flag (argv[i]), value (argv[i + 1]);
        if (flag == "--seconds")
            seconds = value.getDoubleValue();
        else if (flag == "--seed")
            seed = static_cast<unsigned> (value.getLargeIntValue());
        else if (flag == "--target")
            only = value;
    }

    // The order here is the order of the runs, and the names are what --target is compared with.
    const std::pair<const char*, void (*) (Mutator&, const std::function<bool()>&, long&)> targets[] = {
        { "state", stateTarget },
        { "settings", settingsTarget },
        { "feed", feedTarget },
        { "preset", presetTarget },
        { "audio", audioTarget }
    };
    for (const auto& [name, run] : targets)
    {
        if (only.isNotEmpty() && only != name)
            continue;
        // A fresh generator from the same seed for each target, so a target run alone makes the
        // same draws as in a full run.
        Mutator mutator{ std::mt19937 (seed) };
        // The time budget is per target: five targets at the default 10 s take about 50 s. The
        // clock is only asked between inputs, so one slow input can overrun it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        long runs = 0;
        std::printf ("fuzz %-8s seed %u, %.0f s ... ", name, seed, seconds);
        // Death by a signal does not flush stdout. Flushing now keeps the target and seed on show,
        // and the seed is what repeats the run.
        std::fflush (stdout);
        run (
            mutator, [end] { return std::chrono::steady_clock::now() < end; }, runs);
        std::printf ("%ld inputs, no failure\n", runs);
    }
    return 0;
}
