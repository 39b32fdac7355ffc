/*
 * Builds the plate for one of three effects from a static table. The constructor picks a row by
 * index, binds the controls to the parameter tree and lists the header's controls from left to
 * right. setLayout then stores the geometry that painting, tips and theme changes read, so those
 * depend on it having run. The glass image of the well is cached between paints and made again
 * when the well's size or the theme changes.
 */
#include "EffectPlate.h"

#include "Parameters.h"
#include "ui/PlateFaces.h"

namespace ui
{
// What sets one effect's plate apart.
struct EffectRow
{
    // Painted on the plate and, in lower case, used as its component ID: "SPACE" gives "space".
    const char* title;
    const juce::String* power;
    const char* powerHint;
    const juce::String* choice;
    const char* choiceHint;
    // A row with fewer than three knobs ends in nullptr, so that knob k keeps the layout's slot k.
    std::array<const juce::String*, 3> knobs;
};

namespace
{
// The position in this table is the effect index that the constructor takes and tipAt works out
// again, so the order has to match layout::space, gate and delay. Rows hold addresses of the ID
// strings, not copies.
const std::array<EffectRow, 3> effectRows{ {
    { "SPACE",
      &ids::spaceOn,
      "Switches Space, the reverb, on or off. Its knobs grey out while it is off.",
      &ids::spaceType,
      "The reverb type. Hall has a tail of about 3 seconds, Plate 1.8 and Room half a second.",
      { &ids::reverb, &ids::diffuse, nullptr } },
    { "GATE",
      &ids::gateOn,
      "Switches Gate, the rhythm patterns, on or off. Its knobs grey out while it is off.",
      &ids::gatePreset,
      "The rhythm the gate follows: straight divisions, offbeats, dotted and triplet values, and clave and dance "
      "patterns. The arrows step through the list.",
      { &ids::gateLength, &ids::gateDepth, &ids::gateEdge } },
    { "DELAY",
      &ids::delayOn,
      "Switches Delay on or off. Its knobs grey out while it is off.",
      &ids::delayTime,
      "The delay time, synced to your DAW's tempo from 1/16 to 1/2, with triplet and dotted values, so the echoes land "
      "on the beat.",
      { &ids::delayFeedback, &ids::delayTone, &ids::delayMix } },
} };

const char* const reorderHint = "Press here and drag sideways to move this effect. Space, Gate and Delay can run in "
                                "any of six orders, and the arrows between the plates follow.";
} // namespace

// effectIndex goes into the table unchecked and must be 0 to 2. The row member refers to the
// table's own element, which tipAt relies on.
EffectPlate::EffectPlate (juce::AudioProcessorValueTreeState& t, int effectIndex)
    : tree (t)
    , row (effectRows[static_cast<size_t> (effectIndex)])
{
    setComponentID (juce::String (row.title).toLowerCase());
    // Null slots are skipped, so Space ends with a knobCount of 2, Gate and Delay with 3. The
    // later loops stop at knobCount because slots beyond it hold no Knob.
    for (const auto* id : row.knobs)
        if (id != nullptr)
            knobs[static_cast<size_t> (knobCount++)] = std::make_unique<Knob> (tree, *id, 90);

    // The header from left to right: Gate's arrows flank its box, Delay's ping-pong follows its box.
    choiceAttachment = controls::attachChoices (choice, tree, *row.choice);
    choice.setTooltip (row.choiceHint);
    power.setName ("power");
    powerAttachment = controls::attachToggle (power, tree, *row.power, row.powerHint);
    if (effectIndex == layout::gate)
    {
        previous.setName ("previous");
        previous.setComponentID ("previousPattern");
        previous.setTooltip ("The previous gate pattern. Stepping also switches the gate on.");
        previous.onClick = [this] { stepPattern (-1); };
        next.setName ("next");
        next.setComponentID ("nextPattern");
        next.setTooltip ("The next gate pattern. Stepping also switches the gate on.");
        next.onClick = [this] { stepPattern (+1); };
        // Position i here takes area.header[i] in setLayout, so this order and the layout's must
        // agree.
        header = { &previous, &choice, &next, &power };
    }
    else if (effectIndex == layout::delay)
    {
        pingPongAttachment =
            controls::attachToggle (pingPong, tree, ids::delayPing, "Alternates the echoes between left and right.");
        pingPong.onStateChange = [this] { controls::styleLitButton (pingPong, theme); };
        header = { &choice, &pingPong, &power, nullptr };
    }
    else
        header = { &choice, &power, nullptr, nullptr };

    for (int k = 0; k < knobCount; ++k)
        for (auto* part : knobs[static_cast<size_t> (k)]->parts())
            addControl (*part);
    for (auto* c : header)
        if (c != nullptr)
            addControl (*c);
}

EffectPlate::~EffectPlate() = default;

void EffectPlate::setLayout (const layout::FxPlate& plate)
{
    // Compared before area is overwritten. A plate that moves with its well's size unchanged keeps
    // its glass image.
    const bool newWell =
        plate.well.getWidth() != area.well.getWidth() || plate.well.getHeight() != area.well.getHeight();
    area = plate;
    if (newWell)
        glass = faces::makeGlass (area.well, theme);
    setBounds (layout::withLift (area.plate));
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] != nullptr)
            place (*header[i], area.header[i]);
    for (int k = 0; k < knobCount; ++k)
    {
        const auto i = static_cast<size_t> (k);
        knobs[i]->setBounds (area.knobLabels[i], area.knobSliders[i]);
    }
}

void EffectPlate::setLifted (bool isLifted)
{
    if (lifted == isLifted)
        return;
    lifted = isLifted;
    layerChanged();
}

void EffectPlate::showOn (bool on)
{
    for (int k = 0; k < knobCount; ++k)
        knobs[static_cast<size_t> (k)]->setGreyed (!on);
}

juce::String EffectPlate::tipAt (juce::Point<int> p) const
{
    // The distance from the table's start is the effect index: Gate's row gives 1. This works
    // because row is a reference into the table and not a copy.
    const auto index = static_cast<int> (&row - effectRows.data());
    return layout::grabZone (index, area.plate).contains (p) ? reorderHint : "";
}

void EffectPlate::stepPattern (int direction)
{
    const int n = choice.getNumItems();
    if (n < 1)
        return;
    // Adding n keeps the sum from going negative. With 8 items, back from index 0 gives (-1 + 8 +
    // 0) % 8 = 7, and forward from 7 gives 16 % 8 = 0.
    const int index = (direction + n + choice.getSelectedItemIndex()) % n;
    // Sent synchronously, so the box's attachment has passed on the new pattern before the gate is
    // looked at below.
    choice.setSelectedId (choice.getItemId (index), juce::sendNotificationSync);
    // A gate that is already on is left alone, so stepping through patterns adds no further change
    // to its switch.
    if (controls::valueOf (tree, ids::gateOn, 1.0f) < 0.5f)
        controls::setInGesture (tree, ids::gateOn, 1.0f);
}

void EffectPlate::themeChanged()
{
    power.theme = theme;
    previous.theme = theme;
    next.theme = theme;
    for (auto* c : std::initializer_list<juce::Component*>{ &power, &previous, &next })
        c->repaint();
    for (int k = 0; k < knobCount; ++k)
        knobs[static_cast<size_t> (k)]->applyTheme (theme);
    controls::styleLitButton (pingPong, theme);
    // The image is made from the theme as well as the size, so a new theme needs a new one even
    // when the well has not changed.
    glass = faces::makeGlass (area.well, theme);
}

void EffectPlate::paintLayer (juce::Graphics& g)
{
    faces::drawSectionPlate (g, area.plate, row.title, lifted, false, theme);
    g.setColour (lifted ? theme.accentLight : theme.textSecondary);
    // The grip: two columns of three dots, 2 by 2 pixels each, measured from the plate's top left
    // corner.
    for (const int dx : { 6, 10 })
        for (const int dy : { 17, 22, 27 })
            g.fillRect (area.plate.getX() + dx, area.plate.getY() + dy, 2, 2);
    faces::drawGlass (g, area.well, glass, theme);
}
} // namespace ui
