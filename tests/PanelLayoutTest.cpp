#include "ui/PanelLayout.h"

#include <gtest/gtest.h>

namespace
{
using juce::Rectangle;
namespace L = ui::layout;

const Rectangle<int> fxRowArea (88, 554, 840, 164);
} // namespace

TEST (PanelLayout, TheDefaultOrderAtTheBaseSize)
{
    const auto row = L::layoutFxRow (fxRowArea, 0);
    const auto& s = row[L::space];
    const auto& g = row[L::gate];
    const auto& d = row[L::delay];
    EXPECT_EQ (s.plate, Rectangle<int> (88, 554, 210, 164));
    EXPECT_EQ (g.plate, Rectangle<int> (310, 554, 303, 164));
    EXPECT_EQ (d.plate, Rectangle<int> (625, 554, 303, 164));
    EXPECT_EQ (s.well, Rectangle<int> (102, 594, 182, 116));
    EXPECT_EQ (g.well, Rectangle<int> (324, 594, 275, 116));
    EXPECT_EQ (d.well, Rectangle<int> (639, 594, 275, 116));

    // Header controls, 24 tall at y 564.
    const struct
    {
        const L::FxPlate& plate;
        int index, x, width;
    } header[] = {
        { s, 0, 158, 74 }, { s, 1, 240, 44 },                                        // type box, power
        { g, 0, 368, 24 }, { g, 1, 396, 123 }, { g, 2, 523, 24 }, { g, 3, 555, 44 }, // arrows, box, power
        { d, 0, 695, 73 }, { d, 1, 774, 88 },  { d, 2, 870, 44 },                    // time box, ping-pong, power
    };
    for (const auto& h : header)
        EXPECT_EQ (h.plate.header[static_cast<size_t> (h.index)], Rectangle<int> (h.x, 564, h.width, 24)) << h.x;
    EXPECT_EQ (s.headerCount, 2);
    EXPECT_EQ (g.headerCount, 4);
    EXPECT_EQ (d.headerCount, 3);

    // Knob cells: labels at y 598, 14 tall; sliders at y 612, 94 tall.
    const struct
    {
        const L::FxPlate& plate;
        std::vector<int> columns;
        int width;
    } knobs[] = { { s, { 108, 193 }, 85 }, { g, { 330, 417, 504 }, 87 }, { d, { 645, 732, 819 }, 87 } };
    for (const auto& k : knobs)
    {
        ASSERT_EQ (k.plate.knobCount, static_cast<int> (k.columns.size()));
        for (size_t i = 0; i < k.columns.size(); ++i)
        {
            EXPECT_EQ (k.plate.knobLabels[i], Rectangle<int> (k.columns[i], 598, k.width, 14));
            EXPECT_EQ (k.plate.knobSliders[i], Rectangle<int> (k.columns[i], 612, k.width, 94));
        }
    }
}

TEST (PanelLayout, EveryOrderKeepsEachPlatesWidth)
{
    const struct
    {
        int order;
        int spaceX, gateX, delayX;
    } orders[] = {
        { 0, 88, 310, 625 }, { 1, 88, 625, 310 }, { 2, 403, 88, 625 },
        { 3, 718, 88, 403 }, { 4, 403, 625, 88 }, { 5, 718, 403, 88 },
    };
    for (const auto& o : orders)
    {
        const auto row = L::layoutFxRow (fxRowArea, o.order);
        EXPECT_EQ (row[L::space].plate, Rectangle<int> (o.spaceX, 554, 210, 164)) << o.order;
        EXPECT_EQ (row[L::gate].plate, Rectangle<int> (o.gateX, 554, 303, 164)) << o.order;
        EXPECT_EQ (row[L::delay].plate, Rectangle<int> (o.delayX, 554, 303, 164)) << o.order;
        // The header follows its plate.
        EXPECT_EQ (row[L::space].header[1].getRight(), o.spaceX + 14 + 182) << o.order;
    }

    // A row too narrow for its contents: nothing has a negative size.
    const auto tiny = L::layoutFxRow ({ 0, 0, 120, 30 }, 0);
    for (const auto& plate : tiny)
    {
        EXPECT_GE (plate.plate.getWidth(), 0);
        EXPECT_GE (plate.well.getWidth(), 0);
        for (int i = 0; i < plate.headerCount; ++i)
            EXPECT_GE (plate.header[static_cast<size_t> (i)].getWidth(), 0);
        for (int i = 0; i < plate.knobCount; ++i)
        {
            EXPECT_GE (plate.knobLabels[static_cast<size_t> (i)].getWidth(), 0);
            EXPECT_GE (plate.knobSliders[static_cast<size_t> (i)].getHeight(), 0);
        }
    }
}

TEST (PanelLayout, GrabZonesAndTheOrderADragMakes)
{
    const auto row = L::layoutFxRow (fxRowArea, 0);
    const struct
    {
        int x, y, effect;
    } zones[] = {
        { 92, 558, L::space }, { 157, 591, L::space }, { 158, 591, -1 },       { 92, 592, -1 },  { 314, 558, L::gate },
        { 367, 580, L::gate }, { 368, 580, -1 },       { 629, 558, L::delay }, { 200, 650, -1 }, // a well
    };
    for (const auto& z : zones)
        EXPECT_EQ (L::grabZoneAt (row, { z.x, z.y }), z.effect) << z.x << ", " << z.y;

    const struct
    {
        int order, dragged, mouseX, expected;
    } drags[] = {
        { 0, L::space, 800, 3 }, // past both other centres: Gate, Delay, Space
        { 0, L::space, 500, 2 }, // past the Gate's centre only: Gate, Space, Delay
        { 0, L::space, 100, 0 }, // back where it was: no change
        { 0, L::delay, 100, 4 }, // to the front: Delay, Space, Gate
        { 0, L::gate, 900, 1 },  // to the end: Space, Delay, Gate
        { 0, L::gate, 461, 0 },  // just right of its own centre: still second
    };
    for (const auto& d : drags)
        EXPECT_EQ (L::orderAfterDrag (d.order, d.dragged, d.mouseX, row), d.expected)
            << d.order << " " << d.dragged << " " << d.mouseX;

    // From order 5 (Delay, Gate, Space), Space dragged to the far left makes Space, Delay, Gate.
    const auto reversed = L::layoutFxRow (fxRowArea, 5);
    EXPECT_EQ (L::orderAfterDrag (5, L::space, 90, reversed), 1);
}

TEST (PanelLayout, FixedAreasFitThePanelAndTheGrainKnobsSitUnderTheirBars)
{
    const Rectangle<int> panel (0, 0, L::baseWidth, L::baseHeight);
    for (const auto& area : { L::headerArea, L::captureArea, L::grainArea, L::fxRowArea, L::footerArea, L::inputMeter,
                              L::outputMeter, L::resetButton, L::gearButton })
        EXPECT_TRUE (panel.contains (area)) << area.toString();
    EXPECT_EQ (L::fxRowArea, fxRowArea);
    // Each knob's cell lies under the bar of its group: stretch to jitter, edge to spread, mix.
    const int groups[] = { 0, 0, 0, 2, 1, 1, 1, 1 };
    for (int k = 0; k < 8; ++k)
    {
        const auto& bar = L::groupBars[static_cast<size_t> (groups[k])];
        EXPECT_GE (L::grainKnobLabel (k).getX(), bar.getX()) << k;
        EXPECT_LE (L::grainKnobLabel (k).getRight(), bar.getRight()) << k;
        EXPECT_EQ (L::grainKnobSlider (k).getY(), L::grainKnobLabel (k).getBottom()) << k;
        EXPECT_LE (L::grainKnobSlider (k).getBottom(), L::grainWell.getBottom()) << k;
    }
}
