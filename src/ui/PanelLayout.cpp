/*
 * Computes the rectangles of the three effect plates and their controls, and turns a mouse
 * position into a grabbed effect or a new order. layoutFxRow walks the order from left to right
 * but stores each plate under its effect's number, so callers index the row by effect, not by
 * position. It hands each plate's inner box to layoutHeader and layoutKnobs, which share out the
 * widths through a Budget. grabZoneAt and orderAfterDrag read only the plate rectangles of a row,
 * so a caller may fill in just those. Nothing is kept between calls.
 */
#include "PanelLayout.h"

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
    // The order of the calls is the priority when space runs out: title and power switch come
    // first, and the box gets what is left at the end. With iw 182 for Space, 56, 44 and 8 are
    // taken and the box is 74 wide.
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
        // With iw 275 the title, switch, arrows and gaps take 152, so the pattern box is 123 wide,
        // from x + 72 to x + 195.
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
    // The division drops the remainder, which stays free at the right: a plate 303 wide has a span
    // of 263, three columns of 87 and 2 pixels over.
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
    // The three widths add up to w - 24, which is the row less its two gaps. For w = 840, c is 102
    // and the widths are 210, 303 and 303.
    const std::array<int, 3> widths{ 2 * c + 6, 3 * c - 3, w - 5 * c - 27 };

    FxRow row;
    int x = r.getX(), remaining = w;
    for (const int effect : solvar::fxOrders[static_cast<size_t> (std::clamp (fxOrder, 0, 5))])
    {
        auto& p = row[static_cast<size_t> (effect)];
        const int pw = std::max (0, std::min (remaining, widths[static_cast<size_t> (effect)]));
        p.plate = { x, r.getY(), pw, h };
        // After the last plate nothing remains, so its gap is 0.
        const int gap = std::min (remaining - pw, plateGap);
        x += pw + gap;
        remaining -= pw + gap;

        const int iw = std::max (pw - 2 * inset, 0);
        const int hh = std::min (std::max (h - 20, 0), headerHeight);
        // For h = 164 the header is 24, this gap 6 and wh 114. Below a height of 20 the gap turns
        // negative, which keeps wh at 0.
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
    // These are the title widths of layoutHeader, 44 and 56, plus the inset of 14, so the zone
    // ends where the first header control begins.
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
        // Dragging Space from the order Space, Gate, Delay to x = 500 passes Gate's centre at 461
        // but not Delay's at 776, so "before" is 1 and the result is Gate, Space, Delay.
        if (plate.getX() + plate.getWidth() / 2 < mouseX)
            ++before;
        order[static_cast<size_t> (n++)] = effect;
    }
    // The others keep their order; the dragged one goes in at "before".
    for (int i = 2; i > before; --i)
        order[static_cast<size_t> (i)] = order[static_cast<size_t> (i - 1)];
    // The dragged effect must be one of those in the order. Otherwise nothing is skipped above and
    // "before" could reach 3, past the end of the array.
    order[static_cast<size_t> (before)] = dragged;
    for (int r = 0; r < 6; ++r)
        if (solvar::fxOrders[static_cast<size_t> (r)] == order)
            return r;
    return fxOrder;
}
} // namespace ui::layout
