/*
 * windowEntry.cpp --
 *
 *	Entry points of the window plug-in (package orv::window) and the
 *	registration record of its photo format.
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

static Tk_PhotoImageFormat *const windowFormats[] = {&windowFormat, nullptr};

static const OrvPlugin windowPlugin = {
    "orv::window",		/* package provided */
    windowFormats,		/* photo formats registered */
    nullptr,			/* no image type */
    nullptr,			/* no library package */
    nullptr			/* no header-facts command */
};

ORV_PLUGIN_ENTRY(window, windowPlugin)
