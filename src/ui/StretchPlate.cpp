/*
 * Creates the controls of the stretch plate, binds them to their parameters and draws the plate
 * beneath them. The constructor makes every control and attachment once; layout() and
 * themeChanged() then work on those same members, with positions taken from the layout tables. The
 * glass of the knob well is rendered in themeChanged() and reused by paintLayer(), so the theme
 * has to be set before the layer is drawn.
 */
#include "StretchPlate.h"

#include "Parameters.h"
#include "ui/Fonts.h"
#include "ui/PanelLayout.h"
#include "ui/PlateFaces.h"

namespace ui
{
namespace
{
// The grain knobs in the order of the layout's columns.
const std::array<const juce::String*, 8> knobIds{ &ids::stretch, &ids::grain,   &ids::jitter,       &ids::mix,
                                                  &ids::edge,    &ids::scatter, &ids::pitchScatter, &ids::spread };
// Index of ids::edge in knobIds. It must follow any reordering there, or showTexture() greys
// another knob.
constexpr size_t edgeKnob = 4;
} // namespace

StretchPlate::StretchPlate (juce::AudioProcessorValueTreeState& tree)
{
    setComponentID ("stretchPlate");
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i] = std::make_unique<Knob> (tree, *knobIds[i], 90);
        // A knob is made of several components, and each is added to the plate separately.
        for (auto* part : knobs[i]->parts())
            addControl (*part);
    }

    // The combo boxes are never added to the plate. Each one carries the parameter attachment,
    // while the Segmented built on it is the control that is placed and seen.
    boxAttachments[0] = controls::attachChoices (modeBox, tree, ids::mode);
    boxAttachments[1] = controls::attachChoices (textureBox, tree, ids::texture);
    modeSelector.setComponentID (ids::mode);
    modeSelector.setTooltip ("Pitch-lock keeps the pitch while the sound lengthens. Varispeed lets the pitch fall as "
                             "the sound gets longer, like a slowed tape.");
    textureSelector.setComponentID (ids::texture);
    textureSelector.setTooltip ("Smooth blends overlapping grains into one stream. Hard lays them end to end with "
                                "almost no fade, so each is heard as a chopped slice.");
    addControl (modeSelector);
    addControl (textureSelector);

    const std::array<std::tuple<juce::TextButton*, const juce::String*, const char*>, 4> toggles{ {
        { &freezeButton, &ids::freeze,
          "Stops the read head, so the grains keep sounding but from one spot in the capture." },
        { &syncButton, &ids::sync,
          "Snaps Stretch to 1/4, 1/2, 1, 2, 4, 8, 16 or 32, so the stretched sound lasts a whole number of captures." },
        { &reverseButton, &ids::reverse, "Plays the capture backwards. The timing is mirrored along with the sound." },
        { &autoLevelButton, &ids::level,
          "Auto level: keeps the sound as loud after Space, Gate and Delay as it was before them, so a reverb does "
          "not swell it and a gate does not thin it. Slow, and within 9 dB either way." },
    } };
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        auto& [button, id, hint] = toggles[i];
        toggleAttachments[i] = controls::attachToggle (*button, tree, *id, hint);
        // The lambda copies the button pointer because the table it comes from is local and gone
        // when the callback runs. The theme is read through this, so a later change of colours is
        // respected.
        button->onStateChange = [this, b = button] { controls::styleLitButton (*b, theme); };
        addControl (*button);
    }
}

StretchPlate::~StretchPlate() = default;

void StretchPlate::showTexture (bool hard)
{
    // The panel calls this on each full tick, so a texture changed by automation greys the knob
    // too.
    knobs[edgeKnob]->setGreyed (!hard);
}

void StretchPlate::layout()
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // The knob's index is also its layout column, so the order of knobIds decides where a knob
        // appears.
        const int column = static_cast<int> (i);
        knobs[i]->setBounds (layout::grainKnobLabel (column), layout::grainKnobSlider (column));
    }
    place (modeSelector, layout::modeSelector);
    place (textureSelector, layout::textureSelector);
    place (reverseButton, layout::reverseButton);
    place (freezeButton, layout::freezeButton);
    place (syncButton, layout::syncButton);
    place (autoLevelButton, layout::autoLevelButton);
}

void StretchPlate::themeChanged()
{
    for (auto* s : { &modeSelector, &textureSelector })
    {
        s->theme = theme;
        s->repaint();
    }
    for (auto& k : knobs)
        k->applyTheme (theme);
    // The onStateChange callbacks restyle a button only when its state changes, so idle buttons
    // need the new colours here.
    for (auto* b : { &freezeButton, &syncButton, &reverseButton, &autoLevelButton })
        controls::styleLitButton (*b, theme);
    // Depends only on the theme and a fixed rectangle, so it need not be rebuilt for each repaint.
    glass = faces::makeGlass (layout::grainWell, theme);
}

void StretchPlate::paintLayer (juce::Graphics& g)
{
    faces::drawSectionPlate (g, layout::grainArea, "STRETCH", false, true, theme);
    faces::drawGlass (g, layout::grainWell, glass, theme);
    // Starts 22 below the top of the well and, being 32 shorter than it, ends 10 above the bottom.
    for (const int x : layout::grainDividers)
        faces::drawDivider (g, x, layout::grainWell.getY() + 22, layout::grainWell.getHeight() - 32);
    static constexpr std::array<const char*, 3> groups{ "TIME", "TEXTURE", "OUTPUT" };
    // The captions pair with layout::groupBars by index, so both lists need the same order.
    for (size_t i = 0; i < groups.size(); ++i)
        faces::drawEngraved (g, Fonts::caption (9.0f), groups[i], layout::groupBars[i].toFloat(),
                             juce::Justification::centred, theme.textSecondary, theme);
}
} // namespace ui
