/*
 * Loads the embedded typefaces by resource name and derives the editor's sized fonts from them.
 */
#include "Fonts.h"

#include "VoskAssets.h"

namespace ui
{
namespace
{
constexpr float captionKerning = 0.14f;

// getNamedResource fills in size along with the pointer. An unknown name stops at the assertion in
// debug builds.
juce::Typeface::Ptr fromAsset (const char* name)
{
    int size = 0;
    const char* data = VoskAssets::getNamedResource (name, size);
    jassert (data != nullptr);
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}
} // namespace

juce::Typeface::Ptr Fonts::regular()
{
    // A function-local static: the typeface is created on the first call and shared by later ones.
    static const auto typeface = fromAsset ("InterRegular_ttf");
    return typeface;
}

juce::Typeface::Ptr Fonts::medium()
{
    static const auto typeface = fromAsset ("InterMedium_ttf");
    return typeface;
}

juce::Typeface::Ptr Fonts::semibold()
{
    static const auto typeface = fromAsset ("InterSemiBold_ttf");
    return typeface;
}

juce::Font Fonts::caption (float height)
{
    return juce::Font (medium()).withHeight (height).withExtraKerningFactor (captionKerning);
}

juce::Font Fonts::body (float height)
{
    return juce::Font (regular()).withHeight (height);
}

juce::Font Fonts::value (float height)
{
    return juce::Font (medium()).withHeight (height);
}
} // namespace ui
