/*
 * Shows the current preset in a well between two arrows, and swaps that row for a name field or a
 * question with two answer buttons while the model waits for an answer. The model holds what is
 * shown and asked: clicks, typing and menu choices go to it first, and sync() then brings the
 * widgets into line with it. Layout, painting and hit testing take their rectangles from the same
 * functions, so they agree. Status from outside comes in through showStatus(), which repaints only
 * if the model reports a change.
 */
#include "PresetBar.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"

namespace ui
{
namespace
{
// The embedded fonts hold straight quotes only.
juce::String withPlainQuotes (juce::String text)
{
    // The curly quotes are written as UTF-8 bytes, so the match does not depend on how the
    // compiler reads the source's encoding.
    return text.replace (juce::CharPointer_UTF8 ("\xe2\x80\x9c"), "\"")
        .replace (juce::CharPointer_UTF8 ("\xe2\x80\x9d"), "\"")
        .replace (juce::CharPointer_UTF8 ("\xe2\x80\x98"), "'")
        .replace (juce::CharPointer_UTF8 ("\xe2\x80\x99"), "'");
}

constexpr float wellCorner = 6.0f;
constexpr int tagInset = 12;
constexpr int tagWidth = 60;
constexpr int chevronInset = 26;
constexpr int markRoom = 12; // the changed mark after a name that fills its room
constexpr float markRadius = 2.6f;
} // namespace

PresetBar::PresetBar (SolvarProcessor& processor)
    : PresetBar (presetTargetFor (processor))
{
}

// The model is built on *target, so the pointer must not be null, and the class must declare
// target before model: members are initialised in the order of declaration and destroyed in
// reverse, which lets the target outlive the model.
PresetBar::PresetBar (std::unique_ptr<PresetTarget> t, juce::File folder)
    : target (std::move (t))
    , model (*target, std::move (folder))
{
    setName ("presets");
    setTooltip ("The preset the sound came from; a dot after the name means you have changed the sound since. Click "
                "for the factory presets and yours, and to save, rename or delete your own.");
    previous.setName ("previous preset");
    previous.setComponentID ("previousPreset");
    next.setName ("next preset");
    next.setComponentID ("nextPreset");
    previous.setTooltip ("The previous preset: the factory presets, then yours, in the menu's order.");
    next.setTooltip ("The next preset: the factory presets, then yours, in the menu's order.");
    previous.onClick = [this]
    {
        model.step (-1);
        sync();
    };
    next.onClick = [this]
    {
        model.step (1);
        sync();
    };

    nameEntry.setName ("preset name");
    nameEntry.setComponentID ("presetName");
    confirmButton.setComponentID ("presetConfirm");
    cancelButton.setComponentID ("presetCancel");
    nameEntry.setFont (Fonts::value (nameHeight));
    nameEntry.setJustification (juce::Justification::centredLeft);
    nameEntry.setIndents (10, 0);
    nameEntry.setBorder ({ 0, 0, 0, 0 });
    // Typing straight away then replaces a name the model has put in the field.
    nameEntry.setSelectAllWhenFocused (true);
    // The field is drawn beneath in the look and feel's text editor colours, with the well's corners.
    nameEntry.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameEntry.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEntry.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameEntry.onTextChange = [this]
    {
        model.nameEdited (nameEntry.getText());
        sync();
    };
    nameEntry.onReturnKey = [this] { confirm(); };
    nameEntry.onEscapeKey = [this]
    {
        model.cancel();
        sync();
    };
    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this]
    {
        model.cancel();
        sync();
    };

    // Added hidden, since sync() below decides which of them the model's state calls for.
    for (auto* child :
         std::initializer_list<juce::Component*>{ &previous, &next, &nameEntry, &confirmButton, &cancelButton })
        addChildComponent (child);
    applyTheme (theme);
    sync();
}

PresetBar::~PresetBar() = default;

// Works out the rectangles of both states at once; they overlap, and sync() shows the widgets of
// one state only. Just the size of the bounds counts, as the results start at (0, 0). In a narrow
// bar an arrow or button takes at most a quarter of the width, so 40 pixels leave an arrow 10 at
// most. The floors at 0 keep widths and heights from going negative: a bar no taller than its row
// gets an empty message area, which paint() leaves out.
PresetBar::Layout PresetBar::layoutFor (juce::Rectangle<int> bounds)
{
    Layout l;
    const int w = bounds.getWidth();
    const int rh = std::min (rowHeight, bounds.getHeight());
    const int aw = std::min (arrowWidth, w / 4);
    l.previous = { 0, 0, aw, rh };
    l.next = { w - aw, 0, aw, rh };
    l.well = { aw + gap, 0, std::max (w - 2 * (aw + gap), 0), rh };
    const int bw = std::min (buttonWidth, w / 4);
    l.cancel = { w - bw, 0, bw, rh };
    l.confirm = { w - 2 * bw - gap, 0, bw, rh };
    l.entry = { 0, 0, std::max (l.confirm.getX() - gap, 0), rh };
    l.message = { 0, rh + gap, w, std::max (bounds.getHeight() - rh - gap, 0) };
    return l;
}

// For a well at x = 0 and 300 wide, the tag runs from 12 to 72, the name's room from 72 to 262 and
// the chevron's box from 274 to 294. The 12 pixels between the name and the chevron are for the
// changed mark.
PresetBar::WellParts PresetBar::partsOf (juce::Rectangle<int> well)
{
    WellParts parts;
    parts.tag = { well.getX() + tagInset, well.getY(), std::min (tagWidth, well.getWidth()), well.getHeight() };
    parts.chevron = { well.getRight() - chevronInset, well.getY(), chevronInset - 6, well.getHeight() };
    parts.nameRoom = well.withTrimmedLeft (tagInset + tagWidth).withTrimmedRight (chevronInset + markRoom);
    return parts;
}

// Centres the name on the whole well, not on its room, and shifts it only when it would leave the
// room. In a well 300 wide, a text of 100 starts at 100; one of 180 would start at 60 and is moved
// to 72; one of 250 is cut to the room's 190. The width never exceeds the room's, so the clamp's
// lower limit stays at or below its upper one.
juce::Rectangle<int> PresetBar::nameBox (juce::Rectangle<int> well, float textWidth)
{
    const auto room = partsOf (well).nameRoom.toFloat();
    const float width = std::min (std::ceil (textWidth), room.getWidth());
    const float left = std::clamp (well.toFloat().getCentreX() - width * 0.5f, room.getX(), room.getRight() - width);
    return juce::Rectangle<float> (left, room.getY(), width, room.getHeight()).toNearestInt();
}

// With a radius of 2.6 the mark covers 4.4 to 9.6 pixels right of the name's box, so it fits the
// 12 kept for it even when the name fills its room.
juce::Point<float> PresetBar::markCentre (juce::Rectangle<int> box)
{
    return { static_cast<float> (box.getRight()) + 7.0f, box.toFloat().getCentreY() - 0.5f };
}

juce::Rectangle<int> PresetBar::wellArea() const
{
    const auto l = layoutFor (getLocalBounds());
    return model.asking() == PresetBarModel::Asking::nothing ? l.well : l.entry;
}

void PresetBar::applyTheme (const Theme& t)
{
    // The arrows draw from their own copies of the theme, so each must be given the new one.
    theme = t;
    previous.theme = t;
    next.theme = t;
    styleButtons();
    repaint();
}

void PresetBar::styleButtons()
{
    // The answer that acts is lit, as a switched-on button; the other stays dark.
    confirmButton.setColour (juce::TextButton::buttonColourId, theme.accent);
    confirmButton.setColour (juce::TextButton::buttonOnColourId, theme.accent);
    confirmButton.setColour (juce::TextButton::textColourOffId, theme.accentLight);
    cancelButton.setColour (juce::TextButton::buttonColourId, theme.well);
    cancelButton.setColour (juce::TextButton::textColourOffId, theme.textSecondary);
}

// Call this after each change to the model made from here. It shows the widgets that fit the
// question asked, fills the name field, words the answer button and repaints.
void PresetBar::sync()
{
    using Asking = PresetBarModel::Asking;
    const auto asking = model.asking();
    const bool browsing = asking == Asking::nothing;
    previous.setVisible (browsing);
    next.setVisible (browsing);
    confirmButton.setVisible (!browsing);
    cancelButton.setVisible (!browsing);
    // Read before the visibility changes: the focus is taken only as the field appears, not again
    // on each keystroke, which also ends up here.
    const bool wasEntering = nameEntry.isVisible();
    nameEntry.setVisible (model.entering());
    // Setting the text only when it differs leaves the caret alone while the user types, and
    // sending no notification keeps onTextChange from calling back into sync().
    if (model.entering() && nameEntry.getText() != model.typed())
        nameEntry.setText (model.typed(), juce::dontSendNotification);

    const char* word = asking == Asking::replace      ? "Replace"
                       : asking == Asking::renameName ? "Rename"
                       : asking == Asking::deletion   ? "Delete"
                                                      : "Save";
    confirmButton.setButtonText (word);
    // Focus can be taken only by a component on screen, and the constructor's call comes before
    // the bar is in a window.
    if (model.entering() && !wasEntering && nameEntry.isShowing())
        nameEntry.grabKeyboardFocus();
    resized();
    repaint();
}

void PresetBar::confirm()
{
    // The entry tells of its changes later, from the message loop: take its text as it is now.
    if (model.entering())
        model.nameEdited (nameEntry.getText());
    // Comes after the text is handed over, so that Return pressed right after a keystroke acts on
    // the full name. The sync() that follows shows whatever the model asks next, or the well again
    // if it is done.
    model.confirm();
    sync();
}

void PresetBar::resized()
{
    const auto l = layoutFor (getLocalBounds());
    previous.setBounds (l.previous);
    next.setBounds (l.next);
    // A little smaller than the field paintEntryField() draws beneath, so that its outline and
    // rounded corners stay visible around the text.
    nameEntry.setBounds (l.entry.reduced (2, 3));
    confirmButton.setBounds (l.confirm);
    cancelButton.setBounds (l.cancel);
}

juce::String PresetBar::shownName() const
{
    // The preset about to be deleted is named by the model's subject, which need not be the one
    // the sound came from.
    if (model.asking() == PresetBarModel::Asking::deletion)
        return model.subject();
    const auto& shown = model.shown();
    return shown.name.isEmpty() ? juce::String ("No preset") : shown.name;
}

juce::String PresetBar::shownTag() const
{
    const auto& shown = model.shown();
    if (shown.name.isEmpty())
        return {};
    return shown.user ? "USER" : "FACTORY";
}

void PresetBar::paint (juce::Graphics& g)
{
    const auto l = layoutFor (getLocalBounds());
    // The name field has a transparent background, so its well is painted here, under it. A
    // deletion has no field and shows the name in the same place, left of the answer buttons.
    if (model.entering())
        paintEntryField (g, l.entry);
    else
        paintWell (g, model.asking() == PresetBarModel::Asking::deletion ? l.entry : l.well);

    const auto& message = model.message();
    if (message.text.isNotEmpty() && !l.message.isEmpty())
    {
        const auto text = withPlainQuotes (message.text);
        g.setFont (Fonts::body (messageHeight));
        // Only whole lines count, and at least one: with a text height of 13, a box of 30 holds
        // two. Text that still does not fit may be squeezed to 90 per cent of its width before it
        // is cut short.
        const int lines = std::max (1, static_cast<int> (static_cast<float> (l.message.getHeight()) / messageHeight));
        const auto box = l.message.withTrimmedLeft (2);
        g.setColour (theme.textShadow);
        g.drawFittedText (text, box.translated (0, 1), juce::Justification::topLeft, lines, 0.9f);
        g.setColour (message.failure
                         ? theme.meterHot
                         : legibleColour (theme.textSecondary, theme.text, messageHeight, pixelScaleOf (g)));
        g.drawFittedText (text, box, juce::Justification::topLeft, lines, 0.9f);
    }
}

void PresetBar::paintWell (juce::Graphics& g, juce::Rectangle<int> area) const
{
    if (area.isEmpty())
        return;
    // Recessed as the segment tracks: dark fill, a shadow under the top edge, a reflection on the bottom.
    const auto r = area.toFloat().reduced (0.5f, 1.0f);
    g.setColour (theme.well.darker (0.35f));
    g.fillRoundedRectangle (r, wellCorner);
    g.setColour (black (theme.pick<juce::uint8> (0x9e, 0x33)));
    g.drawLine (r.getX() + 6.0f, r.getY() + 0.5f, r.getRight() - 6.0f, r.getY() + 0.5f, 1.2f);
    g.setColour (white (theme.pick<juce::uint8> (0x13, 0xd9)));
    g.drawLine (r.getX() + 6.0f, r.getBottom() - 0.5f, r.getRight() - 6.0f, r.getBottom() - 0.5f, 1.0f);
    g.setColour (theme.edge.withAlpha (static_cast<juce::uint8> (0x8c)));
    g.drawRoundedRectangle (r, wellCorner, 1.0f);
    const bool browsing = model.asking() == PresetBarModel::Asking::nothing;
    // The hover flag can stay set after a question opens, because it changes only when the mouse
    // moves or leaves. The ring marks a well that can be pressed, so it also needs the browsing
    // state.
    if (hover && browsing)
    {
        g.setColour (theme.accent.withAlpha (static_cast<juce::uint8> (0x8c)));
        g.drawRoundedRectangle (r.reduced (2.0f), wellCorner - 2.5f, 1.0f);
    }

    const auto parts = partsOf (area);
    const auto tag = shownTag();
    if (tag.isNotEmpty())
    {
        g.setFont (Fonts::caption (tagHeight));
        g.setColour (theme.textShadow);
        g.drawText (tag, parts.tag.translated (0, 1), juce::Justification::centredLeft, false);
        g.setColour (legibleColour (theme.textDim, theme.text, tagHeight, pixelScaleOf (g)));
        g.drawText (tag, parts.tag, juce::Justification::centredLeft, false);
    }

    const auto name = shownName();
    const auto font = Fonts::value (nameHeight);
    // Measured in the same font it is drawn with. The mark is placed from this box too, so it
    // follows the end of the name.
    const auto box = nameBox (area, font.getStringWidthFloat (name));
    g.setFont (font);
    g.setColour (theme.textShadow);
    g.drawText (name, box.translated (0, 1), juce::Justification::centred, true);
    g.setColour (model.shown().name.isEmpty() ? theme.textDim : theme.text);
    g.drawText (name, box, juce::Justification::centred, true);

    // The placeholder for no preset gets no mark, as there is nothing the sound could differ from.
    if (model.shown().changed && model.shown().name.isNotEmpty())
    {
        const auto c = markCentre (box);
        g.setColour (theme.accentLight);
        g.fillEllipse (c.x - markRadius, c.y - markRadius, 2.0f * markRadius, 2.0f * markRadius);
    }

    if (browsing)
    {
        // The combo boxes' chevron: the well opens a list.
        const auto c = parts.chevron.toFloat().getCentre();
        juce::Path chevron;
        chevron.startNewSubPath (c.x - 3.4f, c.y - 1.87f);
        chevron.lineTo (c.x, c.y + 1.87f);
        chevron.lineTo (c.x + 3.4f, c.y - 1.87f);
        g.setColour (theme.accentBright);
        g.strokePath (chevron,
                      juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void PresetBar::paintEntryField (juce::Graphics& g, juce::Rectangle<int> area) const
{
    if (area.isEmpty())
        return;
    const auto r = area.toFloat().reduced (0.5f, 1.0f);
    const auto& lf = getLookAndFeel();
    // Asked of the look and feel, not of nameEntry, whose own colours the constructor made
    // transparent.
    g.setColour (lf.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (r, wellCorner);
    g.setColour (black (theme.pick<juce::uint8> (0x9e, 0x33)));
    g.drawLine (r.getX() + 6.0f, r.getY() + 0.5f, r.getRight() - 6.0f, r.getY() + 0.5f, 1.2f);
    g.setColour (lf.findColour (juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (r, wellCorner, 1.0f);
}

void PresetBar::mouseMove (const juce::MouseEvent& e)
{
    const bool over = wellArea().contains (e.getPosition());
    // Repaints only when the pointer crosses the well's edge, not on each move within it.
    if (over != hover)
    {
        hover = over;
        repaint();
    }
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    if (hover)
    {
        hover = false;
        repaint();
    }
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    if (model.asking() == PresetBarModel::Asking::nothing && wellArea().contains (e.getPosition()))
        showMenu();
}

// Makes the handler that passes the menu's result to the model. A menu closed without a choice
// reports 0, and that goes to the model as well. The sync() is needed because a choice may open a
// question or change the preset.
std::function<void (int)> PresetBar::menuResultCallback()
{
    // The menu may close after the window did: hold only a safe pointer.
    return [safe = juce::Component::SafePointer<PresetBar> (this)] (int result)
    {
        if (auto* bar = safe.getComponent())
        {
            bar->model.menuChosen (result);
            bar->sync();
        }
    };
}

// Returns at once; the choice arrives later through menuResultCallback(). The menu is built anew
// each time, so it reflects the model's state at that moment. With a parent the menu opens inside
// that component, otherwise in a window of its own.
void PresetBar::showMenu (juce::Component* parent)
{
    model.clearMessage();
    auto menu = model.buildMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu is aligned to the well and is at least as wide, where the whole bar would include
    // the arrows.
    const auto well = layoutFor (getLocalBounds()).well;
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (this)
                       .withTargetScreenArea (localAreaToGlobal (well))
                       .withMinimumWidth (well.getWidth());
    if (parent != nullptr)
        options = options.withParentComponent (parent);
    menu.showMenuAsync (options, menuResultCallback());
    // Takes the cleared message off the screen while the menu is open.
    repaint();
}

// Returns whether the status changed what is shown, so calling it often with the same status costs
// no painting. A repaint is enough without sync(), because the name, tag and mark are painted and
// not widgets.
bool PresetBar::showStatus (const PresetTarget::Status& now)
{
    if (!model.show (now))
        return false;
    repaint();
    return true;
}
} // namespace ui
