#pragma once

#include "PresetStore.h"
#include "vosk/Opener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

class SolvarProcessor;

namespace ui
{
// What the preset bar needs of the plug-in: which preset the sound came from,
// and the ways to load, save and rename it. Message thread.
class PresetTarget
{
public:
    virtual ~PresetTarget() = default;

    struct Status
    {
        juce::String name; // empty when no preset was loaded
        bool user = false;
        bool changed = false; // the sound differs from the loaded preset's
    };
    virtual Status status() = 0;
    virtual presets::Values sound() = 0;
    virtual void load (const juce::String& name, const presets::Values& values, bool user) = 0;
    virtual void saved (const juce::String& name) = 0;
    virtual void named (const juce::String& name, bool user) = 0;
};

// The processor as the bar's target.
std::unique_ptr<PresetTarget> presetTargetFor (SolvarProcessor& processor);

// The preset bar without its drawing: the list in the menu's order, stepping,
// the menu, and the questions it asks (a name, a replacement, a deletion)
// with the messages it shows.
class PresetBarModel
{
public:
    explicit PresetBarModel (PresetTarget& target, juce::File folder = presets::userFolder());

    enum class Kind
    {
        factory,
        user
    };

    struct Entry
    {
        Kind kind = Kind::factory;
        juce::String category; // factory presets only
        juce::String name;
        bool readable = true;
        juce::String problem; // why a user's file cannot be loaded
        presets::Values values{};
    };

    // Reads the user's folder again; factory presets first, in their table's order.
    void rescan();
    const std::vector<Entry>& entries() const noexcept { return list; }

    // The entry the sound came from, or -1.
    int currentIndex() const;

    // Loads the next (1) or previous (-1) loadable entry, wrapping at both
    // ends; from no preset, forward starts at the first and back at the last.
    bool step (int direction);
    bool load (int index);

    // What the bar shows, read from the target after the bar's own actions, or
    // handed in from outside; true when it changed.
    bool refresh();
    bool show (const PresetTarget::Status& now);
    const PresetTarget::Status& shown() const noexcept { return shownStatus; }

    // The menu, built afresh on each click, and its result handled on its own.
    enum MenuItem
    {
        saveAsItem = 1,
        renameItem,
        deleteItem,
        openFolderItem,
        noUserItem,
        firstFactoryItem = 1000,
        firstUserItem = 2000
    };
    juce::PopupMenu buildMenu();
    void menuChosen (int result);

    // The question the bar is asking, if any.
    enum class Asking
    {
        nothing,
        saveName,   // a name for a new preset
        replace,    // whether the typed name's preset is to be replaced
        renameName, // a new name for the loaded user preset
        deletion    // whether the loaded user preset is to be deleted
    };
    Asking asking() const noexcept { return question; }
    bool entering() const noexcept { return question != Asking::nothing && question != Asking::deletion; }
    // The name as the entry holds it; confirm may replace it with its cleaned form.
    const juce::String& typed() const noexcept { return typedName; }
    // The user's preset a rename or deletion acts on: the one loaded when it was asked.
    const juce::String& subject() const noexcept { return subjectName; }
    void nameEdited (const juce::String& text);
    void beginSaveAs();
    void beginRename();
    void beginDelete();
    // Save, Replace, Rename or Delete pressed (or Enter); true when done.
    bool confirm();
    void cancel();

    struct Message
    {
        juce::String text;
        bool failure = false;
    };
    const Message& message() const noexcept { return shownMessage; }
    void clearMessage() { shownMessage = {}; }

    const juce::File& folder() const noexcept { return presetFolder; }
    // How the folder is opened; tests replace it.
    vosk::Launcher launcher = vosk::launchDetached;

private:
    // The typed name cleaned and checked, or nothing with a message why.
    std::optional<juce::String> acceptableName();
    bool save (bool replacing);
    bool rename();
    bool remove();
    void ask (Asking asking, const juce::String& prompt);
    void fail (const juce::String& text);
    bool loadedIsUser();
    // Whether the loaded preset is still the question's subject.
    bool subjectLoaded();

    PresetTarget& target;
    juce::File presetFolder;
    std::vector<Entry> list;
    PresetTarget::Status shownStatus;
    Asking question = Asking::nothing;
    juce::String typedName, subjectName;
    Message shownMessage;
};
} // namespace ui
