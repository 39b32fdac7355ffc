/*
 * Shows how much sound can be grabbed and turns a mouse drag into a file drag of the operating
 * system. A press arms one attempt, passing the threshold makes the file and hands it over, and
 * either the finished callback or the mouse release ends the dragging look. The file writer and
 * the drag itself are replaceable functions, so the mouse logic does not depend on either.
 */
#include "GrabHandle.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"

namespace ui
{
GrabHandle::~GrabHandle() = default;

void GrabHandle::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void GrabHandle::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void GrabHandle::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void GrabHandle::mouseDrag (const juce::MouseEvent& e)
{
    // One attempt per press, and only once there is something to grab.
    if (dragStarted || !isReady() || e.getDistanceFromDragStart() < dragThreshold || !makeFile)
        return;
    // Set before the file is made, so a failed attempt is not repeated with every further mouse
    // move; the next press arms it again.
    dragStarted = true;
    // Written before the drag begins, so whatever receives the drop gets a whole file.
    const auto file = makeFile();
    // An empty path means that there is no file to drag.
    if (file.getFullPathName().isEmpty())
        return;
    // Set before the hand-over, so the finished callback clears it whenever it runs.
    dragging = true;
    repaint();
    // The handle may be deleted while the drag is still under way; the safe pointer then yields
    // null and the callback does nothing.
    const juce::Component::SafePointer<GrabHandle> safe (this);
    if (!externalDrag (juce::StringArray (file.getFullPathName()), *this,
                       [safe]
                       {
                           if (auto* handle = safe.getComponent())
                           {
                               handle->dragging = false;
                               handle->repaint();
                           }
                       }))
    {
        // When no drag started, the finished callback cannot be relied on to clear the flag.
        dragging = false;
        repaint();
    }
}

void GrabHandle::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();
}

bool GrabHandle::performExternalDrag (const juce::StringArray& files, juce::Component& source,
                                      std::function<void()> finished)
{
    // Copies only: the file stays in the grab folder for the next drop.
    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &source, std::move (finished));
}

void GrabHandle::paint (juce::Graphics& g)
{
    const bool ready = isReady();
    const juce::Rectangle<float> area (0.5f, 1.0f, static_cast<float> (getWidth()) - 1.0f,
                                       static_cast<float> (getHeight()) - 2.0f);
    // Hover counts only when ready, so the handle does not light up while there is nothing to
    // drag.
    const auto face = drawButtonFace (g, area, 5.0f, theme, ready, ready && hover, dragging);

    const auto mark =
        !ready
            ? theme.textDim.withAlpha (static_cast<juce::uint8> (0x99))
            : (hover || dragging ? theme.accentLight : theme.accentBright).withAlpha (static_cast<juce::uint8> (0xe6));
    g.setColour (mark);
    const float cy = face.getCentreY();
    // Six grip dots, 2.2 wide, in two columns and three rows about the centre line. They end 15.6
    // from the left edge, clear of the text that starts at 22.
    for (const float column : { 10.0f, 14.5f })
        for (const float row : { -4.5f, 0.0f, 4.5f })
            g.fillEllipse (face.getX() + column - 1.1f, cy + row - 1.1f, 2.2f, 2.2f);

    const auto text = juce::Rectangle<float> (face.getX() + 22.0f, face.getY(), face.getRight() - (face.getX() + 22.0f),
                                              face.getHeight())
                          .toNearestInt();
    constexpr float textHeight = 10.0f;
    const float scale = pixelScaleOf (g);
    g.setFont (Fonts::caption (textHeight));
    g.setColour (legibleColour (mark, theme.text, textHeight, scale));
    g.drawText ("DRAG AUDIO", text, juce::Justification::centredLeft, false);
    // Below readySeconds no number is shown, so the display starts at 0.5 S.
    if (ready)
    {
        g.setColour (legibleColour (theme.textSecondary, theme.text, textHeight, scale));
        g.drawText (juce::String (secondsAvailable, 1) + " S", text.withTrimmedRight (8),
                    juce::Justification::centredRight, false);
    }
}
} // namespace ui
