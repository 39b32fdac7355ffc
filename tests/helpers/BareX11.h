#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Under a bare X server (Xvfb without a window manager) the window-manager
// atoms exist only once some client has created them. JUCE 7 looks them up
// without creating them and then sets a window property with atom 0, which
// kills the process with BadAtom. Creating them first makes a bare server
// look like a desktop. The connection stays open for the life of the process,
// because a bare server forgets its atoms when its last client leaves. Does
// nothing without a display.
void createWindowManagerAtoms();

// The window that owns an X selection (0 for none, or without a display).
unsigned long selectionOwner (const char* selection);

// What a user's pointer does, through the XTest extension: it reaches
// windows the way a real mouse does, pointer grabs included.
void pointerMoveTo (int x, int y);
void pointerButton (bool down);
void pointerClickAt (int x, int y);

struct ScreenArea
{
    int x = 0, y = 0, width = 0, height = 0;
    bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
};

// The viewable window whose title is name, where it is on the screen; empty
// when there is none.
ScreenArea windowOnScreen (const std::string& name);

// A picture of part of the screen: 0xRRGGBB per pixel, row by row.
struct ScreenPicture
{
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
};
ScreenPicture screenshot (ScreenArea area);
