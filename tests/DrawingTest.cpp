// The editor's theme, fonts and drawing primitives, checked at pixels whose
// colours the drawing rules fix.
#include "ui/Drawing.h"
#include "PluginProcessor.h"
#include "VoskAssets.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The default fill leaves alpha 0 everywhere, so a test can tell from a pixel's alpha alone
// whether anything was drawn there. With an opaque fill, tests compare against that colour
// instead.
juce::Image blank (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (fill);
    return image;
}

// The sizes are compared first: the loops run over a's bounds only, so a small image would
// otherwise equal a larger one that begins with the same pixels.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The ground without grain or pits: its gradient and its sheen.
juce::Image gradientAndSheen (int w, int h, const ui::Theme& theme)
{
    // The ground must go down before the sheen, which is translucent and blends with what is below
    // it. Size 2 x 2 compares this image with the real ground exactly, so any change to these
    // colours or stops has to be made in both places.
    auto image = blank (w, h);
    juce::Graphics g (image);
    const auto fw = static_cast<float> (w), fh = static_cast<float> (h);
    juce::ColourGradient ground (theme.groundTop, 0.0f, 0.0f, theme.groundBottom, 0.0f, fh, false);
    // A third stop 42 % of the way down: in an image 100 high the theme's background colour sits
    // at y = 42.
    ground.addColour (0.42, theme.background);
    g.setGradientFill (ground);
    g.fillAll();
    // A slanted band a fifth of the width across. At a width of 100 it spans x 30 to 50 at the top
    // and 8 to 28 at the bottom.
    juce::Path sheen;
    sheen.startNewSubPath (0.3f * fw, 0.0f);
    sheen.lineTo (0.5f * fw, 0.0f);
    sheen.lineTo (0.28f * fw, fh);
    sheen.lineTo (0.08f * fw, fh);
    sheen.closeSubPath();
    // Both gradient points share one x, so the white fades straight down the image, from alpha 8
    // of 255 to nothing, and does not follow the band's slant.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x08)),
                                             0.3f * fw, 0.0f, juce::Colours::white.withAlpha (0.0f), 0.3f * fw, fh,
                                             false));
    g.fillPath (sheen);
    return image;
}

// Whether a face draws a character with a glyph of its own rather than its
// missing-glyph box (the glyph a private-use character gets).
bool hasOwnGlyph (juce::Typeface& typeface, juce::juce_wchar c)
{
    // The test is by shape: a character whose outline equals the one for U+E000 counts as missing.
    // A space passes, since its empty outline differs from a box. If the box itself has no outline
    // there is nothing to compare with, and the answer is false.
    juce::Path missing, glyph;
    typeface.getOutlineForGlyph (0xe000, missing);
    typeface.getOutlineForGlyph (static_cast<int> (c), glyph);
    return !missing.isEmpty() && !(glyph == missing);
}

// Pads to four digits for failure messages: 0xb1 becomes "U+00B1".
juce::String hexName (juce::juce_wchar c)
{
    return "U+" + juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4).toUpperCase();
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}
} // namespace

TEST (Theme, TheDarkThemeHoldsEveryColour)
{
    const auto t = ui::darkTheme();
    EXPECT_TRUE (t.dark);
    // The top byte is alpha. Thus accentVeil, 0x6ba9662b, is the accent's a9662b at 107 of 255,
    // about 42 % opaque.
    const std::pair<juce::Colour, juce::uint32> colours[] = {
        { t.background, 0xff080c10 }, { t.groundTop, 0xff0d1318 },     { t.groundBottom, 0xff080b0e },
        { t.surface, 0xff172127 },    { t.well, 0xff05080b },          { t.glass, 0xff0d1318 },
        { t.glassDeep, 0xff0b1015 },  { t.edge, 0xff42515a },          { t.sheen, 0x16ffffff },
        { t.text, 0xffdde8ec },       { t.textSecondary, 0xff91a1aa }, { t.textDim, 0xff64747d },
        { t.thumb, 0xff1b262c },      { t.surfaceHigh, 0xff222d34 },   { t.amberDeep, 0xff5b391b },
        { t.amberPale, 0xfff1bb68 },  { t.amberMid, 0xffa9662b },      { t.amberGlint, 0xfff1bb68 },
        { t.accent, 0xffa9662b },     { t.accentBright, 0xffd8923e },  { t.litFace, 0xff2a1c0f },
        { t.onAccent, 0xff0b0905 },   { t.accentVeil, 0x6ba9662b },    { t.accentLight, 0xfff1bb68 },
        { t.amberBrown, 0xff8a5a2b }, { t.accentSoft, 0x4cd8923e },    { t.cool, 0xff3e9bb4 },
        { t.coolBright, 0xff72c5d8 }, { t.coolDeep, 0xff124454 },      { t.titleText, 0xffa7d7e5 },
        { t.coolPale, 0xffd8e8ec },   { t.meterLow, 0xff0c4c46 },      { t.meterMid, 0xff16816f },
        { t.meterHigh, 0xff4ab99a },  { t.meterHot, 0xffd89a3d },      { t.textShadow, 0x8c000000 },
    };
    // Ties the table to a fixed count, so an entry dropped by mistake fails here. Adding a colour
    // to the table means raising this number too.
    ASSERT_EQ (std::size (colours), 36u);
    for (const auto& [colour, argb] : colours)
        EXPECT_EQ (colour.getARGB(), argb) << std::hex << argb;
}

TEST (Fonts, EmbeddedResourcesAndTheirLookup)
{
    for (const auto* name : { "InterRegular_ttf", "InterMedium_ttf", "InterSemiBold_ttf" })
    {
        // Starts at a value that fails the size check below, in case the lookup returns data but
        // leaves the size unset.
        int size = -1;
        const char* data = VoskAssets::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        EXPECT_GT (size, 1000) << name;
        // The explicit length of 4 is needed because the signature contains zero bytes; a plain C
        // string would end at the first one.
        EXPECT_EQ (std::string (data, 4), std::string ("\0\1\0\0", 4)) << name << " is TrueType";
    }
    EXPECT_STREQ (VoskAssets::getNamedResourceOriginalFilename ("InterMedium_ttf"), "Inter-Medium.ttf");
    EXPECT_EQ (VoskAssets::getNamedResourceOriginalFilename ("nothing"), nullptr);
    // The cast gives the list one element type, const char*; a bare nullptr would not compile
    // beside the literals.
    for (const char* bad : { static_cast<const char*> (nullptr), "", "InterMedium", "interMedium_ttf" })
    {
        // Starts nonzero, so the zero expected below must have been written by the failed lookup.
        int size = 7;
        EXPECT_EQ (VoskAssets::getNamedResource (bad, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    // Every character the editor draws has a glyph of its own in each weight.
    const juce::String characters = juce::String (" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                                  "abcdefghijklmnopqrstuvwxyz{|}~") +
                                    juce::String (juce::CharPointer_UTF8 ("\xc2\xa9\xc2\xae\xc2\xb0\xc2\xb1\xc2\xb7"
                                                                          "\xe2\x80\x93\xe2\x80\x94\xe2\x80\xa6"
                                                                          "\xe2\x86\x91\xe2\x86\x92\xe2\x86\x93"));
    // 95 printable ASCII characters and 11 others. The length counts characters, not the two or
    // three UTF-8 bytes each of those 11 takes.
    ASSERT_EQ (characters.length(), 106);
    for (const auto& typeface : { ui::Fonts::regular(), ui::Fonts::medium(), ui::Fonts::semibold() })
    {
        ASSERT_NE (typeface, nullptr);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (characters, glyphs, offsets);
        // One glyph per character, so that index i below names the same character in both lists.
        ASSERT_EQ (glyphs.size(), 106);
        for (int i = 0; i < glyphs.size(); ++i)
        {
            EXPECT_GT (glyphs[i], 0) << hexName (characters[i]);
            EXPECT_TRUE (hasOwnGlyph (*typeface, characters[i])) << hexName (characters[i]);
        }
    }
    // The factor is a share of the font height: 0.14 at height 12 adds 1.68 between letters.
    EXPECT_EQ (ui::Fonts::caption (12.0f).getExtraKerningFactor(), 0.14f);
    EXPECT_EQ (ui::Fonts::body (12.0f).getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (ui::Fonts::value (15.0f).getHeight(), 15.0f);
    EXPECT_EQ (ui::Fonts::caption (12.0f).getTypefacePtr(), ui::Fonts::medium());
}

TEST (Drawing, BrushedGroundIsSeededAndSkipsGrainAndPitsOnTinyImages)
{
    const auto theme = ui::darkTheme();
    // At 9600 pixels this is far above the 400 limit below, so the comparison covers grain and
    // pits as well as the gradient.
    EXPECT_TRUE (sameImage (ui::makeBrushedGround (120, 80, theme), ui::makeBrushedGround (120, 80, theme)));

    // Fewer than 5 pixels: the gradient and the sheen alone.
    EXPECT_TRUE (sameImage (ui::makeBrushedGround (2, 2, theme), gradientAndSheen (2, 2, theme)));
    // Fewer than 400: one-pixel grains only, one per 5 pixels at most.
    for (const auto& [w, h] : { std::pair{ 3, 2 }, std::pair{ 19, 21 }, std::pair{ 1, 399 } })
    {
        const int changed =
            differingPixels (ui::makeBrushedGround (w, h, theme), gradientAndSheen (w, h, theme), { 0, 0, w, h });
        // Integer division: 3 x 2 allows 1 changed pixel, the two sizes of 399 pixels allow 79. It
        // is an upper bound because grains may share a pixel, while the next check proves that
        // some were drawn.
        EXPECT_LE (changed, w * h / 5) << w << " x " << h;
        EXPECT_GT (changed, 0) << w << " x " << h;
    }
}

TEST (Drawing, ButtonFacesAndFastenerSlots)
{
    const auto theme = ui::darkTheme();
    auto image = blank (60, 40);
    juce::Graphics g (image);
    const juce::Rectangle<float> area (10.0f, 10.0f, 40.0f, 20.0f);
    EXPECT_EQ (ui::drawButtonFace (g, area, 4.0f, theme, false, false, false), area);
    // The last flag is the pressed one. The returned face moves from y 10 to 11.2, and its bottom
    // edge from 30 to 31.2.
    EXPECT_EQ (ui::drawButtonFace (g, area, 4.0f, theme, true, true, true), area.translated (0.0f, 1.2f));

    // Pressed: no drop shadow below the face.
    auto pressed = blank (60, 40);
    // Each state gets its own transparent image, since the first one already holds two faces on
    // top of each other.
    juce::Graphics pg (pressed);
    ui::drawButtonFace (pg, area, 4.0f, theme, false, false, true);
    auto raised = blank (60, 40);
    juce::Graphics rg (raised);
    ui::drawButtonFace (rg, area, 4.0f, theme, false, false, false);
    // Row 31 would not do here, as the pressed face covers a fifth of it. The raised face ends at
    // 30, so alpha in row 31 can only come from its shadow.
    EXPECT_EQ (pressed.getPixelAt (30, 32).getAlpha(), 0); // below the pressed face (it ends at 31.2)
    EXPECT_GT (raised.getPixelAt (30, 31).getAlpha(), 0);  // the raised face's shadow reaches 31.6

    // The angle is the fraction of 0.37x + 0.61y times pi. For (10, 20) the sum is 15.9, giving
    // 0.9 pi; for (20, 10) it is 13.5, giving 0.5 pi. Half a turn is range enough, as a slot looks
    // the same after it.
    const struct
    {
        float x, y, angle;
    } slots[] = {
        { 0.0f, 0.0f, 0.0f },
        { 10.0f, 20.0f, std::fmod (0.37f * 10.0f + 0.61f * 20.0f, 1.0f) * juce::MathConstants<float>::pi },
        { 20.0f, 10.0f, std::fmod (0.37f * 20.0f + 0.61f * 10.0f, 1.0f) * juce::MathConstants<float>::pi },
    };
    for (const auto& s : slots)
        EXPECT_FLOAT_EQ (ui::fastenerSlotAngle (s.x, s.y), s.angle);
    EXPECT_NE (ui::fastenerSlotAngle (10.0f, 20.0f), ui::fastenerSlotAngle (20.0f, 10.0f));
}

TEST (Drawing, ScreensPlatesAndFastenersPaintWhereTheRulesSay)
{
    const auto theme = ui::darkTheme();
    auto image = blank (100, 60, theme.background);
    juce::Graphics g (image);
    ui::drawScreen (g, { 10.0f, 10.0f, 80.0f, 40.0f }, 6.0f, theme);
    // The glass in the middle: between glass darker 0.32 at its top and darker 0.16 at its bottom.
    const auto middle = image.getPixelAt (50, 30);
    // The glass has blue 24, and darker divides by one plus the amount, so the bounds are about 18
    // and 20.
    const auto top = theme.glass.darker (0.32f), bottom = theme.glass.darker (0.16f);
    EXPECT_GE (middle.getBlue(), std::min (top.getBlue(), bottom.getBlue()));
    EXPECT_LE (middle.getBlue(), std::max (top.getBlue(), bottom.getBlue()));
    // Tiny screens still draw without a negative glass.
    ui::drawScreen (g, { 1.0f, 1.0f, 3.0f, 3.0f }, 1.0f, theme);

    auto plate = blank (60, 60, theme.background);
    juce::Graphics pg (plate);
    ui::drawPlate (pg, { 10.0f, 10.0f, 40.0f, 40.0f }, 5.0f, theme, 0.5f);
    // Lift 0.5: the body runs from surface brighter 0.275 to surface darker 0.15.
    const auto centre = plate.getPixelAt (30, 30);
    // The + 1 and - 1 make the strict comparisons include the end colours. With a surface blue of
    // 39, the centre may be anything from 33 to 85.
    EXPECT_LT (centre.getBlue(), theme.surface.brighter (0.275f).getBlue() + 1);
    EXPECT_GT (centre.getBlue(), theme.surface.darker (0.15f).getBlue() - 1);

    auto screw = blank (20, 20, theme.background);
    juce::Graphics sg (screw);
    ui::drawFastener (sg, 10.0f, 10.0f, 6.0f, theme);
    EXPECT_NE (screw.getPixelAt (10, 6), theme.background); // the head covers the centre area
    EXPECT_EQ (screw.getPixelAt (0, 0), theme.background);  // nothing outside the recess
}

TEST (Fonts, EveryCharacterAParameterTextCanShowHasAGlyphInTheFacesThatDrawIt)
{
    // Knob values draw in the medium face, combo boxes and menus in the
    // regular one, the segmented selectors in capitals in the medium one.
    SolvarProcessor processor;
    std::set<juce::juce_wchar> characters;
    const auto add = [&characters] (const juce::String& text)
    {
        // The capitals are gathered too, because upper-casing can yield characters the plain text
        // lacks.
        for (const auto& form : { text, text.toUpperCase() })
            for (auto p = form.getCharPointer(); !p.isEmpty();)
                characters.insert (p.getAndAdvance());
    };
    for (auto* parameter : processor.getParameters())
    {
        // The range belongs to the ranged class, not to the base pointer the processor hands out;
        // the assertion stops the test before a null is used.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();
        // Every value the parameter can take, step by step.
        const auto steps =
            range.interval > 0.0f ? juce::roundToInt ((range.end - range.start) / range.interval) : 10000;
        // Both ends are included: a range of 0 to 1 in steps of 0.01 gives 100 steps and 101
        // values. A parameter without an interval is sampled at 10001 evenly spaced normalised
        // positions.
        for (int i = 0; i <= steps; ++i)
        {
            const float value = range.interval > 0.0f
                                    ? range.start + static_cast<float> (i) * range.interval
                                    : range.convertFrom0to1 (static_cast<float> (i) / static_cast<float> (steps));
            // Adding up float steps can land a hair past the end, hence the cap. getText takes a
            // normalised value, and the generous length limit keeps texts from being cut short.
            add (ranged->getText (ranged->convertTo0to1 (std::min (value, range.end)), 1024));
        }
    }
    // Also shows that texts were really gathered; with an empty set the loop below would pass
    // without checking anything.
    EXPECT_EQ (characters.count (0xb1), 1u) << "the pitch scatter's sign is among them";
    for (const auto& typeface : { ui::Fonts::regular(), ui::Fonts::medium() })
        for (const auto c : characters)
            EXPECT_TRUE (hasOwnGlyph (*typeface, c)) << hexName (c) << " in " << typeface->getStyle();
}
