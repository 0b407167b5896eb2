/*
 * xpmEntry.cpp --
 *
 *	Entry points of the XPM plug-in (package orv::xpm).
 */

#include "orvFrame.h"
#include "xpm.h"

static Tk_PhotoImageFormat *const xpmFormats[] = {&xpmFormat, nullptr};

static const OrvPlugin xpmPlugin = {
    "orv::xpm",			/* package provided */
    xpmFormats,			/* photo formats registered */
    nullptr,			/* no image type */
    nullptr			/* no library package */
};

ORV_PLUGIN_ENTRY(xpm, xpmPlugin)
