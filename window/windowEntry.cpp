/*
 * windowEntry.cpp --
 *
 *	The window plug-in (package orv::window): the photo format "window",
 *	whose procedures (windowRead.cpp) take a window's path name where
 *	the others take data.
 */

#include "orvFrame.h"
#include "window.h"

Tk_PhotoImageFormat windowFormat = {
    (char *) "window",
    WindowFileMatch, WindowStringMatch,
    WindowFileRead, WindowStringRead,
    WindowFileWrite, WindowStringWrite,
    nullptr
};

ORV_PLUGIN(window, nullptr, nullptr, ORV_FORMAT_RECORD(windowFormat))
