/*
 * gifEntry.cpp --
 *
 *	Entry points of the GIF plug-in (package orv::gif).
 */

#include "orvFrame.h"
#include "gif.h"

static Tk_PhotoImageFormat *const gifFormats[] = {&gifFormat, nullptr};

static const OrvPlugin gifPlugin = {
    "orv::gif",			/* package provided */
    gifFormats,			/* photo formats registered */
    nullptr,			/* no image type */
    nullptr			/* no library package */
};

ORV_PLUGIN_ENTRY(gif, gifPlugin)
