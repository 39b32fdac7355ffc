/*
 * Fills a Theme with the dark palette, written as 0xAARRGGBB, and returns it by value, so a
 * component that holds a copy sees a later change only when it is given a new one.
 */
#include "Theme.h"

namespace ui
{
Theme darkTheme()
{
    Theme t;
    // Makes pick() return its first argument, the dark value.
    t.dark = true;
    t.background = juce::Colour (0xff080c10);
    t.groundTop = juce::Colour (0xff0d1318);
    t.groundBottom = juce::Colour (0xff080b0e);
    t.surface = juce::Colour (0xff172127);
    t.well = juce::Colour (0xff05080b);
    t.glass = juce::Colour (0xff0d1318);
    t.glassDeep = juce::Colour (0xff0b1015);
    t.edge = juce::Colour (0xff42515a);
    // Alpha 0x16 is 22 of 255, about 9 percent white.
    t.sheen = juce::Colour (0x16ffffff);
    t.text = juce::Colour (0xffdde8ec);
    t.textSecondary = juce::Colour (0xff91a1aa);
    t.textDim = juce::Colour (0xff64747d);
    t.thumb = juce::Colour (0xff1b262c);
    t.surfaceHigh = juce::Colour (0xff222d34);
    t.amberDeep = juce::Colour (0xff5b391b);
    t.amberPale = juce::Colour (0xfff1bb68);
    t.amberMid = juce::Colour (0xffa9662b);
    t.amberGlint = juce::Colour (0xfff1bb68);
    t.accent = juce::Colour (0xffa9662b);
    t.accentBright = juce::Colour (0xffd8923e);
    t.litFace = juce::Colour (0xff2a1c0f);
    t.onAccent = juce::Colour (0xff0b0905);
    // The accent's own RGB at alpha 0x6b, about 42 percent; a new accent has to be repeated here.
    t.accentVeil = juce::Colour (0x6ba9662b);
    t.accentLight = juce::Colour (0xfff1bb68);
    t.amberBrown = juce::Colour (0xff8a5a2b);
    // The RGB of accentBright at alpha 0x4c, about 30 percent.
    t.accentSoft = juce::Colour (0x4cd8923e);
    t.cool = juce::Colour (0xff3e9bb4);
    t.coolBright = juce::Colour (0xff72c5d8);
    t.coolDeep = juce::Colour (0xff124454);
    t.titleText = juce::Colour (0xffa7d7e5);
    t.coolPale = juce::Colour (0xffd8e8ec);
    t.meterLow = juce::Colour (0xff0c4c46);
    t.meterMid = juce::Colour (0xff16816f);
    t.meterHigh = juce::Colour (0xff4ab99a);
    t.meterHot = juce::Colour (0xffd89a3d);
    t.textShadow = juce::Colour (0x8c000000);
    return t;
}
} // namespace ui
