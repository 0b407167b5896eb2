/*
 * xbmEntry.cpp --
 *
 *	Entry points of the XBM plug-in (package orv::xbm).
 */

#include "orvFrame.h"
#include "xbm.h"

static Tk_PhotoImageFormat *const xbmFormats[] = {&xbmFormat, nullptr};

static const OrvPlugin xbmPlugin = {
    "orv::xbm",			/* package provided */
    xbmFormats,			/* photo formats registered */
    nullptr,			/* no image type */
    nullptr			/* no library package */
};

ORV_PLUGIN_ENTRY(xbm, xbmPlugin)
