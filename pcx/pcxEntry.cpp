/*
 * pcxEntry.cpp --
 *
 *	Entry points of the PCX plug-in (package orv::pcx).
 */

#include "orvFrame.h"
#include "pcx.h"

static Tk_PhotoImageFormat *const pcxFormats[] = {&pcxFormat, nullptr};

static const OrvPlugin pcxPlugin = {
    "orv::pcx",			/* package provided */
    pcxFormats,			/* photo formats registered */
    nullptr,			/* no image type */
    nullptr			/* no library package */
};

ORV_PLUGIN_ENTRY(pcx, pcxPlugin)
