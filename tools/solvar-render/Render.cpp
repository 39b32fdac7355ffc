/*
 * Runs the plug-in's processor over one input as a host would and writes what it plays to a WAV
 * file. run is the entry point and turns exceptions into an error text; renderOnce does the work.
 * It sets up the processor, takes audio from a Source (a file or the synthesised demo), and then
 * loops: read a block, apply the automation due in it, process it in place, advance the Transport,
 * write the part that is wanted. Positions throughout are sample counts from the start of the
 * input. Failures come back in Result::error, and the output file is replaced at the very end.
 */
#include "Render.h"

#include "Files.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <new>
#include <random>

namespace render
{
namespace
{
// Caps the length worked out from the capture and the stretch when --seconds is absent. A length
// given by the user is not held to it.
constexpr double maxDefaultSeconds = 600.0;

// The simulated host transport: rolling from ppq 0 at a fixed tempo and meter.
class Transport : public juce::AudioPlayHead
{
public:
    // Worked out afresh from the sample count at each call, so the position cannot drift from the
    // audio however the blocks are sized.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (tempo);
        info.setTimeSignature (TimeSignature{ numerator, denominator });
        info.setTimeInSamples (samples);
        // Seconds times quarter notes per second. At 120 BPM and 48000 Hz, sample 24000 is 0.5 s
        // in, which is ppq 1.0.
        info.setPpqPosition (static_cast<double> (samples) / sampleRate * tempo / 60.0);
        return info;
    }

    double tempo = 120.0;
    double sampleRate = 48000.0;
    int numerator = 4, denominator = 4;
    // The first sample of the block being processed; renderOnce moves it on after each block.
    juce::int64 samples = 0;
};

juce::RangedAudioParameter* findParameter (SolvarProcessor& processor, const juce::String& id)
{
    return processor.getParameterTree().getParameter (id);
}

juce::String secondsText (double seconds)
{
    return juce::String (seconds, 2) + " s";
}

// Where the audio comes from: fills a block from a position, silence past the end.
struct Source
{
    double sampleRate = 48000.0;
    int channels = 2;
    juce::int64 length = 0;
    // False means that reading failed. Running past the end is not a failure.
    std::function<bool (juce::AudioBuffer<float>& block, juce::int64 start)> read;
};

Source demoSource (const Options& options, double beatsPerBar, double seconds)
{
    constexpr double demoRate = 48000.0;
    // Shared, because std::function copies its closure: copies of the Source then use one buffer,
    // which lives as long as the last of them.
    auto audio = std::make_shared<juce::AudioBuffer<float>> (makeDemo (demoRate, options.tempo, beatsPerBar, seconds));
    Source source;
    source.sampleRate = demoRate;
    source.channels = audio->getNumChannels();
    source.length = audio->getNumSamples();
    source.read = [audio] (juce::AudioBuffer<float>& block, juce::int64 start)
    {
        // With 1000 samples of audio and blocks of 512, a block at 900 gets 100 samples and keeps
        // silence after them. One at 1024 would give -24, which becomes 0, so nothing is copied
        // from beyond the buffer.
        const auto available = std::clamp<juce::int64> (audio->getNumSamples() - start, 0, block.getNumSamples());
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            block.clear (ch, 0, block.getNumSamples());
            if (available > 0)
                block.copyFrom (ch, 0, *audio, ch, static_cast<int> (start), static_cast<int> (available));
        }
        return true;
    };
    return source;
}

// Streams the file block by block: a long input costs no more memory than a short one.
Source fileSource (std::shared_ptr<juce::AudioFormatReader> reader)
{
    Source source;
    source.sampleRate = reader->sampleRate;
    // Of a file with more than two channels, the first two are used. The stereo flag below must
    // agree with this count, as it decides whether the second channel is read.
    source.channels = std::min (2, static_cast<int> (reader->numChannels));
    source.length = reader->lengthInSamples;
    source.read = [reader, stereo = source.channels > 1] (juce::AudioBuffer<float>& block, juce::int64 start)
    { return reader->read (&block, 0, block.getNumSamples(), start, true, stereo); };
    return source;
}

// Declared ahead because run, which is outside the unnamed namespace, calls it before its
// definition.
Result renderOnce (const Options& options, const std::function<void (double)>& progress);
} // namespace

juce::AudioBuffer<float> makeDemo (double sampleRate, double tempo, double beatsPerBar, double seconds)
{
    // Rounded up, so the demo is never shorter than asked: 48000.48 samples become 48001.
    const int length = static_cast<int> (std::ceil (seconds * sampleRate));
    juce::AudioBuffer<float> out (2, length);
    out.clear();
    // A beat is a quarter note, and beatsPerBar counts quarters too. At 120 BPM in 4/4 a beat is
    // 0.5 s, a bar 2 s and the round of four chords 8 s.
    const double beat = 60.0 / tempo;
    const double bar = beat * beatsPerBar;
    constexpr double twoPi = 6.283185307179586;

    // A minor, F, C, G: one chord a bar, three voices and a bass note.
    const double chords[4][4] = { { 220.0, 261.63, 329.63, 110.0 },
                                  { 174.61, 220.0, 261.63, 87.31 },
                                  { 196.0, 261.63, 329.63, 130.81 },
                                  { 196.0, 246.94, 293.66, 98.0 } };
    // A fixed seed makes the noise the same from run to run, so renders of the demo can be
    // compared.
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    float hatState = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // With 2 s bars, t = 9 is in bar 4, which wraps to chord 0; it is 1 s into that bar, so
        // beatIndex is 2.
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
        // Rises from silence over the first 0.05 s of the bar, then settles towards 0.6. Half a
        // second in, it is 0.6 + 0.4 * exp(-1), about 0.75.
        const double padEnvelope = std::min (1.0, inBar / 0.05) * (0.6 + 0.4 * std::exp (-inBar * 2.0));
        pad *= 0.06 * padEnvelope;
        const double bass = 0.18 * std::sin (twoPi * chords[barIndex][3] * t) * std::exp (-inBeat * 3.0);

        // The phase is the integral of a falling pitch, 45 + 75 * exp(-t / 0.03) Hz, so the drum
        // drops from 120 Hz towards 45 Hz. Multiplying that pitch by the time instead would bend
        // it differently.
        const double kickPhase = twoPi * (45.0 * inBeat + 75.0 * 0.03 * (1.0 - std::exp (-inBeat / 0.03)));
        const double kick = 0.5 * std::sin (kickPhase) * std::exp (-inBeat * 9.0);

        // Drawn for every sample, whether or not a drum sounds, so the random sequence depends on
        // the sample's index alone.
        const float white = noise (random);
        const float high = white - hatState; // a rough high-pass
        hatState = white;
        // The hat sounds in the second half of a beat. inEighth restarts at that halfway point, so
        // it is the time since the hat was struck.
        const bool offbeat = inBeat >= beat / 2.0;
        const double hat = offbeat ? 0.08 * high * std::exp (-inEighth * 60.0) : 0.0;
        // Counting from 0, the odd beats: the second and fourth of a 4/4 bar.
        const bool backbeat = beatIndex % 2 == 1;
        const double snare =
            backbeat ? (0.2 * white + 0.15 * std::sin (twoPi * 185.0 * inBeat)) * std::exp (-inBeat * 14.0) : 0.0;

        // The pad leans left and the hat right, with gains that add up to 2 across the channels.
        // Bass, kick and snare are in the middle.
        const double left = pad * 1.1 + bass + kick + hat * 0.7 + snare;
        const double right = pad * 0.9 + bass + kick + hat * 1.3 + snare;
        out.setSample (0, i, static_cast<float> (left));
        out.setSample (1, i, static_cast<float> (right));
    }
    return out;
}

Result run (const Options& options, const std::function<void (double)>& progress)
{
    // bad_alloc is itself a std::exception, so its handler has to come first to be reached. Either
    // way the half-made result is dropped and a new one carries the error.
    try
    {
        return renderOnce (options, progress);
    }
    catch (const std::bad_alloc&)
    {
        Result result;
        result.error = "ran out of memory";
        return result;
    }
    catch (const std::exception& e)
    {
        Result result;
        result.error = juce::String ("stopped: ") + e.what();
        return result;
    }
}

namespace
{
Result renderOnce (const Options& options, const std::function<void (double)>& progress)
{
    // A batch tool never calls the network, and its notice could only show in the editor.
    vosk::UpdateCheck::processClaim().store (true);
    Result result;
    const auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };
    // Checked before the state file and the WAV, the first things written, so a clash is found
    // while the files are still as they were.
    if (const auto clash = outputThatIsAnInput (options); clash.isNotEmpty())
        return fail (clash);

    SolvarProcessor processor;
    if (options.stateFile.isNotEmpty())
        if (const auto problem = loadState (processor, fileFromArgument (options.stateFile)); problem.isNotEmpty())
            return fail (problem);
    // State, preset and settings go on in this order, and a later one overrides an earlier one
    // where they touch the same parameter.
    if (options.preset)
        processor.loadPreset (options.presetName, *options.preset, options.presetIsUser);
    for (const auto& [id, value] : options.settings)
        if (auto* parameter = findParameter (processor, id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    // Saved before the loop below, so neither the --at changes nor the presses of the Capture
    // switch are in the file.
    if (options.saveStateFile.isNotEmpty())
        if (const auto problem = saveState (processor, fileFromArgument (options.saveStateFile)); problem.isNotEmpty())
            return fail (problem);
    if (options.output.isEmpty())
        return result;

    const auto parameter = [&processor] (const juce::String& id)
    { return processor.getParameterTree().getRawParameterValue (id)->load(); };

    // In quarter notes, as the tempo is: 6/8 gives 6 * 4 / 8 = 3.
    const double beatsPerBar = options.meterNumerator * 4.0 / options.meterDenominator;
    const int barsIndex = static_cast<int> (std::round (parameter (ids::bars)));
    // Takes the rate as an argument because the demo needs the length before there is a source,
    // while a file's rate is known only once it is open.
    const auto captureSamplesAt = [&] (double rate) {
        return solvar::recordedLength (solvar::captureLengthSamples (rate, barsIndex, beatsPerBar, options.tempo),
                                       rate);
    };

    // The input, at its own rate.
    Source source;
    if (options.input.isEmpty())
    {
        // Must equal demoRate in demoSource, or the length asked for would be counted at another
        // rate than the audio has.
        const double rate = 48000.0;
        // One capture plus one bar, so the demo passes the length check below at any tempo and
        // meter.
        source = demoSource (options, beatsPerBar,
                             static_cast<double> (captureSamplesAt (rate)) / rate + 60.0 / options.tempo * beatsPerBar);
    }
    else
    {
        auto opened = openInput (fileFromArgument (options.input));
        if (opened.error.isNotEmpty())
            return fail (opened.error);
        source = fileSource (std::move (opened.reader));
    }
    const double sampleRate = source.sampleRate;
    const int channels = source.channels;

    const auto captureSamples = captureSamplesAt (sampleRate);
    result.captureSeconds = static_cast<double> (captureSamples) / sampleRate;
    if (source.length < captureSamples)
        return fail ("the capture (" + secondsText (result.captureSeconds) + ") is longer than the input (" +
                     secondsText (static_cast<double> (source.length) / sampleRate) +
                     "): choose fewer bars or a faster tempo");

    // Read before the render starts: a stretch changed by --at does not alter the default length.
    const float stretch = solvar::effectiveStretch (parameter (ids::stretch), parameter (ids::sync) > 0.5f);
    // An 8 s capture at stretch 8 gives 64 s; at stretch 100 it would give 800 s and is held to
    // 600.
    const double seconds = options.seconds.value_or (std::min (maxDefaultSeconds, result.captureSeconds * stretch));
    const auto toWrite = static_cast<juce::int64> (std::llround (seconds * sampleRate));

    // The plug-in as a host runs it.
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
    // The processor is given the transport's address, so the transport has to stay alive for as
    // long as blocks are processed.
    processor.setPlayHead (&transport);
    processor.setRateAndBufferSizeDetails (sampleRate, options.block);
    processor.prepareToPlay (sampleRate, options.block);

    // Written beside the output and moved into place only when complete.
    const auto output = fileFromArgument (options.output);
    // Its destructor deletes the partial file, so any early return below leaves an existing output
    // as it was.
    const juce::TemporaryFile partial (output);
    {
        // The stream and writer live in this inner scope so that the file is closed before it is
        // moved over the output.
        auto stream = std::make_unique<juce::FileOutputStream> (partial.getFile());
        if (!stream->openedOk())
            return fail ("cannot write " + output.getFullPathName());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), 32, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write " + output.getFullPathName());
        // The writer owns the stream once it has been created, and would delete it a second time
        // without this. When creation fails the unique_ptr still owns it, so the release must
        // follow the null test.
        stream.release();

        juce::AudioBuffer<float> block (channels, options.block);
        juce::MidiBuffer midi;
        if (options.captureTimes.empty())
            processor.getPublished().requestCapture();
        const double started = juce::Time::getMillisecondCounterHiRes();
        // The sample that holds a moment. At 48000 Hz, 0.5 s is sample 24000, which falls in the
        // 512-sample block starting at 23552.
        const auto sampleAt = [sampleRate] (double moment)
        { return static_cast<juce::int64> (std::floor (moment * sampleRate)); };
        auto* captureSwitch = findParameter (processor, ids::capture);
        size_t nextChange = 0, nextCapture = 0;

        juce::int64 processed = 0, written = 0;
        // The first sample to write, empty until the capture is ready. It is set once, so a later
        // capture does not move the start of the file.
        std::optional<juce::int64> from = options.includeCapture ? std::optional<juce::int64> (0) : std::nullopt;
        const auto lastCapture = options.captureTimes.empty() ? 0 : sampleAt (options.captureTimes.back());
        // While the start is unknown nothing is written, and the loop's condition alone would
        // never end it. This is the most to process before giving up.
        const auto limit = lastCapture + captureSamples + 4 * options.block + toWrite;
        while (written < toWrite)
        {
            // Cuts the last block so that the file ends where asked. Starting at 1000 with 48000
            // to write, the end is 49000, so the block at 48640 has 360 samples.
            const int m = static_cast<int> (
                std::min<juce::int64> (options.block, from ? *from + toWrite - processed : options.block));
            // The last argument keeps the memory already allocated when the block gets shorter.
            block.setSize (channels, m, false, false, true);
            if (!source.read (block, processed))
                return fail ("cannot read the audio of " + fileFromArgument (options.input).getFullPathName());
            // Automation lands on the block that holds its moment.
            for (;
                 nextChange < options.changes.size() && sampleAt (options.changes[nextChange].seconds) < processed + m;
                 ++nextChange)
                if (auto* p = findParameter (processor, options.changes[nextChange].id))
                    p->setValueNotifyingHost (p->convertTo0to1 (options.changes[nextChange].value));
            bool pressed = false;
            // Several moments within one block make a single press.
            for (; nextCapture < options.captureTimes.size() &&
                   sampleAt (options.captureTimes[nextCapture]) < processed + m;
                 ++nextCapture)
                pressed = true;
            // The first block takes the switch as it stands (a project saved
            // with it on is no press), so a capture asked for there is a press
            // of the button instead.
            const bool firstBlock = processed == 0;
            if (pressed && firstBlock)
                processor.getPublished().requestCapture();
            else if (pressed)
                captureSwitch->setValueNotifyingHost (1.0f);
            processor.processBlock (block, midi);
            // After processBlock, so that during the call the transport still reports the block's
            // first sample.
            transport.samples += m;
            if (pressed && !firstBlock)
                captureSwitch->setValueNotifyingHost (0.0f);

            const auto& core = processor.getEngine().core();
            // Counts back from the end of the block. For a block of 512 at 96256 with 100 samples
            // since ready, the start is 96668, so 412 samples are skipped and 100 written.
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
        // Counts all the audio processed, including what came before the capture was ready: 30 s
        // in half a second is 60. The tiny minimum avoids dividing by zero.
        result.realtimeFactor = static_cast<double> (processed) / sampleRate / std::max (elapsed, 1.0e-9);
        if (!writer->flush())
            return fail ("cannot write " + output.getFullPathName());
    }
    processor.setPlayHead (nullptr);

    // Done before the WAV is moved into place, so a failed grab also leaves the old output alone.
    if (options.grabSeconds > 0.0)
    {
        const auto folder =
            options.grabFolder.isNotEmpty() ? fileFromArgument (options.grabFolder) : solvar::defaultGrabFolder();
        result.grab = processor.writeGrabFile (options.grabSeconds, folder, &result.grabNote);
        if (result.grab == juce::File())
            return fail ("nothing was played to grab, or no grab file could be written");
    }

    if (!partial.overwriteTargetFileWithTemporary())
        return fail ("cannot write " + output.getFullPathName());
    // Set after the move has succeeded, so a path here means that the finished file is there.
    result.written = output;
    return result;
}
} // namespace
} // namespace render
