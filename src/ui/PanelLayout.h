#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the main panel puts things. The panel is always laid out at its base
// size; window sizes are a transform on top. Pure functions and constants,
// so the geometry is tested from tables.
namespace ui::layout
{
constexpr int baseWidth = 1016;
constexpr int baseHeight = 780;

constexpr int space = 0, gate = 1, delay = 2; // the effects, as the order table numbers them

using Box = juce::Rectangle<int>;

// The fixed areas of the panel.
inline const Box headerArea{ 22, 22, 972, 86 };
inline const Box titleArea{ 44, 34, 420, 62 };
inline const Box captureArea{ 88, 116, 840, 222 };
inline const Box scopeArea{ 110, 164, 796, 160 };
inline const Box grainArea{ 88, 350, 840, 192 };
inline const Box grainWell{ 104, 392, 808, 142 };
inline const std::array<Box, 3> groupBars{ { { 112, 396, 285, 22 }, { 413, 396, 380, 22 }, { 809, 396, 95, 22 } } };
inline const Box fxRowArea{ 88, 554, 840, 164 };
inline const Box footerArea{ 22, 726, 972, 32 };
constexpr int captureDividerX = 712;
constexpr std::array<int, 2> grainDividers{ 405, 801 };

// A plate's bounds: its area and the shadows its drawing casts to the sides
// and below; a lifted effect plate's reach more, and above too.
inline Box withShadow (Box area) noexcept
{
    return { area.getX() - 4, area.getY() - 1, area.getWidth() + 8, area.getHeight() + 8 };
}
inline Box withLift (Box area) noexcept
{
    return { area.getX() - 6, area.getY() - 6, area.getWidth() + 12, area.getHeight() + 16 };
}

// The fixed controls.
inline const Box helpButton{ 922, 34, 22, 22 };
inline const Box gearButton{ 950, 34, 22, 22 };
// Between the title block and the help button: the bar's row, then its message line.
inline const Box presetBar{ 488, 40, 412, 58 };
inline const Box triggerSelector{ 178, 129, 140, 24 };
inline const Box barsSelector{ 328, 129, 190, 24 };
inline const Box captureButton{ 722, 126, 190, 30 };
inline const Box modeSelector{ 188, 360, 170, 24 };
inline const Box textureSelector{ 366, 360, 130, 24 };
inline const Box reverseButton{ 518, 360, 82, 24 };
inline const Box freezeButton{ 608, 360, 82, 24 };
inline const Box syncButton{ 698, 360, 82, 24 };
inline const Box autoLevelButton{ 794, 360, 110, 24 };
inline const Box inputMeter{ 22, 116, 54, 498 };
inline const Box outputMeter{ 940, 116, 54, 498 };
inline const Box inGainLabel{ 22, 614, 54, 14 };
inline const Box inGainSlider{ 22, 628, 54, 90 };
inline const Box outGainLabel{ 940, 614, 54, 14 };
inline const Box outGainSlider{ 940, 628, 54, 90 };
inline const Box grabHandle{ 34, 731, 150, 22 };
inline const Box grabSecondsSelector{ 190, 731, 120, 22 };
inline const Box resetButton{ 812, 731, 170, 22 };

// The grain knobs' columns, in the order stretch, grain, jitter, mix, edge,
// scatter, pitch scatter, spread: labels 14 high at y 414, sliders 102 high at y 428.
constexpr std::array<int, 8> grainKnobX{ 112, 207, 302, 809, 413, 508, 603, 698 };
constexpr int grainKnobWidth = 95;
inline Box grainKnobLabel (int knob) noexcept
{
    return { grainKnobX[static_cast<size_t> (knob)], 414, grainKnobWidth, 14 };
}
inline Box grainKnobSlider (int knob) noexcept
{
    return { grainKnobX[static_cast<size_t> (knob)], 428, grainKnobWidth, 102 };
}

// One effect plate and what sits on it.
struct FxPlate
{
    juce::Rectangle<int> plate, well;
    // Header controls from left to right: Space: type box, power; Gate: previous,
    // pattern box, next, power; Delay: time box, ping-pong, power.
    std::array<juce::Rectangle<int>, 4> header{};
    int headerCount = 0;
    // Knob cells from left to right: Space reverb, diffuse; Gate length, depth,
    // edge; Delay feedback, tone, mix.
    std::array<juce::Rectangle<int>, 3> knobLabels{}, knobSliders{};
    int knobCount = 0;
};

// The three plates, indexed by effect wherever each stands in the row.
using FxRow = std::array<FxPlate, 3>;

// Places the plates of an effect order (a row of the order table) in the row area.
FxRow layoutFxRow (juce::Rectangle<int> rowArea, int fxOrder);

// The part of a plate whose title can be grabbed to drag the plate.
juce::Rectangle<int> grabZone (int effect, juce::Rectangle<int> plate) noexcept;

// The effect whose grab zone holds p, tried Space, Gate, Delay; -1 for none.
int grabZoneAt (const FxRow& row, juce::Point<int> p) noexcept;

// The order row after dragging an effect to mouse x: it goes before every
// other plate whose centre lies right of the mouse, the others keep their order.
int orderAfterDrag (int fxOrder, int dragged, int mouseX, const FxRow& row) noexcept;
} // namespace ui::layout
