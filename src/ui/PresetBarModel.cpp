/*
 * Keeps the preset list, the question being asked and the message shown, and carries the user's
 * choices out on the presets folder and the target. Stepping and opening the menu reread the
 * folder and the target's status first, and menu ids are positions in that fresh list, so nothing
 * may rescan between buildMenu and menuChosen. A begin method sets the question, nameEdited
 * follows the typing, and confirm passes the question to save, rename or remove. These change the
 * file first and tell the target only once that worked. Success ends in cancel, rescan and
 * refresh, which close the question and show the new state.
 */
#include "PresetBarModel.h"

#include "PluginProcessor.h"

namespace ui
{
namespace
{
// Holds the processor by reference only, so the processor must outlive the target.
class ProcessorTarget final : public PresetTarget
{
public:
    explicit ProcessorTarget (SolvarProcessor& p)
        : processor (p)
    {
    }

    Status status() override
    {
        const auto s = processor.presetStatus();
        return { s.name, s.user, s.changed };
    }
    presets::Values sound() override { return presets::currentValues (processor.getParameterTree()); }
    void load (const juce::String& name, const presets::Values& values, bool user) override
    {
        processor.loadPreset (name, values, user);
    }
    void saved (const juce::String& name) override { processor.presetSaved (name); }
    void named (const juce::String& name, bool user) override { processor.setPresetName (name, user); }

private:
    SolvarProcessor& processor;
};

juce::String inQuotes (const juce::String& name)
{
    return "\"" + name + "\"";
}

// acceptableName completes this sentence with the quoted name and the button to press. The limits
// are plain text here, so a change to the cleaning rules needs a change here too.
const char* const cleanedNote =
    "A name cannot hold path separators, control characters or a leading dot, and has at most 64 characters: "
    "it now reads ";
} // namespace

std::unique_ptr<PresetTarget> presetTargetFor (SolvarProcessor& processor)
{
    return std::make_unique<ProcessorTarget> (processor);
}

PresetBarModel::PresetBarModel (PresetTarget& t, juce::File folder)
    : target (t)
    , presetFolder (std::move (folder))
{
    rescan();
    refresh();
}

// Rebuilds the list from nothing, so an index or a reference into it taken earlier no longer
// holds.
void PresetBarModel::rescan()
{
    list.clear();
    // Going first and in table order gives each factory preset the same index here as in
    // presets::factory.
    for (size_t i = 0; i < presets::factory.size(); ++i)
    {
        Entry entry;
        entry.kind = Kind::factory;
        entry.category = presets::factory[i].category;
        entry.name = presets::factory[i].name;
        entry.values = presets::factoryValues (i);
        list.push_back (std::move (entry));
    }
    for (auto& file : presets::listUserPresets (presetFolder))
    {
        Entry entry;
        entry.kind = Kind::user;
        entry.name = file.name;
        // Unreadable files stay in the list: the menu shows them disabled with the problem, and
        // step passes over them.
        entry.readable = file.readable;
        entry.problem = file.problem;
        entry.values = file.values;
        list.push_back (std::move (entry));
    }
}

// Kind is compared before the name, so a user preset is never taken for a factory one of the same
// name.
int PresetBarModel::currentIndex() const
{
    if (shownStatus.name.isEmpty())
        return -1;
    const auto kind = shownStatus.user ? Kind::user : Kind::factory;
    int loose = -1;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].kind != kind)
            continue;
        if (list[i].name == shownStatus.name)
            return static_cast<int> (i);
        // The first match that differs only in case is remembered, but the search goes on, as an
        // exact match further down wins. A status of "pad" finds "Pad" only when no "pad" is
        // listed.
        if (loose < 0 && list[i].name.equalsIgnoreCase (shownStatus.name))
            loose = static_cast<int> (i);
    }
    return loose;
}

bool PresetBarModel::refresh()
{
    return show (target.status());
}

bool PresetBarModel::show (const PresetTarget::Status& now)
{
    // Compared before the new status is stored; afterwards the two would always be equal.
    const bool moved =
        now.name != shownStatus.name || now.user != shownStatus.user || now.changed != shownStatus.changed;
    shownStatus = now;
    return moved;
}

bool PresetBarModel::step (int direction)
{
    rescan();
    refresh();
    const int n = static_cast<int> (list.size());
    if (n == 0)
        return false;
    const int from = currentIndex();
    int index = from;
    // At most n tries visit each entry once, ending with the one it started from. If that is the
    // only readable entry, it is loaded again.
    for (int tried = 0; tried < n; ++tried)
    {
        if (index < 0)
            index = direction > 0 ? 0 : n - 1;
        else
            index = ((index + (direction > 0 ? 1 : -1)) % n + n) % n;
        if (list[static_cast<size_t> (index)].readable)
            return load (index);
    }
    return false;
}

bool PresetBarModel::load (int index)
{
    if (index < 0 || index >= static_cast<int> (list.size()))
        return false;
    auto& entry = list[static_cast<size_t> (index)];
    // Loading drops an open question even when the file then proves unreadable.
    question = Asking::nothing;
    shownMessage = {};
    auto values = entry.values;
    if (entry.kind == Kind::user)
    {
        // The file may have changed since the list was read: take it as it is now, or not at all.
        const auto read = presets::readPresetFile (presets::presetFile (entry.name, presetFolder));
        if (!read.values)
        {
            entry.readable = false;
            entry.problem = read.problem;
            fail (inQuotes (entry.name) + " cannot be loaded: " + read.problem + ". The sound was not changed.");
            return false;
        }
        values = *read.values;
    }
    // entry refers into the list, so no rescan may come between taking it and this call.
    target.load (entry.name, values, entry.kind == Kind::user);
    refresh();
    return true;
}

// Works from the status last shown, so callers refresh first. The file is checked too, since it
// can vanish while its sound is still loaded.
bool PresetBarModel::loadedIsUser()
{
    return shownStatus.user && shownStatus.name.isNotEmpty() &&
           presets::presetFile (shownStatus.name, presetFolder).existsAsFile();
}

// Asked after the file work of a rename or deletion: if another preset was loaded while the
// question stood, the target's name must be left alone.
bool PresetBarModel::subjectLoaded()
{
    refresh();
    return shownStatus.user && shownStatus.name == subjectName;
}

juce::PopupMenu PresetBarModel::buildMenu()
{
    rescan();
    refresh();
    const int current = currentIndex();
    juce::PopupMenu menu;
    for (const auto* category : presets::categories)
    {
        juce::PopupMenu sub;
        bool holdsCurrent = false;
        for (size_t i = 0; i < list.size(); ++i)
        {
            const auto& entry = list[i];
            if (entry.kind != Kind::factory || entry.category != category)
                continue;
            const bool ticked = static_cast<int> (i) == current;
            holdsCurrent = holdsCurrent || ticked;
            sub.addItem (firstFactoryItem + static_cast<int> (i), entry.name, true, ticked);
        }
        // The last argument ticks the submenu itself, so the loaded preset's category can be seen
        // before it is opened.
        menu.addSubMenu (category, sub, true, nullptr, holdsCurrent);
    }

    menu.addSeparator();
    menu.addSectionHeader ("Your presets");
    bool anyUser = false;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& entry = list[i];
        if (entry.kind != Kind::user)
            continue;
        anyUser = true;
        // The offset is the place in the whole list, not among the user's presets: after 40
        // factory entries the first user preset gets 2040. Factory ids stay below firstUserItem
        // only while there are fewer than 1000 of them.
        const int id = firstUserItem + static_cast<int> (i);
        if (entry.readable)
            menu.addItem (id, entry.name, true, static_cast<int> (i) == current);
        else
            menu.addItem (id, entry.name + "  (unreadable: " + entry.problem + ")", false, false);
    }
    if (!anyUser)
        menu.addItem (noUserItem, "None saved yet", false, false);

    menu.addSeparator();
    const bool user = loadedIsUser();
    menu.addItem (saveAsItem, "Save as...");
    menu.addItem (renameItem, "Rename...", user);
    menu.addItem (deleteItem, "Delete", user);
    menu.addSeparator();
    menu.addItem (openFolderItem, "Open presets folder");
    return menu;
}

void PresetBarModel::menuChosen (int result)
{
    // The higher range is tested first, because user ids also pass the factory test. A menu
    // dismissed without a choice gives 0 and matches no branch.
    if (result >= firstUserItem)
        load (result - firstUserItem);
    else if (result >= firstFactoryItem)
        load (result - firstFactoryItem);
    else if (result == saveAsItem)
        beginSaveAs();
    else if (result == renameItem)
        beginRename();
    else if (result == deleteItem)
        beginDelete();
    else if (result == openFolderItem)
    {
        shownMessage = {};
        // A missing folder is made first so there is something to open. createDirectory returns a
        // juce::Result, for which ! means failure.
        if (!presetFolder.isDirectory() && !presetFolder.createDirectory())
            fail ("Cannot make the presets folder " + presetFolder.getFullPathName() + ".");
        else if (!vosk::openFolder (presetFolder, launcher))
            fail ("Cannot open the presets folder " + presetFolder.getFullPathName() + ".");
    }
}

void PresetBarModel::ask (Asking asking, const juce::String& prompt)
{
    question = asking;
    shownMessage = { prompt, false };
}

// Leaves the question as it is, so the entry stays open and the user can correct the name and
// confirm again.
void PresetBarModel::fail (const juce::String& text)
{
    shownMessage = { text, true };
}

void PresetBarModel::beginSaveAs()
{
    refresh();
    // A user's preset offers its own name, to save the changes over it; a factory name is not the user's to take.
    typedName = shownStatus.user ? shownStatus.name : juce::String();
    ask (Asking::saveName, "Name this sound, then press Save or Enter.");
}

void PresetBarModel::beginRename()
{
    refresh();
    if (!loadedIsUser())
        return;
    // The subject is fixed now, so a preset loaded while the user types does not become the one
    // renamed.
    typedName = subjectName = shownStatus.name;
    ask (Asking::renameName, "A new name for " + inQuotes (shownStatus.name) + ", then press Rename or Enter.");
}

void PresetBarModel::beginDelete()
{
    refresh();
    if (!loadedIsUser())
        return;
    typedName = {};
    subjectName = shownStatus.name;
    ask (Asking::deletion,
         "Delete " + inQuotes (shownStatus.name) + "? Its file leaves the presets folder; the sound stays as it is.");
}

void PresetBarModel::nameEdited (const juce::String& text)
{
    // Being handed the text already held is no edit, and must not withdraw a replace question.
    if (text == typedName)
        return;
    typedName = text;
    // Agreement to replace was for the old name. Without going back to saveName, the next confirm
    // would overwrite whatever preset has the new one.
    if (question == Asking::replace)
        ask (Asking::saveName, "Name this sound, then press Save or Enter.");
}

void PresetBarModel::cancel()
{
    question = Asking::nothing;
    typedName = {};
    subjectName = {};
    shownMessage = {};
}

// False does not always mean failure: saving under a taken name turns the question into replace
// and waits for a second confirm.
bool PresetBarModel::confirm()
{
    switch (question)
    {
        case Asking::saveName:
            return save (false);
        case Asking::replace:
            return save (true);
        case Asking::renameName:
            return rename();
        case Asking::deletion:
            return remove();
        case Asking::nothing:
            break;
    }
    return false;
}

std::optional<juce::String> PresetBarModel::acceptableName()
{
    const auto cleaned = presets::cleanName (typedName);
    if (cleaned.isEmpty())
    {
        fail ("A preset needs a name with letters or digits in it.");
        return std::nullopt;
    }
    // Compared with the trimmed text, so losing only the spaces around a name does not stop the
    // save. Otherwise the entry takes the cleaned name, and confirming again accepts it if
    // cleaning leaves it unchanged.
    if (cleaned != typedName.trim())
    {
        // Shown before it is used, so no file gets a name the user did not see.
        typedName = cleaned;
        fail (cleanedNote + inQuotes (cleaned) + ". Press " + (question == Asking::renameName ? "Rename" : "Save") +
              " to keep it.");
        return std::nullopt;
    }
    if (presets::findFactory (cleaned))
    {
        fail (inQuotes (cleaned) + " is a factory preset's name. Choose another one.");
        return std::nullopt;
    }
    return cleaned;
}

bool PresetBarModel::save (bool replacing)
{
    const auto name = acceptableName();
    if (!name)
    {
        // A refused name also ends a replace question, so a new name is checked against existing
        // files again.
        question = Asking::saveName;
        return false;
    }
    const auto file = presets::presetFile (*name, presetFolder);
    if (!replacing && file.existsAsFile())
    {
        ask (Asking::replace, "A preset named " + inQuotes (*name) + " exists. Replace it with this sound?");
        return false;
    }
    // Overwriting is asked for only when confirm came from the replace question.
    const auto outcome = presets::savePreset (
        *name, target.sound(), replacing ? presets::Existing::overwrite : presets::Existing::refuse, presetFolder);
    if (!outcome.ok)
    {
        // The name stays in the entry; one made meanwhile elsewhere can be replaced on purpose.
        question = !replacing && file.existsAsFile() ? Asking::replace : question;
        fail (outcome.message);
        return false;
    }
    // Told before the refresh below, which reads the status back from the target.
    target.saved (outcome.name);
    cancel();
    rescan();
    refresh();
    return true;
}

bool PresetBarModel::rename()
{
    // The preset the question named, though the host may have loaded another since.
    if (subjectName.isEmpty() || !presets::presetFile (subjectName, presetFolder).existsAsFile())
    {
        fail (inQuotes (subjectName) + " is no longer in the presets folder.");
        return false;
    }
    const auto name = acceptableName();
    if (!name)
        return false;
    // Keeping the old name counts as done without touching the file. A change of case alone is
    // still a rename.
    if (*name != subjectName)
    {
        const auto outcome = presets::renamePreset (subjectName, *name, presetFolder);
        if (!outcome.ok)
        {
            fail (outcome.message);
            return false;
        }
        // Must come before cancel, which clears the subjectName it compares with.
        if (subjectLoaded())
            target.named (outcome.name, true);
    }
    cancel();
    rescan();
    refresh();
    return true;
}

bool PresetBarModel::remove()
{
    const auto outcome = presets::deletePreset (subjectName, presetFolder);
    if (!outcome.ok)
    {
        // The question closes but cancel is not used, as it would wipe the message set next.
        question = Asking::nothing;
        fail (outcome.message);
        return false;
    }
    // The sound stays; it no longer comes from a preset.
    if (subjectLoaded())
        target.named ({}, false);
    cancel();
    rescan();
    refresh();
    return true;
}
} // namespace ui
