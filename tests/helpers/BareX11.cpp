#include "BareX11.h"

#include <X11/Xlib.h>

#include <initializer_list>

void createWindowManagerAtoms()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    XSync (display, False);
    // Kept open: a bare server forgets its atoms when its last client leaves.
    static const auto kept = display;
    (void)kept;
}

unsigned long selectionOwner (const char* selection)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;
    const auto owner = XGetSelectionOwner (display, XInternAtom (display, selection, False));
    XCloseDisplay (display);
    return owner;
}
