// The editor window: its three sizes from and into the settings file, the
// settings menu and what its items do, and opening and closing it while the
// audio runs.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "helpers/Find.h"
#include "helpers/HostSim.h"
#include "helpers/Mouse.h"
#include "helpers/Signals.h"
#include "ui/Fonts.h"
#include "ui/PresetBar.h"
#include "vosk/SettingsFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace
{
// The header, where the settings menu is built and its result handled.
ui::HeaderPlate& headerOf (SolvarEditor& editor)
{
    return find<ui::HeaderPlate> (editor.panel, "header");
}

// The grab length selector's ID; it is no parameter's.
const juce::String grabSecondsId{ "grabSeconds" };

// The attributes go in verbatim, so the caller supplies them as finished XML with their own
// quotes. The whole file is replaced: anything an earlier call wrote is gone, not merged.
void writeSettings (const juce::String& attributes)
{
    vosk::settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VoskSettings " + attributes +
                                          "/>\n");
}

// Holds copies of an item's fields, so a list of these stays valid after the menu is gone. The
// tests depend on that, since they pass itemsOf a temporary menu that dies at the end of the
// statement.
struct MenuItem
{
    int id;
    juce::String text;
    bool ticked, separator, header;
    juce::Colour colour;
};

// Separators and the section header come out as entries too, in menu order, so the indexes and
// sizes the tests expect count them along with the clickable items.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back (
            { item.itemID, item.text, item.isTicked, item.isSeparator, item.isSectionHeader, item.colour });
    }
    return items;
}

// The settings file is shared by all processors and editors in a test, so each test starts by
// deleting what the one before it left. The processor is a member and is constructed before SetUp
// runs; the editors are created in the test bodies, after the deletion.
class Editor : public ::testing::Test
{
protected:
    void SetUp() override { vosk::settingsFile().deleteFile(); }
    SolvarProcessor processor;
};
} // namespace

TEST_F (Editor, OpensAtTheSizeTheSettingsFileHolds)
{
    struct Case
    {
        const char* attributes; // nullptr: no settings file
        int width, height, index;
    };
    // Out of range numbers go to the nearest size, 9 to index 2 and -1 to index 0. A missing file
    // or attribute gives the medium size, but text that is no number counts as 0 and so gives the
    // small one. 1016 x 780 times 1.25 is 1270 x 975; the small width is 863.6 rounded up to 864.
    const Case cases[] = {
        { nullptr, 1016, 780, 1 },
        { "showHints=\"1\"", 1016, 780, 1 },
        { "windowSize=\"0\"", 864, 663, 0 },
        { "windowSize=\"1\"", 1016, 780, 1 },
        { "windowSize=\"2\"", 1270, 975, 2 },
        { "windowSize=\"9\"", 1270, 975, 2 },
        { "windowSize=\"-1\"", 864, 663, 0 },
        { "windowSize=\"large\"", 864, 663, 0 },
    };
    for (const auto& c : cases)
    {
        vosk::settingsFile().deleteFile();
        if (c.attributes != nullptr)
            writeSettings (c.attributes);
        // The size is taken from the file as the editor is constructed, so the file has to be in
        // place before this line.
        SolvarEditor editor (processor);
        const auto label = juce::String (c.attributes != nullptr ? c.attributes : "no file");
        EXPECT_EQ (editor.getWidth(), c.width) << label;
        EXPECT_EQ (editor.getHeight(), c.height) << label;
        EXPECT_EQ (editor.panel.windowSizeIndex, c.index) << label;
        // The panel keeps its base bounds; only the transform scales it.
        EXPECT_EQ (editor.panel.getBounds(), juce::Rectangle<int> (0, 0, 1016, 780));
        // An exact comparison: the transform must carry the table's own scale, not one worked back
        // from the rounded window. At the small size the two sides would even disagree, 864 / 1016
        // being about 0.8504 and 663 / 780 being 0.85.
        EXPECT_EQ (editor.panel.getTransform().mat00, SolvarEditor::sizeScales[static_cast<size_t> (c.index)]);
        EXPECT_EQ (editor.getLocalArea (&editor.panel, editor.panel.getLocalBounds()),
                   juce::Rectangle<int> (0, 0, c.width, c.height))
            << label;
        EXPECT_FALSE (editor.isResizable());
    }
}

// Calls the menu's result handler directly, in place of showing a popup, then follows the choice
// through the open window, the rebuilt menu, the file and a second instance's window.
TEST_F (Editor, ChoosingASizeResizesAtOnceAndKeepsTheOtherSettings)
{
    writeSettings ("windowSize=\"2\" showHints=\"1\" lastUpdateCheck=\"1234\"");
    {
        SolvarEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 1270);
        headerOf (editor).handleSettingsResult (ui::HeaderPlate::smallItem);
        EXPECT_EQ (editor.getWidth(), 864);
        EXPECT_EQ (editor.getHeight(), 663);
        EXPECT_EQ (editor.panel.windowSizeIndex, 0);

        const auto items = itemsOf (headerOf (editor).buildSettingsMenu());
        for (const auto& item : items)
        {
            // Relies on the three size items having consecutive IDs. The check runs over every
            // entry, so it also requires the capture and whole bars items, separators and the
            // header to be unticked here.
            const bool sizeItem = item.id >= ui::HeaderPlate::smallItem && item.id <= ui::HeaderPlate::largeItem;
            EXPECT_EQ (item.ticked, sizeItem && item.id == ui::HeaderPlate::smallItem) << item.text;
        }
    }
    // Read only after the editor's block has ended, so this is what remains in the file once the
    // window is closed. The two attributes the size choice has nothing to do with must come
    // through unchanged.
    const auto settings = vosk::readSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("windowSize"), "0");
    EXPECT_EQ (settings->getStringAttribute ("showHints"), "1");
    EXPECT_EQ (settings->getStringAttribute ("lastUpdateCheck"), "1234");
    // Looks at the raw text because a parsed document would not show whether the XML declaration
    // was written.
    EXPECT_TRUE (vosk::settingsFile().loadFileAsString().startsWith ("<?xml"));

    // Any instance's next window opens small.
    SolvarProcessor other;
    SolvarEditor next (other);
    EXPECT_EQ (next.getWidth(), 864);
    EXPECT_EQ (next.getHeight(), 663);

    // An unreadable file is replaced by one that holds the choice.
    vosk::settingsFile().replaceWithText ("<VoskSettings windowSize=");
    headerOf (next).handleSettingsResult (ui::HeaderPlate::largeItem);
    EXPECT_EQ (next.getWidth(), 1270);
    // The cut-off text cannot be parsed, so a null result here would mean the choice resized the
    // window but was never saved.
    ASSERT_NE (vosk::readSettings(), nullptr);
    EXPECT_EQ (vosk::readSettings()->getStringAttribute ("windowSize"), "2");
}

TEST_F (Editor, TheMenuWithoutAndWithAKnownUpdate)
{
    {
        SolvarEditor editor (processor);
        const auto items = itemsOf (headerOf (editor).buildSettingsMenu());
        // One header, three sizes, a separator, two toggles, a separator and the About item make
        // nine.
        ASSERT_EQ (items.size(), 9u);
        EXPECT_TRUE (items[0].header);
        EXPECT_EQ (items[0].text, "Window size");
        EXPECT_EQ (items[1].text, "Small");
        EXPECT_TRUE (items[2].ticked); // Medium
        EXPECT_EQ (items[3].text, "Large");
        EXPECT_TRUE (items[4].separator);
        EXPECT_EQ (items[5].text, "Keep capture in project");
        EXPECT_FALSE (items[5].ticked);
        EXPECT_EQ (items[6].text, "Grab whole bars");
        EXPECT_FALSE (items[6].ticked);
        EXPECT_TRUE (items[7].separator);
        EXPECT_EQ (items[8].id, ui::HeaderPlate::aboutItem);
        EXPECT_EQ (items[8].text, "About SOLVAR grain stretch");

        // Dismissing changes nothing; About covers the panel.
        headerOf (editor).handleSettingsResult (0);
        EXPECT_EQ (editor.getWidth(), 1016);
        // Covers everything done so far in this block: opening a window at the default size,
        // building the menu and dismissing it must not create a file either.
        EXPECT_FALSE (vosk::settingsFile().exists());
        headerOf (editor).handleSettingsResult (ui::HeaderPlate::aboutItem);
        EXPECT_TRUE (childOfType<ui::AboutPanel> (editor.panel).isVisible());
        EXPECT_EQ (childOfType<ui::AboutPanel> (editor.panel).getBounds(), editor.panel.getLocalBounds());
    }

    // An update the check saw before: the menu starts with it, and it opens the download page.
    writeSettings ("lastUpdateCheck=\"" + juce::String (juce::Time::currentTimeMillis()) +
                   "\" latestSeenVersion=\"9.1\" latestSeenUrl=\"https://vosk.example.com/solvar/download/9.1\"");
    // A new processor and editor, made after the file was written, so that both start out with the
    // known update.
    SolvarProcessor updated;
    SolvarEditor editor (updated);
    EXPECT_TRUE (find<ui::GearButton> (editor.panel, "settings").updateMark);
    const auto items = itemsOf (headerOf (editor).buildSettingsMenu());
    // The update item and its separator come in front of the nine others, which all move down by
    // two: the header goes from index 0 to 2.
    ASSERT_EQ (items.size(), 11u);
    EXPECT_EQ (items[0].id, ui::HeaderPlate::updateItem);
    // The bytes c2 b7 are the UTF-8 form of the middle dot. They go through CharPointer_UTF8
    // because a juce::String made from a plain char pointer expects ASCII only.
    EXPECT_EQ (items[0].text, juce::String (juce::CharPointer_UTF8 ("Update available  \xc2\xb7  9.1")));
    EXPECT_EQ (items[0].colour, ui::darkTheme().accentLight);
    EXPECT_TRUE (items[1].separator);
    EXPECT_TRUE (items[2].header);

    juce::StringArray opened;
    // Takes the place of starting a real process, so the test can inspect the command without a
    // browser opening. The program and the address are separate list entries, not one shell line.
    headerOf (editor).launcher = [&opened] (const juce::StringArray& command)
    {
        opened = command;
        return true;
    };
    headerOf (editor).handleSettingsResult (ui::HeaderPlate::updateItem);
    EXPECT_EQ (opened, juce::StringArray ({ "xdg-open", "https://vosk.example.com/solvar/download/9.1" }));
}

// The two toggles are stored in different places: keeping the capture travels in the processor's
// saved state, and whole bars is written to the settings file. Each half of the test checks that
// its toggle lands in the right place, and the second result for the same item switches it off
// again.
TEST_F (Editor, KeepingTheCaptureGoesWithTheInstanceAndWholeBarsWithTheUser)
{
    SolvarEditor editor (processor);
    headerOf (editor).handleSettingsResult (ui::HeaderPlate::keepCaptureItem);
    EXPECT_TRUE (processor.keepsCaptureInProject());
    EXPECT_FALSE (vosk::settingsFile().exists()); // not a per-user choice
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    SolvarProcessor reopened;
    reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (reopened.keepsCaptureInProject());

    headerOf (editor).handleSettingsResult (ui::HeaderPlate::wholeBarsItem);
    // The temporary that readSettings returns owns the parsed settings until the end of the
    // statement, so the raw pointer is valid for this call but must not be stored.
    EXPECT_TRUE (vosk::grabWholeBarsFrom (vosk::readSettings().get()));
    for (const auto& item : itemsOf (headerOf (editor).buildSettingsMenu()))
    {
        if (item.text == "Keep capture in project" || item.text == "Grab whole bars")
        {
            EXPECT_TRUE (item.ticked) << item.text;
        }
    }
    // Created while both toggles are on elsewhere: a new instance must not pick up another
    // instance's capture choice.
    SolvarProcessor other;
    EXPECT_FALSE (other.keepsCaptureInProject());

    headerOf (editor).handleSettingsResult (ui::HeaderPlate::keepCaptureItem);
    headerOf (editor).handleSettingsResult (ui::HeaderPlate::wholeBarsItem);
    EXPECT_FALSE (processor.keepsCaptureInProject());
    EXPECT_FALSE (vosk::grabWholeBarsFrom (vosk::readSettings().get()));
}

// The callback is fetched while the header exists and called after the header is destroyed, as
// happens when a host closes the window with the menu still open. A large size choice that got
// through would leave a settings file, which the last line would find; the About result only has
// to return without touching the deleted panel.
TEST_F (Editor, AMenuResultAfterTheWindowClosedDoesNothing)
{
    auto editor = std::make_unique<SolvarEditor> (processor);
    auto callback = headerOf (*editor).settingsResultCallback();
    editor.reset();
    callback (ui::HeaderPlate::largeItem);
    callback (ui::HeaderPlate::aboutItem);
    EXPECT_FALSE (vosk::settingsFile().exists());
}

TEST_F (Editor, OpensAndClosesManyTimesWhileTheAudioRuns)
{
    HostSim sim (processor, 48000.0, 256);
    setParameter (processor, ids::trigger, 1.0f);
    processor.getPublished().requestCapture();
    // Written by this thread and read by the audio thread, hence atomic. The thread captures it
    // and the simulator by reference, so it must be joined before either goes out of scope.
    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            // Built once, before the loop, so the thread then spends its time processing blocks
            // rather than generating the sine.
            const auto input = signals::sine (2, 256, 330.0, 48000.0);
            while (!stop.load())
                sim.run (input);
        });

    for (int i = 0; i < 25; ++i)
    {
        // createEditorIfNeeded returns the active editor when there is one. The caller owns the
        // result, so each round has to destroy it and see the processor forget it; otherwise the
        // next round would be handed a stale pointer instead of a new window.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        auto& panel = dynamic_cast<SolvarEditor&> (*editor).panel;
        // The timer callback is called by hand, so the panel takes in the processor's state at a
        // known point, before painting, without waiting for real ticks.
        for (int t = 0; t < 4; ++t)
            panel.timerCallback();
        juce::Image image (juce::Image::ARGB, 1016, 780, true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        // True for rounds 0, 5, 10, 15 and 20, so five of the 25 windows also press reset while
        // audio is being processed.
        if (i % 5 == 0)
            find<ui::ResetButton> (panel, "reset").onReset();
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
    stop = true;
    audio.join();
}

namespace
{
// The value text of a parameter that is widest in a font, over every step of its range.
juce::String widestText (juce::RangedAudioParameter& parameter, const juce::Font& font)
{
    const auto& range = parameter.getNormalisableRange();
    // A stepped range is walked step by step, both ends included: 0 to 1 by 0.25 gives 4 steps and
    // 5 values. A range with no interval is sampled at 1001 evenly spaced normalised positions
    // instead.
    const int steps = range.interval > 0.0f ? juce::roundToInt ((range.end - range.start) / range.interval) : 1000;
    juce::String widest;
    for (int i = 0; i <= steps; ++i)
    {
        // The cap matters when the range is no whole number of intervals. From 0 to 11 by 3, the
        // 3.67 steps round to 4, and the last value would be 12 without it.
        const float value = range.interval > 0.0f
                                ? std::min (range.start + static_cast<float> (i) * range.interval, range.end)
                                : range.convertFrom0to1 (static_cast<float> (i) / static_cast<float> (steps));
        // getText expects a normalised value, so the real one is converted first. The length limit
        // of 1024 is far above any readout, so the text is not shortened before it is measured.
        const auto text = parameter.getText (parameter.convertTo0to1 (value), 1024);
        if (font.getStringWidthFloat (text) > font.getStringWidthFloat (widest))
            widest = text;
    }
    return widest;
}

// The leftmost and rightmost columns of amber text inside an area.
juce::Range<int> amberInk (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starting the bounds the wrong way round makes the first hit set both, and leaves first above
    // last when nothing is found, which the return turns into an empty range.
    int first = std::numeric_limits<int>::max(), last = std::numeric_limits<int>::min();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Amber has much more red than blue. (200, 120, 40) passes, a neutral (200, 200, 200)
            // does not however bright it is, and the floor on red drops the dimmest edge pixels.
            if (c.getRed() > c.getBlue() + 60 && c.getRed() > 90)
            {
                first = std::min (first, x);
                last = std::max (last, x);
            }
        }
    // The end of a juce::Range is exclusive, so ink in column 7 alone gives 7 to 8, a length of 1.
    return first > last ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// How wide a text's ink is when drawn whole at a pixel scale.
int inkWidthDrawnWhole (const juce::String& text, const juce::Font& font, juce::Colour colour, float scale)
{
    // The reference for a knob's readout: same font, colour and scale, but in a box 260 units
    // wide, where the text needs neither cutting nor squeezing. The image grows with the scale so
    // the text stays inside it.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (300 * scale), juce::roundToInt (30 * scale), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, juce::Rectangle<float> (20.0f, 5.0f, 260.0f, 18.0f), juce::Justification::centred, false);
    }
    return amberInk (image, image.getBounds()).getLength();
}
} // namespace

TEST_F (Editor, EveryKnobShowsItsWidestValueWholeAtEverySize)
{
    // Every knob lit (no greyed effect), each at the value whose text is widest.
    for (const auto* id : { &ids::spaceOn, &ids::gateOn, &ids::delayOn })
        setParameter (processor, *id, 1.0f);
    setParameter (processor, ids::texture, 1.0f);
    // Has to be the font the knobs' value boxes draw with, since it both picks the widest texts
    // and draws the reference they are compared with.
    const auto font = ui::Fonts::value (14.0f);
    for (int size = 0; size < 3; ++size)
    {
        SolvarEditor editor (processor);
        editor.applySize (size);
        auto& panel = editor.panel;
        for (int t = 0; t < 2; ++t)
            panel.timerCallback();
        // Every knob, found by its parameter's ID.
        std::vector<juce::Slider*> knobs;
        for (auto* slider : allOfType<juce::Slider> (panel))
            if (processor.getParameterTree().getParameter (slider->getComponentID()) != nullptr)
                knobs.push_back (slider);
        // Guards the loops below, which would pass without testing anything if the lookup found no
        // knobs.
        ASSERT_EQ (knobs.size(), 18u);
        std::vector<juce::String> texts;
        for (auto* k : knobs)
        {
            auto* parameter = processor.getParameterTree().getParameter (k->getComponentID());
            ASSERT_NE (parameter, nullptr);
            texts.push_back (widestText (*parameter, font));
            // The text is turned back into a value by the parameter itself, then into the slider's
            // own range. Synchronous notification has listeners called before setValue returns, so
            // the change is through before the snapshot.
            k->setValue (parameter->convertFrom0to1 (parameter->getValueForText (texts.back())),
                         juce::sendNotificationSync);
        }
        // At a snapshot scale of 1 the image's pixels are the editor's coordinates, so areas from
        // getLocalArea can index it directly. The window size enters through the panel's transform
        // alone.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const float scale = SolvarEditor::sizeScales[static_cast<size_t> (size)];
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            auto& slider = *knobs[i];
            juce::Label* box = nullptr;
            for (auto* child : slider.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    box = label;
            ASSERT_NE (box, nullptr);
            ASSERT_EQ (box->getText(), texts[i]);
            const auto area = editor.getLocalArea (box, box->getLocalBounds());
            // Searches 6 pixels beyond the box on both sides. Within the box alone, ink that
            // spills over could never be seen and the two edge checks would mean nothing.
            const auto ink = amberInk (image, area.expanded (6, 0));
            const auto whole = inkWidthDrawnWhole (texts[i], font, ui::darkTheme().accentBright, scale);
            SCOPED_TRACE (texts[i] + " at size " + juce::String (size));
            EXPECT_GE (ink.getStart(), area.getX());
            EXPECT_LE (ink.getEnd(), area.getRight());
            // Ink shorter than the reference means the text was cut or condensed to fit. One pixel
            // is allowed because the text may start at a different fraction of a pixel in the two
            // drawings.
            EXPECT_NEAR (ink.getLength(), whole, 1) << "cut or squeezed";
        }
    }
}

TEST_F (Editor, TheOtherReadoutsWidestTextsFitTheirBoxes)
{
    // The window sizes scale the panel as a whole and glyphs are not hinted,
    // so a text that fits its box at the base size fits it at every size.
    const auto widest = [] (const juce::Font& font, const std::function<juce::String (int)>& text, int from, int to)
    {
        // Every value is measured, as the text with the most characters need not be the widest in
        // a proportional font.
        float width = 0.0f;
        for (int i = from; i <= to; ++i)
            width = std::max (width, font.getStringWidthFloat (text (i)));
        return width;
    };
    // Makes a formatter for whole numbers of tenths, which avoids stepping a float: -990 gives
    // "-99.0" and, with " S", 9999 gives "999.9 S". The inner lambda keeps only the suffix
    // pointer, so the suffix must be a literal or otherwise outlive it.
    const auto tenths = [] (const char* suffix)
    { return [suffix] (int i) { return juce::String (static_cast<double> (i) / 10.0, 1) + suffix; }; };
    constexpr float gap = 6.0f; // at least this between a label and its value

    // The meters' peak figure, from -99 dB to +30 dB or "-inf", centred in the
    // meter's readout screen (its width less a pixel).
    const float meterBox = static_cast<float> (ui::layout::inputMeter.getWidth() - 1);
    const auto value13 = ui::Fonts::value (13.0f);
    EXPECT_LE (std::max (widest (value13, tenths (""), -990, 300), value13.getStringWidthFloat ("-inf")), meterBox);

    // The footer's screens: a label 10 pixels in, the value at the right of the same 136 or 182 pixels.
    const auto label9 = ui::Fonts::caption (9.0f), value115 = ui::Fonts::value (11.5f);
    EXPECT_LE (10.0f + label9.getStringWidthFloat ("LENGTH") + gap + widest (value115, tenths (" S"), 0, 9999), 136.0f);
    float state = 0.0f;
    for (const char* s : { "EMPTY", "RECORDING", "READY", "ARMED" })
        state = std::max (state, value115.getStringWidthFloat (s));
    EXPECT_LE (10.0f + label9.getStringWidthFloat ("STATE") + gap + state, 182.0f);

    // The grab handle: "DRAG AUDIO" and the seconds share the text box right
    // of the grip (x 22.5 to 149.5 of the 150-pixel handle), the seconds 8 in from its end.
    const auto caption10 = ui::Fonts::caption (10.0f);
    // With the 150-pixel handle this leaves 150 - 0.5 - 22.5 - 8 = 119 pixels for the caption, the
    // gap and the seconds, which run from 0.5 to 32.0.
    const float grabBox = static_cast<float> (ui::layout::grabHandle.getWidth()) - 0.5f - 22.5f - 8.0f;
    EXPECT_LE (caption10.getStringWidthFloat ("DRAG AUDIO") + gap + widest (caption10, tenths (" S"), 5, 320), grabBox);
}

namespace
{
// Relative luminance of an sRGB colour, from 0 for black to 1 for white. The channels are made
// linear before weighting, so mid grey (128, 128, 128) comes out at about 0.216, not 0.5.
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

// A text against its ground in an area that is mostly ground: the brightest
// pixels are the text, the median is the ground.
double textContrast (const juce::Image& image, juce::Rectangle<int> area)
{
    std::vector<double> levels;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            levels.push_back (luminance (image.getPixelAt (x, y)));
    std::sort (levels.begin(), levels.end());
    // Takes the third brightest pixel, so one or two stray ones do not decide the result. The area
    // needs at least three pixels, and the text must cover less than half of them for the median
    // to be ground. A text at 0.25 on a ground of 0.05 gives 0.30 / 0.10 = 3, just the limit used
    // below.
    return (levels[levels.size() - 3] + 0.05) / (levels[levels.size() / 2] + 0.05);
}
} // namespace

TEST_F (Editor, TheSmallestTextsStandOutAtTheSmallSize)
{
    SolvarEditor editor (processor);
    editor.applySize (0);
    auto& panel = editor.panel;
    for (int t = 0; t < 2; ++t)
        panel.timerCallback();
    auto& grabHandle = find<ui::GrabHandle> (panel, "grab");
    ASSERT_FALSE (grabHandle.isReady());
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    // The maker's line over the wordmark, and the idle grab handle's words.
    const auto maker = editor.getLocalArea (&panel, juce::Rectangle<int> (52, 36, 80, 11));
    // Given in the handle's own unscaled coordinates; getLocalArea applies the panel's scale, so
    // the rectangle finds the words at whatever size the window has.
    const auto grab = editor.getLocalArea (&grabHandle, juce::Rectangle<int> (23, 4, 80, 14));
    EXPECT_GE (textContrast (image, maker), 3.0);
    EXPECT_GE (textContrast (image, grab), 3.0);
}

TEST_F (Editor, SegmentLabelsKeepClearOfTheirEdgesAtEverySize)
{
    for (int size = 0; size < 3; ++size)
    {
        SolvarEditor editor (processor);
        editor.applySize (size);
        auto& panel = editor.panel;
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const float scale = SolvarEditor::sizeScales[static_cast<size_t> (size)];
        for (const auto* id : { &ids::trigger, &ids::bars, &ids::mode, &ids::texture, &grabSecondsId })
        {
            auto* selector = &find<ui::Segmented> (panel, *id);
            // These sizes and the face rectangle below repeat the selector's own drawing geometry
            // and have to change with it. For a selector 121 wide with three segments, w is 120
            // and sw 40, so the faces are 36 wide and start at 2.5, 42.5 and 82.5.
            const float w = static_cast<float> (selector->getWidth()) - 1.0f;
            const float h = static_cast<float> (selector->getHeight()) - 2.0f;
            const int items = selector->getNumSegments();
            const float sw = w / static_cast<float> (items);
            for (int i = 0; i < items; ++i)
            {
                const bool selected = i == selector->getSelectedIndex();
                const juce::Rectangle<float> face (2.5f + static_cast<float> (i) * sw, selected ? 4.7f : 3.5f,
                                                   sw - 4.0f, h - 5.0f);
                const auto area = editor.getLocalArea (selector, face.getSmallestIntegerContainer());
                // Text pixels: brighter than the face and its outlines, in its middle rows.
                int first = std::numeric_limits<int>::max(), last = -1;
                // Skips a quarter of the height at the top and bottom and one column at each side,
                // where outlines run. For a neutral grey the threshold lies between 129 and 130 of
                // 255.
                for (int y = area.getY() + area.getHeight() / 4; y < area.getBottom() - area.getHeight() / 4; ++y)
                    for (int x = area.getX() + 1; x < area.getRight() - 1; ++x)
                        if (luminance (image.getPixelAt (x, y)) > 0.22)
                        {
                            first = std::min (first, x);
                            last = std::max (last, x);
                        }
                SCOPED_TRACE (selector->getSegmentText (i) + " at size " + juce::String (size));
                ASSERT_GE (last, 0);
                // Scales with the window: 2 pixels at the small size and 3 at the large one. The
                // last column is inclusive and the area's right edge exclusive, hence the extra 1:
                // with the edge at 50 and ink up to 46, columns 47 to 49 are free.
                const int margin = juce::roundToInt (2.5f * scale);
                EXPECT_GE (first - area.getX(), margin);
                EXPECT_GE (area.getRight() - 1 - last, margin);
            }
        }
    }
}

TEST_F (Editor, ClosesAtAnySizeInTheMiddleOfADragAQuestionOrTheAboutPanel)
{
    // Run under the address sanitizer, this shows that nothing outlives what it uses.
    HostSim sim (processor, 48000.0, 256);
    const auto paintAll = [] (juce::Component& c)
    {
        // Larger than the largest window, 1270 x 975, so one image size serves every round.
        juce::Image image (juce::Image::ARGB, 1300, 1000, true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
    };
    const juce::Point<int> title{ 88 + 20, 574 };
    for (int round = 0; round < 3; ++round)
    {
        // The drag of the round before left another order, so it is put back to 0; otherwise the
        // check that this drag changed it could pass without any change.
        setParameter (processor, ids::fxOrder, 0.0f);
        auto editor = std::make_unique<SolvarEditor> (processor);
        auto& panel = editor->panel;
        // Ends on the round number, so the three rounds close the window at the small, medium and
        // large size in turn, after several size changes with a window already painted.
        for (const int size : { 0, 2, 1, 0, 2, round })
        {
            editor->applySize (size);
            panel.timerCallback();
            panel.timerCallback();
            paintAll (*editor);
        }
        // Space lifted and dragged to the middle, and closed before it is let go.
        panel.mouseDown (mouseAt (panel, title, title));
        panel.mouseDrag (mouseAt (panel, { 500, title.y }, title));
        // Round 0 closes with only the drag under way, round 1 with the About panel opened on top
        // of it, and round 2 with the preset bar's save question.
        if (round == 1)
            headerOf (*editor).handleSettingsResult (ui::HeaderPlate::aboutItem);
        if (round == 2)
            find<ui::PresetBar> (panel, "presets").menuResultCallback() (ui::PresetBarModel::saveAsItem);
        paintAll (*editor);
        // Read before the window closes and without a mouse up: the order changes during the drag
        // itself, and closing must neither undo it nor move it further.
        const auto dragged = getParameter (processor, ids::fxOrder);
        EXPECT_NE (dragged, 0.0f);
        editor.reset();

        // The next window shows the order the drag left, with no plate lifted.
        SolvarEditor reopened (processor);
        EXPECT_EQ (getParameter (processor, ids::fxOrder), dragged);
        for (const auto* effect : { "space", "gate", "delay" })
            EXPECT_FALSE (find<ui::EffectPlate> (reopened.panel, effect).isLifted()) << effect;
    }
}
