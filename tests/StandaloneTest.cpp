// The Standalone application as a user runs it on a desktop: its window
// appears, its audio input is fed a test signal through ALSA, a real pointer
// presses Capture and drags the grab handle, and what the window shows is
// read back from the screen.
#include "PluginProcessor.h"
#include "helpers/BareX11.h"
#include "helpers/HostSim.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
const char* const title = "SOLVAR grain stretch";

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

juce::File home()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", "/tmp"));
}

// The folder the test command leaves its screenshots in, beside the tests.
juce::File screenshotFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("screenshots");
    folder.createDirectory();
    return folder;
}

// Writes a struck chord into a named pipe at the pace of real time; the
// Standalone's ALSA input reads it, so its audio runs at the speed a sound
// card would drive it.
class SignalFeed
{
public:
    explicit SignalFeed (const juce::File& fifo)
        : path (fifo.getFullPathName().toStdString())
    {
        std::signal (SIGPIPE, SIG_IGN); // the reader may leave first
        ::unlink (path.c_str());
        ::mkfifo (path.c_str(), 0600);
        thread = std::thread ([this] { run(); });
    }

    ~SignalFeed()
    {
        stop = true;
        thread.join();
        ::unlink (path.c_str());
    }

private:
    // The device may be opened and closed a few times while the application
    // looks at it: every reader gets the signal, from where it had got to.
    void run()
    {
        constexpr int rate = 48000, chunk = rate / 100;
        std::vector<float> frames (2 * chunk);
        long block = 0;
        while (!stop)
        {
            const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                continue;
            }
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
            auto next = std::chrono::steady_clock::now();
            for (; !stop; ++block)
            {
                for (int i = 0; i < chunk; ++i)
                {
                    const double t = static_cast<double> (block * chunk + i) / rate;
                    const double v = 0.3 * std::exp (-6.0 * std::fmod (t, 0.5)) *
                                     (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) +
                                      0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t));
                    frames[static_cast<size_t> (2 * i)] = frames[static_cast<size_t> (2 * i + 1)] =
                        static_cast<float> (v);
                }
                if (::write (fd, frames.data(), frames.size() * sizeof (float)) < 0)
                    break;
                next += std::chrono::milliseconds (10);
                std::this_thread::sleep_until (next);
            }
            ::close (fd);
        }
    }

    std::string path;
    std::atomic<bool> stop{ false };
    std::thread thread;
};

// ALSA's default device for the Standalone: input from the pipe, output discarded.
void writeAlsaConfiguration (const juce::File& fifo)
{
    home()
        .getChildFile (".asoundrc")
        .replaceWithText (
            "pcm.!default {\n    type asym\n    playback.pcm \"null\"\n    capture.pcm \"solvarfeed\"\n}\n"
            "pcm.solvarfeed {\n    type file\n    slave.pcm \"null\"\n    file \"/dev/null\"\n"
            "    infile \"" +
            fifo.getFullPathName() + "\"\n    format \"raw\"\n}\n");
    // The Standalone mutes its input until told otherwise, against feedback
    // through speakers. Its own transport runs at 240 beats per minute.
    const auto settings = home().getChildFile (".config").getChildFile (juce::String (title) + ".settings");
    settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n"
                              "  <VALUE name=\"standaloneTempo\" val=\"240\"/>\n</PROPERTIES>\n");
}

void setWindowSize (int index)
{
    const auto file = home().getChildFile (".config/SOLVAR grain stretch/settings.xml");
    auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("VoskSettings");
    xml->setAttribute ("windowSize", index);
    xml->writeTo (file);
}

ScreenArea waitForWindow (juce::ChildProcess& app)
{
    for (int i = 0; i < 150; ++i)
    {
        const auto area = windowOnScreen (title);
        if (!area.isEmpty())
            return area;
        if (!app.isRunning())
            break;
        juce::Thread::sleep (100);
    }
    return {};
}

juce::Image toImage (const ScreenPicture& picture)
{
    juce::Image image (juce::Image::RGB, std::max (picture.width, 1), std::max (picture.height, 1), true);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            image.setPixelAt (x, y,
                              juce::Colour (0xff000000 | picture.rgb[static_cast<size_t> (y * picture.width + x)]));
    return image;
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// Pixels close to a colour inside an area.
int count (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += std::abs (c.getRed() - colour.getRed()) + std::abs (c.getGreen() - colour.getGreen()) +
                             std::abs (c.getBlue() - colour.getBlue()) <
                         tolerance
                     ? 1
                     : 0;
        }
    return n;
}

// The waveform's teal, at any of the strengths the scope draws it.
int countBluish (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += c.getBlue() > c.getRed() + 40 && c.getGreen() > c.getRed() + 30 ? 1 : 0;
        }
    return n;
}

struct Running
{
    Running()
    {
        const juce::File binary (SOLVAR_STANDALONE_BINARY);
        started = binary.existsAsFile() && app.start (juce::StringArray ({ binary.getFullPathName() }), 0);
        if (started)
            window = waitForWindow (app);
        // A slow start (under the sanitizers) can still move or resize the
        // window after it first shows: wait until it holds still.
        for (int same = 0, i = 0; started && same < 3 && i < 100; ++i)
        {
            juce::Thread::sleep (100);
            const auto now = windowOnScreen (title);
            same = !now.isEmpty() && now.x == window.x && now.y == window.y && now.width == window.width &&
                           now.height == window.height
                       ? same + 1
                       : 0;
            if (!now.isEmpty())
                window = now;
        }
    }
    ~Running()
    {
        app.kill();
        app.waitForProcessToFinish (5000);
        // The display forgets the window a moment after the process ends; the
        // next application's window must not be mistaken for this one.
        for (int i = 0; i < 100 && !windowOnScreen (title).isEmpty(); ++i)
            juce::Thread::sleep (50);
    }

    // The editor fills the window's bottom, centred across it.
    juce::Point<int> editorOrigin (int width, int height) const
    {
        return { window.x + (window.width - width) / 2, window.y + window.height - height };
    }

    juce::ChildProcess app;
    bool started = false;
    ScreenArea window;
};
} // namespace

TEST (Standalone, OpensItsWindowAtEachSize)
{
    ASSERT_TRUE (hasDisplay()) << "these tests need a display: run them under xvfb-run";
    const std::array<std::pair<int, int>, 3> sizes{ { { 864, 663 }, { 1016, 780 }, { 1270, 975 } } };
    const char* const names[] = { "small", "medium", "large" };
    for (int i = 0; i < 3; ++i)
    {
        setWindowSize (i);
        Running running;
        ASSERT_TRUE (running.started);
        ASSERT_FALSE (running.window.isEmpty()) << "no window; running " << running.app.isRunning();
        EXPECT_GE (running.window.width, sizes[static_cast<size_t> (i)].first) << names[i];
        EXPECT_GE (running.window.height, sizes[static_cast<size_t> (i)].second) << names[i];
        juce::Thread::sleep (700);
        EXPECT_TRUE (running.app.isRunning());
        save (toImage (screenshot (running.window)), juce::String ("standalone-") + names[i] + ".png");
    }
    setWindowSize (1);
}

TEST (Standalone, CapturesItsInputAndDragsOutAGrab)
{
    ASSERT_TRUE (hasDisplay()) << "these tests need a display: run them under xvfb-run";
    const auto fifo = home().getChildFile ("standalone-input.fifo");
    writeAlsaConfiguration (fifo);
    setWindowSize (1);
    const auto grabs = home().getChildFile ("Music/SOLVAR Grabs");
    grabs.deleteRecursively();

    SignalFeed feed (fifo);
    Running running;
    ASSERT_TRUE (running.started);
    ASSERT_FALSE (running.window.isEmpty()) << "no window";
    const auto at = running.editorOrigin (1016, 780);
    const auto click = [&] (int x, int y)
    {
        pointerClickAt (at.x + x, at.y + y);
        juce::Thread::sleep (250);
    };
    const auto shot = [&] { return toImage (screenshot ({ at.x, at.y, 1016, 780 })); };
    juce::Thread::sleep (1000);

    // The Host trigger, on the Standalone's own transport: the capture starts
    // on its next bar line (within a second at 240) and lasts 2 s.
    click (350, 141); // 2 bars
    click (817, 141); // Capture
    juce::Thread::sleep (1200);

    const juce::Rectangle<int> status (330, 733, 194, 18);
    const juce::Colour recordingRed (0xffe5484d), ready (0xfff1bb68);
    auto image = shot();
    save (image, "standalone-recording.png");
    EXPECT_GT (count (image, status, recordingRed), 10) << "the footer does not read RECORDING";
    EXPECT_GT (countBluish (image, { 116, 168, 200, 92 }), 20) << "no waveform while recording";

    bool isReady = false;
    for (int i = 0; i < 40 && !isReady; ++i)
    {
        juce::Thread::sleep (250);
        isReady = count (shot(), status, ready) > 10;
    }
    EXPECT_TRUE (isReady) << "the footer never read READY";
    juce::Thread::sleep (2500); // let the stretched sound play for the grab history
    image = shot();
    save (image, "standalone-ready.png");
    EXPECT_GT (countBluish (image, { 116, 168, 784, 92 }), 100) << "no waveform when ready";

    // Press the grab handle and pull it out of the window, as onto a track.
    pointerMoveTo (at.x + 80, at.y + 742);
    pointerButton (true);
    for (int step = 1; step <= 10; ++step)
    {
        pointerMoveTo (at.x + 80 + 4 * step, at.y + 742 - 30 * step);
        juce::Thread::sleep (30);
    }
    pointerButton (false);
    juce::Thread::sleep (800);

    const auto files = grabs.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 1) << "no grab file in " << grabs.getFullPathName();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (files[0]));
    ASSERT_NE (reader, nullptr);
    const double seconds = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
    EXPECT_GT (seconds, 1.0);
    EXPECT_LT (seconds, 16.1);
    juce::AudioBuffer<float> audio (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.01f) << "the grab is silent";
    EXPECT_TRUE (running.app.isRunning());
}

TEST (Standalone, TheOptionsWindowSetsTheTempoAndKeepsIt)
{
    ASSERT_TRUE (hasDisplay()) << "these tests need a display: run them under xvfb-run";
    writeAlsaConfiguration (home().getChildFile ("standalone-input.fifo"));
    setWindowSize (1);
    Running running;
    ASSERT_TRUE (running.started);
    ASSERT_FALSE (running.window.isEmpty()) << "no window";
    juce::Thread::sleep (800);

    // The Options button in the title bar, then the menu's first item; on a
    // busy machine the menu may not be up in time, so the user tries again.
    ScreenArea dialog;
    for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt)
    {
        pointerClickAt (running.window.x + 30, running.window.y + 12);
        juce::Thread::sleep (600 + 1000 * attempt);
        save (toImage (screenshot ({ running.window.x, running.window.y, 400, 200 })), "standalone-options-menu.png");
        pointerClickAt (running.window.x + 60, running.window.y + 24);
        for (int i = 0; i < 50 && dialog.isEmpty(); ++i)
        {
            juce::Thread::sleep (100);
            dialog = windowOnScreen ("Audio/MIDI Settings");
        }
    }
    ASSERT_FALSE (dialog.isEmpty()) << "the options window did not open";
    auto image = toImage (screenshot (dialog));
    save (image, "standalone-options.png");

    // One step up on the tempo: kept in the application's settings.
    pointerClickAt (dialog.x + dialog.width * 35 / 100 + 140, dialog.y + 12 + 12);
    juce::Thread::sleep (4500); // the settings file is written a few seconds after a change
    save (toImage (screenshot (dialog)), "standalone-options-changed.png");
    const auto settings =
        juce::XmlDocument::parse (home().getChildFile (".config").getChildFile (juce::String (title) + ".settings"));
    ASSERT_NE (settings, nullptr);
    juce::String tempo;
    for (auto* value : settings->getChildIterator())
        if (value->getStringAttribute ("name") == "standaloneTempo")
            tempo = value->getStringAttribute ("val");
    EXPECT_EQ (tempo, "240.1");
}

TEST (Standalone, PlaysWithThePlayersStoppedTransport)
{
    // The Standalone's audio player reports a position that never plays.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    SolvarProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    HostSim sim (processor, 48000.0, 512);
    sim.setPlaying (false);
    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::bars, 0.0f);
    processor.getPublished().requestCapture();
    sim.run (signals::sine (2, 5 * 48000, 330.0, 48000.0));
    ASSERT_EQ (processor.getPublished().captureStatus(), CaptureStatus::ready);
    const auto out = sim.run (signals::sine (2, 48000, 330.0, 48000.0));
    EXPECT_GT (signals::peak (out), 0.05f);
    EXPECT_GT (processor.grabSecondsAvailable(), 0.9);
}
