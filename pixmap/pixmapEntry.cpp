/*
 * pixmapEntry.cpp --
 *
 *	Entry points of the pixmap plug-in (package orv::pixmap): the image
 *	type "pixmap", registered once in every thread that loads it.
 */

#include "orvFrame.h"
#include "pixmap.h"

static const OrvPlugin pixmapPlugin = {
    "orv::pixmap",		/* package provided */
    nullptr,			/* no photo format */
    &pixmapImageType,		/* image type registered once per thread */
    nullptr,			/* no library package */
    nullptr			/* no header-facts command */
};

ORV_PLUGIN_ENTRY(pixmap, pixmapPlugin)
