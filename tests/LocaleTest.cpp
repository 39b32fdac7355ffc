// Hosts may switch the whole process to a decimal-comma locale; nothing the
// plug-in stores, shows or reads may change with it.
#include "helpers/HostSim.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace
{
// Switches LC_NUMERIC to de_DE.UTF-8 for its lifetime, building the locale
// into a temporary folder when the system has none.
class CommaLocale
{
public:
    CommaLocale()
    {
        // A null locale only asks for the current name. The result is copied into a string because
        // a later setlocale call may overwrite the returned text.
        previous = std::setlocale (LC_NUMERIC, nullptr);
        // On failure setlocale returns null and leaves the locale as it was.
        if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        {
            folder = juce::File::createTempFile ("locales");
            folder.createDirectory();
            // The folder carries the locale's name because LOCPATH names its parent, in which the
            // C library looks up "de_DE.UTF-8". As the path holds slashes, localedef writes there
            // and not to the system's archive.
            const auto target = folder.getChildFile ("de_DE.UTF-8").getFullPathName();
            juce::ChildProcess build;
            if (build.start (juce::StringArray{ "localedef", "-i", "de_DE", "-f", "UTF-8", target }, 0))
                build.waitForProcessToFinish (60000);
            ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
            std::setlocale (LC_NUMERIC, "de_DE.UTF-8");
        }
        // Asks the C library which mark is in force, so a failed build or second switch simply
        // leaves this false.
        active = *std::localeconv()->decimal_point == ',';
    }

    ~CommaLocale()
    {
        // The old locale comes back before the folder that may hold the current one is deleted.
        std::setlocale (LC_NUMERIC, previous.c_str());
        ::unsetenv ("LOCPATH");
        // The folder is set only when a locale had to be built; otherwise it is still the default
        // File and there is nothing to delete.
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    bool active = false;

private:
    std::string previous;
    juce::File folder;
};
} // namespace

TEST (Locale, StateValueTextsAndTypedValuesIgnoreADecimalComma)
{
    SolvarProcessor source;
    setParameter (source, ids::stretch, 8.0f);
    setParameter (source, ids::grain, 50.0f);
    setParameter (source, ids::fxOrder, 3.0f);
    // The one value here with a fraction: a reader that stops at the point would give -3, while 8,
    // 50 and 3 would come through unharmed.
    setParameter (source, ids::inGain, -3.5f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    // Declared after the state is written and alive to the end of the test, so everything below
    // runs under the comma, and the skip restores the locale too.
    CommaLocale comma;
    if (!comma.active)
        GTEST_SKIP() << "no de_DE.UTF-8 locale and localedef could not build one (install the locales package)";

    SolvarProcessor target;
    target.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_FLOAT_EQ (getParameter (target, ids::stretch), 8.0f);
    EXPECT_FLOAT_EQ (getParameter (target, ids::grain), 50.0f);
    EXPECT_FLOAT_EQ (getParameter (target, ids::fxOrder), 3.0f);
    EXPECT_FLOAT_EQ (getParameter (target, ids::inGain), -3.5f);

    auto& stretch = *target.getParameterTree().getParameter (ids::stretch);
    EXPECT_EQ (stretch.getText (stretch.convertTo0to1 (4.0f), 100), "4.00x");
    auto& grain = *target.getParameterTree().getParameter (ids::grain);
    EXPECT_EQ (grain.getText (grain.convertTo0to1 (120.0f), 100), "120.0 ms");

    // What a user types into the host, with either mark.
    const struct
    {
        const char* id;
        // UTF-8 text: \xc2\xb1 is the plus-minus sign, kept in its own literal because the hex
        // escape would otherwise swallow the 2 that follows.
        const char* typed;
        // In the parameter's own unit, so "6,5 kHz" must give 6500.
        float value;
    } typed[] = {
        { "stretch", "2,50x", 2.5f },
        { "stretch", "2.50x", 2.5f },
        { "grain", "120,5 ms", 120.5f },
        { "inGain", "-3,5 dB", -3.5f },
        { "delayTone", "6,5 kHz", 6500.0f },
        { "delayTone", "800 Hz", 800.0f },
        { "pitchScatter",
          "\xc2\xb1"
          "2,5 st",
          2.5f },
        { "pitchScatter", "Off", 0.0f },
    };
    for (const auto& t : typed)
    {
        auto& p = *target.getParameterTree().getParameter (t.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (juce::CharPointer_UTF8 (t.typed))), t.value, 1.0e-3f)
            << t.id << " " << t.typed;
        // And every text the plug-in writes reads back as its value.
        const auto shown = p.getText (p.convertTo0to1 (t.value), 100);
        // Looser than above because shown text is rounded: one decimal can be off by up to 0.05.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (shown)), t.value, 0.06f) << shown;
    }
}
