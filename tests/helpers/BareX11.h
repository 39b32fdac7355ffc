#pragma once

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
