/*
 * pixmapEntry.cpp --
 *
 *	The pixmap plug-in (package orv::pixmap): the image type "pixmap",
 *	registered once in every thread that loads it.
 */

#include "orvFrame.h"
#include "pixmap.h"

ORV_PLUGIN(pixmap, nullptr, &pixmapImageType, ORV_NO_FORMAT)
