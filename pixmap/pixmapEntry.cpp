/*
 * pixmapEntry.cpp --
 *
 *	The pixmap plug-in (package orv::pixmap): the image type "pixmap",
 *	registered once per process.
 */

#include "orvFrame.h"
#include "pixmap.h"

ORV_PLUGIN(pixmap, nullptr, &pixmapImageType, ORV_NO_FORMAT)
