/*
 * pngEntry.cpp --
 *
 *	Entry points of the PNG plug-in (package orv::png).  Step 4 of the
 *	entry sequence binds the libpng table of the package orvpng.
 */

#include "orvFrame.h"
#include "pngFormat.h"

static Tk_PhotoImageFormat *const pngFormats[] = {&pngFormat, nullptr};

static const OrvPlugin pngPlugin = {
    "orv::png",			/* package provided */
    pngFormats,			/* photo formats registered */
    nullptr,			/* no image type */
    PngBindLibrary		/* binds orvpng */
};

ORV_PLUGIN_ENTRY(png, pngPlugin)
