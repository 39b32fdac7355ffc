#include "PanelLayout.h"

#include "Parameters.h"
#include "SolvarPanel.h"
#include "ui/Drawing.h"

#include "dsp/FxOrder.h"

#include <algorithm>
#include <vector>

namespace ui::layout
{
namespace
{
constexpr int plateGap = 12;
constexpr int inset = 14; // header and well inside a plate
constexpr int headerTop = 10;
constexpr int headerHeight = 24;
constexpr int headerGap = 6;
constexpr int powerWidth = 44;
constexpr int powerGap = 8;
constexpr int arrowWidth = 24;
constexpr int arrowGap = 4;
constexpr int pingPongWidth = 88;
constexpr int pingPongGap = 6;
constexpr int knobInset = 20;
constexpr int labelHeight = 14;
constexpr int sliderWidth = 104;

// Hands out widths from a budget: each piece gets the smaller of its nominal
// width and what is left, so nothing goes negative on a narrow plate.
struct Budget
{
    int left;
    int take (int nominal) noexcept
    {
        const int w = std::max (0, std::min (nominal, left));
        left -= w;
        return w;
    }
};

void layoutHeader (FxPlate& p, int effect, int x, int y, int iw, int hh)
{
    Budget budget{ iw };
    const int title = budget.take (effect == gate ? 44 : 56);
    int left = x + title;
    const int right = x + iw;
    const int power = budget.take (powerWidth);
    const auto at = [y, hh] (int from, int width) { return juce::Rectangle<int> (from, y, width, hh); };

    if (effect == space)
    {
        budget.take (powerGap); // between the box and the power switch
        p.header[0] = at (left, budget.left);
        p.header[1] = at (right - power, power);
        p.headerCount = 2;
        return;
    }
    if (effect == gate)
    {
        const int previous = budget.take (arrowWidth);
        const int gap1 = budget.take (arrowGap);
        const int gap3 = budget.take (powerGap);
        const int next = budget.take (arrowWidth);
        const int gap2 = budget.take (arrowGap);
        p.header[0] = at (left, previous);
        left += previous + gap1;
        const int nextX = right - power - gap3 - next;
        p.header[1] = at (left, std::max (0, nextX - gap2 - left));
        p.header[2] = at (nextX, next);
        p.header[3] = at (right - power, power);
        p.headerCount = 4;
        return;
    }
    const int gap2 = budget.take (powerGap);
    const int ping = budget.take (pingPongWidth);
    const int gap1 = budget.take (pingPongGap);
    const int pingX = right - power - gap2 - ping;
    p.header[0] = at (left, std::max (0, pingX - gap1 - left));
    p.header[1] = at (pingX, ping);
    p.header[2] = at (right - power, power);
    p.headerCount = 3;
}

void layoutKnobs (FxPlate& p, int effect, int x, int wellTop, int w, int wh)
{
    const int spanX = x + knobInset;
    const int span = std::max (w - 2 * knobInset, 0);
    const int columns = effect == space ? 2 : 3;
    const int nominal = span / columns;
    const int lh = std::min (std::max (wh - 6, 0), labelHeight);
    const int sh = std::max (wh - 6, 0) - lh;

    Budget budget{ span };
    int cx = spanX;
    for (int k = 0; k < columns; ++k)
    {
        const int cw = budget.take (nominal);
        const int sw = std::min (cw, sliderWidth);
        p.knobLabels[static_cast<size_t> (k)] = { cx, wellTop + 4, cw, lh };
        p.knobSliders[static_cast<size_t> (k)] = { cx + (cw - sw) / 2, wellTop + 4 + lh, sw, sh };
        cx += cw;
    }
    p.knobCount = columns;
}
} // namespace

FxRow layoutFxRow (juce::Rectangle<int> r, int fxOrder)
{
    const int w = r.getWidth(), h = r.getHeight();
    const int c = (w - 24) / 8;
    const std::array<int, 3> widths{ 2 * c + 6, 3 * c - 3, w - 5 * c - 27 };

    FxRow row;
    int x = r.getX(), remaining = w;
    for (const int effect : solvar::fxOrders[static_cast<size_t> (std::clamp (fxOrder, 0, 5))])
    {
        auto& p = row[static_cast<size_t> (effect)];
        const int pw = std::max (0, std::min (remaining, widths[static_cast<size_t> (effect)]));
        p.plate = { x, r.getY(), pw, h };
        const int gap = std::min (remaining - pw, plateGap);
        x += pw + gap;
        remaining -= pw + gap;

        const int iw = std::max (pw - 2 * inset, 0);
        const int hh = std::min (std::max (h - 20, 0), headerHeight);
        const int g = std::min (h - 20 - hh, headerGap);
        const int wh = h - 20 - hh - g;
        const int wellTop = r.getY() + headerTop + hh + g;
        p.well = { p.plate.getX() + inset, wellTop, iw, wh + 2 };
        layoutHeader (p, effect, p.plate.getX() + inset, r.getY() + headerTop, iw, hh);
        layoutKnobs (p, effect, p.plate.getX(), wellTop, pw, wh);
    }
    return row;
}

juce::Rectangle<int> grabZone (int effect, juce::Rectangle<int> plate) noexcept
{
    const int right = effect == gate ? 58 : 70;
    return juce::Rectangle<int>::leftTopRightBottom (plate.getX() + 4, plate.getY() + 4, plate.getX() + right,
                                                     plate.getY() + 38);
}

int grabZoneAt (const FxRow& row, juce::Point<int> p) noexcept
{
    for (const int effect : { space, gate, delay })
        if (grabZone (effect, row[static_cast<size_t> (effect)].plate).contains (p))
            return effect;
    return -1;
}

int orderAfterDrag (int fxOrder, int dragged, int mouseX, const FxRow& row) noexcept
{
    const auto& current = solvar::fxOrders[static_cast<size_t> (std::clamp (fxOrder, 0, 5))];
    std::array<int, 3> order{};
    int n = 0, before = 0;
    for (const int effect : current)
    {
        if (effect == dragged)
            continue;
        const auto& plate = row[static_cast<size_t> (effect)].plate;
        if (plate.getX() + plate.getWidth() / 2 < mouseX)
            ++before;
        order[static_cast<size_t> (n++)] = effect;
    }
    // The others keep their order; the dragged one goes in at "before".
    for (int i = 2; i > before; --i)
        order[static_cast<size_t> (i)] = order[static_cast<size_t> (i - 1)];
    order[static_cast<size_t> (before)] = dragged;
    for (int r = 0; r < 6; ++r)
        if (solvar::fxOrders[static_cast<size_t> (r)] == order)
            return r;
    return fxOrder;
}
} // namespace ui::layout

// The panel's side of the layout: it places its children from the tables above
// and runs the reordering gesture.
namespace
{
// The lifted plate reaches 5 pixels out and 9 below its bottom.
constexpr int dragRepaintMargin = 10;

// The plates alone are all the hit tests need.
ui::layout::FxRow platesOnly (const std::array<juce::Rectangle<int>, 3>& plates)
{
    ui::layout::FxRow row;
    for (size_t i = 0; i < 3; ++i)
        row[i].plate = plates[i];
    return row;
}

void placeKnob (SolvarPanel::Knob& k, juce::Rectangle<int> label, juce::Rectangle<int> slider)
{
    k.label.setBounds (label);
    k.slider.setBounds (slider);
}
} // namespace

void SolvarPanel::resized()
{
    namespace L = ui::layout;
    if (!getLocalBounds().isEmpty())
        ground = ui::makeBrushedGround (getWidth(), getHeight(), theme);
    staticLayer = {};
    if (aboutPanel.isVisible())
        aboutPanel.setBounds (getLocalBounds());

    headerArea = L::headerArea;
    titleArea = L::titleArea;
    captureArea = L::captureArea;
    scopeArea = L::scopeArea;
    grainArea = L::grainArea;
    grainWell = L::grainWell;
    groupBars = L::groupBars;
    fxRowArea = L::fxRowArea;
    footerArea = L::footerArea;
    captureDividerX = L::captureDividerX;

    helpButton.setBounds (L::helpButton);
    gearButton.setBounds (L::gearButton);
    triggerSelector.setBounds (L::triggerSelector);
    barsSelector.setBounds (L::barsSelector);
    captureButton.setBounds (L::captureButton);
    modeSelector.setBounds (L::modeSelector);
    textureSelector.setBounds (L::textureSelector);
    reverseButton.setBounds (L::reverseButton);
    freezeButton.setBounds (L::freezeButton);
    syncButton.setBounds (L::syncButton);
    autoLevelButton.setBounds (L::autoLevelButton);
    for (int i = 0; i < 8; ++i)
        placeKnob (knobs[static_cast<size_t> (i)], L::grainKnobLabel (i), L::grainKnobSlider (i));
    inputMeter.setBounds (L::inputMeter);
    outputMeter.setBounds (L::outputMeter);
    placeKnob (knobs[16], L::inGainLabel, L::inGainSlider);
    placeKnob (knobs[17], L::outGainLabel, L::outGainSlider);
    grabHandle.setBounds (L::grabHandle);
    grabSecondsSelector.setBounds (L::grabSecondsSelector);
    resetButton.setBounds (L::resetButton);

    if (ground.isValid())
        for (auto* meter : { &inputMeter, &outputMeter })
        {
            meter->backdrop = ground.getClippedImage (meter->getBounds());
            meter->repaint();
        }

    dividers.assign (L::grainDividers.begin(), L::grainDividers.end());
    layoutFxRow();
    refreshGlass();
}

void SolvarPanel::layoutFxRow()
{
    namespace L = ui::layout;
    const auto row = L::layoutFxRow (fxRowArea, fxOrder);
    for (size_t e = 0; e < 3; ++e)
    {
        fxPlates[e] = row[e].plate;
        fxWells[e] = row[e].well;
    }

    const auto& spaceRow = row[L::space];
    spaceTypeBox.setBounds (spaceRow.header[0]);
    spacePower.setBounds (spaceRow.header[1]);
    const auto& gateRow = row[L::gate];
    previousPattern.setBounds (gateRow.header[0]);
    gatePresetBox.setBounds (gateRow.header[1]);
    nextPattern.setBounds (gateRow.header[2]);
    gatePower.setBounds (gateRow.header[3]);
    const auto& delayRow = row[L::delay];
    delayTimeBox.setBounds (delayRow.header[0]);
    pingPongButton.setBounds (delayRow.header[1]);
    delayPower.setBounds (delayRow.header[2]);

    // Knobs 8..15 sit on the plates: Space two, Gate three, Delay three.
    size_t k = 8;
    for (const auto* plate : { &spaceRow, &gateRow, &delayRow })
        for (int c = 0; c < plate->knobCount; ++c, ++k)
            placeKnob (knobs[k], plate->knobLabels[static_cast<size_t> (c)],
                       plate->knobSliders[static_cast<size_t> (c)]);
}

juce::Rectangle<int> SolvarPanel::fxRowRepaintArea() const
{
    return fxRowArea.expanded (dragRepaintMargin).getIntersection (getLocalBounds());
}

void SolvarPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto row = platesOnly (fxPlates);
    const bool overZone = ui::layout::grabZoneAt (row, e.getPosition()) >= 0;
    setMouseCursor (overZone ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void SolvarPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto row = platesOnly (fxPlates);
    const int hit = ui::layout::grabZoneAt (row, e.getPosition());
    if (hit < 0)
        return;
    draggedFx = hit;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    repaint (fxRowRepaintArea());
}

void SolvarPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedFx < 0)
        return;
    const auto row = platesOnly (fxPlates);
    const int order = ui::layout::orderAfterDrag (fxOrder, draggedFx, e.getPosition().x, row);
    if (order == fxOrder)
        return;
    // One gesture per new order, so the host records each order once.
    setParameterInGesture (ids::fxOrder, static_cast<float> (order));
    fxOrder = order;
    layoutFxRow();
    repaint();
}

void SolvarPanel::mouseUp (const juce::MouseEvent&)
{
    if (draggedFx < 0)
        return;
    draggedFx = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint (fxRowRepaintArea());
}
