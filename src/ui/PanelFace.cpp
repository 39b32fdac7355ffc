// The panel's side of the layout and the drawing: it places the plates from
// the layout tables, runs the reordering gesture, and keeps the face, the
// image of the ground, the frame and every plate's layer.
#include "SolvarPanel.h"

#include "Parameters.h"
#include "ui/Drawing.h"
#include "ui/PanelLayout.h"
#include "ui/PlateFaces.h"

#include "dsp/FxOrder.h"

namespace
{
// The lifted plate reaches 5 pixels out and 9 below its bottom.
constexpr int dragRepaintMargin = 10;
constexpr float frameWidth = 11.0f;

void drawFrame (juce::Graphics& g, int width, int height, const ui::Theme& theme)
{
    const auto W = static_cast<float> (width), H = static_cast<float> (height);
    const float top = std::min (H, frameWidth);
    const float bottom = std::min (H - top, frameWidth);
    const float side = std::min (W, frameWidth);
    const auto bright = theme.surface.brighter (theme.pick (0.34f, 0.04f));
    const auto brightest = theme.surface.brighter (theme.pick (0.85f, 0.12f));
    const auto darkened = theme.surface.darker (theme.pick (0.35f, 0.14f));

    g.setGradientFill (juce::ColourGradient (brightest, 0.0f, 0.0f, bright, 0.0f, top, false));
    g.fillRect (0.0f, 0.0f, W, top);
    g.setGradientFill (juce::ColourGradient (darkened, 0.0f, H - bottom, bright, 0.0f, H, false));
    g.fillRect (0.0f, H - bottom, W, bottom);
    const float sideHeight = H - top - bottom;
    g.setGradientFill (juce::ColourGradient (bright, 0.0f, 0.0f, darkened, side, 0.0f, false));
    g.fillRect (0.0f, top, side, sideHeight);
    g.setGradientFill (juce::ColourGradient (darkened, W - side, 0.0f, bright, W, 0.0f, false));
    g.fillRect (W - side, top, side, sideHeight);

    g.setColour (ui::white (theme.pick<juce::uint8> (0x1a, 0x8c)));
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, W - 1.0f, H - 1.0f), 1.0f);
    g.setColour (ui::black (theme.pick<juce::uint8> (0xb2, 0x38)));
    g.drawLine (11.0f, 10.5f, W - 11.0f, 10.5f, 1.4f);
    g.drawLine (10.5f, 11.0f, 10.5f, H - 11.0f, 1.4f);
    g.setColour (ui::white (theme.pick<juce::uint8> (0x12, 0x73)));
    g.drawLine (11.0f, H - 10.5f, W - 11.0f, H - 10.5f, 1.0f);
    g.drawLine (W - 10.5f, 11.0f, W - 10.5f, H - 11.0f, 1.0f);
    ui::faces::drawScrews (g, { 0.0f, 0.0f, W, H }, 5.5f, 3.6f, theme);
}

} // namespace

void SolvarPanel::resized()
{
    namespace L = ui::layout;
    if (!getLocalBounds().isEmpty())
        ground = ui::makeBrushedGround (getWidth(), getHeight(), theme);
    face = {};
    if (aboutPanel.isVisible())
        aboutPanel.setBounds (getLocalBounds());

    header.setBounds (L::withShadow (L::headerArea));
    capture.setBounds (L::withShadow (L::captureArea));
    stretch.setBounds (L::withShadow (L::grainArea));
    footer.setBounds (L::withShadow (L::footerArea));
    inputColumn.setBounds (ui::MeterColumn::area (ui::LevelMeter::Side::input));
    outputColumn.setBounds (ui::MeterColumn::area (ui::LevelMeter::Side::output));
    layoutFxRow();
    for (auto* column : { &inputColumn, &outputColumn })
        column->setGround (ground);
}

void SolvarPanel::layoutFxRow()
{
    const auto row = ui::layout::layoutFxRow (ui::layout::fxRowArea, fxOrder);
    for (size_t e = 0; e < effects.size(); ++e)
        effects[e]->setLayout (row[e]);
    // The marks between the plates follow the order.
    faceChanged (fxRowRepaintArea());
}

juce::Rectangle<int> SolvarPanel::fxRowRepaintArea() const
{
    return ui::layout::fxRowArea.expanded (dragRepaintMargin).getIntersection (getLocalBounds());
}

int SolvarPanel::grabZoneAt (juce::Point<int> p) const
{
    ui::layout::FxRow row;
    for (size_t e = 0; e < effects.size(); ++e)
        row[e].plate = effects[e]->plateArea();
    return ui::layout::grabZoneAt (row, p);
}

void SolvarPanel::setDragged (int dragged)
{
    draggedFx = dragged;
    for (size_t e = 0; e < effects.size(); ++e)
        effects[e]->setLifted (static_cast<int> (e) == dragged);
    faceChanged (fxRowRepaintArea());
}

void SolvarPanel::mouseMove (const juce::MouseEvent& e)
{
    const bool overZone = grabZoneAt (e.getPosition()) >= 0;
    setMouseCursor (overZone ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void SolvarPanel::mouseDown (const juce::MouseEvent& e)
{
    const int hit = grabZoneAt (e.getPosition());
    if (hit < 0)
        return;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setDragged (hit);
}

void SolvarPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedFx < 0)
        return;
    ui::layout::FxRow row;
    for (size_t i = 0; i < effects.size(); ++i)
        row[i].plate = effects[i]->plateArea();
    const int order = ui::layout::orderAfterDrag (fxOrder, draggedFx, e.getPosition().x, row);
    if (order == fxOrder)
        return;
    // One gesture per new order, so the host records each order once.
    ui::controls::setInGesture (tree, ids::fxOrder, static_cast<float> (order));
    fxOrder = order;
    layoutFxRow();
}

void SolvarPanel::mouseUp (const juce::MouseEvent&)
{
    if (draggedFx < 0)
        return;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    setDragged (-1);
}

void SolvarPanel::faceChanged (juce::Rectangle<int> area)
{
    staleFace.addWithoutMerging (area);
    repaint (area.getIntersection (getLocalBounds()));
}

void SolvarPanel::drawOrderMarks (juce::Graphics& g)
{
    const auto& order = solvar::fxOrders[static_cast<size_t> (std::clamp (fxOrder, 0, 5))];
    for (size_t i = 0; i + 1 < order.size(); ++i)
    {
        const auto left = effects[static_cast<size_t> (order[i])]->plateArea();
        const auto right = effects[static_cast<size_t> (order[i + 1])]->plateArea();
        const auto x = static_cast<float> (left.getRight() + right.getX()) / 2.0f;
        const auto y = static_cast<float> (left.getY() + left.getHeight() / 2);
        juce::Path chevron;
        chevron.startNewSubPath (x - 2.0f, y - 6.0f);
        chevron.lineTo (x + 2.5f, y);
        chevron.lineTo (x - 2.0f, y + 6.0f);
        g.setColour (theme.accentLight.withAlpha (static_cast<juce::uint8> (0xd9)));
        g.strokePath (chevron,
                      juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void SolvarPanel::drawFace (juce::Rectangle<int> deviceArea)
{
    // The renderer clamps the shapes that cross a clip's sides into its outer
    // pixels, so the area is drawn with a margin whose old pixels are put back:
    // inside, every pixel comes out as a drawing of the whole face makes it.
    const auto faceBounds = face.getBounds();
    const auto padded = deviceArea.expanded (2).getIntersection (faceBounds);
    const auto margin = padded == deviceArea ? juce::Image() : face.getClippedImage (padded).createCopy();
    {
        juce::Graphics g (face);
        // Clipped in whole device pixels, before the scale; the floor is copied, not drawn again.
        g.reduceClipRegion (padded);
        g.drawImageAt (floor, 0, 0);
        g.addTransform (juce::AffineTransform::scale (faceScale));

        const auto area = padded.toFloat().transformedBy (juce::AffineTransform::scale (1.0f / faceScale));
        const auto order = layerOrder();
        for (size_t i = 0; i < order.size(); ++i)
        {
            if (order[i]->getBounds().toFloat().intersects (area))
                order[i]->drawLayer (g);
            // The marks between the effects lie over the plates' shadows.
            if (i == 5)
                drawOrderMarks (g);
        }
    }
    if (margin.isValid())
    {
        juce::Graphics g (face);
        g.reduceClipRegion (padded);
        g.excludeClipRegion (deviceArea);
        g.drawImageAt (margin, padded.getX(), padded.getY());
    }
}

void SolvarPanel::paint (juce::Graphics& g)
{
    // The face changes only with a plate's layer or the pixel scale: it is
    // kept as an image at the context's own pixel scale and composited.
    const float scale = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.01f);
    const juce::Rectangle<int> whole (std::max (1, juce::roundToInt (static_cast<float> (getWidth()) * scale)),
                                      std::max (1, juce::roundToInt (static_cast<float> (getHeight()) * scale)));
    if (!face.isValid() || scale != faceScale)
    {
        floor = juce::Image (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), false);
        {
            juce::Graphics fg (floor);
            fg.addTransform (juce::AffineTransform::scale (scale));
            fg.fillAll (theme.background);
            if (ground.isValid() && ground.getBounds() == getLocalBounds())
                fg.drawImageAt (ground, 0, 0);
            drawFrame (fg, getWidth(), getHeight(), theme);
        }
        face = juce::Image (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), false);
        faceScale = scale;
        staleFace.clear();
        drawFace (whole);
    }
    else if (!staleFace.isEmpty())
    {
        // Each changed area, in whole device pixels and one more for the rounding of the scale.
        juce::RectangleList<int> device;
        for (const auto& r : staleFace)
            device.add (r.toFloat()
                            .transformedBy (juce::AffineTransform::scale (scale))
                            .getSmallestIntegerContainer()
                            .expanded (1)
                            .getIntersection (whole));
        staleFace.clear();
        for (const auto& r : device)
            drawFace (r);
    }
    // Under an opaque control the face would be drawn over at once.
    const auto clip = g.getClipBounds();
    for (auto* plate : plates())
        plate->excludeOpaqueControls (g, clip);
    for (auto* column : { &inputColumn, &outputColumn })
        column->excludeOpaqueControls (g, clip);
    g.drawImageTransformed (face, juce::AffineTransform::scale (1.0f / scale));
}
