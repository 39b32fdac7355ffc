// The header's preset bar: its model driven without a display (the menu's
// order, stepping, saving, renaming, deleting, hostile names and failures)
// and the component's geometry and the pixels the drawing rules fix.
#include "ui/PresetBar.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "helpers/Find.h"
#include "helpers/HostSim.h"
#include "helpers/PresetBarAccess.h"
#include "ui/Fonts.h"
#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The processor as the bar's target, with a hook where the bar reads the sound
// to save it: another instance can save in that moment.
class HookedTarget final : public ui::PresetTarget
{
public:
    // Every call goes on to the target that the processor itself supplies, so the tests run the
    // real loading and status code and only sound() gains an extra step.
    explicit HookedTarget (SolvarProcessor& p)
        : inner (ui::presetTargetFor (p))
    {
    }
    Status status() override { return inner->status(); }
    presets::Values sound() override
    {
        // The hook is empty unless a test sets it, and calling an empty std::function throws,
        // hence the test. It runs before the values are read, so whatever it writes is already on
        // disk when the save goes on.
        if (beforeSound)
            beforeSound();
        return inner->sound();
    }
    void load (const juce::String& name, const presets::Values& values, bool user) override
    {
        inner->load (name, values, user);
    }
    void saved (const juce::String& name) override { inner->saved (name); }
    void named (const juce::String& name, bool user) override { inner->named (name, user); }

    std::function<void()> beforeSound;

private:
    std::unique_ptr<ui::PresetTarget> inner;
};

// Gives each test its own processor and its own presets folder. User presets made here differ only
// in stretch, so reading that one parameter back tells which preset's values reached the processor
// or a file.
class PresetBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This only picks an unused name and creates nothing. Tests therefore start with no
        // presets folder at all, and the first save has to make it.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("presets", "");
    }
    void TearDown() override { folder.deleteRecursively(); }

    void setSound (params::Index index, float value)
    {
        auto* parameter = processor.getParameterTree().getParameter (params::allIds()[index]);
        // The host-facing setter takes a value from 0 to 1, so the plain value is converted with
        // the parameter's own range first. sound() reads the plain value back, which lets a test
        // compare it with the number it set.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    float sound (params::Index index)
    {
        return processor.getParameterTree().getRawParameterValue (params::allIds()[index])->load();
    }
    presets::Values userValues (float stretch)
    {
        // Starting from a complete factory set keeps every parameter present; only stretch is
        // replaced.
        auto values = presets::factoryValues (0);
        values[params::stretch] = stretch;
        return values;
    }
    void writeUser (const juce::String& name, float stretch)
    {
        // Existing::refuse makes the save fail when the name is taken, so a leftover file shows up
        // as a failed assertion. A failed ASSERT returns from this helper only, and the calling
        // test goes on.
        ASSERT_TRUE (presets::savePreset (name, userValues (stretch), presets::Existing::refuse, folder).ok);
    }
    juce::StringArray presetFiles() const
    {
        juce::StringArray names;
        // Directories are listed as well as files, and with any extension, so a comparison against
        // one expected name also catches a stray temporary file or folder left beside the preset.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (true);
        return names;
    }

    // Must stay declared before sim, which is built from it: members are constructed in this order
    // and destroyed in reverse.
    SolvarProcessor processor;
    HostSim sim{ processor, 48000.0, 512 };
    juce::File folder;
};

using Access = ui::PresetBarTestAccess;

// The bar's parts, found as a host's accessibility finds them.
ui::StepArrow& arrow (ui::PresetBar& bar, bool forward)
{
    return find<ui::StepArrow> (bar, forward ? "nextPreset" : "previousPreset");
}
juce::TextEditor& nameEntry (ui::PresetBar& bar)
{
    return find<juce::TextEditor> (bar, "presetName");
}
juce::TextButton& confirmButton (ui::PresetBar& bar)
{
    return find<juce::TextButton> (bar, "presetConfirm");
}
juce::TextButton& cancelButton (ui::PresetBar& bar)
{
    return find<juce::TextButton> (bar, "presetCancel");
}

// A flat copy of one menu item's fields, so that rows can be indexed. The submenu is not copied:
// sub points into the menu the rows were read from, or is null, and is valid only while that menu
// lives unchanged.
struct MenuRow
{
    int id;
    juce::String text;
    bool enabled, ticked, separator, header;
    juce::PopupMenu* sub;
};

std::vector<MenuRow> rowsOf (juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    // The iterator stays on the top level and does not enter submenus; a category's presets are
    // read by calling rowsOf again on its sub. next() has to succeed before getItem() may be used.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSeparator, item.isSectionHeader,
                          item.subMenu.get() });
    }
    return rows;
}
} // namespace

// Walks the rows with one running index, so a missing, extra or misplaced row shifts all that
// follow and fails there.
TEST_F (PresetBarTest, TheMenuListsTheFactoryByCategoryThenTheUsersThenTheActions)
{
    writeUser ("alpha", 2.0f);
    writeUser ("Beta", 3.0f);
    // JSON cut off in the middle of a key, so the file is found by its suffix but cannot be
    // parsed. It has to stay in the list as a disabled row rather than vanish.
    folder.getChildFile ("Broken.solvarpreset").replaceWithText ("{ \"format\": 1, \"values\": { \"stre");
    HookedTarget target (processor);
    ui::PresetBarModel model (target, folder);
    // load() takes an index into the model's entries, which start with the factory table, so 5 is
    // the sixth factory preset. The tick checks below rely on it.
    ASSERT_TRUE (model.load (5));

    // Kept in a local because the rows hold pointers into its submenus.
    auto menu = model.buildMenu();
    const auto rows = rowsOf (menu);
    // The 11 rows after the categories are a separator, the heading, three user presets, a
    // separator, three actions, a separator and the folder item: 1 + 1 + 3 + 1 + 3 + 1 + 1.
    ASSERT_EQ (rows.size(), presets::categories.size() + 11);
    size_t row = 0;
    // Runs on across the categories instead of restarting in each. This holds only if the factory
    // table is grouped by category, in the order of presets::categories.
    size_t factoryIndex = 0;
    for (const auto* category : presets::categories)
    {
        const auto& r = rows[row++];
        EXPECT_EQ (r.text, category);
        ASSERT_NE (r.sub, nullptr) << category;
        bool holds = false;
        for (const auto& item : rowsOf (*r.sub))
        {
            // Each category's presets, in the table's order, which is the stepping order.
            ASSERT_LT (factoryIndex, presets::factory.size());
            EXPECT_EQ (item.text, presets::factory[factoryIndex].name);
            EXPECT_EQ (juce::String (presets::factory[factoryIndex].category), category);
            EXPECT_EQ (item.id, ui::PresetBarModel::firstFactoryItem + static_cast<int> (factoryIndex));
            EXPECT_EQ (item.ticked, factoryIndex == 5) << item.text;
            holds = holds || item.ticked;
            ++factoryIndex;
        }
        // The category's own row is ticked exactly when one of its presets is, so the loaded
        // preset can be traced without opening each submenu.
        EXPECT_EQ (r.ticked, holds) << category;
    }
    EXPECT_EQ (factoryIndex, presets::factory.size());

    EXPECT_TRUE (rows[row++].separator);
    EXPECT_TRUE (rows[row].header);
    EXPECT_EQ (rows[row++].text, "Your presets");
    // The order ignores case: a plain byte comparison would put "Beta" before "alpha".
    const struct
    {
        const char* text;
        bool enabled;
    } users[] = { { "alpha", true }, { "Beta", true }, { "Broken", false } };
    for (const auto& u : users)
    {
        const auto& r = rows[row++];
        // Only the start is compared, because an unreadable preset's row carries a remark after
        // its name.
        EXPECT_TRUE (r.text.startsWith (u.text)) << r.text;
        EXPECT_EQ (r.enabled, u.enabled) << r.text;
        EXPECT_EQ (r.text.contains ("unreadable"), !u.enabled) << r.text;
    }
    EXPECT_TRUE (rows[row++].separator);
    const struct
    {
        int id;
        const char* text;
        bool enabled;
    } actions[] = { { ui::PresetBarModel::saveAsItem, "Save as...", true },
                    { ui::PresetBarModel::renameItem, "Rename...", false },
                    { ui::PresetBarModel::deleteItem, "Delete", false } };
    for (const auto& a : actions)
    {
        const auto& r = rows[row++];
        EXPECT_EQ (r.id, a.id);
        EXPECT_EQ (r.text, a.text);
        EXPECT_EQ (r.enabled, a.enabled) << a.text << ": a factory preset is loaded";
    }
    EXPECT_TRUE (rows[row++].separator);
    EXPECT_EQ (rows[row].id, ui::PresetBarModel::openFolderItem);
    EXPECT_EQ (rows[row++].text, "Open presets folder");

    // With a user's preset loaded it is ticked and can be renamed and deleted.
    model.menuChosen (ui::PresetBarModel::firstUserItem + static_cast<int> (presets::factory.size()) + 1);
    // User items count on from the factory entries, so the id just chosen, the factory's size plus
    // 1, means the second user preset. After "alpha" that is "Beta", saved with a stretch of 3.
    EXPECT_EQ (processor.presetStatus().name, "Beta");
    EXPECT_EQ (sound (params::stretch), 3.0f);
    // The ticks and enabled flags are fixed when a menu is built, so a new one is needed after the
    // load. Assigning it also ends the life of the submenus the earlier rows point to.
    menu = model.buildMenu();
    for (const auto& r : rowsOf (menu))
    {
        if (r.text == "Beta")
        {
            EXPECT_TRUE (r.ticked);
        }
        if (r.id == ui::PresetBarModel::renameItem || r.id == ui::PresetBarModel::deleteItem)
        {
            EXPECT_TRUE (r.enabled) << r.text;
        }
    }

    // No user presets: one disabled line says so.
    folder.deleteRecursively();
    // Building the menu looks at the folder again, so presets removed behind the model's back
    // disappear from it, and a missing folder counts as an empty one.
    menu = model.buildMenu();
    const auto empty = rowsOf (menu);
    // The separator and the heading follow the categories, which puts the first user row at their
    // count plus 2.
    EXPECT_EQ (empty[presets::categories.size() + 2].text, "None saved yet");
    EXPECT_FALSE (empty[presets::categories.size() + 2].enabled);
}

TEST_F (PresetBarTest, StepArrowsGoThroughTheMenusOrderSkipUnreadableFilesAndWrap)
{
    writeUser ("One", 2.0f);
    // Sorted by name the user presets are One, Three, Two, so the unreadable file is the very last
    // entry. Stepping has to pass over it both when wrapping backwards from the first preset and
    // when wrapping forwards from "Three".
    folder.getChildFile ("Two.solvarpreset").replaceWithText ("not a preset");
    writeUser ("Three", 3.0f);
    HookedTarget target (processor);
    ui::PresetBarModel model (target, folder);

    // From no preset: forward starts at the first, back at the last.
    ASSERT_TRUE (model.step (1));
    EXPECT_EQ (processor.presetStatus().name, presets::factory[0].name);
    ASSERT_TRUE (model.step (-1));
    EXPECT_EQ (processor.presetStatus().name, "Three") << "back from the first wraps to the last";
    EXPECT_TRUE (processor.presetStatus().user);
    EXPECT_EQ (sound (params::stretch), 3.0f);

    // Forward all the way round: the loadable entries in the menu's order, then the first again.
    juce::StringArray seen;
    // The walk starts on "Three", the last loadable entry. The first step wraps to factory preset
    // 0, the factory's size in steps covers that table, and three more give One, Three and factory
    // preset 0 again.
    for (size_t i = 0; i < presets::factory.size() + 3; ++i)
    {
        ASSERT_TRUE (model.step (1));
        seen.add (processor.presetStatus().name);
        // Loading resets the changed mark, so each preset must read as unchanged straight after
        // its step.
        EXPECT_FALSE (processor.presetStatus().changed) << seen[seen.size() - 1];
    }
    juce::StringArray expected;
    for (const auto& f : presets::factory)
        expected.add (f.name);
    expected.addArray (juce::StringArray{ "One", "Three", presets::factory[0].name });
    EXPECT_EQ (seen, expected);

    // The component's arrows do the same.
    ui::PresetBar bar (std::make_unique<HookedTarget> (processor), folder);
    bar.setBounds (0, 0, 412, 58);
    // The click handler is called directly, which needs neither a mouse event nor a running
    // message loop.
    arrow (bar, false).onClick();
    EXPECT_EQ (processor.presetStatus().name, "Three");
    arrow (bar, false).onClick();
    EXPECT_EQ (processor.presetStatus().name, "One");
    arrow (bar, true).onClick();
    arrow (bar, true).onClick();
    EXPECT_EQ (processor.presetStatus().name, presets::factory[0].name);
}

// One continuous story, in which each part starts from the state the last one left: the file is
// saved with a stretch of 9, replaced with 12, renamed, then deleted. Moving or removing a part
// changes what the later ones see.
TEST_F (PresetBarTest, SavesOverwritesRenamesAndDeletesThroughTheBar)
{
    ui::PresetBar bar (std::make_unique<HookedTarget> (processor), folder);
    bar.setBounds (0, 0, 412, 58);
    auto& model = Access::model (bar);
    model.load (2);
    setSound (params::stretch, 9.0f);
    // The parameter was changed on the processor, not through the model, so the model has to read
    // the status again before its changed mark can be checked.
    model.refresh();
    EXPECT_TRUE (model.shown().changed);

    // Save as: a name typed into the entry.
    bar.menuResultCallback() (ui::PresetBarModel::saveAsItem);
    // The question and the arrows occupy the same space, so showing one must hide the other. The
    // reverse is checked once the save is done.
    EXPECT_TRUE (nameEntry (bar).isVisible());
    EXPECT_FALSE (arrow (bar, true).isVisible());
    EXPECT_EQ (nameEntry (bar).getText(), "") << "a factory name is not offered";
    nameEntry (bar).setText ("My Pad", juce::sendNotification);
    confirmButton (bar).onClick();
    // An exact match of the listing also shows that saving left no temporary file behind.
    EXPECT_EQ (presetFiles(), juce::StringArray ("My Pad.solvarpreset"));
    EXPECT_EQ (processor.presetStatus().name, "My Pad");
    EXPECT_TRUE (processor.presetStatus().user);
    EXPECT_FALSE (processor.presetStatus().changed);
    EXPECT_FALSE (nameEntry (bar).isVisible());
    EXPECT_TRUE (arrow (bar, true).isVisible());

    // Saving over it asks first, then replaces.
    setSound (params::stretch, 12.0f);
    bar.menuResultCallback() (ui::PresetBarModel::saveAsItem);
    // Here the user's own preset is loaded, so its name is offered as it stands and a plain Return
    // means saving over it.
    EXPECT_EQ (nameEntry (bar).getText(), "My Pad");
    // Return acts like the confirm button. As the name is taken, this first confirmation only
    // moves the question on to Replace and writes nothing, which the stretch of 9 still in the
    // file shows below.
    nameEntry (bar).onReturnKey();
    EXPECT_EQ (model.asking(), ui::PresetBarModel::Asking::replace);
    EXPECT_EQ (confirmButton (bar).getButtonText(), "Replace");
    EXPECT_TRUE (model.message().text.contains ("exists"));
    EXPECT_EQ (presets::readPresetFile (presets::presetFile ("My Pad", folder)).values->at (params::stretch), 9.0f);
    confirmButton (bar).onClick();
    EXPECT_EQ (model.asking(), ui::PresetBarModel::Asking::nothing);
    EXPECT_EQ (presets::readPresetFile (presets::presetFile ("My Pad", folder)).values->at (params::stretch), 12.0f);

    // Rename, changed mark kept as it is.
    setSound (params::grain, 40.0f);
    bar.menuResultCallback() (ui::PresetBarModel::renameItem);
    EXPECT_EQ (confirmButton (bar).getButtonText(), "Rename");
    nameEntry (bar).setText ("Warm Pad", juce::sendNotification);
    confirmButton (bar).onClick();
    EXPECT_EQ (presetFiles(), juce::StringArray ("Warm Pad.solvarpreset"));
    EXPECT_EQ (processor.presetStatus().name, "Warm Pad");
    // Grain was altered after the last save and renaming does not store the sound, so the preset
    // must still count as changed under its new name.
    EXPECT_TRUE (processor.presetStatus().changed);

    // Cancel leaves everything; Delete asks, then removes the file and keeps the sound.
    bar.menuResultCallback() (ui::PresetBarModel::deleteItem);
    EXPECT_EQ (confirmButton (bar).getButtonText(), "Delete");
    EXPECT_FALSE (nameEntry (bar).isVisible());
    cancelButton (bar).onClick();
    EXPECT_EQ (presetFiles().size(), 1);
    bar.menuResultCallback() (ui::PresetBarModel::deleteItem);
    confirmButton (bar).onClick();
    EXPECT_TRUE (presetFiles().isEmpty());
    // With its file gone the processor no longer names a preset, but the parameters keep the
    // values they had, including the unsaved grain.
    EXPECT_EQ (processor.presetStatus().name, "");
    EXPECT_EQ (sound (params::stretch), 12.0f);
    EXPECT_EQ (sound (params::grain), 40.0f);
    EXPECT_EQ (bar.shownName(), "No preset");
}

// A rename or deletion acts on the preset its question named, even when the
// host restores another of the user's presets while the question is open.
TEST_F (PresetBarTest, ARenameOrDeletionActsOnThePresetItsQuestionNamed)
{
    writeUser ("Asked about", 3.0f);
    writeUser ("Restored", 5.0f);
    // A second target on the same processor, used only to read the status that the test then hands
    // to the bar.
    const auto status = ui::presetTargetFor (processor);
    // A separate processor makes the saved state, so that restoring it later replaces the first
    // processor's preset as a host would.
    SolvarProcessor other;
    other.loadPreset ("Restored", userValues (5.0f), true);
    juce::MemoryBlock project;
    other.getStateInformation (project);

    // Each pass needs both user files in place at its start, so the end of the pass puts "Asked
    // about" back: by renaming it after the rename, by writing it anew after the deletion.
    for (const auto item : { ui::PresetBarModel::renameItem, ui::PresetBarModel::deleteItem })
    {
        SCOPED_TRACE (item);
        // A new bar for each pass, so no question or message carries over from the last.
        ui::PresetBar bar (std::make_unique<HookedTarget> (processor), folder);
        bar.setBounds (0, 0, 412, 58);
        auto& model = Access::model (bar);
        processor.loadPreset ("Asked about", userValues (3.0f), true);
        // The bar must know that "Asked about" is loaded before the item is chosen, because the
        // question takes its preset from what is loaded at that moment.
        bar.showStatus (status->status());
        bar.menuResultCallback() (item);
        // The host restores a project holding another preset while the question is open.
        processor.setStateInformation (project.getData(), static_cast<int> (project.getSize()));
        bar.showStatus (status->status());
        // Confirms the situation under test: the bar already shows the other preset while the
        // question is open. Without this, the checks below could pass for the wrong reason.
        ASSERT_EQ (model.shown().name, "Restored");
        if (item == ui::PresetBarModel::renameItem)
            nameEntry (bar).setText ("Renamed", juce::sendNotification);
        confirmButton (bar).onClick();

        EXPECT_TRUE (presets::presetFile ("Restored", folder).existsAsFile());
        // Renaming or deleting a preset that is no longer the loaded one must leave the loaded
        // name alone.
        EXPECT_EQ (processor.presetStatus().name, "Restored");
        EXPECT_FALSE (presets::presetFile ("Asked about", folder).existsAsFile());
        if (item == ui::PresetBarModel::renameItem)
        {
            EXPECT_TRUE (presets::presetFile ("Renamed", folder).existsAsFile());
            presets::renamePreset ("Renamed", "Asked about", folder);
        }
        else
        {
            writeUser ("Asked about", 3.0f);
        }
    }
}

TEST_F (PresetBarTest, HostileNamesAreRefusedOrShownCleanedBeforeAnyFileIsWritten)
{
    HookedTarget target (processor);
    ui::PresetBarModel model (target, folder);
    // Where cleaned has text, the first confirmation fails and offers that text, and a second one
    // saves it. Where it is empty, nothing usable remains or the name belongs to the factory, and
    // the entry stays open. "../../etc/passwd", for example, comes back as "etc passwd", with no
    // dots or slashes left to form a path.
    const struct
    {
        juce::String typed;
        juce::String cleaned; // empty: refused
        const char* says;
    } cases[] = {
        { "../../etc/passwd", "etc passwd", "it now reads" },
        { "a/b\\c:d", "a b c d", "it now reads" },
        { ".hidden", "hidden", "it now reads" },
        { juce::String ("tab\there\nnewline"), "tab here newline", "it now reads" },
        { juce::String::repeatedString ("x", 500), juce::String::repeatedString ("x", presets::maxNameLength),
          "at most 64" },
        { "\x01\x02\x03", {}, "letters or digits" },
        { "   ", {}, "letters or digits" },
        { "..", {}, "letters or digits" },
        { "Dust Drone", {}, "factory preset's name" },
        { "dust drone", {}, "factory preset's name" },
    };
    for (const auto& c : cases)
    {
        model.beginSaveAs();
        model.nameEdited (c.typed);
        // Even a name that can be cleaned is refused once, so that a file never gets a name the
        // user has not read.
        EXPECT_FALSE (model.confirm()) << c.typed;
        EXPECT_TRUE (model.message().failure) << c.typed;
        EXPECT_TRUE (model.message().text.contains (c.says)) << model.message().text;
        EXPECT_TRUE (presetFiles().isEmpty()) << c.typed << ": nothing is written before the user sees the name";
        EXPECT_TRUE (model.entering()) << c.typed;
        if (c.cleaned.isEmpty())
            continue;
        // The cleaned name is in the entry now; confirming again saves it under that name.
        EXPECT_EQ (model.typed(), c.cleaned);
        EXPECT_TRUE (model.confirm()) << c.typed << ": " << model.message().text;
        EXPECT_EQ (presetFiles(), juce::StringArray (c.cleaned + presets::fileSuffix));
        EXPECT_EQ (processor.presetStatus().name, c.cleaned);
        // Empties the folder again, because the next case asserts that its first confirmation has
        // written nothing.
        presets::deletePreset (c.cleaned, folder);
        model.cancel();
    }
    // Nothing reached outside the folder.
    EXPECT_FALSE (folder.getSiblingFile ("etc passwd.solvarpreset").exists());
}

TEST_F (PresetBarTest, FailuresSayWhyAndLoseNothing)
{
    // A folder no one may write: the message names it, the name stays in the entry, the sound and its mark stay.
    {
        HookedTarget target (processor);
        // /proc is made by the Linux kernel and takes no new directories, even from root, so the
        // failure does not depend on the rights the tests run with.
        ui::PresetBarModel model (target, juce::File ("/proc/no-such-place"));
        // A factory preset loads without the folder, so there is a known name and sound to compare
        // after the failed save.
        model.load (0);
        setSound (params::stretch, 5.0f);
        model.beginSaveAs();
        model.nameEdited ("Keeper");
        EXPECT_FALSE (model.confirm());
        EXPECT_TRUE (model.message().failure);
        EXPECT_TRUE (model.message().text.contains ("/proc/no-such-place")) << model.message().text;
        EXPECT_TRUE (model.message().text.contains ("Nothing was changed")) << model.message().text;
        EXPECT_EQ (model.asking(), ui::PresetBarModel::Asking::saveName);
        EXPECT_EQ (model.typed(), "Keeper");
        EXPECT_EQ (processor.presetStatus().name, presets::factory[0].name);
        EXPECT_TRUE (processor.presetStatus().changed);
        EXPECT_EQ (sound (params::stretch), 5.0f);
    }

    // Another instance saves the same name between the check and the write: its file stays whole,
    // the bar says so and offers to replace it.
    {
        HookedTarget target (processor);
        ui::PresetBarModel model (target, folder);
        setSound (params::stretch, 6.0f);
        // Runs inside confirm(), after the name was found to be free and before the file is
        // written. The write itself must therefore refuse an existing file; the earlier check
        // alone would let it overwrite the other instance's preset.
        target.beforeSound = [this]
        { ASSERT_TRUE (presets::savePreset ("Shared", userValues (2.0f), presets::Existing::refuse, folder).ok); };
        model.beginSaveAs();
        model.nameEdited ("Shared");
        EXPECT_FALSE (model.confirm());
        // Must be cleared before the second confirmation, which reads the sound again: the hook
        // would try to save "Shared" once more with Existing::refuse and fail its own assertion.
        target.beforeSound = nullptr;
        EXPECT_TRUE (model.message().failure);
        EXPECT_TRUE (model.message().text.contains ("already exists")) << model.message().text;
        EXPECT_EQ (model.asking(), ui::PresetBarModel::Asking::replace);
        EXPECT_EQ (model.typed(), "Shared");
        // The stretch of 2 belongs to the other instance. Only the second confirmation, which
        // answers the Replace question, may turn it into this one's 6.
        EXPECT_EQ (presets::readPresetFile (presets::presetFile ("Shared", folder)).values->at (params::stretch), 2.0f);
        EXPECT_TRUE (model.confirm()) << model.message().text;
        EXPECT_EQ (presets::readPresetFile (presets::presetFile ("Shared", folder)).values->at (params::stretch), 6.0f);
    }

    // A file damaged after the list was read is not loaded, not even in part.
    {
        HookedTarget target (processor);
        ui::PresetBarModel model (target, folder);
        model.rescan();
        // The entries begin with the factory table, so its size is the index of the first user
        // preset, and "Shared" is the only one left in the folder.
        const int shared = static_cast<int> (presets::factory.size());
        ASSERT_EQ (model.entries()[static_cast<size_t> (shared)].name, "Shared");
        // The text breaks off after a stretch of 30. A reader that applied values as it met them
        // would leave 30 in the parameter instead of the 4 set next.
        presets::presetFile ("Shared", folder).replaceWithText ("{ \"format\": 1, \"values\": { \"stretch\": 30");
        setSound (params::stretch, 4.0f);
        EXPECT_FALSE (model.load (shared));
        EXPECT_TRUE (model.message().text.contains ("cannot be loaded")) << model.message().text;
        EXPECT_EQ (sound (params::stretch), 4.0f);
        // The failed load also marks the entry unreadable in the list already held, without
        // another scan.
        EXPECT_FALSE (model.entries()[static_cast<size_t> (shared)].readable);
    }
}

TEST_F (PresetBarTest, ThePresetsFolderOpensThroughTheCheckedOpener)
{
    HookedTarget target (processor);
    // A quote, spaces, a dollar sign and backticks all mean something to a shell, so this name
    // shows whether the path reaches the opener as plain data.
    const auto odd = folder.getChildFile ("it's $HOME `x`");
    ui::PresetBarModel model (target, odd);
    juce::StringArray launched;
    // Stands in for starting a program: it records the argument list and reports success, so no
    // file manager opens during the test.
    model.launcher = [&launched] (const juce::StringArray& command)
    {
        launched = command;
        return true;
    };
    model.menuChosen (ui::PresetBarModel::openFolderItem);
    EXPECT_TRUE (odd.isDirectory()) << "made when missing";
    ASSERT_EQ (launched.size(), 2);
    EXPECT_EQ (launched[0], "xdg-open");
    // In the address the quote becomes %27, each space %20, the dollar sign %24 and each backtick
    // %60. The temporary folder's own path is compared as it is, so it must hold no character that
    // needs escaping.
    EXPECT_EQ (launched[1], "file://" + folder.getFullPathName() + "/it%27s%20%24HOME%20%60x%60");
    EXPECT_TRUE (model.message().text.isEmpty());

    // A folder that cannot be made is reported, and nothing is launched.
    launched.clear();
    ui::PresetBarModel nowhere (target, juce::File ("/proc/no-such-place"));
    // The copied launcher still writes to the same launched list, so an unwanted call from this
    // model would show there.
    nowhere.launcher = model.launcher;
    nowhere.menuChosen (ui::PresetBarModel::openFolderItem);
    EXPECT_TRUE (launched.isEmpty());
    EXPECT_TRUE (nowhere.message().failure);
    EXPECT_TRUE (vosk::folderAddress (juce::File ("/proc/no-such-place")).isEmpty());
}

namespace
{
// A bar on the header's plate colour at a window size's scale, as the editor draws it.
juce::Image render (ui::PresetBar& bar, float scale)
{
    // The size is rounded to whole pixels and the image starts out transparent.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (bar.getWidth()) * scale),
                       juce::roundToInt (static_cast<float> (bar.getHeight()) * scale), true);
    juce::Graphics g (image);
    g.fillAll (ui::darkTheme().surface); // the bar's own theme until one is applied
    g.addTransform (juce::AffineTransform::scale (scale));
    // Draws the bar and its children straight into the image, without a window.
    bar.paintEntireComponent (g, true);
    return image;
}

// Takes a point in the bar's unscaled coordinates and truncates after scaling: (36, 14) at 0.85 is
// 30.6 by 11.9 and reads pixel (30, 11).
juce::Colour at (const juce::Image& image, juce::Point<float> p, float scale)
{
    return image.getPixelAt (static_cast<int> (p.x * scale), static_cast<int> (p.y * scale));
}

// Compares channel by channel and ignores alpha. The small tolerance absorbs rounding in the
// blending.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

constexpr float windowScales[] = { 0.85f, 1.0f, 1.25f };
} // namespace

TEST (PresetBarLayout, ArrowsFlankTheWellAndTheQuestionTakesTheirPlace)
{
    using R = juce::Rectangle<int>;
    const auto l = ui::PresetBar::layoutFor ({ 0, 0, 412, 58 });
    // Both arrangements fill the width of 412 with gaps of 4: 26 + 4 + 352 + 4 + 26 with the
    // arrows, 252 + 4 + 76 + 4 + 76 with the question. The message starts 4 below the 28 high row
    // and takes the remaining 26.
    const struct
    {
        const char* what;
        R actual, expected;
    } cases[] = {
        { "previous", l.previous, R (0, 0, 26, 28) }, { "well", l.well, R (30, 0, 352, 28) },
        { "next", l.next, R (386, 0, 26, 28) },       { "entry", l.entry, R (0, 0, 252, 28) },
        { "confirm", l.confirm, R (256, 0, 76, 28) }, { "cancel", l.cancel, R (336, 0, 76, 28) },
        { "message", l.message, R (0, 32, 412, 26) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.what;

    // The well spans 30 to 382. The tag starts 12 inside its left edge, the chevron ends 6 inside
    // its right edge, and the name's room runs from the tag's end at 102 to 344, which is 12 short
    // of the chevron.
    const auto parts = ui::PresetBar::partsOf (l.well);
    EXPECT_EQ (parts.tag, R (42, 0, 60, 28));
    EXPECT_EQ (parts.chevron, R (356, 0, 20, 28));
    EXPECT_EQ (parts.nameRoom, R (102, 0, 242, 28));

    // A short name sits in the well's middle; a long one moves right, never past its room.
    EXPECT_EQ (ui::PresetBar::nameBox (l.well, 100.0f).getCentreX(), l.well.getCentreX());
    // The well's middle is 206, so a centred box for a width of 230 would start at 91 and cover
    // the tag. It is pushed right to 102 instead, where it still ends before 344.
    const auto wide = ui::PresetBar::nameBox (l.well, 230.0f);
    EXPECT_EQ (wide.getX(), parts.nameRoom.getX());
    EXPECT_LE (wide.getRight(), parts.nameRoom.getRight());
    // Wider than the 242 available, so the box becomes the whole room and no more.
    EXPECT_EQ (ui::PresetBar::nameBox (l.well, 900.0f), parts.nameRoom);

    // Narrow bars clamp rather than go negative.
    const auto tiny = ui::PresetBar::layoutFor ({ 0, 0, 20, 10 });
    // At a width of 20 not even one arrow of 26 fits, so plain subtraction would give negative
    // widths.
    for (const auto& r : { tiny.previous, tiny.well, tiny.next, tiny.entry, tiny.confirm, tiny.cancel, tiny.message })
        EXPECT_GE (r.getWidth(), 0);
}

TEST (PresetBarLayout, EveryFactoryNameFitsItsWellWhole)
{
    const auto well = ui::PresetBar::layoutFor ({ 0, 0, 412, 58 }).well;
    const auto font = ui::Fonts::value (ui::PresetBar::nameHeight);
    for (const auto& preset : presets::factory)
    {
        // nameBox never exceeds its room of 242, so a factory name that is too long fails here
        // instead of being cut short on screen.
        const float width = font.getStringWidthFloat (preset.name);
        EXPECT_LE (width, static_cast<float> (ui::PresetBar::nameBox (well, width).getWidth())) << preset.name;
    }
}

TEST_F (PresetBarTest, ThePixelsTheRulesFixAtEveryWindowSize)
{
    // Declared before the bar so that it outlives it: locals are destroyed in reverse order.
    ui::VoskLookAndFeel lookAndFeel;
    lookAndFeel.applyTheme (ui::darkTheme());
    ui::PresetBar bar (std::make_unique<HookedTarget> (processor), folder);
    bar.setLookAndFeel (&lookAndFeel);
    bar.setBounds (0, 0, 412, 58);
    const auto theme = ui::darkTheme();
    const auto l = ui::PresetBar::layoutFor (bar.getLocalBounds());
    // Six pixels inside the well and halfway down its height of 28. The tag starts 12 pixels in,
    // so this point shows bare fill and no text.
    const juce::Point<float> inWell (static_cast<float> (l.well.getX()) + 6.0f, 14.0f);

    Access::model (bar).load (3);
    const auto font = ui::Fonts::value (ui::PresetBar::nameHeight);
    // The mark's place follows from the name's box, so the name has to be measured with the same
    // font and height the bar uses.
    const auto mark = ui::PresetBar::markCentre (
        ui::PresetBar::nameBox (l.well, font.getStringWidthFloat (presets::factory[3].name)));
    for (const float scale : windowScales)
    {
        const auto clean = render (bar, scale);
        EXPECT_TRUE (near (at (clean, inWell, scale), theme.well.darker (0.35f))) << scale;
        EXPECT_TRUE (near (at (clean, mark, scale), theme.well.darker (0.35f))) << scale << ": no mark while unchanged";
    }

    setSound (params::stretch, 11.0f);
    Access::model (bar).refresh();
    for (const float scale : windowScales)
    {
        const auto changed = render (bar, scale);
        // Probes the spot that showed bare fill before the change, so the mark alone accounts for
        // the new colour.
        EXPECT_TRUE (near (at (changed, mark, scale), theme.accentLight, 4)) << scale;
    }

    // Asking for a name: the field in the look and feel's text editor colours, where the arrows were.
    bar.menuResultCallback() (ui::PresetBarModel::saveAsItem);
    // Close to the field's left edge and halfway down, while the entry is still empty, so that the
    // background is what gets read.
    const juce::Point<float> inField (static_cast<float> (l.entry.getX()) + 5.0f, 14.0f);
    for (const float scale : windowScales)
    {
        const auto asking = render (bar, scale);
        EXPECT_TRUE (near (at (asking, inField, scale), lookAndFeel.findColour (juce::TextEditor::backgroundColourId)))
            << scale;
    }
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), theme.well);

    // A failure reads in the meters' hot amber under the bar.
    nameEntry (bar).setText ("Dust Drone", juce::sendNotification);
    // A factory preset's name is refused, which is a simple way to bring up a failure message
    // without touching the disk.
    nameEntry (bar).onReturnKey();
    const auto failed = render (bar, 1.25f);
    int hot = 0;
    // Scans from the message's top, 32 × 1.25 = 40, to the image's end. The strokes of small text
    // are smoothed at their edges, so the test counts pixels near the colour, with a wider
    // tolerance, rather than probing one point.
    for (int y = static_cast<int> (static_cast<float> (l.message.getY()) * 1.25f); y < failed.getHeight(); ++y)
        for (int x = 0; x < failed.getWidth(); ++x)
            hot += near (failed.getPixelAt (x, y), theme.meterHot, 12) ? 1 : 0;
    EXPECT_GT (hot, 20);
    bar.setLookAndFeel (nullptr);
}

TEST_F (PresetBarTest, ShowsWhatTheHostChoseAndAChangeOfTheSound)
{
    // The bar alone, handed the status as the header hands it on each tick.
    ui::PresetBar bar (std::make_unique<HookedTarget> (processor), folder);
    const auto status = ui::presetTargetFor (processor);
    EXPECT_EQ (bar.shownName(), "No preset");
    EXPECT_EQ (bar.shownTag(), "");

    processor.setCurrentProgram (SolvarProcessor::programOfFactory (7));
    // The return value says whether anything shown has changed. Handing over the same status again
    // gives false, which spares a repaint.
    EXPECT_TRUE (bar.showStatus (status->status()));
    EXPECT_EQ (bar.shownName(), presets::factory[7].name);
    EXPECT_EQ (bar.shownTag(), "FACTORY");
    EXPECT_FALSE (Access::model (bar).shown().changed);
    EXPECT_FALSE (bar.showStatus (status->status())) << "nothing new: no repaint";

    // Only works as a change because it differs from the jitter the loaded preset holds.
    setSound (params::jitter, 0.77f);
    EXPECT_TRUE (bar.showStatus (status->status()));
    EXPECT_TRUE (Access::model (bar).shown().changed);

    // In the editor, the panel's tick reads the status and the header's bar shows it.
    SolvarEditor editor (processor);
    auto& inHeader = find<ui::PresetBar> (editor.panel, "presets");
    const auto fullTick = [&]
    {
        // The timer callback is called by hand, since no message loop runs here to fire it. Two
        // calls include a full tick whichever of the pair it falls on.
        for (int i = 0; i < 2; ++i) // every second tick is a full one
            editor.panel.timerCallback();
    };
    processor.setCurrentProgram (SolvarProcessor::programOfFactory (3));
    EXPECT_EQ (inHeader.shownName(), presets::factory[7].name) << "not read again before the tick";
    fullTick();
    EXPECT_EQ (inHeader.shownName(), presets::factory[3].name);
    EXPECT_FALSE (Access::model (inHeader).shown().changed);
    setSound (params::jitter, 0.77f);
    fullTick();
    EXPECT_TRUE (Access::model (inHeader).shown().changed);
}

TEST_F (PresetBarTest, InTheHeaderAtEverySizeAndTheHeaderElsewhereAsItWas)
{
    processor.loadPreset (presets::factory[4].name, presets::factoryValues (4), false);
    // The bar's place in the panel's unscaled coordinates, written out as numbers so that an
    // unintended move of ui::layout::presetBar is noticed.
    const juce::Rectangle<int> base (488, 40, 412, 58);
    for (int size = 0; size < 3; ++size)
    {
        SolvarEditor editor (processor);
        editor.applySize (size);
        auto& panel = editor.panel;
        auto& presetBar = find<ui::PresetBar> (panel, "presets");
        const float scale = SolvarEditor::sizeScales[static_cast<size_t> (size)];
        SCOPED_TRACE (size);

        // Between the title block and the help button, inside the header, scaled with the window.
        const auto area = editor.getLocalArea (&presetBar, presetBar.getLocalBounds());
        // A scaled edge can fall between pixels, and the expected area is then rounded outwards:
        // at a scale of 1.25 the bottom edge, 98, becomes 122.5 and counts as 123.
        EXPECT_EQ (area,
                   base.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer());
        const auto inEditor = [&] (juce::Rectangle<int> r) { return editor.getLocalArea (&panel, r); };
        EXPECT_GT (area.getX(), inEditor (ui::layout::titleArea).getRight());
        EXPECT_LT (area.getRight(), inEditor (ui::layout::helpButton).getX());
        EXPECT_TRUE (inEditor (ui::layout::headerArea).contains (area));

        // The well's recessed fill where the rules put it, in the window's own pixels.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        // layoutFor is given the bar's own coordinates, starting at zero, so the bar's position in
        // the panel is added back for the probe: 488 + 30 + 6 = 524 across and 40 + 14 = 54 down.
        const auto well = ui::PresetBar::layoutFor (base.withZeroOrigin()).well;
        const juce::Point<float> probe (static_cast<float> (base.getX() + well.getX()) + 6.0f,
                                        static_cast<float> (base.getY()) + 14.0f);
        EXPECT_TRUE (near (at (image, probe, scale), ui::darkTheme().well.darker (0.35f)));
    }

    // Every other pixel of the header is what it was before the bar came.
    SolvarEditor editor (processor);
    auto& panel = editor.panel;
    const auto with = panel.createComponentSnapshot (ui::layout::headerArea, true, 1.0f);
    // Hiding the bar gives the comparison picture from the same editor in the same state, so any
    // difference comes from the bar alone.
    find<ui::PresetBar> (panel, "presets").setVisible (false);
    const auto without = panel.createComponentSnapshot (ui::layout::headerArea, true, 1.0f);
    // The pictures start at the header's corner, so the bar's rectangle is shifted into those
    // coordinates before its pixels are left out.
    const auto bar = ui::layout::presetBar - ui::layout::headerArea.getPosition();
    int differing = 0;
    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x)
            if (!bar.contains (x, y) && with.getPixelAt (x, y) != without.getPixelAt (x, y))
                ++differing;
    EXPECT_EQ (differing, 0);
}
