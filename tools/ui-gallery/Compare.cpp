// Compares two folders of gallery pictures exactly, pixel for pixel.
#include "PanelPictures.h"

#include <cstdio>

namespace gallery
{
namespace
{
// A missing file gives a null image, which the caller recognises with isValid.
juce::Image load (const juce::File& file)
{
    return file.existsAsFile() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
}

// The number of differing pixels and the smallest rectangle holding them.
struct Difference
{
    int pixels = 0, largest = 0; // the largest difference in one channel
    juce::Rectangle<int> area;
};

// Both images must have the same size: the loops run over a's width and height and read b at the
// same places.
Difference difference (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y); ca.getARGB() != cb.getARGB())
            {
                for (const auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
                    d.largest = std::max (d.largest, std::abs ((ca.*channel)() - (cb.*channel)()));
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // The first differing pixel starts the area and later ones stretch it: (3, 4) and
                // (10, 6) give a rectangle at (3, 4), 8 wide and 3 high.
                d.area = d.pixels++ == 0 ? pixel : d.area.getUnion (pixel);
            }
    return d;
}
} // namespace

// Walks the names in before, without subfolders, so a picture found only in after is not reported.
bool compareFolders (const juce::File& before, const juce::File& after)
{
    int compared = 0, differing = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (before, false, "*.png"))
    {
        const auto name = entry.getFile().getFileName();
        const auto a = load (entry.getFile());
        const auto b = load (after.getChildFile (name));
        ++compared;
        // This has to come ahead of difference(), which relies on equal sizes.
        if (!b.isValid() || a.getBounds() != b.getBounds())
        {
            std::printf ("%s: missing or of another size\n", name.toRawUTF8());
            ++differing;
            continue;
        }
        const auto d = difference (a, b);
        if (d.pixels > 0)
        {
            std::printf ("%s: %d pixels differ in %s, by up to %d\n", name.toRawUTF8(), d.pixels,
                         d.area.toString().toRawUTF8(), d.largest);
            ++differing;
        }
    }
    std::printf ("%d pictures compared, %d differ\n", compared, differing);
    // A folder without pictures counts as a failure, so a mistyped path cannot pass for a match.
    return compared > 0 && differing == 0;
}
} // namespace gallery
