/*
 * Tests the X display by opening a connection and closing it at once.
 */
#include "Display.h"

#include <X11/Xlib.h>

bool XDisplayAnswers() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}
