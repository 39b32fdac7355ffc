#pragma once

#include "ui/PresetBarModel.h"
#include "ui/Theme.h"
#include "ui/widgets/StepArrow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ui
{
// The preset bar of the header: a well with the loaded preset's name (a dot
// after it once the sound has changed), step arrows on either side, and the
// list, the saving and the deleting in a menu on the well. Its questions (a
// name, a replacement, a deletion) take the arrows' place, and what went
// wrong reads in the message line below.
class PresetBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PresetBar (SolvarProcessor& processor);
    explicit PresetBar (std::unique_ptr<PresetTarget> target, juce::File folder = presets::userFolder());
    ~PresetBar() override;

    static constexpr int rowHeight = 28;
    static constexpr int arrowWidth = 26;
    static constexpr int gap = 4;
    static constexpr int buttonWidth = 76;
    static constexpr float nameHeight = 14.0f;
    static constexpr float tagHeight = 8.5f;
    static constexpr float messageHeight = 11.5f;

    // Where the parts sit in a bar of this size (local coordinates).
    struct Layout
    {
        juce::Rectangle<int> previous, well, next;   // browsing
        juce::Rectangle<int> entry, confirm, cancel; // asking
        juce::Rectangle<int> message;
    };
    static Layout layoutFor (juce::Rectangle<int> bounds);

    // Inside a well: the kind's tag on the left, the chevron on the right, and
    // between them the room the name (and the changed mark after it) may take.
    struct WellParts
    {
        juce::Rectangle<int> tag, nameRoom, chevron;
    };
    static WellParts partsOf (juce::Rectangle<int> well);
    // Where the name is drawn: centred in the well, kept inside its room.
    static juce::Rectangle<int> nameBox (juce::Rectangle<int> well, float textWidth);
    // The changed mark's centre after a name drawn in box.
    static juce::Point<float> markCentre (juce::Rectangle<int> box);

    // The well while browsing; the entry's place while asking.
    juce::Rectangle<int> wellArea() const;

    // The loaded preset as the header hands it on each tick; repaints only when
    // what the well shows changed, and says whether it did.
    bool showStatus (const PresetTarget::Status&);

    void showMenu (juce::Component* parent = nullptr);
    std::function<void (int)> menuResultCallback();
    void applyTheme (const Theme&);

    // What the well shows.
    juce::String shownName() const;
    juce::String shownTag() const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    // Where a user's action cannot reach: the model, for states set up directly, and showing them.
    friend struct PresetBarTestAccess;

    // Shows the model's state: which parts are visible, the entry's text, the buttons' words.
    void sync();
    // Save, Replace, Rename or Delete pressed, or Enter in the entry.
    void confirm();
    void paintWell (juce::Graphics&, juce::Rectangle<int> area) const;
    void paintEntryField (juce::Graphics&, juce::Rectangle<int> area) const;
    void styleButtons();

    std::unique_ptr<PresetTarget> target;
    PresetBarModel model;
    Theme theme = darkTheme();
    StepArrow previous{ false }, next{ true };
    juce::TextEditor nameEntry;
    juce::TextButton confirmButton, cancelButton{ "Cancel" };
    bool hover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace ui
