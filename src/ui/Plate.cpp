/*
 * Draws one region of a panel in two parts: a layer that the owner draws through drawLayer() once
 * told it changed, and an overlay drawn on each paint. Both parts, and the controls on the sheet,
 * use the parent's coordinates. Moves, resizes and theme changes end in layerChanged(), which
 * reports the present bounds joined with those the last drawLayer() recorded. The functions in
 * controls tie buttons and boxes to parameters by ID.
 */
#include "Plate.h"

namespace ui
{
Plate::Plate()
{
    // The sheet lies over the plate, so both must let presses through while their children still
    // take them.
    setInterceptsMouseClicks (false, true);
    sheet.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (sheet);
}

void Plate::addControl (juce::Component& control, bool visible)
{
    sheet.addChildComponent (control);
    control.setVisible (visible);
}

void Plate::drawLayer (juce::Graphics& g)
{
    paintLayer (g);
    drawnBounds = getBounds();
    ++builds;
}

namespace
{
// The clip is in the parent's coordinates and the offset takes them back to the context's. A
// non-opaque child at (20, 30) is searched with its position taken off the clip and added to the
// offset, so an opaque control at (5, 5) inside it is cut out at (25, 35).
void excludeOpaque (const juce::Component& parent, juce::Graphics& g, juce::Rectangle<int> clip,
                    juce::Point<int> offset)
{
    for (auto* child : parent.getChildren())
    {
        // getBounds() leaves a transform out, so a transformed child would be cut out in the wrong
        // place.
        if (!child->isVisible() || child->isTransformed())
            continue;
        const auto area = clip.getIntersection (child->getBounds());
        if (area.isEmpty())
            continue;
        if (child->isOpaque() && child->getAlpha() >= 1.0f)
            g.excludeClipRegion (area + offset);
        else
            excludeOpaque (*child, g, area - child->getPosition(), offset + child->getPosition());
    }
}
} // namespace

void Plate::excludeOpaqueControls (juce::Graphics& g, juce::Rectangle<int> clip) const
{
    // The sheet's coordinates are the panel's.
    excludeOpaque (sheet, g, clip, {});
}

void Plate::setTheme (const Theme& t)
{
    theme = t;
    themeChanged();
    layerChanged();
}

void Plate::paint (juce::Graphics& g)
{
    // Back to the panel's coordinates: the origin's translation is undone exactly.
    g.addTransform (juce::AffineTransform::translation (static_cast<float> (-getX()), static_cast<float> (-getY())));
    paintOverLayer (g);
}

void Plate::moved()
{
    // The sheet's origin is the panel's: the translation there and back is exact.
    sheet.setTransform (
        juce::AffineTransform::translation (static_cast<float> (-getX()), static_cast<float> (-getY())));
    sheet.setBounds (0, 0, getRight(), getBottom());
    layerChanged();
}

void Plate::resized()
{
    sheet.setTransform (
        juce::AffineTransform::translation (static_cast<float> (-getX()), static_cast<float> (-getY())));
    // Reaches from the panel's origin to the plate's far corner: for a plate at (100, 50) of 200
    // by 80 the sheet is 300 by 130, and a control at (120, 60) of the panel shows at (20, 10)
    // inside the plate.
    sheet.setBounds (0, 0, getRight(), getBottom());
    layout();
    layerChanged();
}

void Plate::layerChanged()
{
    // Where it was drawn last goes too: a moved plate leaves its old place.
    if (onLayerChanged)
        onLayerChanged (drawnBounds.isEmpty() ? getBounds() : getBounds().getUnion (drawnBounds));
}

void Plate::repaintInPanel (juce::Rectangle<int> area)
{
    repaint (area.translated (-getX(), -getY()).getIntersection (getLocalBounds()));
}

} // namespace ui

namespace ui::controls
{
void styleLitButton (juce::TextButton& button, const Theme& theme)
{
    // The on and off colours are both set from the state at this moment, so a toggle needs styling
    // again after its state changes.
    const bool on = button.getToggleState();
    const auto fill = on ? theme.accent : theme.well;
    const auto text = on ? theme.accentLight : theme.textSecondary;
    button.setColour (juce::TextButton::buttonColourId, fill);
    button.setColour (juce::TextButton::buttonOnColourId, fill);
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text);
}

std::unique_ptr<Tree::ButtonAttachment> attachToggle (juce::Button& button, Tree& tree, const juce::String& id,
                                                      const juce::String& hint)
{
    button.setComponentID (id);
    button.setTooltip (hint);
    button.setClickingTogglesState (true);
    if (tree.getParameter (id) == nullptr)
        return {};
    return std::make_unique<Tree::ButtonAttachment> (tree, id, button);
}

std::unique_ptr<Tree::ComboBoxAttachment> attachChoices (juce::ComboBox& box, Tree& tree, const juce::String& id)
{
    box.setComponentID (id);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
    if (choice == nullptr)
        return {};
    // Filled before the attachment is made, since that selects the current choice at once. IDs
    // start at 1 because 0 means no selection.
    box.addItemList (choice->choices, 1);
    return std::make_unique<Tree::ComboBoxAttachment> (tree, id, box);
}

void setInGesture (Tree& tree, const juce::String& id, float plainValue)
{
    auto* p = tree.getParameter (id);
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    // The host takes normalised values: 50 in a linear range of 0 to 200 goes out as 0.25.
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    p->endChangeGesture();
}

float valueOf (const Tree& tree, const juce::String& id, float fallback)
{
    if (const auto* raw = tree.getRawParameterValue (id))
        return raw->load (std::memory_order_relaxed);
    return fallback;
}
} // namespace ui::controls
