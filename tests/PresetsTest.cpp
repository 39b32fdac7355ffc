// The user's preset files and the host's programs: the text format, hostile
// names and files, the folder's operations, and the processor's side.

#include "Presets.h"
#include "PresetStore.h"

#include "helpers/HostSim.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace
{
// Starts from factory preset 0, so the controls it fills are filled here too, then moves four of
// them. The 7.25 is exact in binary, which lets tests look for it in the text and compare it with
// EXPECT_EQ; 33.3 is not exact and so tests the rounding of the written digits.
presets::Values someValues()
{
    auto values = presets::factoryValues (0);
    values[params::stretch] = 7.25f;
    values[params::grain] = 33.3f;
    values[params::gatePreset] = 15.0f;
    values[params::reverse] = 1.0f;
    return values;
}

// Pastes the fragment unescaped between the braces, so a test can put in things no writer would
// produce, such as a bare NaN or an unclosed brace, while the envelope around them stays correct.
// A refusal is then owed to the fragment or to the format number.
juce::String withValues (const juce::String& values, int format = 1)
{
    return "{ \"format\": " + juce::String (format) + ", \"values\": { " + values + " } }";
}

// Counts what a host would hear from the parameters. The counts are atomic because the callbacks
// run on whichever thread sets a parameter. Build it on the test's own thread: the thread that
// constructs it is the one that later counts as the message thread.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override
    {
        ++changes;
        // Counted apart from the changes, so a test can accept any number of them and still insist
        // that none came from a foreign thread.
        if (juce::Thread::getCurrentThreadId() != messageThread)
            ++offThread;
    }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    std::atomic<int> changes{ 0 }, begins{ 0 }, ends{ 0 }, offThread{ 0 };
    juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();
};

// The wanted values go first and the live ones second. Workflow controls take no part in the
// comparison: the default program test leaves outGain at -6 and still gets a match.
bool soundIs (SolvarProcessor& processor, const presets::Values& values)
{
    return presets::matches (values, presets::currentValues (processor.getParameterTree()));
}

// Pumps the message queue until the condition holds or two seconds pass.
bool pumpUntil (const std::function<bool()>& condition)
{
    // The condition is tried before each pump, so one that already holds costs no waiting. Up to
    // 200 turns of 10 ms make the two seconds.
    for (int waited = 0; waited < 200 && !condition(); ++waited)
        pumpMessages (10);
    // Asked once more after the loop, because the last pump may be the one that made it true.
    return condition();
}
} // namespace

TEST (PresetText, ReadsBackWhatItWrites)
{
    const auto values = someValues();
    const auto text = presets::toText (values);
    // The exact spelling matters beyond this test: the damaged file test finds and replaces these
    // same two pieces of text, one space after the colon included.
    EXPECT_TRUE (text.contains ("\"stretch\": 7.25")) << text;
    EXPECT_TRUE (text.contains ("\"format\": 1")) << text;
    // Output gain belongs to the user's workflow and not to the sound, so its ID must not appear
    // in a preset at all, not even with an empty value.
    EXPECT_FALSE (text.contains ("outGain")) << text;
    const auto read = presets::fromText (text);
    ASSERT_TRUE (read.values.has_value()) << read.problem;
    // Both sides are optionals, so a control that was empty must come back empty, and 33.3 must
    // come back as the very same float, not merely a near one.
    for (size_t i = 0; i < params::count; ++i)
        EXPECT_EQ ((*read.values)[i], values[i]) << params::table[i].id;
}

TEST (PresetText, RefusesWholeWhatItCannotTrustAndFitsTheRest)
{
    // One text and what reading it must give. For a refused text the index and the expected value
    // are not looked at; for an accepted one an empty expected value means that the control must
    // be left unset.
    struct Case
    {
        const char* what;
        juce::String text;
        bool refused;
        params::Index index;
        std::optional<float> expected;
    };
    // Accepted numbers are fitted to the control's range: stretch 99 becomes 32, grain -5 becomes
    // 2, mode 0.7 rounds to 1 and gatePreset 300 stops at 27. Numbers that cannot be held are
    // refused whole: 1e999 overflows a double, the 25-digit integer overflows 64 bits and the
    // exponent 12345678901 overflows 32 bits. Length alone is no reason to refuse, since a long
    // fraction is read as 7.25 and long digits inside a quoted name are not a number.
    const Case cases[] = {
        { "empty", "", true, params::stretch, {} },
        { "not JSON", "stretch = 4", true, params::stretch, {} },
        { "an array", "[1, 2]", true, params::stretch, {} },
        { "no format", "{ \"values\": { \"stretch\": 2 } }", true, params::stretch, {} },
        { "a later format", withValues ("\"stretch\": 2", 2), true, params::stretch, {} },
        { "no values", "{ \"format\": 1 }", true, params::stretch, {} },
        { "infinity", withValues ("\"stretch\": 1e999"), true, params::stretch, {} },
        { "a text value", withValues ("\"stretch\": \"fast\""), true, params::stretch, {} },
        { "NaN", withValues ("\"stretch\": NaN"), true, params::stretch, {} },
        { "clamped above", withValues ("\"stretch\": 99"), false, params::stretch, 32.0f },
        { "clamped below", withValues ("\"grain\": -5"), false, params::grain, 2.0f },
        { "a choice rounded", withValues ("\"mode\": 0.7"), false, params::mode, 1.0f },
        { "a choice clamped", withValues ("\"gatePreset\": 300"), false, params::gatePreset, 27.0f },
        { "a switch from true", withValues ("\"freeze\": true"), false, params::freeze, 1.0f },
        { "unknown IDs ignored", withValues ("\"wobble\": 3, \"jitter\": 12"), false, params::jitter, 12.0f },
        { "workflow ignored", withValues ("\"outGain\": 12"), false, params::outGain, {} },
        { "capture ignored", withValues ("\"capture\": 1"), false, params::capture, {} },
        { "missing stays empty", withValues ("\"jitter\": 12"), false, params::stretch, {} },
        { "an older format", withValues ("\"spread\": 40", 1), false, params::spread, 40.0f },
        // What the framework's JSON reader cannot take: refused before it reads.
        { "nested deep", juce::String::repeatedString ("[", 60000), true, params::stretch, {} },
        { "nested deep in the values",
          withValues ("\"x\": " + juce::String::repeatedString ("{\"a\": ", 60000)),
          true,
          params::stretch,
          {} },
        { "a long whole number", withValues ("\"stretch\": 1234567890123456789012345"), true, params::stretch, {} },
        { "a long exponent", withValues ("\"stretch\": 1e12345678901"), true, params::stretch, {} },
        { "a long fraction", withValues ("\"stretch\": 7.250000000000000000000000001"), false, params::stretch, 7.25f },
        { "long digits in a name", withValues ("\"x12345678901234567890\": 1, \"jitter\": 3"), false, params::jitter,
          3.0f },
    };
    for (const auto& c : cases)
    {
        const auto read = presets::fromText (c.text);
        // Reading is all or nothing, so having no values is what a refusal looks like.
        EXPECT_EQ (!read.values.has_value(), c.refused) << c.what;
        // A refusal must come with a text that can be shown to the user.
        if (c.refused)
            EXPECT_TRUE (read.problem.isNotEmpty()) << c.what;
        else
            EXPECT_EQ ((*read.values)[c.index], c.expected) << c.what;
    }
}

TEST (PresetText, EveryTruncationIsRefused)
{
    // Trailing white space is cut first. Without that, the longest prefixes would lack just a line
    // end, would still be complete JSON and would rightly be accepted.
    const auto text = presets::toText (someValues()).trimEnd();
    // The length stops one short of the whole text, so the last and hardest case lacks nothing but
    // the closing brace.
    for (int length = 0; length < text.length(); ++length)
        EXPECT_FALSE (presets::fromText (text.substring (0, length)).values.has_value()) << length;
}

// An empty result is how a name is refused. Otherwise separators, control characters and reserved
// punctuation act as spaces, runs of spaces shrink to one, and dots and spaces at the ends go:
// "../../etc/passwd" leaves "etc passwd", while ".." leaves nothing. Letters outside ASCII must
// pass unchanged, and those cases are built through CharPointer_UTF8 because a plain char pointer
// is taken as ASCII by juce::String.
TEST (PresetNames, HostileNamesAreCleanedOrRefused)
{
    const struct
    {
        juce::String typed;
        juce::String cleaned;
    } cases[] = {
        { "Warm pad", "Warm pad" },
        { "  Warm   pad  ", "Warm pad" },
        { "../../etc/passwd", "etc passwd" },
        { "a/b\\c", "a b c" },
        { "..", "" },
        { ".hidden", "hidden" },
        { "", "" },
        { "   ", "" },
        { "line\nbreak\ttab", "line break tab" },
        { juce::String ("nul") + juce::String::charToString (1) + "x", "nul x" },
        { "what?*<>|:\"", "what" },
        { "ends with dots...", "ends with dots" },
        { juce::String::repeatedString ("x", 500), juce::String::repeatedString ("x", presets::maxNameLength) },
        { juce::String (juce::CharPointer_UTF8 ("K\xc3\xb6lsch \xe2\x80\x94 2")),
          juce::String (juce::CharPointer_UTF8 ("K\xc3\xb6lsch \xe2\x80\x94 2")) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presets::cleanName (c.typed), c.cleaned) << c.typed;
}

// Near names forgive a missing letter, a different case or a missing second word, yet give nothing
// for a text that resembles no name. Indexing the result is fine even when it is empty, since a
// StringArray answers an index out of range with an empty string and the comparison then fails.
TEST (PresetNames, NearNamesComeNearestFirst)
{
    const juce::StringArray names{ "Slow Bloom", "Frozen Glass", "Dub Throw", "Plate Echo" };
    EXPECT_EQ (presets::nearNames ("slow blom", names)[0], "Slow Bloom");
    EXPECT_EQ (presets::nearNames ("frozen", names)[0], "Frozen Glass");
    EXPECT_TRUE (presets::nearNames ("zzzzzzzzzzzzzzzzzz", names).isEmpty());
    EXPECT_EQ (presets::findFactory ("frozen glass"), presets::findFactory ("Frozen Glass"));
    // The factory lookup ignores case but wants the whole name. The same beginning of a name that
    // nearNames accepts above must find nothing here.
    EXPECT_FALSE (presets::findFactory ("Frozen").has_value());
}

// The folder is worked out from the environment at each call, not remembered from the first one,
// which is why three calls in one process can give different answers.
TEST (PresetStore, FollowsTheDataFolderConvention)
{
    // The tests' home is a temporary folder (see TestMain).
    const juce::String home (std::getenv ("HOME"));
    // Kept to be put back at the end. The environment is shared by the whole process, and the
    // store tests below find their folder through it.
    const juce::String saved (std::getenv ("XDG_DATA_HOME"));
    ::setenv ("XDG_DATA_HOME", (home + "/data").toRawUTF8(), 1);
    // An absolute path in the variable is used as it stands, with the product's folder directly
    // below it.
    EXPECT_EQ (presets::userFolder().getFullPathName(), home + "/data/SOLVAR grain stretch");
    ::setenv ("XDG_DATA_HOME", "relative/data", 1);
    // The XDG convention tells programs to ignore a relative path, so the answer falls back to
    // .local/share in the home folder, the same as when the variable is not set.
    EXPECT_EQ (presets::userFolder().getFullPathName(), home + "/.local/share/SOLVAR grain stretch");
    ::unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (presets::userFolder().getFullPathName(), home + "/.local/share/SOLVAR grain stretch");
    ::setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}

namespace
{
// Each store test starts from an empty presets folder in the tests' home.
class PresetFolder : public ::testing::Test
{
protected:
    // Also clears what an earlier run that broke off may have left. The folder itself is gone
    // afterwards, so a test that writes files directly has to create it or save a preset first.
    void SetUp() override { presets::userFolder().deleteRecursively(); }
    void TearDown() override
    {
        // Write permission comes back first, because entries cannot be removed from a folder that
        // is read-only and the next test would inherit them.
        presets::userFolder().setReadOnly (false);
        presets::userFolder().deleteRecursively();
    }
};
} // namespace

TEST_F (PresetFolder, SavesOverwritesRenamesAndDeletes)
{
    const auto values = someValues();
    // With Existing::refuse a save is expected to succeed just when the name is free. The outcome
    // carries the success flag, a message for the user and the name really used.
    const auto saved = presets::savePreset ("My pad", values, presets::Existing::refuse);
    ASSERT_TRUE (saved.ok) << saved.message;
    EXPECT_TRUE (presets::userFolder().getChildFile ("My pad.solvarpreset").existsAsFile());

    auto list = presets::listUserPresets();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].name, "My pad");
    EXPECT_TRUE (list[0].readable);
    // The list holds the values as well as the names, so a caller can load an entry without
    // reading its file again.
    EXPECT_EQ (list[0].values[params::stretch], 7.25f);

    // Only the stretch differs, 2 against 7.25, which is enough to tell which of the two saves the
    // file holds.
    auto louder = values;
    louder[params::stretch] = 2.0f;
    const auto again = presets::savePreset ("My pad", louder, presets::Existing::refuse);
    EXPECT_FALSE (again.ok);
    EXPECT_TRUE (again.message.contains ("already exists")) << again.message;
    // A refused save must leave the first file's content alone, not just report the clash.
    EXPECT_EQ (presets::listUserPresets()[0].values[params::stretch], 7.25f);
    EXPECT_TRUE (presets::savePreset ("My pad", louder, presets::Existing::overwrite).ok);
    EXPECT_EQ (presets::listUserPresets()[0].values[params::stretch], 2.0f);

    ASSERT_TRUE (presets::savePreset ("Other", values, presets::Existing::refuse).ok);
    // Renaming has no overwrite choice here: a name already taken makes it fail, and both presets
    // must still be there for the steps below.
    EXPECT_FALSE (presets::renamePreset ("My pad", "Other").ok);
    const auto renamed = presets::renamePreset ("My pad", "Bright/pad");
    ASSERT_TRUE (renamed.ok) << renamed.message;
    // The new name is cleaned like a typed one, the slash turning into a space. Callers must go on
    // with the name in the outcome, not with the one they passed in.
    EXPECT_EQ (renamed.name, "Bright pad");
    list = presets::listUserPresets();
    ASSERT_EQ (list.size(), 2u);
    // The entries are expected in the order of their names, "Bright pad" before "Other".
    EXPECT_EQ (list[0].name, "Bright pad");
    EXPECT_EQ (list[1].name, "Other");

    EXPECT_TRUE (presets::deletePreset ("Bright pad").ok);
    // Deleting what is already gone is reported as a failure, not passed over as done.
    EXPECT_FALSE (presets::deletePreset ("Bright pad").ok);
    ASSERT_EQ (presets::listUserPresets().size(), 1u);
    // Nothing but the preset files is left in the folder.
    EXPECT_EQ (presets::userFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

// The longest name a user may type, in scripts of two, three and four bytes a
// character, still fits a file name (at most 255 bytes) and saves.
TEST_F (PresetFolder, TheLongestNameInAnyScriptSaves)
{
    for (const auto* character : { "\xc3\xb6", "\xe6\xb3\xa2", "\xf0\x9f\x8c\x8a" })
    {
        // 500 characters make 1000, 1500 and 2000 bytes in the three scripts, so a limit that
        // counts characters alone would not keep the file name within 255 bytes.
        const auto typed = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 (character)), 500);
        const auto cleaned = presets::cleanName (typed);
        // A name cut down to nothing would meet the byte limit too, so that is ruled out first.
        EXPECT_FALSE (cleaned.isEmpty());
        // The ending counts as well: ".solvarpreset" takes 13 bytes, which leaves 242 for the
        // name, or 60 characters of four bytes each.
        EXPECT_LE (presets::presetFile (cleaned).getFileName().getNumBytesAsUTF8(), 255u);
        const auto saved = presets::savePreset (typed, someValues(), presets::Existing::refuse);
        ASSERT_TRUE (saved.ok) << saved.message;
        // Saving cleans the name itself, so the raw text may be passed in, and the result must
        // agree with cleanName, on which the file lookup below relies.
        EXPECT_EQ (saved.name, cleaned);
        ASSERT_TRUE (presets::readPresetFile (presets::presetFile (cleaned)).values.has_value());
        // The single-byte letter in front makes the name a different one and shifts every
        // following character by one byte, so the cut meets the byte limit at another point within
        // the characters.
        const auto renamed = presets::renamePreset (cleaned, "y" + typed);
        EXPECT_TRUE (renamed.ok) << renamed.message;
    }
}

TEST_F (PresetFolder, DamagedFilesAreListedAsUnreadableAndHalfWritesAreNeverSeen)
{
    ASSERT_TRUE (presets::savePreset ("Good", someValues(), presets::Existing::refuse).ok);
    const auto folder = presets::userFolder();
    // The damaged files are made from this good text, so each differs from a readable preset in
    // one known way.
    const auto whole = folder.getChildFile ("Good.solvarpreset").loadFileAsString();
    folder.getChildFile ("Truncated.solvarpreset").replaceWithText (whole.substring (0, whole.length() / 2));
    // The length is given because the third byte is zero, where a C string would end.
    folder.getChildFile ("Binary.solvarpreset").replaceWithData ("\xff\xfe\x00\x01", 4);
    // Spaces before the brace are legal JSON and the preset behind them is whole, so the size of
    // the file is the one thing that can make it unreadable.
    folder.getChildFile ("Huge.solvarpreset").replaceWithText (juce::String::repeatedString (" ", 100000) + whole);
    folder.getChildFile ("Later.solvarpreset").replaceWithText (whole.replace ("\"format\": 1", "\"format\": 7"));
    // Relies on the writer's exact spelling of 7.25. Should that change, nothing would be
    // replaced, the file would stay readable and the check in the loop would fail for this name.
    folder.getChildFile ("Infinite.solvarpreset")
        .replaceWithText (whole.replace ("\"stretch\": 7.25", "\"stretch\": 1e999"));
    folder.getChildFile ("Deep.solvarpreset").replaceWithText (juce::String::repeatedString ("[", 60000));
    // A pipe and a device would never end a read: listed, never read.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pipe.solvarpreset").getFullPathName().toRawUTF8(), 0600), 0);
    // Seen through the link this is an endless device under an ordinary preset name, so the name
    // alone cannot decide whether a file may be read.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("Zero.solvarpreset"), true));
    // What a crash in the middle of a save leaves: a hidden partial file.
    folder.getChildFile (".saving-1234.tmp").replaceWithText (whole.substring (0, 20));

    const auto list = presets::listUserPresets();
    // Good, Truncated, Binary, Huge, Later, Infinite, Deep, Pipe and Zero. The hidden partial file
    // is not among them.
    ASSERT_EQ (list.size(), 9u);
    for (const auto& entry : list)
    {
        EXPECT_EQ (entry.readable, entry.name == "Good") << entry.name;
        if (!entry.readable)
        {
            // Unreadable entries stay in the list with a reason, so the user can see that the file
            // exists and why it does not load.
            EXPECT_TRUE (entry.problem.isNotEmpty()) << entry.name;
            // No value may leak from the part that could still be read, or a damaged preset could
            // be half applied.
            EXPECT_FALSE (entry.values[params::stretch].has_value()) << entry.name;
        }
    }
}

// A preset a friend saved from another editor loads: a byte order mark at
// the head, Windows line ends.
TEST_F (PresetFolder, AFileAnotherEditorSavedLoads)
{
    const auto folder = presets::userFolder();
    // No save comes first in this test, and SetUp has removed the folder.
    ASSERT_TRUE (folder.createDirectory());
    const auto text = presets::toText (someValues());
    const auto crlf = text.replace ("\n", "\r\n");
    const struct
    {
        const char* name;
        juce::String text;
        bool mark;
    } cases[] = { { "Marked", text, true }, { "Windows", crlf, false }, { "Both", crlf, true } };
    for (const auto& c : cases)
    {
        // The files are put together as raw bytes because replaceWithText converts line ends
        // itself, which would blur the difference between the cases.
        juce::MemoryBlock bytes;
        // The three bytes of the UTF-8 byte order mark. They are not part of the JSON, so the
        // reader has to step over them.
        if (c.mark)
            bytes.append ("\xef\xbb\xbf", 3);
        bytes.append (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8());
        const auto file = folder.getChildFile (juce::String (c.name) + ".solvarpreset");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto read = presets::readPresetFile (file);
        ASSERT_TRUE (read.values.has_value()) << c.name << ": " << read.problem;
        EXPECT_EQ ((*read.values)[params::stretch], 7.25f) << c.name;
    }
}

// A name that would reach outside the presets folder never renames or
// deletes anything there.
TEST_F (PresetFolder, RenameAndDeleteStayInTheFolder)
{
    ASSERT_TRUE (presets::savePreset ("Inside", someValues(), presets::Existing::refuse).ok);
    // A real preset right beside the folder, at the place "../Outside" would reach if names were
    // joined to the path as they are.
    const auto outside = presets::userFolder().getParentDirectory().getChildFile ("Outside.solvarpreset");
    ASSERT_TRUE (outside.replaceWithText (presets::toText (someValues())));
    // Besides plain climbing, the list holds the parent folder itself, the empty name, which
    // joined to a path would mean the presets folder, and a backslash, which is an ordinary
    // character in Linux file names.
    for (const auto* name : { "../Outside", "..", "", "./../Outside", "..\\Outside" })
    {
        EXPECT_FALSE (presets::deletePreset (name).ok) << name;
        EXPECT_FALSE (presets::renamePreset (name, "Taken").ok) << name;
    }
    EXPECT_TRUE (outside.existsAsFile());
    // None of the refused renames may have produced a file under the new name either.
    EXPECT_FALSE (presets::presetFile ("Taken", presets::userFolder()).exists());
    // A hostile new name is cleaned instead of refused: the climbing part drops away and "Escaped"
    // is left, inside the folder.
    const auto moved = presets::renamePreset ("Inside", "../../Escaped");
    ASSERT_TRUE (moved.ok) << moved.message;
    EXPECT_EQ (moved.name, "Escaped");
    EXPECT_TRUE (presets::presetFile ("Escaped", presets::userFolder()).existsAsFile());
    // This file lies outside the folder that TearDown deletes, so the test has to remove it.
    outside.deleteFile();
}

TEST_F (PresetFolder, AFolderThatCannotBeWrittenGivesAClearMessageAndLosesNothing)
{
    auto changed = someValues();
    // Differs from the preset saved as "Kept" below, so an overwrite that got through would show
    // in the file's text.
    changed[params::stretch] = 1.0f;
    // Folders no one may write or make, even a user who may write anywhere else.
    for (const auto& folder : { juce::File ("/proc"), juce::File ("/proc/no-such-place") })
        for (const auto existing : { presets::Existing::refuse, presets::Existing::overwrite })
        {
            // The folder is passed in here, in place of the user's own. The first of the two
            // exists but takes no new file, the second would have to be created, and both must end
            // in the same kind of message.
            const auto outcome = presets::savePreset ("New", changed, existing, folder);
            EXPECT_FALSE (outcome.ok);
            EXPECT_TRUE (outcome.message.contains (folder.getFullPathName())) << outcome.message;
            EXPECT_TRUE (outcome.message.contains ("Nothing was changed")) << outcome.message;
        }

    // The user's own folder made read-only keeps its preset as it was.
    ASSERT_TRUE (presets::savePreset ("Kept", someValues(), presets::Existing::refuse).ok);
    const auto folder = presets::userFolder();
    // The whole text is kept, so the last check notices even a partial or truncated write.
    const auto before = folder.getChildFile ("Kept.solvarpreset").loadFileAsString();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    // For root the permission bits do not stop a write, and access then reports the folder as
    // writable. The refusals below could not happen there, so they are left out.
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        for (const auto existing : { presets::Existing::refuse, presets::Existing::overwrite })
        {
            const auto outcome = presets::savePreset ("Kept", changed, existing);
            EXPECT_FALSE (outcome.ok);
            EXPECT_TRUE (outcome.message.contains (folder.getFullPathName())) << outcome.message;
        }
        // Renaming and deleting change the folder's entries and not the file's content, so it is
        // the folder's permission that must stop them.
        EXPECT_FALSE (presets::renamePreset ("Kept", "Moved").ok);
        EXPECT_FALSE (presets::deletePreset ("Kept").ok);
    }
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (folder.getChildFile ("Kept.solvarpreset").loadFileAsString(), before);
}

TEST_F (PresetFolder, TwoInstancesSavingOneNameAtOnceKeepOneWholeFileAndTellTheOther)
{
    // Each round uses a new name, so both saves start with no file in the way. One round might
    // miss the overlap of the two threads; twenty give it more chances.
    for (int round = 0; round < 20; ++round)
    {
        auto a = someValues(), b = someValues();
        // 3 and 5 mark whose values the file ends up with.
        a[params::stretch] = 3.0f;
        b[params::stretch] = 5.0f;
        const auto name = "Race " + juce::String (round);
        presets::Outcome first, second;
        std::thread one ([&] { first = presets::savePreset (name, a, presets::Existing::refuse); });
        std::thread two ([&] { second = presets::savePreset (name, b, presets::Existing::refuse); });
        // Both outcomes are written by the threads, so neither may be read before both have been
        // joined.
        one.join();
        two.join();
        // Unequal flags mean exactly one success: two would have lost a preset without a word, and
        // none would have refused a free name.
        EXPECT_NE (first.ok, second.ok) << round;
        EXPECT_TRUE ((first.ok ? second : first).message.contains ("already exists"));
        const auto read = presets::readPresetFile (presets::presetFile (name));
        ASSERT_TRUE (read.values.has_value()) << read.problem;
        // The file must hold the values of the save that was told it succeeded, whole and not
        // mixed with the other's.
        EXPECT_EQ ((*read.values)[params::stretch], first.ok ? 3.0f : 5.0f);
    }
}

TEST (PresetPrograms, TheFactoryPresetsAreTheHostsProgramsAfterTheDefaultSound)
{
    SolvarProcessor processor;
    // One more than the factory presets, for the default sound. Because of that extra program a
    // factory index is not a program number, and programOfFactory has to translate it.
    ASSERT_EQ (processor.getNumPrograms(), static_cast<int> (presets::factory.size()) + 1);
    EXPECT_EQ (processor.getCurrentProgram(), SolvarProcessor::defaultProgram);
    EXPECT_EQ (processor.getProgramName (SolvarProcessor::defaultProgram), "Default");
    for (size_t i = 0; i < presets::factory.size(); ++i)
        EXPECT_EQ (processor.getProgramName (SolvarProcessor::programOfFactory (i)), presets::factory[i].name);
    // Hosts may ask for numbers outside the range, so just below and just above it the answer is
    // an empty name.
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName (processor.getNumPrograms()), "");
}

// A new instance is on the default program and sounds like it, so a host
// that only passes on a change of program can still offer the first preset;
// choosing the default program brings back a new instance's sound.
TEST (PresetPrograms, TheDefaultProgramIsTheSoundOfANewInstance)
{
    SolvarProcessor processor;
    const auto defaults = presets::defaultValues();
    EXPECT_TRUE (presets::matches (defaults, presets::currentValues (processor.getParameterTree())));
    // Moved away from its default on purpose: it must not disturb the match below and must still
    // be -6 at the end.
    setParameter (processor, ids::outGain, -6.0f);
    processor.setCurrentProgram (SolvarProcessor::programOfFactory (*presets::findFactory ("Dust Drone")));
    // Shows that the sound really moved, without which the match after the return to the default
    // program would prove nothing.
    EXPECT_FALSE (presets::matches (defaults, presets::currentValues (processor.getParameterTree())));
    processor.setCurrentProgram (SolvarProcessor::defaultProgram);
    EXPECT_TRUE (presets::matches (defaults, presets::currentValues (processor.getParameterTree())));
    EXPECT_EQ (getParameter (processor, ids::outGain), -6.0f);
    // The default program is not a preset, so no name is left for the editor to show.
    EXPECT_EQ (processor.presetStatus().name, "");
}

TEST (PresetPrograms, ChoosingOneSetsTheSoundWithAGesturePerParameterAndLeavesTheWorkflowAlone)
{
    SolvarProcessor processor;
    // These workflow controls get values a reset would change, so their survival can be told from
    // a return to the defaults. Jitter belongs to the sound, so the preset is free to replace it.
    setParameter (processor, ids::bars, 3.0f);
    setParameter (processor, ids::trigger, 1.0f);
    setParameter (processor, ids::outGain, -6.0f);
    setParameter (processor, ids::inGain, 3.0f);
    setParameter (processor, ids::jitter, 77.0f);

    // Attached after the settings above, so it counts just what the change of program does.
    GestureCounter counter;
    for (auto* p : processor.getParameters())
        p->addListener (&counter);
    const auto index = *presets::findFactory ("Trance Gate");
    processor.setCurrentProgram (SolvarProcessor::programOfFactory (index));
    // Detached before the parameters are set again further down, and before the counter goes out
    // of scope.
    for (auto* p : processor.getParameters())
        p->removeListener (&counter);

    EXPECT_EQ (processor.getCurrentProgram(), SolvarProcessor::programOfFactory (index));
    EXPECT_GT (counter.changes, 0);
    // Together with the ends this shows one gesture for each change, which is what lets a host
    // record the program change as automation.
    EXPECT_EQ (counter.begins, counter.changes);
    EXPECT_EQ (counter.ends, counter.changes);
    const auto expected = presets::factoryValues (index);
    for (size_t i = 0; i < params::count; ++i)
    {
        // An empty value means that the preset leaves this control alone, so there is nothing to
        // compare.
        if (expected[i])
        {
            // Parameters are held as normalised numbers between 0 and 1, so the way there and back
            // may cost a little precision.
            EXPECT_NEAR (getParameter (processor, params::allIds()[i]), *expected[i], 0.01f) << params::table[i].id;
        }
    }
    EXPECT_EQ (getParameter (processor, ids::bars), 3.0f);
    EXPECT_EQ (getParameter (processor, ids::trigger), 1.0f);
    EXPECT_EQ (getParameter (processor, ids::outGain), -6.0f);
    EXPECT_EQ (getParameter (processor, ids::inGain), 3.0f);
    EXPECT_EQ (getParameter (processor, ids::capture), 0.0f);

    const auto status = processor.presetStatus();
    EXPECT_EQ (status.name, "Trance Gate");
    EXPECT_FALSE (status.user);
    EXPECT_FALSE (status.changed);
    setParameter (processor, ids::outGain, 0.0f); // a workflow control is not the sound
    EXPECT_FALSE (processor.presetStatus().changed);
    setParameter (processor, ids::grain, 20.0f);
    // The mark is the result of a comparison with the preset and not a flag that sticks: putting
    // grain back to the preset's value below clears it again.
    EXPECT_TRUE (processor.presetStatus().changed);
    setParameter (processor, ids::grain, *expected[params::grain]);
    EXPECT_FALSE (processor.presetStatus().changed);
}

TEST (PresetPrograms, TheProjectRemembersThePresetAndWhetherItChanged)
{
    // One pass with the preset untouched and one with the stretch moved after loading, so the mark
    // is checked in both states.
    for (const bool change : { false, true })
    {
        SolvarProcessor processor;
        processor.setCurrentProgram (SolvarProcessor::programOfFactory (3));
        if (change)
            setParameter (processor, ids::stretch, 1.0f);
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        // A fresh instance, so whatever it knows about the preset must have come from the saved
        // state.
        SolvarProcessor restored;
        restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        const auto status = restored.presetStatus();
        EXPECT_EQ (status.name, presets::factory[3].name);
        EXPECT_EQ (status.changed, change);
        EXPECT_EQ (restored.getCurrentProgram(), SolvarProcessor::programOfFactory (3));
        // The restored value comes from the project. In the changed pass it must be 1 and not what
        // program 3 would set.
        EXPECT_NEAR (getParameter (restored, ids::stretch),
                     change ? 1.0f : *presets::factoryValues (3)[params::stretch], 0.01f);
    }

    // A project saved before presets existed loads as it was, with no preset named.
    SolvarProcessor older;
    // No preset is ever loaded in this instance, so its state stands for such a project.
    setParameter (older, ids::stretch, 9.0f);
    juce::MemoryBlock state;
    older.getStateInformation (state);
    SolvarProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (restored.presetStatus().name, "");
    EXPECT_FALSE (restored.presetStatus().changed);
    EXPECT_NEAR (getParameter (restored, ids::stretch), 9.0f, 0.01f);
    // With no preset to go by, the program falls back to the default one although the stretch is
    // 9, so the program number alone does not describe the sound.
    EXPECT_EQ (restored.getCurrentProgram(), SolvarProcessor::defaultProgram);
}

TEST (PresetPrograms, AUserPresetLoadsKeepingWhatItDoesNotName)
{
    SolvarProcessor processor;
    // The text below does not name jitter, so this value must outlive the load.
    setParameter (processor, ids::jitter, 61.0f);
    const auto read = presets::fromText (withValues ("\"stretch\": 12, \"unknownLater\": 1"));
    ASSERT_TRUE (read.values.has_value());
    // The last argument marks the preset as the user's own, as opposed to a factory one.
    processor.loadPreset ("Friend's", *read.values, true);
    EXPECT_NEAR (getParameter (processor, ids::stretch), 12.0f, 0.01f);
    EXPECT_NEAR (getParameter (processor, ids::jitter), 61.0f, 0.01f);
    EXPECT_TRUE (processor.presetStatus().user);
    // Jitter at 61 does not count as a change, because the preset says nothing about it.
    EXPECT_FALSE (processor.presetStatus().changed);
}

// The VST3 wrapper's program parameter may call setCurrentProgram from the
// audio thread or a host's own thread: the request is answered at once and
// applied on the message thread, with the gestures a host records.
TEST (PresetPrograms, AProgramAskedForOffTheMessageThreadIsAppliedOnIt)
{
    SolvarProcessor processor;
    GestureCounter counter;
    for (auto* p : processor.getParameters())
        p->addListener (&counter);
    const auto index = *presets::findFactory ("Reverse Swell");
    const int program = SolvarProcessor::programOfFactory (index);
    std::thread host ([&] { processor.setCurrentProgram (program); });
    // The message thread is blocked in this join, so setCurrentProgram must not wait for it to do
    // the work: the two would wait for each other for good.
    host.join();
    // The number is already the new one although the sound has not followed yet, so a host that
    // asks back at once sees its own request.
    EXPECT_EQ (processor.getCurrentProgram(), program);
    EXPECT_EQ (counter.changes.load(), 0); // nothing set off the message thread

    // Pumping gives the message thread its turn to apply the request.
    EXPECT_TRUE (pumpUntil ([&] { return soundIs (processor, presets::factoryValues (index)); }));
    for (auto* p : processor.getParameters())
        p->removeListener (&counter);
    EXPECT_GT (counter.changes.load(), 0);
    // The counter knows which thread it was built on, so zero here means that each change was made
    // on the message thread.
    EXPECT_EQ (counter.offThread.load(), 0);
    EXPECT_EQ (counter.begins.load(), counter.changes.load());
    EXPECT_EQ (counter.ends.load(), counter.changes.load());
    EXPECT_EQ (processor.presetStatus().name, "Reverse Swell");
    EXPECT_EQ (processor.getCurrentProgram(), program);
}

// After a project is restored a host may send its program back (from the
// saved parameter, or as the VST3 controller restates it): the restored
// sound stays, changes and all. Choosing a program afterwards still applies,
// and a program asked for just before the restore is dropped by it.
TEST (PresetPrograms, AHostRestatingTheRestoredProgramKeepsTheRestoredSound)
{
    const auto index = *presets::findFactory ("Frozen Glass");
    const int program = SolvarProcessor::programOfFactory (index);
    SolvarProcessor source;
    source.setCurrentProgram (program);
    // With these two changes the project's sound differs from its preset, so a reload of the
    // preset would be noticed.
    setParameter (source, ids::freeze, 0.0f);
    setParameter (source, ids::stretch, 2.5f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    const auto saved = presets::currentValues (source.getParameterTree());

    for (const bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "another thread" : "message thread");
        SolvarProcessor restored;
        // Asked for from another thread, this program is still waiting when the restore comes, as
        // no messages have been pumped in between.
        std::thread early ([&] { restored.setCurrentProgram (SolvarProcessor::programOfFactory (0)); });
        early.join();
        restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_EQ (restored.getCurrentProgram(), program);
        // The two routes differ in the processor: one call may act at once, the other leaves a
        // request for later. Neither may load the preset over the project.
        if (fromAnotherThread)
        {
            std::thread host ([&] { restored.setCurrentProgram (program); });
            host.join();
        }
        else
        {
            restored.setCurrentProgram (program);
        }
        pumpMessages (400); // a few of the processor's timer periods
        // Checked after the pumping, so a request that was merely delayed would have shown by now.
        EXPECT_TRUE (soundIs (restored, saved));
        EXPECT_EQ (getParameter (restored, ids::freeze), 0.0f);
        EXPECT_TRUE (restored.presetStatus().changed);
        EXPECT_EQ (restored.presetStatus().name, "Frozen Glass");

        // Another program, then this one again: both apply.
        restored.setCurrentProgram (SolvarProcessor::programOfFactory (0));
        EXPECT_TRUE (soundIs (restored, presets::factoryValues (0)));
        // The same number that was passed over as a restatement above. With another program chosen
        // in between it is a real choice.
        restored.setCurrentProgram (program);
        // The sound is now the factory preset as it ships, without the project's changes to freeze
        // and stretch.
        EXPECT_TRUE (soundIs (restored, presets::factoryValues (index)));
        EXPECT_FALSE (restored.presetStatus().changed);
    }
}

// Once the restored sound is changed, choosing its program loads it again.
TEST (PresetPrograms, TheRestoredProgramLoadsAgainOnceTheSoundIsChanged)
{
    const auto index = *presets::findFactory ("Plate Echo");
    const int program = SolvarProcessor::programOfFactory (index);
    SolvarProcessor source;
    source.setCurrentProgram (program);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    SolvarProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // The sound no longer equals what was restored. That is enough for the same program number to
    // count as a wish to load, with no other program chosen first.
    setParameter (restored, ids::grain, 400.0f);
    restored.setCurrentProgram (program);
    EXPECT_TRUE (soundIs (restored, presets::factoryValues (index)));
}

// A host may save and restore the project on a thread of its own while the
// editor's bar polls the preset's status and loads presets on the message
// thread: the names and marks they read and write are never torn.
TEST (PresetPrograms, TheBarsStatusAndLoadsRaceAHostSavingAndRestoringOnItsOwnThread)
{
    SolvarProcessor processor;
    processor.loadPreset ("Slow Bloom", presets::factoryValues (*presets::findFactory ("Slow Bloom")), false);
    juce::MemoryBlock saved;
    // A fixed state with a factory preset's name in it, which the host thread restores again and
    // again.
    processor.getStateInformation (saved);

    std::atomic<bool> stop{ false };
    std::thread host (
        [&]
        {
            while (!stop.load())
            {
                // Saved and thrown away. What matters is that the state is read while the other
                // thread writes the name and the marks.
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            }
        });
    for (int round = 0; round < 200; ++round)
    {
        const auto index = static_cast<size_t> (round) % presets::factory.size();
        processor.loadPreset (presets::factory[index].name, presets::factoryValues (index), false);
        const auto status = processor.presetStatus();
        // Holds whichever thread wrote last: the load above and the restored state both name a
        // factory preset. The user name set further down belongs to the round before and has been
        // replaced by then.
        EXPECT_FALSE (status.user);
        processor.presetSaved ("Mine " + juce::String (round));
        processor.setPresetName ("Renamed", true);
        processor.setKeepCaptureInProject (round % 2 == 0);
        // Both sides write names that are not empty, so an empty one would have to come from a
        // half-finished write.
        EXPECT_TRUE (processor.presetStatus().name.isNotEmpty());
    }
    stop.store (true);
    // The host thread uses the processor, so it must have ended before the processor is destroyed.
    host.join();
}

// A factory preset loaded from the editor becomes the host's program, and
// the host hears of the change; a user preset leaves the program as it was.
TEST (PresetPrograms, AFactoryPresetLoadedInTheEditorBecomesTheHostsProgram)
{
    // Counts the announcements that say the program changed. Other kinds of change arrive through
    // the same callback and are told apart by the details.
    struct ProgramListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            programChanges += details.programChanged ? 1 : 0;
        }
        int programChanges = 0;
    } listener;
    SolvarProcessor processor;
    processor.addListener (&listener);
    const auto index = *presets::findFactory ("Trance Gate");
    processor.loadPreset ("Trance Gate", presets::factoryValues (index), false);
    EXPECT_EQ (processor.getCurrentProgram(), SolvarProcessor::programOfFactory (index));
    // Exactly one: the host must learn of the new program, but setting many parameters must not
    // repeat the news.
    EXPECT_EQ (listener.programChanges, 1);
    processor.loadPreset ("Mine", someValues(), true);
    EXPECT_EQ (processor.getCurrentProgram(), SolvarProcessor::programOfFactory (index));
    // The user preset has no program number, so there is nothing to announce, and the host keeps
    // showing the last factory program.
    EXPECT_EQ (listener.programChanges, 1);
    processor.removeListener (&listener);
}
