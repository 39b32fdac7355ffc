#include "Render.h"

#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>

namespace render
{
namespace
{
constexpr double maxDefaultSeconds = 600.0;
constexpr int maxBlock = 65536;

// The simulated host transport: rolling from ppq 0 at a fixed tempo and meter.
class Transport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (tempo);
        info.setTimeSignature (TimeSignature{ numerator, denominator });
        info.setTimeInSamples (samples);
        info.setPpqPosition (static_cast<double> (samples) / sampleRate * tempo / 60.0);
        return info;
    }

    double tempo = 120.0;
    double sampleRate = 48000.0;
    int numerator = 4, denominator = 4;
    juce::int64 samples = 0;
};

std::optional<double> number (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return {};
    char* end = nullptr;
    const double value = std::strtod (trimmed.toRawUTF8(), &end);
    if (end == nullptr || *end != '\0' || !std::isfinite (value))
        return {};
    return value;
}

juce::RangedAudioParameter* findParameter (SolvarProcessor& processor, const juce::String& id)
{
    return processor.getParameterTree().getParameter (id);
}

// ID=VALUE with a known ID and a value in its range, in the parameter's own units.
std::optional<std::pair<juce::String, float>> readAssignment (SolvarProcessor& reference, const juce::String& option,
                                                              const juce::String& assignment, juce::String& problem)
{
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
    auto* parameter = findParameter (reference, id);
    if (!assignment.containsChar ('=') || parameter == nullptr)
    {
        problem = option + " takes ID=VALUE with one of the IDs of --list-params, not '" + assignment + "'";
        return {};
    }
    const auto x = number (text);
    const auto& range = parameter->getNormalisableRange();
    if (!x || *x < range.start || *x > range.end)
    {
        problem = option + " " + id + " takes a value from " + juce::String (range.start) + " to " +
                  juce::String (range.end) + ", not '" + text + "'";
        return {};
    }
    return std::make_pair (id, static_cast<float> (*x));
}

juce::String secondsText (double seconds)
{
    return juce::String (seconds, 2) + " s";
}

// Checks a saved state before it is applied: the processor would ignore bad
// data silently, a batch tool must say so.
bool isPluginState (const juce::MemoryBlock& data)
{
    struct Reader : juce::AudioProcessor
    {
        using juce::AudioProcessor::getXmlFromBinary;
    };
    const auto xml = Reader::getXmlFromBinary (data.getData(), static_cast<int> (data.getSize()));
    return xml != nullptr && xml->hasTagName ("PARAMS");
}
} // namespace

Parsed parseArguments (const juce::StringArray& arguments)
{
    static const juce::StringArray optionsWithValue{ "-o",      "--output", "--state",    "--save-state",
                                                     "--tempo", "--meter",  "--set",      "--seconds",
                                                     "--block", "--grab",   "--grab-dir", "--capture-at" };
    Parsed parsed;
    auto& o = parsed.options;
    const auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    SolvarProcessor reference;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];
        const auto value = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= arguments.size())
                return {};
            return arguments[++i];
        };

        if (arg == "-h" || arg == "--help")
            o.help = true;
        else if (arg == "--version")
            o.version = true;
        else if (arg == "--list-params")
            o.listParameters = true;
        else if (arg == "--include-capture")
            o.includeCapture = true;
        else if (arg == "--quiet")
            o.quiet = true;
        else if (arg == "--at")
        {
            if (i + 2 >= arguments.size())
                return fail ("--at needs SECONDS and ID=VALUE");
            const auto when = number (arguments[++i]);
            const auto assignment = arguments[++i];
            if (!when || *when < 0.0 || *when > 3600.0)
                return fail ("--at takes a time from 0 to 3600 seconds, not '" + arguments[i - 1] + "'");
            juce::String problem;
            const auto setting = readAssignment (reference, "--at", assignment, problem);
            if (!setting)
                return fail (problem);
            o.changes.push_back ({ *when, setting->first, setting->second });
        }
        else if (optionsWithValue.contains (arg))
        {
            const auto v = value();
            if (!v)
                return fail (arg + " needs a value");
            if (arg == "-o" || arg == "--output")
                o.output = *v;
            else if (arg == "--state")
                o.stateFile = *v;
            else if (arg == "--grab-dir")
                o.grabFolder = *v;
            else if (arg == "--grab")
            {
                const auto g = number (*v);
                if (!g || (*g != 8.0 && *g != 16.0 && *g != 32.0))
                    return fail ("--grab takes 8, 16 or 32 seconds, not '" + *v + "'");
                o.grabSeconds = *g;
            }
            else if (arg == "--save-state")
                o.saveStateFile = *v;
            else if (arg == "--capture-at")
            {
                const auto t = number (*v);
                if (!t || *t < 0.0 || *t > 3600.0)
                    return fail ("--capture-at takes a time from 0 to 3600 seconds, not '" + *v + "'");
                o.captureTimes.push_back (*t);
            }
            else if (arg == "--tempo")
            {
                const auto t = number (*v);
                if (!t || *t < 20.0 || *t > 400.0)
                    return fail ("--tempo takes beats per minute from 20 to 400, not '" + *v + "'");
                o.tempo = *t;
            }
            else if (arg == "--meter")
            {
                const auto n = number (v->upToFirstOccurrenceOf ("/", false, false));
                const auto d = number (v->fromFirstOccurrenceOf ("/", false, false));
                if (!v->containsChar ('/') || !n || !d || *n < 1 || *d < 1 || *n > 64 || *d > 64 ||
                    *n != std::floor (*n) || *d != std::floor (*d))
                    return fail ("--meter takes a time signature such as 4/4 or 6/8, not '" + *v + "'");
                o.meterNumerator = static_cast<int> (*n);
                o.meterDenominator = static_cast<int> (*d);
            }
            else if (arg == "--seconds")
            {
                const auto s = number (*v);
                if (!s || *s <= 0.0 || *s > 3600.0)
                    return fail ("--seconds takes a length from above 0 to 3600, not '" + *v + "'");
                o.seconds = *s;
            }
            else if (arg == "--block")
            {
                const auto b = number (*v);
                if (!b || *b < 1 || *b > maxBlock || *b != std::floor (*b))
                    return fail ("--block takes a whole number of samples from 1 to " + juce::String (maxBlock));
                o.block = static_cast<int> (*b);
            }
            else // --set
            {
                juce::String problem;
                const auto setting = readAssignment (reference, "--set", *v, problem);
                if (!setting)
                    return fail (problem);
                o.settings.push_back (*setting);
            }
        }
        else if (arg.startsWith ("-"))
            return fail ("unknown option '" + arg + "' (see --help)");
        else
            o.inputs.add (arg);
    }
    if (!o.inputs.isEmpty())
        o.input = o.inputs[0];
    std::stable_sort (o.changes.begin(), o.changes.end(),
                      [] (const Change& a, const Change& b) { return a.seconds < b.seconds; });
    std::sort (o.captureTimes.begin(), o.captureTimes.end());
    if (o.inputs.size() > 1 && o.output.endsWithIgnoreCase (".wav"))
        return fail ("with several inputs, -o names the folder for their files, not '" + o.output + "'");

    if (!o.help && !o.version && !o.listParameters && o.output.isEmpty() && o.saveStateFile.isEmpty())
        return fail ("no output file: give -o OUTPUT.wav (see --help)");
    return parsed;
}

juce::String helpText()
{
    return R"(solvar-render: capture and stretch an audio file with SOLVAR grain stretch, without a DAW.

usage: solvar-render [INPUT] -o OUTPUT.wav [options]
       solvar-render INPUT... -o FOLDER [options]

INPUT is a WAV, AIFF, FLAC or Ogg Vorbis file, processed at its own sample
rate. Without INPUT a short demo loop of chords and drums is synthesised.
The host transport runs from the first sample at the given tempo and meter,
and one capture is requested at the first block: with the default Host
trigger it starts on the first bar line. Input after the file's end is silence.

With several inputs, or when -o names a folder, each input is rendered to a
WAV of its own name in that folder (made if missing), with a line per file
and a summary. An input that fails is reported and skipped; the exit status
is then 1.

  -o, --output FILE     the WAV file to write (32-bit float, the input's rate)
  --tempo BPM           host tempo, 20 to 400 (default 120)
  --meter N/D           host time signature (default 4/4)
  --set ID=VALUE        set a parameter in its own units, for example
                        stretch=8, mode=1, spaceOn=1, gatePreset=20;
                        repeat for several (see --list-params)
  --state FILE          load a state saved by the plug-in or by --save-state
  --save-state FILE     save the state given by --state and --set to FILE
                        (without -o nothing is rendered)
  --seconds S           seconds to write (default: the capture's length times
                        the stretch, one full pass of the read head, at most
                        10 minutes)
  --block N             host block size in samples (default 512)
  --at S ID=VALUE       set a parameter at S seconds into the input (at the
                        block that holds that moment); repeat for several
  --capture-at S        turn the Capture switch on at S seconds (and off
                        again after that block), as automation of the
                        "capture" parameter would; repeat for several.
                        Without it, one capture is requested at the start
  --include-capture     write from the first sample, not from the moment the
                        capture is ready
  --grab S              at the end, write the last 8, 16 or 32 seconds played
                        as a grab file, as the plug-in's grab handle does,
                        and print its path
  --grab-dir DIR        the folder for the grab file (default: the Music
                        folder's "SOLVAR Grabs", or the temporary folder's)
  --quiet               no progress bar and no summary
  --list-params         list the parameters with their ranges and defaults
  --version             print the version
  -h, --help            this text
)";
}

juce::String parameterList()
{
    SolvarProcessor processor;
    juce::String text;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto& range = ranged->getNormalisableRange();
        juce::String line = ranged->getParameterID().paddedRight (' ', 15) + p->getName (64).paddedRight (' ', 16) +
                            juce::String (range.start) + " .. " + juce::String (range.end) + ", default " +
                            juce::String (range.convertFrom0to1 (p->getDefaultValue())) + " (" +
                            p->getText (p->getDefaultValue(), 64) + ")";
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            juce::StringArray options;
            for (int i = 0; i < choice->choices.size(); ++i)
                options.add (juce::String (i) + " " + choice->choices[i]);
            line << "\n" << juce::String().paddedRight (' ', 31) << options.joinIntoString (", ");
        }
        text << line << "\n";
    }
    return text;
}

bool isBatch (const Options& options)
{
    return options.inputs.size() > 1 ||
           (options.output.isNotEmpty() &&
            juce::File::getCurrentWorkingDirectory().getChildFile (options.output).isDirectory());
}

BatchResult runBatch (const Options& options, const std::function<void (const juce::String&)>& report)
{
    BatchResult batch;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (options.output);
    if (!folder.isDirectory() && !folder.createDirectory())
    {
        report ("cannot make the folder " + folder.getFullPathName());
        batch.failed = options.inputs.size();
        return batch;
    }
    juce::StringArray used;
    for (int i = 0; i < options.inputs.size(); ++i)
    {
        // Two inputs of the same name from different folders get numbered files.
        const auto stem =
            juce::File::getCurrentWorkingDirectory().getChildFile (options.inputs[i]).getFileNameWithoutExtension();
        auto name = stem + ".wav";
        for (int n = 2; used.contains (name, true); ++n)
            name = stem + "-" + juce::String (n) + ".wav";
        used.add (name);

        auto one = options;
        one.input = options.inputs[i];
        one.inputs = juce::StringArray (options.inputs[i]);
        one.output = folder.getChildFile (name).getFullPathName();
        one.saveStateFile = {};
        one.grabSeconds = 0.0;
        const auto result = run (one);
        const auto counter = "[" + juce::String (i + 1) + "/" + juce::String (options.inputs.size()) + "] ";
        if (result.error.isNotEmpty())
        {
            ++batch.failed;
            report (counter + options.inputs[i] + ": failed: " + result.error);
            continue;
        }
        ++batch.written;
        report (counter + options.inputs[i] + " -> " + result.written.getFullPathName() + " (" +
                secondsText (result.secondsWritten) + ", " + juce::String (result.realtimeFactor, 1) + "x realtime)");
    }
    return batch;
}

juce::AudioBuffer<float> makeDemo (double sampleRate, double tempo, double beatsPerBar, double seconds)
{
    const int length = static_cast<int> (std::ceil (seconds * sampleRate));
    juce::AudioBuffer<float> out (2, length);
    out.clear();
    const double beat = 60.0 / tempo;
    const double bar = beat * beatsPerBar;
    constexpr double twoPi = 6.283185307179586;

    // A minor, F, C, G: one chord a bar, three voices and a bass note.
    const double chords[4][4] = { { 220.0, 261.63, 329.63, 110.0 },
                                  { 174.61, 220.0, 261.63, 87.31 },
                                  { 196.0, 261.63, 329.63, 130.81 },
                                  { 196.0, 246.94, 293.66, 98.0 } };
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    float hatState = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const int barIndex = static_cast<int> (t / bar) % 4;
        const double inBar = std::fmod (t, bar);
        const double inBeat = std::fmod (t, beat);
        const double inEighth = std::fmod (t, beat / 2.0);
        const int beatIndex = static_cast<int> (inBar / beat);

        double pad = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            const double f = chords[barIndex][v];
            pad += std::sin (twoPi * f * t) + 0.3 * std::sin (twoPi * 2.0 * f * t + 0.5) +
                   0.1 * std::sin (twoPi * 3.0 * f * t);
        }
        const double padEnvelope = std::min (1.0, inBar / 0.05) * (0.6 + 0.4 * std::exp (-inBar * 2.0));
        pad *= 0.06 * padEnvelope;
        const double bass = 0.18 * std::sin (twoPi * chords[barIndex][3] * t) * std::exp (-inBeat * 3.0);

        const double kickPhase = twoPi * (45.0 * inBeat + 75.0 * 0.03 * (1.0 - std::exp (-inBeat / 0.03)));
        const double kick = 0.5 * std::sin (kickPhase) * std::exp (-inBeat * 9.0);

        const float white = noise (random);
        const float high = white - hatState; // a rough high-pass
        hatState = white;
        const bool offbeat = inBeat >= beat / 2.0;
        const double hat = offbeat ? 0.08 * high * std::exp (-inEighth * 60.0) : 0.0;
        const bool backbeat = beatIndex % 2 == 1;
        const double snare =
            backbeat ? (0.2 * white + 0.15 * std::sin (twoPi * 185.0 * inBeat)) * std::exp (-inBeat * 14.0) : 0.0;

        const double left = pad * 1.1 + bass + kick + hat * 0.7 + snare;
        const double right = pad * 0.9 + bass + kick + hat * 1.3 + snare;
        out.setSample (0, i, static_cast<float> (left));
        out.setSample (1, i, static_cast<float> (right));
    }
    return out;
}

Result run (const Options& options, const std::function<void (double)>& progress)
{
    // A batch tool never calls the network, and its notice could only show in the editor.
    vosk::UpdateCheck::processClaim().store (true);
    Result result;
    const auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    SolvarProcessor processor;
    if (options.stateFile.isNotEmpty())
    {
        juce::MemoryBlock state;
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (options.stateFile));
        if (!file.loadFileAsData (state))
            return fail ("cannot read the state file " + file.getFullPathName());
        if (!isPluginState (state))
            return fail (file.getFullPathName() + " is not a SOLVAR grain stretch state");
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }
    for (const auto& [id, value] : options.settings)
        if (auto* parameter = findParameter (processor, id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    if (options.saveStateFile.isNotEmpty())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (options.saveStateFile));
        if (!file.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write the state file " + file.getFullPathName());
    }
    if (options.output.isEmpty())
        return result;

    const auto parameter = [&processor] (const juce::String& id)
    { return processor.getParameterTree().getRawParameterValue (id)->load(); };

    const double beatsPerBar = options.meterNumerator * 4.0 / options.meterDenominator;
    const int barsIndex = static_cast<int> (std::round (parameter (ids::bars)));

    // The input, at its own rate.
    juce::AudioBuffer<float> input;
    double sampleRate = 48000.0;
    const auto captureSamplesAt = [&] (double rate) {
        return solvar::recordedLength (solvar::captureLengthSamples (rate, barsIndex, beatsPerBar, options.tempo),
                                       rate);
    };

    if (options.input.isEmpty())
    {
        const double seconds =
            static_cast<double> (captureSamplesAt (sampleRate)) / sampleRate + 60.0 / options.tempo * beatsPerBar;
        input = makeDemo (sampleRate, options.tempo, beatsPerBar, seconds);
    }
    else
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (options.input));
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return fail ("cannot read " + file.getFullPathName() + " as WAV, AIFF, FLAC or Ogg Vorbis audio");
        if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0 || reader->numChannels < 1 ||
            reader->lengthInSamples < 1 || reader->lengthInSamples > std::numeric_limits<int>::max())
            return fail (file.getFullPathName() + " has no audio this tool can render");
        sampleRate = reader->sampleRate;
        const int channels = std::min (2, static_cast<int> (reader->numChannels));
        input.setSize (channels, static_cast<int> (reader->lengthInSamples));
        if (!reader->read (&input, 0, input.getNumSamples(), 0, true, channels > 1))
            return fail ("cannot read the audio of " + file.getFullPathName());
    }

    const auto captureSamples = captureSamplesAt (sampleRate);
    result.captureSeconds = static_cast<double> (captureSamples) / sampleRate;
    if (input.getNumSamples() < captureSamples)
        return fail ("the capture (" + secondsText (result.captureSeconds) + ") is longer than the input (" +
                     secondsText (input.getNumSamples() / sampleRate) + "): choose fewer bars or a faster tempo");

    const float stretch = solvar::effectiveStretch (parameter (ids::stretch), parameter (ids::sync) > 0.5f);
    const double seconds = options.seconds.value_or (std::min (maxDefaultSeconds, result.captureSeconds * stretch));
    const auto toWrite = static_cast<juce::int64> (std::llround (seconds * sampleRate));

    // The plug-in as a host runs it.
    const int channels = input.getNumChannels();
    const auto layoutSet = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (layoutSet);
    layout.outputBuses.add (layoutSet);
    processor.setBusesLayout (layout);
    Transport transport;
    transport.tempo = options.tempo;
    transport.sampleRate = sampleRate;
    transport.numerator = options.meterNumerator;
    transport.denominator = options.meterDenominator;
    processor.setPlayHead (&transport);
    processor.setRateAndBufferSizeDetails (sampleRate, options.block);
    processor.prepareToPlay (sampleRate, options.block);

    // Written beside the output and moved into place only when complete.
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (options.output));
    const juce::TemporaryFile partial (output);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (partial.getFile());
        if (!stream->openedOk())
            return fail ("cannot write " + output.getFullPathName());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), 32, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write " + output.getFullPathName());
        stream.release();

        juce::AudioBuffer<float> block (channels, options.block);
        juce::MidiBuffer midi;
        if (options.captureTimes.empty())
            processor.getPublished().requestCapture();
        const double started = juce::Time::getMillisecondCounterHiRes();
        const auto sampleAt = [sampleRate] (double moment)
        { return static_cast<juce::int64> (std::floor (moment * sampleRate)); };
        auto* captureSwitch = findParameter (processor, ids::capture);
        size_t nextChange = 0, nextCapture = 0;

        juce::int64 processed = 0, written = 0;
        std::optional<juce::int64> from = options.includeCapture ? std::optional<juce::int64> (0) : std::nullopt;
        const auto lastCapture = options.captureTimes.empty() ? 0 : sampleAt (options.captureTimes.back());
        const auto limit = lastCapture + captureSamples + 4 * options.block + toWrite;
        while (written < toWrite)
        {
            const int m = static_cast<int> (
                std::min<juce::int64> (options.block, from ? *from + toWrite - processed : options.block));
            block.setSize (channels, m, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
            {
                block.clear (ch, 0, m);
                const auto available =
                    std::max<juce::int64> (0, std::min<juce::int64> (m, input.getNumSamples() - processed));
                if (available > 0)
                    block.copyFrom (ch, 0, input, ch, static_cast<int> (processed), static_cast<int> (available));
            }
            // Automation lands on the block that holds its moment.
            for (;
                 nextChange < options.changes.size() && sampleAt (options.changes[nextChange].seconds) < processed + m;
                 ++nextChange)
                if (auto* p = findParameter (processor, options.changes[nextChange].id))
                    p->setValueNotifyingHost (p->convertTo0to1 (options.changes[nextChange].value));
            bool pressed = false;
            for (; nextCapture < options.captureTimes.size() &&
                   sampleAt (options.captureTimes[nextCapture]) < processed + m;
                 ++nextCapture)
                pressed = true;
            if (pressed)
                captureSwitch->setValueNotifyingHost (1.0f);
            processor.processBlock (block, midi);
            transport.samples += m;
            if (pressed)
                captureSwitch->setValueNotifyingHost (0.0f);

            const auto& core = processor.getEngine().core();
            if (!from && core.status() == CaptureStatus::ready)
                from = processed + m - core.samplesSinceReady();
            if (from && processed + m > *from)
            {
                const auto offset = static_cast<int> (std::max<juce::int64> (0, *from - processed));
                const int count = m - offset;
                if (!writer->writeFromAudioSampleBuffer (block, offset, count))
                    return fail ("cannot write " + output.getFullPathName());
                written += count;
            }
            processed += m;
            if (!from && processed > limit)
                return fail ("the capture never became ready");
            if (progress)
                progress (static_cast<double> (written) / static_cast<double> (toWrite));
        }
        const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        result.secondsWritten = static_cast<double> (written) / sampleRate;
        result.realtimeFactor = static_cast<double> (processed) / sampleRate / std::max (elapsed, 1.0e-9);
        if (!writer->flush())
            return fail ("cannot write " + output.getFullPathName());
    }
    processor.setPlayHead (nullptr);

    if (options.grabSeconds > 0.0)
    {
        const auto folder = options.grabFolder.isNotEmpty()
                                ? juce::File::getCurrentWorkingDirectory().getChildFile (options.grabFolder)
                                : solvar::defaultGrabFolder();
        result.grab = processor.writeGrabFile (options.grabSeconds, folder);
        if (result.grab == juce::File())
            return fail ("nothing was played to grab, or no grab file could be written");
    }

    if (!partial.overwriteTargetFileWithTemporary())
        return fail ("cannot write " + output.getFullPathName());
    result.written = output;
    return result;
}
} // namespace render
