/*
 * Talks to the X server directly, beside whatever connection the code under test has, to create
 * atoms, move the pointer, find windows by title and read pixels off the screen. Creating the
 * atoms and asking for a selection's owner each open a connection of their own. The pointer,
 * window and picture functions share the one from display(), whose first successful use also
 * installs an error handler for the whole process. A window area found by title can be handed
 * straight to the screenshot, since both use root window coordinates.
 */
#include "BareX11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>

#include <initializer_list>

void createWindowManagerAtoms()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    // False for only-if-exists makes the server create a name it does not know yet; True would
    // merely look it up.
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

namespace
{
// Set when display() installs its own handler, so that errors not meant for it still reach the one
// before.
XErrorHandler previousHandler = nullptr;

// Another process's window can go between any two requests about it (an
// application replacing its window while it starts): that is no error here.
int tolerateVanishedWindows (Display* d, XErrorEvent* error)
{
    // Returning lets the Xlib call report failure through its result, which the callers check.
    // Xlib's default handler would end the process. The handler is shared by all connections in
    // the process, so errors from others can arrive here too.
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch)
        return 0;
    return previousHandler != nullptr ? previousHandler (d, error) : 0;
}

// One connection for the pointer and the pictures, kept for the process.
Display* display()
{
    // Opened on first use and never again: if there was no display then, later calls get null as
    // well.
    static Display* const d = []
    {
        auto* opened = XOpenDisplay (nullptr);
        if (opened != nullptr)
            previousHandler = XSetErrorHandler (tolerateVanishedWindows);
        return opened;
    }();
    return d;
}

// A text property of any type (JUCE writes its titles as UTF8_STRING, which
// XFetchName does not read).
std::string textProperty (Display* d, Window w, const char* property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes and a longer title is cut.
    // Format 8 means count is in bytes, as assign needs.
    if (XGetWindowProperty (d, w, XInternAtom (d, property, False), 0, 1024, False, AnyPropertyType, &type, &format,
                            &count, &after, &data) == Success &&
        data != nullptr && format == 8)
        text.assign (reinterpret_cast<const char*> (data), count);
    // Xlib allocates the buffer even when the format is not the one wanted, so it is freed outside
    // the test above.
    if (data != nullptr)
        XFree (data);
    return text;
}

std::string titleOf (Display* d, Window w)
{
    const auto title = textProperty (d, w, "_NET_WM_NAME");
    return title.empty() ? textProperty (d, w, "WM_NAME") : title;
}

// Searches depth first, a window before its children, and stops at the first match. A window with
// the right title that is not viewable is passed over, but its children are still searched.
bool findWindow (Display* d, Window w, const char* name, Window& found)
{
    if (titleOf (d, w) == name)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (d, w, &attributes) != 0 && attributes.map_state == IsViewable)
        {
            found = w;
            return true;
        }
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Zero means the tree could not be read, for example because the window has just gone; the
    // search goes on with its siblings.
    if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
        return false;
    bool result = false;
    for (unsigned int i = 0; i < count && !result; ++i)
        result = findWindow (d, children[i], name, found);
    if (children != nullptr)
        XFree (children);
    return result;
}
} // namespace

void pointerMoveTo (int x, int y)
{
    if (auto* d = display())
    {
        // Screen -1 means the one the pointer is on. XSync then waits until the server has handled
        // the request, though the window's program may not have seen the event yet.
        XTestFakeMotionEvent (d, -1, x, y, CurrentTime);
        XSync (d, False);
    }
}

void pointerButton (bool down)
{
    if (auto* d = display())
    {
        XTestFakeButtonEvent (d, 1, down ? True : False, CurrentTime);
        XSync (d, False);
    }
}

void pointerClickAt (int x, int y)
{
    // The move comes first because a button event carries no position: it lands wherever the
    // pointer is.
    pointerMoveTo (x, y);
    pointerButton (true);
    pointerButton (false);
}

ScreenArea windowOnScreen (const std::string& name)
{
    auto* d = display();
    Window w = 0;
    if (d == nullptr || !findWindow (d, DefaultRootWindow (d), name.c_str(), w))
        return {};
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the window's own corner gives the place on the screen: at (4, 24) in a
    // frame at (100, 50) it is (104, 74).
    if (XGetWindowAttributes (d, w, &attributes) == 0 ||
        XTranslateCoordinates (d, w, DefaultRootWindow (d), 0, 0, &x, &y, &child) == 0)
        return {};
    return { x, y, attributes.width, attributes.height };
}

ScreenPicture screenshot (ScreenArea area)
{
    auto* d = display();
    if (d == nullptr || area.isEmpty())
        return {};
    // Taken from the root window, so the picture shows what is on the screen there, including
    // other windows that cover the area.
    XImage* shot = XGetImage (d, DefaultRootWindow (d), area.x, area.y, static_cast<unsigned int> (area.width),
                              static_cast<unsigned int> (area.height), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};
    ScreenPicture picture{ area.width, area.height, {} };
    picture.rgb.reserve (static_cast<size_t> (area.width) * static_cast<size_t> (area.height));
    // Rows on the outside, so pixel (x, y) is at y * width + x: in a picture 100 wide, (5, 2) is
    // entry 205.
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            picture.rgb.push_back (static_cast<uint32_t> (XGetPixel (shot, x, y) & 0xffffff));
    XDestroyImage (shot);
    return picture;
}
